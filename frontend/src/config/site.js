// Addresses, keys and contacts that belong to the build rather than to the user. Each can be
// replaced at build time through a VITE_ variable; the defaults are the values shipped.
const env = import.meta.env ?? {}

function setting(name, fallback) {
  const value = env[name]
  return typeof value === 'string' && value !== '' ? value : fallback
}

const productSite = setting('VITE_PRODUCT_SITE', 'https://halvorn-kav.example.com')
const authorSite = setting('VITE_AUTHOR_SITE', 'https://kelvra.example.com')
const forumSite = setting('VITE_FORUM_SITE', 'https://forum.halvorn-kav.example.com')

export const site = Object.freeze({
  productSite,
  authorSite,
  // The version file, the new build and the notice text live at the root of the product site.
  versionFileUrl: `${productSite}/info.txt`,
  newBuildUrl: `${productSite}/halvorn.kav.exe`,
  noticeUrl: `${productSite}/msg.txt`,
  adsUrl: `${authorSite}/ads.html`,
  forumBugUrl: `${forumSite}/t/bug`,
  // Usage events go to this analytics host under this project key; an empty key sends nothing.
  analyticsHost: setting('VITE_ANALYTICS_HOST', 'https://us.i.posthog.com'),
  analyticsKey: setting('VITE_ANALYTICS_KEY', ''),
  // winget's two package sources that the settings page offers.
  wingetDefaultSource: 'https://cdn.winget.microsoft.com/cache',
  wingetMirrorSource: 'https://mirrors.ustc.edu.cn/winget-source',
  contacts: Object.freeze({
    kelvra: Object.freeze({ wechat: setting('VITE_KELVRA_WECHAT', 'kelvra_dev'), qq: setting('VITE_KELVRA_QQ', '10000001') }),
    tobrik: Object.freeze({ wechat: setting('VITE_TOBRIK_WECHAT', 'tobrik_dev'), qq: setting('VITE_TOBRIK_QQ', '10000002') }),
  }),
})
