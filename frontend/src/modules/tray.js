// @ts-check
// The tray icon: the way back to a hidden window (left click) and the one way out of the
// program (its menu's "quit").
import { defaultWindowIcon } from '../bridge/app.js'
import { Menu } from '../bridge/menu.js'
import { TrayIcon } from '../bridge/tray.js'
import { getAllWindows } from '../bridge/window.js'
import { defineHeldStore } from '../store/held.js'
import { t } from '../i18n/index.js'

export const QUIT_ITEM_ID = 'quit'

// The tray and its menu, made once per start. Kept out of reactivity: they are handles of the
// program's objects, not state the page draws. menuGeneration counts menu rebuilds so that a slow
// build never replaces the menu of a later one.
export const useTrayStore = defineHeldStore(
  'tray',
  () => /** @type {{ tray: TrayIcon | null, menu: Menu | null, menuGeneration: number }} */ ({ tray: null, menu: null, menuGeneration: 0 })
)

function held() {
  return useTrayStore().held
}

export function getTray() {
  return held().tray
}

// The main window, when the program's first window is it.
async function mainWindow() {
  const windows = await getAllWindows()
  return windows.length > 0 && windows[0].label === 'main' ? windows[0] : null
}

// The menu item's action. Closing the main window, the only window, ends the program.
/** @param {string} id */
export async function onMenuItem(id) {
  if (id !== QUIT_ITEM_ID) return
  const main = await mainWindow()
  if (main) await main.close()
}

// Only the release of the left button on the icon brings the window back; presses, double
// clicks and the right button (which opens the menu) do nothing here.
/** @param {import('../bridge/tray.js').TrayClick} [event] */
export async function onTrayEvent(event) {
  if (event?.type !== 'Click' || event.button !== 'Left' || event.buttonState !== 'Up') return
  try {
    const main = await mainWindow()
    if (main) {
      await main.show()
      await main.setFocus()
    }
  } catch (e) {
    console.error('toggle error:', e)
  }
}

// A new one-item menu in the language of this moment.
export function buildTrayMenu() {
  return Menu.new({
    items: [
      {
        id: QUIT_ITEM_ID,
        text: t('trayMenuQuit'),
        action: (id) => onMenuItem(id).catch((e) => console.error(e)),
      },
    ],
  })
}

export async function createTray() {
  const state = held()
  const generation = ++state.menuGeneration
  const menu = await buildTrayMenu()
  const icon = await defaultWindowIcon()
  state.tray = await TrayIcon.new({ icon, menu, showMenuOnLeftClick: false, action: (e) => onTrayEvent(e) })
  state.menu = menu
  // A language change while the tray was being made built a menu the tray could not take yet.
  if (generation !== state.menuGeneration) await rebuildTrayMenu()
}

// Builds a new menu in the current language and sets it on the tray, once the tray exists. The
// menu it replaces is released once the tray has let go of it.
export async function rebuildTrayMenu() {
  const state = held()
  const generation = ++state.menuGeneration
  if (!state.tray) return
  const menu = await buildTrayMenu()
  if (generation !== state.menuGeneration) {
    await menu.close()
    return
  }
  const old = state.menu
  state.menu = menu
  await state.tray.setMenu(menu)
  if (old) await old.close()
}
