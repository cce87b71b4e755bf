// @ts-check
import { invoke, listen } from './ipc.js'
import { Resource } from './core.js'

/**
 * An item as the page gives it; `action` runs with the item's id when the user chooses it.
 * @typedef {{ id: string, text: string, enabled?: boolean, action?: (id: string) => void }} MenuItemOptions
 */

// A native menu of plain text items.
export class Menu extends Resource {
  /** @type {(() => void) | undefined} */
  unlisten

  /**
   * @param {{ items?: MenuItemOptions[] }} [options]
   * @returns {Promise<Menu>}
   */
  static async new({ items = [] } = {}) {
    const rid = await invoke('plugin:menu|new', {
      items: items.map(({ id, text, enabled = true }) => ({ id, text, enabled })),
    })
    const menu = new Menu(rid)
    /** @type {Map<string, (id: string) => void>} */
    const actions = new Map()
    for (const i of items) if (i.action) actions.set(i.id, i.action)
    if (actions.size) {
      menu.unlisten = await listen('menu://click', ({ payload }) => {
        if (payload?.menu === rid) actions.get(payload.id)?.(payload.id)
      })
    }
    return menu
  }

  async close() {
    this.unlisten?.()
    return super.close()
  }
}
