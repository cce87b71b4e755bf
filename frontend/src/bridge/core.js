// @ts-check
// Native resources (menus, tray icons, images) are handed to the page as numeric ids; this is
// the handle the page keeps for one of them.
import { invoke } from './ipc.js'

/** @typedef {import('./contract.js').Rid} Rid */

export class Resource {
  /** @param {Rid} rid */
  constructor(rid) {
    this.rid = rid
  }

  /**
   * Releases the native object behind the id; the id is invalid afterwards.
   * @returns {Promise<null>}
   */
  close() {
    return invoke('plugin:resources|close', { rid: this.rid })
  }
}
