import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { installFakeBridge } from './support/fakeBridge.js'
import { setLanguage } from '../src/i18n/index.js'
import { createPinia, setActivePinia } from 'pinia'
import { createTray, getTray, rebuildTrayMenu } from '../src/modules/tray.js'

let bridge
let windows
let nextRid

function menus() {
  return bridge.calls.filter((c) => c.cmd === 'plugin:menu|new').map((c) => c.args.items)
}

function windowCalls() {
  return bridge.calls.filter((c) => c.cmd.startsWith('plugin:window|')).map((c) => c.cmd)
}

beforeEach(async () => {
  // A fresh state: no tray made yet.
  setActivePinia(createPinia())
  windows = ['main']
  nextRid = 100
  bridge = await installFakeBridge({
    handlers: {
      'plugin:menu|new': () => nextRid++,
      'plugin:app|default_window_icon': () => 7,
      'plugin:tray|new': () => 50,
      'plugin:tray|set_menu': () => null,
      'plugin:resources|close': () => null,
      'plugin:window|get_all_windows': () => (typeof windows === 'function' ? windows() : windows),
      'plugin:window|show': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:window|close': () => null,
    },
  })
})

afterEach(() => {
  setLanguage('zh')
  delete window.__ipc
  vi.restoreAllMocks()
})

describe('the tray', () => {
  it('is made from the default window icon with a one-item menu that opens on the right button only', async () => {
    await createTray()
    expect(menus()).toEqual([[{ id: 'quit', text: '退出', enabled: true }]])
    expect(bridge.calls.find((c) => c.cmd === 'plugin:tray|new').args).toEqual({ id: null, icon: 7, menu: 100, showMenuOnLeftClick: false })
    expect(getTray().rid).toBe(50)
  })

  it.each([
    { event: { type: 'Click', button: 'Left', buttonState: 'Up' }, shows: true },
    { event: { type: 'Click', button: 'Left', buttonState: 'Down' }, shows: false },
    { event: { type: 'DoubleClick', button: 'Left', buttonState: 'Down' }, shows: false },
    { event: { type: 'Click', button: 'Right', buttonState: 'Up' }, shows: false },
    { event: { type: 'Click', button: 'Middle', buttonState: 'Up' }, shows: false },
    { event: { type: 'Enter' }, shows: false },
  ])('a tray event $event.type/$event.button/$event.buttonState shows the window: $shows', async ({ event, shows }) => {
    await createTray()
    bridge.emit('tray://click', { rid: 50, id: null, ...event })
    await flushPromises()
    expect(windowCalls()).toEqual(shows ? ['plugin:window|get_all_windows', 'plugin:window|show', 'plugin:window|set_focus'] : [])
  })

  it('leaves a window that is not "main" alone and reports a failed restore', async () => {
    await createTray()
    windows = ['other']
    bridge.emit('tray://click', { rid: 50, type: 'Click', button: 'Left', buttonState: 'Up' })
    await flushPromises()
    expect(windowCalls()).toEqual(['plugin:window|get_all_windows'])

    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    windows = () => {
      throw 'no window list'
    }
    bridge.emit('tray://click', { rid: 50, type: 'Click', button: 'Left', buttonState: 'Up' })
    await flushPromises()
    expect(error).toHaveBeenCalledWith('toggle error:', 'no window list')
  })

  it.each([
    { windows: ['main'], closes: true },
    { windows: [], closes: false },
    { windows: ['other', 'main'], closes: false },
  ])('"quit" with the windows $windows closes the main window: $closes', async ({ windows: list, closes }) => {
    await createTray()
    windows = list
    bridge.emit('menu://click', { menu: 100, id: 'quit' })
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:window|close').map((c) => c.args)).toEqual(closes ? [{ label: 'main' }] : [])
  })

  it('rebuilds its menu in the new language and releases the old one', async () => {
    await rebuildTrayMenu() // before the tray exists: nothing to rebuild
    expect(menus()).toEqual([])
    await createTray()
    setLanguage('en')
    await rebuildTrayMenu()
    expect(menus().map((items) => items[0].text)).toEqual(['退出', 'Quit'])
    expect(bridge.calls.filter((c) => ['plugin:tray|set_menu', 'plugin:resources|close'].includes(c.cmd))).toEqual([
      { cmd: 'plugin:tray|set_menu', args: { rid: 50, menu: 101 } },
      { cmd: 'plugin:resources|close', args: { rid: 100 } },
    ])
    // The new menu's item quits; the released one no longer acts.
    bridge.emit('menu://click', { menu: 100, id: 'quit' })
    await flushPromises()
    expect(windowCalls()).toEqual([])
    bridge.emit('menu://click', { menu: 101, id: 'quit' })
    await flushPromises()
    expect(windowCalls()).toEqual(['plugin:window|get_all_windows', 'plugin:window|close'])
  })

  it('keeps the menu of the latest language when two rebuilds overlap', async () => {
    await createTray()
    setLanguage('en')
    const first = rebuildTrayMenu()
    setLanguage('zh')
    const second = rebuildTrayMenu()
    await Promise.all([first, second])
    const set = bridge.calls.filter((c) => c.cmd === 'plugin:tray|set_menu').map((c) => c.args.menu)
    expect(set).toEqual([102])
    expect(menus()[2][0].text).toBe('退出')
    expect(
      bridge.calls
        .filter((c) => c.cmd === 'plugin:resources|close')
        .map((c) => c.args.rid)
        .sort()
    ).toEqual([100, 101])
  })

  it('takes the language that changed while it was being made', async () => {
    let answerIcon
    window.__ipc.invoke = ((invoke) => (cmd, args) =>
      cmd === 'plugin:app|default_window_icon' ? new Promise((r) => (answerIcon = () => r(invoke(cmd, args)))) : invoke(cmd, args))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    const creating = createTray()
    await flushPromises()
    setLanguage('en')
    await rebuildTrayMenu()
    answerIcon()
    await creating
    expect(menus().map((items) => items[0].text)).toEqual(['退出', 'Quit'])
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:tray|set_menu').map((c) => c.args.menu)).toEqual([101])
  })
})
