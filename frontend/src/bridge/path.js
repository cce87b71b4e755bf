// @ts-check
import { invoke } from './ipc.js'

/**
 * Folders the program resolves for the page. "AppData" is the application's own data folder
 * (the user's data folder joined with the identifier); "Download" is the user's Downloads folder.
 * @returns {Promise<string>}
 */
export function appDataDir() {
  return invoke('plugin:path|resolve_directory', { directory: 'AppData' })
}

/** @returns {Promise<string>} */
export function downloadDir() {
  return invoke('plugin:path|resolve_directory', { directory: 'Download' })
}

/**
 * Joins path parts with the platform's separator.
 * @param {...string} paths
 * @returns {Promise<string>}
 */
export function join(...paths) {
  return invoke('plugin:path|join', { paths })
}
