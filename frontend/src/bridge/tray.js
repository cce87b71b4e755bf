// @ts-check
import { invoke, listen } from './ipc.js'
import { Resource } from './core.js'

/** @typedef {import('./contract.js').Events['tray://click']} TrayClick */

// A tray icon. `action` receives {rid, id, type, button, buttonState, position} for clicks on the
// icon itself (type "Click" or "DoubleClick"; button "Left", "Right", "Middle" or "Other";
// buttonState "Up" or "Down").
export class TrayIcon extends Resource {
  /** @type {(() => void) | undefined} */
  unlisten

  /**
   * @param {{ id?: string | null, icon?: Resource | null, menu?: Resource | null, showMenuOnLeftClick?: boolean,
   *   action?: ((click: TrayClick) => void) | null }} [options]
   * @returns {Promise<TrayIcon>}
   */
  static async new({ id = null, icon = null, menu = null, showMenuOnLeftClick = true, action = null } = {}) {
    const rid = await invoke('plugin:tray|new', {
      id,
      icon: icon?.rid ?? null,
      menu: menu?.rid ?? null,
      showMenuOnLeftClick,
    })
    const tray = new TrayIcon(rid)
    if (action) {
      tray.unlisten = await listen('tray://click', ({ payload }) => {
        if (payload?.rid === rid) action(payload)
      })
    }
    return tray
  }

  /**
   * @param {Resource | null} menu
   * @returns {Promise<null>}
   */
  setMenu(menu) {
    return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menu?.rid ?? null })
  }
}
