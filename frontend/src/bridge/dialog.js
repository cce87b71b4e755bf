import { invoke } from './ipc.js'

// Shows the system's file or folder chooser. Resolves to the chosen path, a list of paths when
// `multiple` is true, or null when the user cancels.
export function open({ directory = false, multiple = false, title = null, defaultPath = null } = {}) {
  return invoke('plugin:dialog|open', { directory, multiple, title, defaultPath })
}
