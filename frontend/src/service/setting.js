import { invoke } from '../bridge/ipc.js'

// Answers once the program has sent "language_change" to every web view.
export function languageChange(language) {
  return invoke('language_change', { language })
}
