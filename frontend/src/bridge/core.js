// Native resources (menus, tray icons, images) are handed to the page as numeric ids; this is
// the handle the page keeps for one of them.
import { invoke } from './ipc.js'

export { invoke }

export class Resource {
  constructor(rid) {
    this.rid = rid
  }

  // Releases the native object behind the id; the id is invalid afterwards.
  close() {
    return invoke('plugin:resources|close', { rid: this.rid })
  }
}
