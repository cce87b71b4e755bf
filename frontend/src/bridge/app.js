import { invoke } from './ipc.js'
import { Resource } from './core.js'

// The program's version as compiled into its application context, e.g. "0.0.1".
export function getVersion() {
  return invoke('plugin:app|version', {})
}

export function getName() {
  return invoke('plugin:app|name', {})
}

export function getIdentifier() {
  return invoke('plugin:app|identifier', {})
}

// The default window icon as a native image resource, or null when the program has none.
export async function defaultWindowIcon() {
  const rid = await invoke('plugin:app|default_window_icon', {})
  return rid === null || rid === undefined ? null : new Resource(rid)
}
