// @ts-check
// setSetting: the only writer of settings. It changes the state at once and then the table.
import { useConfigStore } from './config.js'
import { knownTheme, themePalettes } from '../theme/palettes.js'
import { storeDb } from '../db/storeDb.js'
import { SETTINGS } from '../db/schema.js'

/** @param {unknown} value */
function asText(value) {
  if (typeof value === 'string') return value
  return value === null || value === undefined ? '' : String(value)
}

// Sets one setting in the state and writes it to the table; the write's failure is passed on,
// the state keeps the new value. A theme without a palette is stored as the default theme, so
// message and menu styles always name a real theme. A row missing from the table is inserted.
/**
 * @param {string} key
 * @param {unknown} value
 */
export async function setSetting(key, value) {
  const store = useConfigStore()
  let text = asText(value)
  if (key === 'theme') text = knownTheme(text)
  const settings = store.getSettings
  settings[key] = text
  store.setSettings(settings)
  if (key === 'theme') store.setAppearance({ ...themePalettes[text] })
  return storeDb.SqliteUpsert(SETTINGS, { key, value: text })
}
