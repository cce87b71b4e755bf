// @ts-check
// The only module that touches window.__ipc, the bridge the program injects into the page.
// Native error texts pass through unchanged as the rejection reason.

/**
 * @typedef {import('./contract.js').Commands} Commands
 * @typedef {import('./contract.js').CommandName} CommandName
 * @typedef {import('./contract.js').EventName} EventName
 * @typedef {import('./contract.js').NativeBridge} NativeBridge
 */

/** @returns {NativeBridge | undefined} */
function injected() {
  return /** @type {{ __ipc?: NativeBridge }} */ (/** @type {unknown} */ (window)).__ipc
}

/** @returns {NativeBridge} */
function bridge() {
  const ipc = injected()
  if (!ipc) throw new Error('IPC bridge is not available')
  return ipc
}

/**
 * Calls a program command by name, or a plug-in command as "plugin:<namespace>|<command>".
 * @template {CommandName} C
 * @param {C} cmd
 * @param {import('./contract.js').CommandArgs<C>} args
 * @returns {Promise<import('./contract.js').CommandAnswer<C>>}
 */
export function invoke(cmd, args) {
  try {
    return /** @type {Promise<import('./contract.js').CommandAnswer<C>>} */ (Promise.resolve(bridge().invoke(cmd, args)))
  } catch (e) {
    return Promise.reject(e)
  }
}

/**
 * Resolves to a function that removes the listener. The handler receives {event, payload}.
 * @template {EventName} E
 * @param {E} event
 * @param {(e: import('./contract.js').BridgeEvent<E>) => void} handler
 * @returns {Promise<() => void>}
 */
export function listen(event, handler) {
  try {
    const untyped = /** @type {(e: { event: string, payload: unknown }) => void} */ (handler)
    return Promise.resolve(bridge().listen(event, untyped))
  } catch (e) {
    return Promise.reject(e)
  }
}

/**
 * The label of the window this page lives in. The program creates a single window, "main".
 * @returns {string}
 */
export function currentWindowLabel() {
  return injected()?.windowLabel ?? 'main'
}
