// @ts-check
import { invoke } from './ipc.js'

/**
 * Shows the system's file or folder chooser. Resolves to the chosen path, a list of paths when
 * `multiple` is true, or null when the user cancels.
 * @param {{ directory?: boolean, multiple?: boolean, title?: string | null, defaultPath?: string | null }} [options]
 * @returns {Promise<string | string[] | null>}
 */
export function open({ directory = false, multiple = false, title = null, defaultPath = null } = {}) {
  return invoke('plugin:dialog|open', { directory, multiple, title, defaultPath })
}
