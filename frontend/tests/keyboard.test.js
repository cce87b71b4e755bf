// The main page from the keyboard alone: the side tabs as one tab list (arrows, Home, End, Enter,
// Space, one stop of the Tab key), the Help menu and the window buttons.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { useConfigStore } from '../src/store/config.js'
import { useSchedulerStore } from '../src/store/download.js'
import { expectDialog } from './support/dialogs.js'
import { isActivationKey, rovingTabIndex, tabKeyTarget } from '../src/components/tabKeys.js'

vi.mock('../src/analytics.js', () => ({ capture: vi.fn(), initAnalytics: vi.fn() }))
// The dialog opened ahead after the start sits in an inert box; the test's document does not
// keep the focus out of inert boxes, and the dialog would take it a second into each test.
vi.mock('../src/modules/warmDialogs.js', () => ({ warmDialogs: vi.fn(async () => {}) }))
const { capture } = await import('../src/analytics.js')
const { default: Main } = await import('../src/components/Main.vue')

describe('the tab keys', () => {
  it('moves along four tabs and round at both ends', () => {
    const cases = [
      ['ArrowDown', 0, 1],
      ['ArrowDown', 3, 0],
      ['ArrowRight', 2, 3],
      ['ArrowUp', 0, 3],
      ['ArrowUp', 2, 1],
      ['ArrowLeft', 1, 0],
      ['Home', 2, 0],
      ['End', 1, 3],
      ['Tab', 1, -1],
      ['Enter', 1, -1],
      [' ', 1, -1],
      ['a', 1, -1],
      ['PageDown', 1, -1],
    ]
    expect(cases.map(([key, from]) => [key, from, tabKeyTarget(key, from, 4)])).toEqual(cases)
  })

  it('moves nowhere in an empty list, and stays on a lone tab', () => {
    expect(tabKeyTarget('ArrowDown', 0, 0)).toBe(-1)
    expect(['ArrowDown', 'ArrowUp', 'Home', 'End'].map((key) => tabKeyTarget(key, 0, 1))).toEqual([0, 0, 0, 0])
  })

  it('chooses with Enter and Space only, and makes the chosen tab the one stop', () => {
    expect(['Enter', ' ', 'Spacebar', 'Space', 'ArrowDown', 'Escape'].map(isActivationKey)).toEqual([true, true, false, false, false, false])
    expect(['library', 'appstore'].map((key) => rovingTabIndex(key, 'appstore'))).toEqual([-1, 0])
  })
})

let bridge
let pinia

beforeEach(async () => {
  vi.clearAllMocks()
  pinia = createPinia()
  setActivePinia(pinia)
  bridge = await installFakeBridge({
    handlers: {
      language_change: ({ language }) => {
        bridge.emit('language_change', language)
        return true
      },
      'plugin:window|hide': () => null,
      'plugin:window|minimize': () => null,
      'plugin:window|get_all_windows': () => ['main'],
      'plugin:shell|open': () => null,
    },
  })
})

afterEach(() => {
  // A page left mounted would go on running its timers in the next test, against its own state.
  mounted?.unmount()
  mounted = null
  useSchedulerStore(pinia).$dispose()
  setLanguage('zh')
  delete window.__ipc
  document.body.innerHTML = ''
})

let mounted = null

async function mountMain() {
  const wrapper = mount(Main, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
  mounted = wrapper
  await flushPromises()
  return wrapper
}

function press(element, key, init = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })
  element.dispatchEvent(event)
  return event
}

const focusedTab = () => document.activeElement?.getAttribute('data-tab')
const stops = (wrapper) => wrapper.findAll('[role=tab]').map((t) => [t.attributes('data-tab'), t.attributes('tabindex')])

