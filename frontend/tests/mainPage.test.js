import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { useConfigStore } from '../src/store/config.js'
import { useSchedulerStore } from '../src/store/download.js'
import { installDragRegions } from '../src/bridge/window.js'
import { expectDialog } from './support/dialogs.js'
import { storeDb } from '../src/db/storeDb.js'
import { libraryItem } from './support/libraryItem.js'

vi.mock('../src/analytics.js', () => ({ capture: vi.fn(), initAnalytics: vi.fn() }))
const { capture } = await import('../src/analytics.js')
const { default: Main } = await import('../src/components/Main.vue')

let bridge
let pinia
let windows

beforeEach(async () => {
  vi.clearAllMocks()
  pinia = createPinia()
  setActivePinia(pinia)
  windows = () => ['main']
  bridge = await installFakeBridge({
    handlers: {
      // The program answers language_change after it has sent the event to every web view.
      language_change: ({ language }) => {
        bridge.emit('language_change', language)
        return true
      },
      'plugin:window|hide': () => null,
      'plugin:window|minimize': () => null,
      'plugin:window|start_dragging': () => null,
      'plugin:window|get_all_windows': () => windows(),
      'plugin:shell|open': () => null,
    },
  })
})

afterEach(() => {
  // The page's progress poll runs for the life of the state; it ends with the test's.
  useSchedulerStore().$dispose()
  setLanguage('zh')
  delete window.__ipc
  document.body.innerHTML = ''
})

