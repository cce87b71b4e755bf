// The settings page, the tray icon, the global shortcut and window snapping in the real program
// under Xvfb. Key presses and clicks outside the page come from xdotool; the tray host is trayer.
//
// The program talks to the maker's product site at start (version file, notice). Here every
// HTTP(S) request of the program goes through a proxy on loopback that this suite runs: requests
// for an https site are refused at CONNECT, so nothing leaves the machine; a build whose product
// site is plain http gets its notice served by the proxy.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import http from 'node:http'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { atRest, have, holds, isVisible, openMenuAt, settles, shown, startTrayHost, storedSetting, textOf, xdotool } from './page.mjs'
import { Session, buildDir, waitFor } from './webdriver.mjs'

const NOTICE = '今晚 22:00 维护\n  Maintenance tonight'
const shots = path.join(buildDir, 'e2e')

// A forward proxy on loopback that records what the program asks for.
async function startProxy() {
  const seen = []
  const server = http.createServer((req, res) => {
    seen.push({ method: req.method, target: req.url })
    if (req.method === 'GET' && new URL(req.url).pathname === '/msg.txt') {
      res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' })
      res.end(NOTICE)
      return
    }
    res.writeHead(404)
    res.end('not here')
  })
  server.on('connect', (req, socket) => {
    seen.push({ method: 'CONNECT', target: req.url })
    socket.end('HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\n\r\n')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { seen, url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }
}

const stored = storedSetting

// The program under test, its HTTP(S) requests going through a proxy of its own.
async function startProgram() {
  const proxy = await startProxy()
  const s = await Session.start({
    extraEnv: { http_proxy: proxy.url, https_proxy: proxy.url, HTTPS_PROXY: proxy.url },
  })
  await waitFor(() => isVisible(s), { what: 'the main window' })
  return { s, proxy }
}

// Waits for the start-up's requests to have passed the proxy, and answers them.
function startUpRequests(proxy) {
  return waitFor(() => proxy.seen.length >= 2 && proxy.seen, { what: 'the start-up requests' })
}
const refusedAtProxy = (seen) => seen.every((r) => r.method === 'CONNECT')

// The start-up is over: its requests went out and the notice, when the site served one, is closed.
async function startUpDone(s, proxy) {
  if (refusedAtProxy(await startUpRequests(proxy))) return
  await shown(s, '#warnModalBox .ant-modal')
  await s.run(`document.querySelector('#warnModalBox .ant-btn-primary').click()`)
  await waitFor(() => s.run(`return !document.querySelector('#warnModalBox .ant-modal-confirm')`), { what: 'the notice to close' })
}

// The window is shown and the settings page is in front.
async function onSettingsPage(s) {
  if (!(await isVisible(s))) {
    await s.invoke('plugin:window|show', { label: 'main' })
    await waitFor(() => isVisible(s), { what: 'the main window' })
  }
  await s.run(`document.querySelector('[data-tab="setting"]').click()`)
  await waitFor(() => s.run(`return !!document.querySelector('.setting-page')?.offsetParent`), { what: 'the settings page' })
}

// Picks the entry of an ant-design drop-down of the settings page by its label.
async function pick(s, selectCss, label) {
  await s.click(`${selectCss} .ant-select-selector`)
  await waitFor(() => s.run(`
    const item = [...document.querySelectorAll('.setting-page .ant-select-item-option')].find((el) => el.textContent === a[0])
    if (!item) return false
    item.click()
    return true`, label), { what: `the entry ${label}` })
}

async function toasts(s) {
  return s.run(`return [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent.trim())`)
}

describe('settings page, tray, shortcut and snapping', () => {
  // One program for the tests that do not need a start of their own, its start-up notice closed.
  let s
  let proxy
  before(async () => {
    ;({ s, proxy } = await startProgram())
    await startUpDone(s, proxy)
  })
  after(async () => {
    if (s) await s.stop()
    proxy?.close()
  })

  it('asks only the build\'s product site for the version file and the notice, over loopback', async () => {
    // A start of its own: the notice is what this test looks at.
    const { s, proxy } = await startProgram()
    try {
      // The program's HTTP requests all passed the proxy; none went anywhere else.
      const site = await startUpRequests(proxy)
      const hosts = new Set(site.map((r) => (r.method === 'CONNECT' ? r.target.replace(/:\d+$/, '') : new URL(r.target).hostname)))
      assert.equal(hosts.size, 1, JSON.stringify(site))
      if (refusedAtProxy(site)) {
        // An https site: refused at the proxy, so no notice and no download.
        await holds(() => s.run(`return document.querySelector('#warnModalBox .ant-modal-confirm') === null`), {
          forMs: 500, what: 'no notice',
        })
      } else {
        await shown(s, '#warnModalBox .ant-modal')
        assert.equal(await s.run(`return document.querySelector('#warnModalBox .notice-text').textContent`), NOTICE)
        await s.screenshot(path.join(shots, 'settings-notice.png'))
        // The dialog opened before any language was chosen; its texts follow a later choice, as
        // the stored language does at start, and it takes the theme's colours.
        const texts = () => s.run(`const box = document.querySelector('#warnModalBox .ant-modal-confirm')
          return [box.querySelector('.ant-modal-confirm-title').textContent, box.querySelector('.ant-btn-primary').textContent]`)
        assert.deepEqual(await texts(), ['重要提示', '确认'])
        await s.invoke('language_change', { language: 'en' })
        await waitFor(async () => (await texts())[0] === 'Important Tips', { what: 'the English title' })
        assert.deepEqual(await texts(), ['Important Tips', 'Confirm'])
        await s.screenshot(path.join(shots, 'settings-notice-en-light.png'))
        await s.run(`document.querySelector('[data-tab="setting"]').click()`)
        await s.run(`document.querySelector('.setting-theme-dark input').click()`)
        await waitFor(async () => (await s.run(`return getComputedStyle(document.querySelector('#warnModalBox .ant-modal-content')).backgroundColor`)) === 'rgb(43, 43, 43)',
          { what: 'the dark notice' })
        await atRest(s)
        await s.screenshot(path.join(shots, 'settings-notice-en-dark.png'))
        await s.run(`document.querySelector('.setting-theme-light input').click()`)
        await s.run(`document.querySelector('[data-tab="library"]').click()`)
        await s.invoke('language_change', { language: 'zh' })
        await waitFor(async () => (await texts())[0] === '重要提示', { what: 'the Chinese title' })
        await s.run(`document.querySelector('#warnModalBox .ant-btn-primary').click()`)
        await waitFor(() => s.run(`return !document.querySelector('#warnModalBox .ant-modal-confirm')`), { what: 'the notice to close' })
      }
    } finally {
      await s.stop()
      proxy.close()
    }
  })

  it('opens the advertising page of the build\'s author site once per start', async () => {
    const opened = await waitFor(() => {
      const urls = s.user.openedUrls()
      return urls.length > 0 && urls
    }, { what: 'the advertising page' })
    await holds(() => s.user.openedUrls().length === 1, { forMs: 300, what: 'one page opened' })
    assert.match(opened[0], /^https?:\/\/[^/]+\/ads\.html$/)
  })

  it('switches the language on the page and every text follows', async () => {
    await onSettingsPage(s)
    await waitFor(async () => (await textOf(s, '.setting-language .ant-card-head-title')) === '语言', { what: 'the settings page' })
    await pick(s, '.setting-language-select', '英文')
    await waitFor(async () => (await s.text('[data-tab="setting"] .tab-label')) === 'Setting', { what: 'English tab labels' })
    assert.equal(await textOf(s, '.setting-language .ant-card-head-title'), 'Language')
    assert.equal(await textOf(s, '.setting-theme-dark'), 'dark')
    assert.equal(await textOf(s, '.setting-language-select .ant-select-selection-item'), 'English')
    await waitFor(async () => (await stored(s, 'language')) === 'en', { what: 'the stored language' })
    await s.screenshot(path.join(shots, 'settings-english.png'))

    await pick(s, '.setting-language-select', 'Simplified Chinese')
    await waitFor(async () => (await textOf(s, '.setting-language .ant-card-head-title')) === '语言', { what: 'Chinese again' })
    await waitFor(async () => (await stored(s, 'language')) === 'zh', { what: 'the stored language' })
  })

  it('switches to the dark theme and every page recolours', async () => {
    await onSettingsPage(s)
    const colours = () => s.run(`return {
      page: getComputedStyle(document.querySelector('.setting-page')).backgroundColor,
      sider: getComputedStyle(document.querySelector('.sider')).backgroundColor,
      title: getComputedStyle(document.querySelector('.setting-theme .ant-card-head-title')).color }`)
    assert.deepEqual(await colours(), { page: 'rgb(255, 255, 255)', sider: 'rgb(245, 245, 245)', title: 'rgb(51, 51, 51)' })
    await s.click('.setting-theme-dark')
    await waitFor(async () => (await colours()).page === 'rgb(43, 43, 43)', { what: 'the dark page' })
    assert.deepEqual(await colours(), { page: 'rgb(43, 43, 43)', sider: 'rgb(59, 59, 59)', title: 'rgb(212, 212, 212)' })
    assert.equal(await stored(s, 'theme'), 'dark')
    await atRest(s)
    await s.screenshot(path.join(shots, 'settings-dark.png'))
    await s.click('.setting-theme-light')
    await waitFor(async () => (await colours()).page === 'rgb(255, 255, 255)', { what: 'the light page' })
  })

  it('turns start at login on and off through an XDG autostart entry', async () => {
    await onSettingsPage(s)
    const entry = path.join(s.user.env.XDG_CONFIG_HOME, 'autostart', 'HALVORN.KAV.desktop')
    assert.equal(fs.existsSync(entry), false)
    await s.click('.setting-autostart input')
    await waitFor(async () => (await toasts(s)).includes('设置开机自启动成功'), { what: 'the success toast' })
    const text = fs.readFileSync(entry, 'utf8')
    assert.match(text, /^\[Desktop Entry\]$/m)
    assert.match(text, /^Exec=.*halvorn_kav"? "?--flag1"? "?--flag2"?$/m)
    assert.equal(await stored(s, 'autoStart'), 'true')
    await s.screenshot(path.join(shots, 'settings-autostart.png'))

    await s.click('.setting-autostart input')
    await waitFor(async () => (await toasts(s)).includes('关闭开机自启动成功'), { what: 'the second toast' })
    assert.equal((await s.invoke('plugin:autostart|is_enabled', {})).value, false)
    assert.equal(await stored(s, 'autoStart'), 'false')
  })

  it('shows a refused start at login with its text, and the box what is stored', async () => {
    await onSettingsPage(s)
    // The folder of autostart entries is a plain file: the entry cannot be written (even as root).
    const folder = path.join(s.user.env.XDG_CONFIG_HOME, 'autostart')
    fs.rmSync(folder, { recursive: true, force: true })
    fs.writeFileSync(folder, 'not a folder')
    try {
      for (const theme of ['light', 'dark']) {
        await s.click(`.setting-theme-${theme}`)
        await waitFor(async () => (await stored(s, 'theme')) === theme, { what: `the ${theme} theme` })
        // The toasts of the steps before have gone, so the screenshot shows this one.
        await waitFor(async () => (await toasts(s)).length === 0, { what: 'earlier toasts to go', timeoutMs: 8000 })
        await s.click('.setting-autostart input')
        const toast = await waitFor(async () => (await toasts(s)).find((t) => t.startsWith('设置开机自启动失败: ')), {
          what: 'the failure toast',
        })
        assert.match(toast, /autostart/)
        await waitFor(() => s.run(`return !document.querySelector('.setting-autostart input').disabled`), { what: 'the box to settle' })
        assert.equal(await s.run(`return document.querySelector('.setting-autostart input').checked`), false)
        assert.equal(await stored(s, 'autoStart'), 'false')
        assert.equal(fs.readFileSync(folder, 'utf8'), 'not a folder')
        await shown(s, '.ant-message-notice')
        await atRest(s)
        await s.screenshot(path.join(shots, `settings-autostart-refused-${theme}.png`))
        await waitFor(async () => (await toasts(s)).length === 0, { what: 'the toast to go', timeoutMs: 8000 })
      }
    } finally {
      fs.rmSync(folder, { force: true })
      await s.click('.setting-theme-light')
    }
  })

  it('hides and shows the window with Control+`', async () => {
    await onSettingsPage(s)
    xdotool('key', 'ctrl+grave')
    await waitFor(async () => (await isVisible(s)) === false, { what: 'the window to hide' })
    // One keystroke toggles once: the release does not show it again.
    await holds(async () => (await isVisible(s)) === false, { forMs: 600, what: 'the window hidden' })
    xdotool('key', 'ctrl+grave')
    await waitFor(() => isVisible(s), { what: 'the window to come back' })
    await holds(() => isVisible(s), { forMs: 600, what: 'the window shown' })
  })

  it('glides a window dropped near the right edge onto it', async () => {
    await onSettingsPage(s)
    const position = async () => (await s.invoke('plugin:window|outer_position', { label: 'main' })).value
    // A window just shown may still be placed by the server; start from where it rests.
    await settles(position, { quietMs: 300, what: 'the window\'s placement' })
    const screen = (await s.invoke('plugin:window|current_monitor', { label: 'main' })).value
    const size = (await s.invoke('plugin:window|outer_size', { label: 'main' })).value
    const edge = screen.position.x + screen.size.width - size.width
    // 2 % of the smaller side is the reach; 10 px is well inside it.
    await s.invoke('plugin:window|set_position', { label: 'main', x: edge - 10, y: 60 })
    await waitFor(async () => {
      const p = await position()
      return p.x === edge && p.y === 60
    }, { what: `the window at x = ${edge}` })
    // The glide's last frames may still be on their way; it ends on the edge and stays there.
    assert.deepEqual(await settles(position, { quietMs: 500, what: 'the glide' }), { x: edge, y: 60 })
    // Out of reach it stays where it was dropped.
    await s.invoke('plugin:window|set_position', { label: 'main', x: edge - 60, y: 60 })
    await waitFor(async () => (await position()).x === edge - 60, { what: 'the drop out of reach' })
    await holds(async () => {
      const p = await position()
      return p.x === edge - 60 && p.y === 60
    }, { forMs: 600, what: 'the window where it was dropped' })
  })

  it('brings the window back with a left click on the tray icon, and quits from its menu', { skip: !have('trayer') && 'trayer is not installed' }, async () => {
    await onSettingsPage(s)
    // The tray icon was made at start; it is embedded once a tray host appears.
    const tray = startTrayHost()
    try {
      await tray.ready({ atLeast: 1 })
      await s.run(`document.querySelector('.close-button').dispatchEvent(new MouseEvent('click', { bubbles: true }))`)
      await waitFor(async () => (await isVisible(s)) === false, { what: 'the window to hide' })
      xdotool('mousemove', '12', '12', 'click', '1')
      await waitFor(() => isVisible(s), { what: 'the window to come back from the tray' })
      await s.screenshot(path.join(shots, 'settings-after-tray.png'))

      // The right button opens the menu; its one item ends the program.
      const pid = s.driver.pid
      await openMenuAt(12, 12)
      xdotool('mousemove', '40', '24', 'click', '1')
      await waitFor(async () => {
        const r = await s.invoke('plugin:window|is_visible', { label: 'main' }).catch((e) => ({ ok: false, error: String(e) }))
        return r.ok === false
      }, { what: 'the program to end', timeoutMs: 10000 })
      assert.ok(pid)
    } finally {
      tray.stop()
    }
  })
})
