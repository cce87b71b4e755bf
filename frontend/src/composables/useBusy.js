// @ts-check
// The double-click guard of buttons that start work: while the work under a key runs, a second
// start of the same key is ignored (it answers undefined at once), and `isBusy(key)` shows the
// key as busy. A failure is re-thrown to the caller once the key is free again; after unmount
// nothing is written.
import { reactive } from 'vue'
import { useAlive } from './useAlive.js'

export function useBusy() {
  const alive = useAlive()
  const keys = reactive(/** @type {Set<string>} */ (new Set()))

  /** @param {string} [key] */
  function isBusy(key = '') {
    return keys.has(key)
  }

  /**
   * @template T
   * @param {string} key
   * @param {() => T | Promise<T>} action
   * @returns {Promise<T | undefined>}
   */
  async function run(key, action) {
    if (keys.has(key)) return undefined
    keys.add(key)
    try {
      return await action()
    } finally {
      if (alive.value) keys.delete(key)
    }
  }

  return { isBusy, run }
}
