import { invoke, listen as bridgeListen } from './ipc.js'

// Listens to an event that the program sends to every web view. The handler receives
// {event, payload}; the promise resolves to the function that removes the listener.
export function listen(event, handler) {
  return bridgeListen(event, handler)
}

// Runs the handler for the first matching event only.
export async function once(event, handler) {
  const unlisten = await bridgeListen(event, (e) => {
    unlisten()
    handler(e)
  })
  return unlisten
}

// Sends an event to every web view and to the program's own listeners.
export function emit(event, payload) {
  return invoke('plugin:event|emit', { event, payload: payload ?? null })
}
