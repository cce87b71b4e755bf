// @ts-check
import { listen as bridgeListen } from './ipc.js'

/**
 * Listens to an event that the program sends to every web view. The handler receives
 * {event, payload}; the promise resolves to the function that removes the listener.
 * @template {import('./contract.js').EventName} E
 * @param {E} event
 * @param {(e: import('./contract.js').BridgeEvent<E>) => void} handler
 * @returns {Promise<() => void>}
 */
export function listen(event, handler) {
  return bridgeListen(event, handler)
}
