import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { installFakeBridge } from './support/fakeBridge.js'
import { createPinia, setActivePinia } from 'pinia'
import { registerToggleShortcut, shortcutBusy, SHORTCUT_COOLDOWN_MS } from '../src/modules/shortcut.js'

let bridge
let visible
let windows
let registerError

beforeEach(async () => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  visible = false
  windows = ['main']
  registerError = null
  vi.spyOn(console, 'log').mockImplementation(() => {})
  bridge = await installFakeBridge({
    handlers: {
      'plugin:global-shortcut|register': () => {
        if (registerError) throw registerError
        return null
      },
      'plugin:window|get_all_windows': () => windows,
      'plugin:window|is_visible': () => visible,
      'plugin:window|show': () => {
        visible = true
        return null
      },
      'plugin:window|hide': () => {
        visible = false
        return null
      },
      'plugin:window|set_focus': () => null,
    },
  })
})

afterEach(() => {
  vi.useRealTimers()
  delete window.__ipc
  vi.restoreAllMocks()
})

const key = (state) => bridge.emit('global-shortcut://event', { shortcut: 'Control+`', state })

// Runs the key events of `steps` ("P" press, "R" release, a number: milliseconds passing) and
// answers whether the window is visible after each toggle-worthy step.
async function play(steps) {
  for (const step of steps) {
    if (typeof step === 'number') await vi.advanceTimersByTimeAsync(step)
    else {
      key(step === 'P' ? 'Pressed' : 'Released')
      await flushPromises()
    }
  }
}

describe('the global shortcut', () => {
  it('registers Control+` once and says so on the console', async () => {
    await registerToggleShortcut()
    expect(bridge.calls.filter((c) => c.cmd.startsWith('plugin:global-shortcut|'))).toEqual([
      { cmd: 'plugin:global-shortcut|register', args: { shortcut: 'Control+`' } },
    ])
    expect(console.log).toHaveBeenCalledWith('已注册 Control+` 快捷键')
  })

  it('runs on without the shortcut when it is taken', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    registerError = 'shortcut Control+` is taken'
    await expect(registerToggleShortcut()).resolves.toBeUndefined()
    expect(error).toHaveBeenCalledWith('快捷键注册失败:', 'shortcut Control+` is taken')
    expect(bridge.listenerCount('global-shortcut://event')).toBe(0)
  })

  it.each([
    { name: 'a quick keystroke shows the window once', steps: ['P', 5, 'R'], visible: true, shows: 1, hides: 0 },
    { name: 'a key held past the cool-down still toggles once', steps: ['P', SHORTCUT_COOLDOWN_MS + 200, 'R'], visible: true, shows: 1, hides: 0 },
    { name: 'two keystrokes apart show, then hide', steps: ['P', 'R', 400, 'P', 'R'], visible: false, shows: 1, hides: 1 },
    { name: 'a second press within the cool-down is ignored', steps: ['P', 'R', 100, 'P', 'R'], visible: true, shows: 1, hides: 0 },
    { name: 'the cool-down ends after 300 ms', steps: ['P', SHORTCUT_COOLDOWN_MS - 1, 'P', 1, 'P'], visible: false, shows: 1, hides: 1 },
    { name: 'a lone release does nothing', steps: ['R'], visible: false, shows: 0, hides: 0 },
  ])('$name', async ({ steps, visible: after, shows, hides }) => {
    await registerToggleShortcut()
    await play(steps)
    expect(visible).toBe(after)
    expect(bridge.commands().filter((c) => c === 'plugin:window|show')).toHaveLength(shows)
    expect(bridge.commands().filter((c) => c === 'plugin:window|hide')).toHaveLength(hides)
    // Showing gives the window the focus as well.
    expect(bridge.commands().filter((c) => c === 'plugin:window|set_focus')).toHaveLength(shows)
  })

  it('holds shortcutBusy from the press to the end of the cool-down', async () => {
    await registerToggleShortcut()
    expect(shortcutBusy()).toBe(false)
    await play(['P'])
    expect(shortcutBusy()).toBe(true)
    await play(['R', SHORTCUT_COOLDOWN_MS - 1])
    expect(shortcutBusy()).toBe(true)
    await play([1])
    expect(shortcutBusy()).toBe(false)
  })

  it('warns when there is no main window and is ready again at once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await registerToggleShortcut()
    windows = ['other']
    await play(['P'])
    expect(warn).toHaveBeenCalledWith('Main window not found')
    expect(shortcutBusy()).toBe(false)
    windows = ['main']
    await play(['P'])
    expect(visible).toBe(true)
  })

  it('reports a failed toggle and still waits out the cool-down', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await registerToggleShortcut()
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === 'plugin:window|is_visible' ? Promise.reject('window gone') : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    await play(['P', 100, 'P'])
    expect(error.mock.calls).toEqual([['toggle error:', 'window gone']])
    await play([SHORTCUT_COOLDOWN_MS, 'P'])
    expect(error).toHaveBeenCalledTimes(2)
  })
})
