import { invoke, listen } from './ipc.js'

// Registers a system-wide shortcut such as "Control+`". The handler receives
// {shortcut, state} with state "Pressed" or "Released" for each key event of that shortcut.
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

export function unregister(shortcut) {
  return invoke('plugin:global-shortcut|unregister', { shortcut })
}

export function isRegistered(shortcut) {
  return invoke('plugin:global-shortcut|is_registered', { shortcut })
}
