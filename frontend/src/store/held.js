// @ts-check
// A module's own state that lives as long as the page's pinia, so a fresh pinia (every test) starts
// it afresh. Kept out of reactivity: it holds handles, timers and bookkeeping that nothing draws.
// `stop` runs when the store is disposed (a timer the state holds is cleared there).
import { markRaw, onScopeDispose } from 'vue'
import { defineStore } from 'pinia'

/**
 * @template {object} T
 * @param {string} id
 * @param {() => T} init
 * @param {((held: T) => void) | null} [stop]
 */
export function defineHeldStore(id, init, stop = null) {
  return defineStore(id, () => {
    const held = markRaw(init())
    if (stop) onScopeDispose(() => stop(held))
    return { held }
  })
}
