// @ts-check
import { site } from '../config/site.js'

// The seven settings and their defaults, in the order they are inserted into a new database.
// Every value is text; booleans are the texts "true" and "false".
export const settingDefaults = Object.freeze({
  theme: 'light',
  autoStart: 'false',
  language: 'zh',
  downloadingId: '',
  downloadFolder: '',
  installFolder: '',
  wingetSource: site.wingetDefaultSource,
})

export const SETTING_KEYS = Object.freeze(Object.keys(settingDefaults))