describe('the side tabs from the keyboard', () => {
  it('are one stop, at the chosen tab, that follows a choice by mouse too', async () => {
    const wrapper = await mountMain()
    expect(stops(wrapper)).toEqual([
      ['library', '0'],
      ['appstore', '-1'],
      ['download', '-1'],
      ['setting', '-1'],
    ])
    await wrapper.find('[data-tab=setting]').trigger('click')
    expect(stops(wrapper).filter(([, index]) => index === '0')).toEqual([['setting', '0']])
    expect(wrapper.findAll('[role=tablist]').map((list) => list.attributes('aria-orientation'))).toEqual(['vertical', 'vertical'])
  }, 30000)

  it('move the focus with the arrows across both groups without choosing, and choose with Enter or Space', async () => {
    const wrapper = await mountMain()
    const tab = (key) => document.querySelector(`[data-tab=${key}]`)
    tab('library').focus()

    expect(press(tab('library'), 'ArrowDown').defaultPrevented).toBe(true)
    expect(focusedTab()).toBe('appstore')
    press(tab('appstore'), 'ArrowDown')
    expect(focusedTab()).toBe('download')
    // Moving is not choosing: no page is built, nothing is recorded.
    expect(useConfigStore(pinia).getSelectTabActive).toBe('library')
    expect(capture.mock.calls.map((c) => c[0])).toEqual(['ClickTablibrary'])

    expect(press(tab('download'), 'Enter').defaultPrevented).toBe(true)
    await flushPromises()
    expect(useConfigStore(pinia).getSelectTabActive).toBe('download')
    expect(tab('download').getAttribute('aria-selected')).toBe('true')
    expect(tab('download').getAttribute('tabindex')).toBe('0')

    press(tab('download'), 'End')
    expect(focusedTab()).toBe('setting')
    press(tab('setting'), 'ArrowDown')
    expect(focusedTab()).toBe('library')
    press(tab('library'), 'ArrowUp')
    expect(focusedTab()).toBe('setting')
    press(tab('setting'), 'Home')
    expect(focusedTab()).toBe('library')
    press(tab('library'), 'ArrowRight')
    // Space does not scroll the page; it chooses.
    expect(press(tab('appstore'), ' ').defaultPrevented).toBe(true)
    await flushPromises()
    expect(useConfigStore(pinia).getSelectTabActive).toBe('appstore')
    expect(wrapper.find('.appstore').isVisible()).toBe(true)
    expect(capture.mock.calls.map((c) => c[0])).toEqual(['ClickTablibrary', 'ClickTabdownload', 'ClickTabappstore'])

    // Enter on the chosen tab changes and records nothing, as a click on it does.
    press(tab('appstore'), 'Enter')
    expect(capture).toHaveBeenCalledTimes(3)
  }, 30000)

  it('leave other keys and chords alone', async () => {
    await mountMain()
    const library = document.querySelector('[data-tab=library]')
    library.focus()
    const passed = [
      ['Tab', {}],
      ['ArrowDown', { altKey: true }],
      ['ArrowDown', { ctrlKey: true }],
      ['Enter', { ctrlKey: true }],
      ['x', {}],
    ].map(([key, init]) => press(library, key, init).defaultPrevented)
    expect(passed).toEqual([false, false, false, false, false])
    expect(focusedTab()).toBe('library')
    expect(capture).toHaveBeenCalledTimes(1)
  }, 30000)
})

describe('the title bar from the keyboard', () => {
  const items = () => [...document.querySelectorAll('.help-menu-list .ant-dropdown-menu-item')]

  it('opens the Help menu on its first item, goes round it and closes it with Escape back on Help', async () => {
    const wrapper = await mountMain()
    setLanguage('en')
    const help = wrapper.find('.help-menu').element
    expect([help.getAttribute('tabindex'), help.getAttribute('role'), help.getAttribute('aria-expanded')]).toEqual(['0', 'button', 'false'])
    help.focus()
    press(help, 'Enter')
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe('Problem Feedback'))
    expect(help.getAttribute('aria-expanded')).toBe('true')
    press(document.activeElement, 'ArrowDown')
    expect(document.activeElement?.textContent).toBe('About')
    press(document.activeElement, 'ArrowDown')
    expect(document.activeElement?.textContent).toBe('Problem Feedback')
    press(document.activeElement, 'ArrowUp')
    expect(document.activeElement?.textContent).toBe('About')
    press(document.activeElement, 'Escape')
    await flushPromises()
    expect(document.activeElement).toBe(help)
    expect(help.getAttribute('aria-expanded')).toBe('false')
    expect(bridge.commands()).not.toContain('plugin:shell|open')

    // Up opens it on its last item; Enter there is the menu's own choice.
    press(help, 'ArrowUp')
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe('About'))
    // The menu reads the key's legacy code, which a real key press carries.
    press(document.activeElement, 'Enter', { keyCode: 13, which: 13 })
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:shell|open')).toHaveLength(1)
    expect(document.activeElement).toBe(help)
    expect(help.getAttribute('aria-expanded')).toBe('false')
  }, 30000)

  it('opens the feedback dialog with Space on its item', async () => {
    const wrapper = await mountMain()
    const help = wrapper.find('.help-menu').element
    help.focus()
    press(help, ' ')
    await vi.waitFor(() => expect(items()).toContain(document.activeElement))
    press(document.activeElement, ' ')
    await flushPromises()
    await expectDialog('.feedback', true)
  }, 30000)

  it('closes the menu opened from the keyboard when the focus leaves it', async () => {
    const wrapper = await mountMain()
    const help = wrapper.find('.help-menu').element
    help.focus()
    press(help, 'Enter')
    await vi.waitFor(() => expect(items()).toContain(document.activeElement))
    wrapper.find('.minimize-button').element.focus()
    await flushPromises()
    expect(help.getAttribute('aria-expanded')).toBe('false')
  }, 30000)

  it('minimizes and hides with Enter or Space on the window buttons', async () => {
    const wrapper = await mountMain()
    const windowCalls = () => bridge.commands().filter((c) => c.startsWith('plugin:window|'))
    for (const css of ['.minimize-button', '.close-button']) {
      const button = wrapper.find(css).element
      expect([button.getAttribute('role'), button.getAttribute('tabindex')]).toEqual(['button', '0'])
    }
    press(wrapper.find('.minimize-button').element, 'Enter')
    press(wrapper.find('.minimize-button').element, ' ')
    press(wrapper.find('.minimize-button').element, 'a')
    await flushPromises()
    expect(windowCalls()).toEqual(['plugin:window|minimize', 'plugin:window|minimize'])
    press(wrapper.find('.close-button').element, ' ')
    await flushPromises()
    expect(windowCalls().slice(2)).toEqual(['plugin:window|hide', 'plugin:window|get_all_windows', 'plugin:window|hide'])
  }, 30000)
})
