import { invoke } from './ipc.js'

// Folders the program resolves for the page. "AppData" is the application's own data folder
// (the user's data folder joined with the identifier); "Download" is the user's Downloads folder.
export function appDataDir() {
  return invoke('plugin:path|resolve_directory', { directory: 'AppData' })
}

export function downloadDir() {
  return invoke('plugin:path|resolve_directory', { directory: 'Download' })
}

// Joins path parts with the platform's separator.
export function join(...paths) {
  return invoke('plugin:path|join', { paths })
}
