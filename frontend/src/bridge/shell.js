// @ts-check
import { invoke } from './ipc.js'

/**
 * Opens an address (or a file or folder) with the system's default handler.
 * @param {string} path
 * @returns {Promise<null>}
 */
export function open(path) {
  return invoke('plugin:shell|open', { path })
}
