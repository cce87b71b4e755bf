// @ts-check
// Toasts of the library page and its properties dialog: 3 seconds, with the class made of the
// theme at the moment they are raised and their kind.
import { message } from 'ant-design-vue'
import { useConfigStore } from '../../store/config.js'
import { t } from '../../i18n/index.js'

const DURATION_S = 3

/**
 * @param {'error' | 'warning' | 'success'} kind
 * @param {string} key
 * @param {string} [suffix]
 */
function show(kind, key, suffix) {
  const theme = useConfigStore().getSettings.theme
  message[kind]({
    content: t(key) + (suffix ?? ''),
    duration: DURATION_S,
    class: `${theme}-${kind}-message`,
  })
}

/**
 * @param {string} key
 * @param {string} [suffix]
 */
export function notifyError(key, suffix) {
  show('error', key, suffix)
}

/**
 * @param {string} key
 * @param {string} [suffix]
 */
export function notifyWarning(key, suffix) {
  show('warning', key, suffix)
}

/**
 * @param {string} key
 * @param {string} [suffix]
 */
export function notifySuccess(key, suffix) {
  show('success', key, suffix)
}
