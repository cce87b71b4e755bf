// @ts-check
import { invoke } from '../bridge/ipc.js'

/**
 * Answers once the program has sent "language_change" to every web view.
 * @param {string} language "zh", "en" or "tran"
 * @returns {Promise<boolean>}
 */
export function languageChange(language) {
  return invoke('language_change', { language })
}
