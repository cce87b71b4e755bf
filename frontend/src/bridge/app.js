// @ts-check
import { invoke } from './ipc.js'
import { Resource } from './core.js'

/**
 * The program's version as compiled into its application context, e.g. "0.0.1".
 * @returns {Promise<string>}
 */
export function getVersion() {
  return invoke('plugin:app|version', {})
}

/**
 * The default window icon as a native image resource, or null when the program has none.
 * @returns {Promise<Resource | null>}
 */
export async function defaultWindowIcon() {
  const rid = await invoke('plugin:app|default_window_icon', {})
  return rid === null || rid === undefined ? null : new Resource(rid)
}
