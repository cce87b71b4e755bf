// @ts-check
// Table layouts of the front end's database. Tables are created with IF NOT EXISTS, so a
// database left by an earlier start is used as it is.

export const SETTINGS = 'settings'
export const LIBRARY = 'library'
export const DOWNLOAD_INFO = 'download_info'
export const TO_BE_INSTALLED = 'to_be_installed'

// The four tables every start creates; a category table may never take one of these names.
export const FIXED_TABLES = Object.freeze([SETTINGS, LIBRARY, DOWNLOAD_INFO, TO_BE_INSTALLED])

// Tables without a sort_order column: rows are inserted as given and never renumbered.
export const UNORDERED_TABLES = Object.freeze([SETTINGS, TO_BE_INSTALLED])

export const DEFAULT_CATEGORY_KEY = 'default'
export const DEFAULT_CATEGORY_TITLE = '默认'

// New category keys are 21 characters from the 52 ASCII letters (see newCategoryKey).
export const CATEGORY_KEY_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
export const CATEGORY_KEY_LENGTH = 21
const CATEGORY_KEY_PATTERN = /^[A-Za-z]{21}$/

/**
 * Whether `key` names a category: "default" or a key made by newCategoryKey.
 * @param {unknown} key
 * @returns {boolean}
 */
export function isCategoryKey(key) {
  return key === DEFAULT_CATEGORY_KEY || (typeof key === 'string' && CATEGORY_KEY_PATTERN.test(key))
}

/** @type {Readonly<Record<string, string>>} */
export const FIXED_TABLE_COLUMNS = Object.freeze({
  [SETTINGS]: 'key TEXT PRIMARY KEY, value TEXT',
  [LIBRARY]: 'key TEXT PRIMARY KEY, title TEXT, sort_order INTEGER NOT NULL DEFAULT 0',
  [DOWNLOAD_INFO]:
    'id TEXT PRIMARY KEY, name TEXT NOT NULL, source TEXT NOT NULL, version TEXT, path TEXT, ' +
    'progress INTEGER NOT NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT -1, fail_reason TEXT, ' +
    'sort_order INTEGER NOT NULL DEFAULT 0',
  [TO_BE_INSTALLED]: 'id TEXT PRIMARY KEY, name TEXT NOT NULL, path TEXT',
})

export const CATEGORY_TABLE_COLUMNS =
  'id TEXT PRIMARY KEY, source TEXT NOT NULL, custom_name TEXT, name TEXT NOT NULL, add_time TEXT, ' +
  'version TEXT, type TEXT, uninstall TEXT, status INTEGER NOT NULL DEFAULT 0, icon TEXT, path TEXT, ' +
  'install_location TEXT, install_type TEXT, cmd TEXT, runas BOOLEAN, sort_order INTEGER NOT NULL DEFAULT 0'

/**
 * A category, a row of library: its key also names its table.
 * @typedef {{ key: string, title: string, sort_order?: number }} CategoryRow
 */

/**
 * A library item, a row of a category table, as this program writes it: every text column holds a
 * text ('' when empty), runas reads back as "true" or "false" (the SQL bridge stores a boolean as
 * its text) and status is a LibraryItemStatus. A row read for a card lacks its icon.
 * @typedef {{
 *   id: string, source: string, custom_name: string, name: string, add_time: string, version: string,
 *   type: string, uninstall: string, status: number, icon?: string, path: string, install_location: string,
 *   install_type: string, cmd: string, runas: string, sort_order?: number
 * }} LibraryRow
 */

/**
 * A download queue entry, a row of download_info; status is a DownloadQueueStatus.
 * @typedef {{
 *   id: string, name: string, source: string, version: string, path: string, progress: number, status: number,
 *   fail_reason: string, sort_order?: number
 * }} DownloadRow
 */

/**
 * An installer waiting for installation, a row of to_be_installed.
 * @typedef {{ id: string, name: string, path: string }} WaitingRow
 */

/**
 * A setting, a row of settings.
 * @typedef {{ key: string, value: string }} SettingRow
 */

// The column names of a category table, in their order.
export const CATEGORY_COLUMN_NAMES = Object.freeze(CATEGORY_TABLE_COLUMNS.split(',').map((c) => c.trim().split(' ')[0]))

// The columns of a card: every column but the icon, in the order of the card index. The index
// holds all of them, so a category's cards are read from it alone, without stepping over the
// icons stored in the rows. Its name cannot be a category key.
export const CARD_COLUMNS = Object.freeze(['sort_order', ...CATEGORY_COLUMN_NAMES.filter((c) => c !== 'icon' && c !== 'sort_order')])
/** @param {string} key */
export const cardIndexName = (key) => key + '__cards'
