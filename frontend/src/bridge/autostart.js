import { invoke } from './ipc.js'

// Start at login. The entry starts the program with the arguments "--flag1" and "--flag2".
export function enable() {
  return invoke('plugin:autostart|enable', {})
}

export function disable() {
  return invoke('plugin:autostart|disable', {})
}

export function isEnabled() {
  return invoke('plugin:autostart|is_enabled', {})
}
