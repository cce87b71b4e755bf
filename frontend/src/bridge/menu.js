import { invoke, listen } from './ipc.js'
import { Resource } from './core.js'

// A native menu of plain text items. Each item is {id, text, action?}; the action runs when the
// user chooses the item.
export class Menu extends Resource {
  static async new({ items = [] } = {}) {
    const rid = await invoke('plugin:menu|new', {
      items: items.map(({ id, text, enabled = true }) => ({ id, text, enabled })),
    })
    const menu = new Menu(rid)
    const actions = new Map(items.filter((i) => i.action).map((i) => [i.id, i.action]))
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
