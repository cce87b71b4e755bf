// @ts-check
// The global shortcut Control+` that shows or hides the main window from anywhere.
import { register } from '../bridge/globalShortcut.js'
import { defineHeldStore } from '../store/held.js'
import { getAllWindows } from '../bridge/window.js'

export const TOGGLE_SHORTCUT = 'Control+`'
// After a toggle further key events are ignored for this long, so quick repeats toggle the
// window once. (A held key is reported once: the plug-in drops the server's auto-repeat.)
export const SHORTCUT_COOLDOWN_MS = 300

// shortcutBusy: a toggle runs or its cool-down has not ended.
export const useShortcutStore = defineHeldStore('shortcut', () => ({ shortcutBusy: false }))

function held() {
  return useShortcutStore().held
}

export function shortcutBusy() {
  return held().shortcutBusy
}

// The plug-in reports the press and the release of the keys. Only the press toggles: the busy flag
// covers the release of a quick keystroke, but a key held longer than the cool-down would
// otherwise show the window and hide it again on release.
/** @param {import('../bridge/contract.js').Events['global-shortcut://event']} [event] */
export async function toggleMainWindow(event) {
  if (event?.state === 'Released') return
  const state = held()
  if (state.shortcutBusy) return
  state.shortcutBusy = true
  try {
    const windows = await getAllWindows()
    const main = windows.find((w) => w.label === 'main')
    if (!main) {
      console.warn('Main window not found')
      state.shortcutBusy = false
      return
    }
    if (await main.isVisible()) {
      await main.hide()
    } else {
      await main.show()
      await main.setFocus()
    }
  } catch (e) {
    console.error('toggle error:', e)
  }
  setTimeout(() => {
    state.shortcutBusy = false
  }, SHORTCUT_COOLDOWN_MS)
}

// Registered once per start and never unregistered; without it the program runs on.
export async function registerToggleShortcut() {
  try {
    await register(TOGGLE_SHORTCUT, (event) => toggleMainWindow(event))
    console.log('已注册 Control+` 快捷键')
  } catch (e) {
    console.error('快捷键注册失败:', e)
  }
}
