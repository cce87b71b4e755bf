// Helpers of the settings page: what it shows of the stored settings, its two winget sources
// and its toasts.
import { message } from 'ant-design-vue'
import { site } from '../config/site.js'
import { t } from '../i18n/index.js'
import { useConfigStore } from '../store/config.js'

// The two sources the program's change_winget_source recognises, in the list's order. The
// addresses are the build's settings (config/site.js), the same texts the program compares.
export const WINGET_SOURCES = Object.freeze([
  Object.freeze({ value: site.wingetMirrorSource, label: 'settingSourceChina' }),
  Object.freeze({ value: site.wingetDefaultSource, label: 'settingSourceDefault' }),
])

export const TOAST_SECONDS = 3

// The page's fields before anything is loaded.
export function initialFields() {
  return { autoStart: false, language: 'zh', theme: 'light', downloadFolder: '', installFolder: '', wingetSource: '' }
}

// The page's fields from the stored settings (all texts): start at login is on exactly when the
// stored text is "true".
export function fieldsFromSettings(settings) {
  return {
    autoStart: settings.autoStart === 'true',
    language: settings.language ?? '',
    theme: settings.theme ?? '',
    downloadFolder: settings.downloadFolder ?? '',
    installFolder: settings.installFolder ?? '',
    wingetSource: settings.wingetSource ?? '',
  }
}

// A 3-second toast of `kind` ("success" or "error") with the message of `key`, styled by the
// stored theme. A refusal's own text, when there is one, follows the message.
export function showToast(kind, key, detail = '') {
  const theme = useConfigStore().getSettings.theme
  const content = detail ? `${t(key)}: ${detail}` : t(key)
  return message[kind]({ content, duration: TOAST_SECONDS, class: `${theme}-${kind}-message` })
}