async function mountMain() {
  const wrapper = mount(Main, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

function tabLabels(wrapper) {
  return wrapper.findAll('[role=tab]').map((t) => t.text())
}

describe('Main', () => {
  it('selects the library tab at start and records it once', async () => {
    const wrapper = await mountMain()
    expect(useConfigStore().getSelectTabActive).toBe('library')
    expect(capture.mock.calls).toEqual([['ClickTablibrary']])
    expect(wrapper.findAll('[aria-selected=true]').map((t) => t.attributes('data-tab'))).toEqual(['library'])
    expect(tabLabels(wrapper)).toEqual(['库', '商店', '下载', '设置'])
  })

  it('records a tab change, and nothing for a click on the selected tab', async () => {
    const wrapper = await mountMain()
    await wrapper.find('[data-tab=library]').trigger('click')
    await wrapper.find('[data-tab=setting]').trigger('click')
    await wrapper.find('[data-tab=setting]').trigger('click')
    await wrapper.find('[data-tab=appstore]').trigger('click')
    expect(capture.mock.calls.map((c) => c[0])).toEqual(['ClickTablibrary', 'ClickTabsetting', 'ClickTabappstore'])
    expect(useConfigStore().getSelectTabActive).toBe('appstore')
    // The library page exists only while its tab is chosen; every other page is built on its first
    // visit and then only hidden; the download page may have been built ahead, hidden (below).
    expect(wrapper.find('.library-page').exists()).toBe(false)
    expect(wrapper.find('.setting-page').exists()).toBe(true)
    expect(wrapper.find('.setting-page').isVisible()).toBe(false)
    if (wrapper.find('.download-page').exists()) expect(wrapper.find('.download-page').isVisible()).toBe(false)
    await wrapper.find('[data-tab=download]').trigger('click')
    expect(wrapper.find('.download-page').isVisible()).toBe(true)
    // Three pages are built with the whole widget library: on a loaded machine that alone takes
    // longer than the default limit.
  }, 30000)

  it('destroys the library page when another tab is chosen and builds it afresh on return', async () => {
    await storeDb.initConfig()
    const store = useConfigStore()
    store.setLibrary(await storeDb.SqliteQuery('library'))
    await storeDb.SqliteInsert('default', libraryItem('A', { custom_name: 'name A' }))
    const wrapper = await mountMain()
    const cards = () => wrapper.findAll('.library-card-title').map((t) => t.text())
    await vi.waitFor(() => expect(cards()).toEqual(['name A']))

    await wrapper.find('[data-tab=appstore]').trigger('click')
    await flushPromises()
    expect(wrapper.find('.library-page').exists()).toBe(false)
    // Nothing of the page runs while another tab is shown: a flip of the library's notice reads
    // no category and schedules no download.
    const before = bridge.calls.length
    await storeDb.SqliteInsert('default', libraryItem('B', { custom_name: 'name B' }))
    const afterInsert = bridge.calls.length
    store.setlibraryNotify(!store.getlibraryNotify)
    await flushPromises()
    expect(bridge.calls.slice(afterInsert).map((c) => c.cmd)).toEqual([])
    expect(afterInsert).toBeGreaterThan(before)

    await wrapper.find('[data-tab=library]').trigger('click')
    await vi.waitFor(() => expect(cards()).toEqual(['name A', 'name B']))
    expect(wrapper.findAll('.library-page')).toHaveLength(1)
  }, 30000)

  it('builds the download page hidden once the start is over, and no other page', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    try {
      const wrapper = await mountMain()
      expect(wrapper.find('.download-page').exists()).toBe(false)
      // Begun once the main page has drawn its first frames, each step when the page is next idle
      // (or on the next task where idle callbacks are unknown); the page's timers move on meanwhile.
      // Building it loads the download page's widgets, which took over 5 s on a machine under a
      // load of 20.
      const advancing = async (check) => {
        await vi.advanceTimersByTimeAsync(50)
        check()
      }
      await vi.waitFor(() => advancing(() => expect(wrapper.find('.download-page').exists()).toBe(true)), { timeout: 20000 })
      // Laid out for a few frames under the library, never painted, then hidden.
      await vi.waitFor(() => advancing(() => expect(wrapper.find('.download-page').isVisible()).toBe(false)), { timeout: 20000 })
      expect(wrapper.find('.library-page').isVisible()).toBe(true)
      expect(wrapper.find('.appstore').exists()).toBe(false)
      expect(wrapper.find('.setting-page').exists()).toBe(false)
      expect(useConfigStore().getSelectTabActive).toBe('library')
    } finally {
      vi.useRealTimers()
    }
  }, 30000)

  it('sends the stored language once the settings are loaded, and follows the event', async () => {
    const wrapper = await mountMain()
    expect(bridge.commands()).not.toContain('language_change')
    const store = useConfigStore()
    store.setSettings({ ...store.getSettings, language: 'en' })
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'language_change')).toEqual([{ cmd: 'language_change', args: { language: 'en' } }])
    expect(tabLabels(wrapper)).toEqual(['Library', 'Store', 'Download', 'Setting'])

    // A later change of the setting is the settings page's business: nothing is sent again.
    store.setSettings({ ...store.getSettings, language: 'tran' })
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'language_change')).toHaveLength(1)

    bridge.emit('language_change', 'xx')
    await flushPromises()
    expect(tabLabels(wrapper)).toEqual(['库', '商店', '下载', '设置'])
  })

  it('hides the window with the close button and minimizes with the minus', async () => {
    const wrapper = await mountMain()
    await wrapper.find('.close-button').trigger('click')
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd.startsWith('plugin:window|'))).toEqual([
      { cmd: 'plugin:window|hide', args: { label: 'main' } },
      { cmd: 'plugin:window|get_all_windows', args: {} },
      { cmd: 'plugin:window|hide', args: { label: 'main' } },
    ])
    await wrapper.find('.minimize-button').trigger('click')
    expect(bridge.commands().at(-1)).toBe('plugin:window|minimize')
  })

  it('reports a failed window list on the console after hiding', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    windows = () => {
      throw 'no windows'
    }
    const wrapper = await mountMain()
    await wrapper.find('.close-button').trigger('click')
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Error hiding app:', 'no windows')
    expect(bridge.commands().filter((c) => c === 'plugin:window|hide')).toHaveLength(1)
    error.mockRestore()
  })

  it('opens the feedback dialog from the Help menu, again after closing it', async () => {
    const wrapper = await mountMain()
    setLanguage('en')
    for (let round = 0; round < 2; round++) {
      await wrapper.find('.help-menu').trigger('click')
      await flushPromises()
      const item = [...document.querySelectorAll('.ant-dropdown-menu-item')].find((el) => el.textContent === 'Problem Feedback')
      item.click()
      await flushPromises()
      const modal = document.querySelector('.feedback .ant-modal-wrap')
      expect(modal).not.toBeNull()
      expect(modal.style.display).not.toBe('none')
      await expectDialog('.feedback', true)
      expect(document.querySelector('.feedback').textContent).toContain('Forum')
      document.querySelector('.feedback .ant-modal-close').click()
      await flushPromises()
      await expectDialog('.feedback', false)
    }
  })

  it('opens the author site from About', async () => {
    const wrapper = await mountMain()
    await wrapper.find('.help-menu').trigger('click')
    await flushPromises()
    ;[...document.querySelectorAll('.ant-dropdown-menu-item')].find((el) => el.textContent === '关于我们').click()
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:shell|open')).toHaveLength(1)
  })

  it('drags the window by the title bar but not by its controls or menu', async () => {
    const remove = installDragRegions(document)
    const wrapper = await mountMain()
    await wrapper.find('.help-menu').trigger('click')
    await flushPromises()
    const press = (el, init = {}) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1, ...init }))
    const drags = () => bridge.commands().filter((c) => c === 'plugin:window|start_dragging').length

    // Where a press lands, and whether it moves the window. The title bar's row reaches the
    // window's edges; the bar's own element sits inset from them.
    const cases = [
      ['the row at either end of the bar', () => wrapper.find('.main-header').element, {}, true],
      ['the bar between its groups', () => wrapper.find('.header').element, {}, true],
      ['the right button', () => wrapper.find('.header').element, { button: 2 }, false],
      ['a double click', () => wrapper.find('.header').element, { detail: 2 }, false],
      ['the Help menu', () => wrapper.find('.help-menu').element, {}, false],
      ['the close button', () => wrapper.find('.close-button').element, {}, false],
      ['the minimize button', () => wrapper.find('.minimize-button').element, {}, false],
      ['the product name', () => wrapper.find('.product-name').element, {}, false],
      ['an item of the open menu', () => document.querySelector('.ant-dropdown-menu-item'), {}, false],
      ['a side tab', () => wrapper.find('.tab').element, {}, false],
    ]
    const seen = cases.map(([what, target, init]) => {
      const before = drags()
      press(target(), init)
      return [what, drags() > before]
    })
    expect(seen).toEqual(cases.map(([what, , , drag]) => [what, drag]))
    remove()
  })
})
