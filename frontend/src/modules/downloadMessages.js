// @ts-check
// Toasts of the download page and the install path: 3 seconds, styled by the theme in force when
// they are raised ("light-error-message", "dark-success-message", ...).
import { message } from 'ant-design-vue'
import { useConfigStore } from '../store/config.js'

export const MESSAGE_SECONDS = 3

/**
 * @param {'success' | 'error' | 'warning'} kind
 * @param {string} content the text shown
 */
export function showMessage(kind, content) {
  const theme = useConfigStore().getSettings.theme
  return message.open({ type: kind, content, duration: MESSAGE_SECONDS, class: `${theme}-${kind}-message` })
}
