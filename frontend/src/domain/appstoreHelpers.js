// @ts-check
// Small pieces of the store page that need no component: the row an added package gets, the
// web-address check for the details' links and the holder of the page's notification area.
import { LibraryItemStatus } from '../store/status.js'

// The maximum number of search results the page shows; the rest of an answer is dropped.
export const MAX_ROWS = 50

// Injection key of the message API whose messages appear in the page's "notificationBox".
export const NOTIFICATION_BOX = Symbol('notificationBox')

/**
 * @param {unknown} value
 * @returns {string}
 */
function text(value) {
  if (typeof value === 'string') return value
  return value === null || value === undefined ? '' : String(value)
}

// A search result as the table shows it: the four text fields. The program answers texts; a
// missing or non-text field is shown (and stored) as text all the same.
/**
 * @param {{ name?: unknown, id?: unknown, version?: unknown, source?: unknown } | null | undefined} record
 * @returns {import('../bridge/contract.js').SearchItem}
 */
export function searchItem(record) {
  return {
    name: text(record?.name),
    id: text(record?.id),
    version: text(record?.version),
    source: text(record?.source),
  }
}

// The category row written for a search result. The key order is the insert's column order;
// storeDb appends sort_order itself.
/**
 * @param {import('../bridge/contract.js').SearchItem} item
 * @param {string} addTime
 */
export function libraryRow(item, addTime) {
  return {
    id: item.id,
    source: item.source,
    custom_name: item.name,
    name: item.name,
    add_time: addTime,
    version: item.version,
    type: '',
    uninstall: '',
    status: LibraryItemStatus.NotDownloaded,
    icon: '',
    path: '',
    install_location: '',
    install_type: '',
    cmd: '',
    runas: false,
  }
}

// The address to hand to the shell for a catalogue link, or null. Package manifests come from
// anyone who publishes to the catalogue, so only http and https addresses are opened: a
// "file:" address or a bare path would run or open something on this machine.
/**
 * @param {unknown} value
 * @returns {string | null}
 */
export function webAddress(value) {
  if (typeof value !== 'string' || value.trim() === '') return null
  let url
  try {
    url = new URL(value.trim())
  } catch {
    return null
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null
  if (!url.hostname) return null
  return url.href
}
