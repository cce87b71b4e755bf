// @ts-check
import { invoke, listen } from './ipc.js'

/**
 * Registers a system-wide shortcut such as "Control+`". The handler receives {shortcut, state}
 * with state "Pressed" or "Released" for each key event of that shortcut.
 * @param {string} shortcut
 * @param {(e: import('./contract.js').Events['global-shortcut://event']) => void} handler
 * @returns {Promise<void>}
 */
export async function register(shortcut, handler) {
  const unlisten = await listen('global-shortcut://event', ({ payload }) => {
    if (payload && payload.shortcut === shortcut) handler(payload)
  })
  try {
    await invoke('plugin:global-shortcut|register', { shortcut })
  } catch (e) {
    unlisten()
    throw e
  }
}
