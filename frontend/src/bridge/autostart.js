// @ts-check
import { invoke } from './ipc.js'

/**
 * Start at login. The entry starts the program with the arguments "--flag1" and "--flag2".
 * @returns {Promise<null>}
 */
export function enable() {
  return invoke('plugin:autostart|enable', {})
}

/** @returns {Promise<null>} */
export function disable() {
  return invoke('plugin:autostart|disable', {})
}

/** @returns {Promise<boolean>} */
export function isEnabled() {
  return invoke('plugin:autostart|is_enabled', {})
}
