import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { message } from 'ant-design-vue'
import { useConfigStore } from '../src/store/config.js'
import { themePalettes } from '../src/theme/palettes.js'
import { rootPalette } from '../src/theme/rootPalette.js'

const root = document.documentElement
let app

function rootColours() {
  return {
    page: root.style.getPropertyValue('--main-background-color'),
    text: root.style.getPropertyValue('--main-font-color'),
    panel: root.style.getPropertyValue('--second-background-color'),
    warn: root.style.getPropertyValue('--warn-color'),
  }
}

beforeEach(() => {
  const pinia = createPinia()
  setActivePinia(pinia)
  document.body.innerHTML = '<div id="host"></div>'
  app = createApp({ render: () => h('div', { class: 'page' }) })
  app.use(pinia)
  app.use(rootPalette)
  app.mount('#host')
})

afterEach(() => {
  app?.unmount()
  app = null
})

describe('the palette on the document root', () => {
  it('is empty until a theme sets a palette', () => {
    expect(rootColours()).toEqual({ page: '', text: '', panel: '', warn: '' })
  })

  it.each([
    ['light', { page: '#FFFFFFFF', text: '#333333FF', panel: '#F5F5F5FF', warn: '#E6A23CFF' }],
    ['dark', { page: '#2B2B2BFF', text: '#D4D4D4FF', panel: '#3B3B3BFF', warn: '#E6A23CFF' }],
  ])('carries every entry of the %s palette', async (theme, expected) => {
    useConfigStore().setAppearance(themePalettes[theme])
    await nextTick()
    expect(rootColours()).toEqual(expected)
    const names = Object.keys(themePalettes[theme]).map((entry) => '--' + entry.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase()))
    expect(names.map((name) => root.style.getPropertyValue(name))).toEqual(Object.values(themePalettes[theme]))
  })

  it('follows a theme switch at once, also for a toast shown in the body outside every page', async () => {
    const store = useConfigStore()
    store.setAppearance(themePalettes.light)
    await nextTick()
    message.error({ content: 'probe', duration: 0, class: 'light-error-message' })
    await nextTick()
    store.setAppearance(themePalettes.dark)
    await nextTick()
    const notice = document.querySelector('.ant-message-notice')
    expect(notice).not.toBeNull()
    // The toast is no child of the page: it reads the palette from the root it sits under.
    expect(document.querySelector('.page').contains(notice)).toBe(false)
    expect(root.contains(notice)).toBe(true)
    expect(rootColours().page).toBe('#2B2B2BFF')
    message.destroy()
  })

  it('takes its properties away when the application is unmounted', async () => {
    useConfigStore().setAppearance(themePalettes.dark)
    await nextTick()
    app.unmount()
    app = null
    expect(rootColours()).toEqual({ page: '', text: '', panel: '', warn: '' })
    useConfigStore().setAppearance(themePalettes.light)
    await nextTick()
    expect(rootColours().page).toBe('')
  })
})
