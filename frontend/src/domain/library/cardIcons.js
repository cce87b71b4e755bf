// @ts-check
// Icons of the shown category's cards. Rows are loaded without them (an icon is an image as text,
// some kilobytes each); the cards in view ask for theirs in one read per batch of ids. A load
// keeps the icons of the rows it brings back unchanged, so a reload (a tab switch, a change
// signal) draws the cards with their icons at once instead of drawing them, dropping them and
// drawing them again; a row whose columns changed has its icon read afresh (the icon is written
// with the path, the status or the type). The cache holds at most CACHE_LIMIT icons: the ones
// asked for longest ago, cards scrolled away, are dropped first.
import { shallowReactive } from 'vue'
import { defineHeldStore } from '../../store/held.js'
import { storeDb } from '../../db/storeDb.js'

export const CACHE_LIMIT = 400

// icons: the cache, reactive so that a card redraws when its icon arrives; readFor: the row each
// cached icon was read for, as text without its position (a reorder moves rows without touching
// their icons); pending: the keys being read; generation: counts loads, so a read a load overtook
// is dropped.
/**
 * @typedef {import('../../db/schema.js').LibraryRow} LibraryRow
 * @typedef {{ icons: Map<string, string>, readFor: Map<string, string | undefined>, pending: Set<string>, generation: number }} IconCache
 */
export const useCardIconsStore = defineHeldStore(
  'cardIcons',
  /** @returns {IconCache} */ () => ({
    icons: shallowReactive(new Map()),
    readFor: new Map(),
    pending: new Set(),
    generation: 0,
  })
)

function held() {
  return useCardIconsStore().held
}

/**
 * @param {string} table
 * @param {string} id
 */
function cacheKey(table, id) {
  return `${table}\n${id}`
}

/** @param {LibraryRow} row */
function rowText(row) {
  // eslint-disable-next-line no-unused-vars
  const { sort_order, ...rest } = row
  return JSON.stringify(rest)
}

// Whether a row came without its icon column (a card row) and needs its icon read.
/** @param {LibraryRow} row */
function lacksIcon(row) {
  return !('icon' in row)
}

// The icon to draw for a card: a row read whole carries its own; otherwise the fetched one, or
// '' while it is on its way or when the row has none.
/**
 * @param {string} table
 * @param {LibraryRow} row
 * @returns {string}
 */
export function cardIcon(table, row) {
  if (!lacksIcon(row)) return row.icon ?? ''
  return held().icons.get(cacheKey(table, row.id)) ?? ''
}

// Whether the card has or may have an icon: an icon on its way keeps the avatar's look, and
// only a row known to have none shows the placeholder.
/**
 * @param {string} table
 * @param {LibraryRow} row
 * @returns {boolean}
 */
export function hasCardIcon(table, row) {
  if (!lacksIcon(row)) return Boolean(row.icon)
  return held().icons.get(cacheKey(table, row.id)) !== ''
}

// Reads the icons that the given rows of `table` lack, at once, and keeps them as the newest.
/**
 * @param {string} table
 * @param {LibraryRow[]} rows
 */
export async function fetchCardIcons(table, rows) {
  const state = held()
  const { icons, readFor, pending } = state
  /** @type {Set<string>} */
  const wanted = new Set()
  /** @type {string[]} */
  const missing = []
  /** @type {Map<string, string>} */
  const asked = new Map()
  for (const row of rows) {
    if (!lacksIcon(row)) continue
    const key = cacheKey(table, row.id)
    wanted.add(key)
    if (icons.has(key)) {
      // Touched: the newest entries are the last to be dropped.
      const icon = /** @type {string} */ (icons.get(key))
      icons.delete(key)
      icons.set(key, icon)
    } else if (!pending.has(key)) {
      missing.push(row.id)
      asked.set(key, rowText(row))
    }
  }
  if (missing.length > 0) {
    const started = state.generation
    const keys = missing.map((id) => cacheKey(table, id))
    for (const key of keys) pending.add(key)
    try {
      const found = /** @type {{ id: string, icon: string | null }[]} */ (await storeDb.SqliteIcons(table, missing))
      // A load since the read started may have brought other icons: this answer is dropped.
      if (started !== state.generation) return
      // A row without an icon is kept as '' and never asked for again.
      for (const id of missing) icons.set(cacheKey(table, id), '')
      for (const { id, icon } of found) icons.set(cacheKey(table, id), icon ?? '')
      for (const key of keys) readFor.set(key, asked.get(key))
    } finally {
      if (started === state.generation) for (const key of keys) pending.delete(key)
    }
  }
  trim(state, wanted)
}

/**
 * @param {IconCache} state
 * @param {Set<string>} keep
 */
function trim(state, keep) {
  const { icons } = state
  if (icons.size <= CACHE_LIMIT) return
  for (const key of icons.keys()) {
    if (icons.size <= CACHE_LIMIT) break
    if (!keep.has(key)) drop(state, key)
  }
}

/**
 * @param {IconCache} state
 * @param {string} key
 */
function drop(state, key) {
  state.icons.delete(key)
  state.readFor.delete(key)
}

// After a load of `table`: the icons of rows that came back unchanged stay, every other one goes,
// and reads still on their way are dropped when they answer.
/**
 * @param {string} table
 * @param {LibraryRow[]} rows
 */
export function keepCardIcons(table, rows) {
  const state = held()
  state.generation += 1
  state.pending.clear()
  /** @type {Map<string, LibraryRow>} */
  const now = new Map()
  for (const row of rows) if (lacksIcon(row)) now.set(cacheKey(table, row.id), row)
  for (const key of [...state.icons.keys()]) {
    const row = now.get(key)
    if (!row || state.readFor.get(key) !== rowText(row)) drop(state, key)
  }
}

// An icon written for a row whose card columns may stay the same (the properties saved again).
/**
 * @param {string} table
 * @param {string} id
 */
export function forgetCardIcon(table, id) {
  drop(held(), cacheKey(table, id))
}
