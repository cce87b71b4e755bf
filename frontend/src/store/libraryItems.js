// @ts-check
// Library rows touched by the download scheduler and the install monitor. A package id may be in
// several categories; completing or resetting an item by id changes the first category, in tab
// order, whose table holds it.
import { useConfigStore } from './config.js'
import { storeDb } from '../db/storeDb.js'

// The key of the first category (tab order) whose table has a row with `id`, or null.
/**
 * @param {string} id
 * @returns {Promise<string | null>}
 */
export async function firstCategoryHolding(id) {
  const store = useConfigStore()
  for (const category of [...store.getLibrary]) {
    const rows = await storeDb.SqliteQuery(category.key, { id })
    if (rows.length > 0) return category.key
  }
  return null
}

// Writes `changes` into the first category holding `id`; answers that category's key or null.
/**
 * @param {string} id
 * @param {import('../db/storeDb.js').Values} changes
 * @returns {Promise<string | null>}
 */
export async function updateFirstCategoryRow(id, changes) {
  const key = await firstCategoryHolding(id)
  if (key !== null) await storeDb.SqliteUpdate(key, { id }, changes)
  return key
}

// Tells the library page to reload the category it shows.
export function flipLibraryNotify() {
  const store = useConfigStore()
  store.setlibraryNotify(!store.getlibraryNotify)
}
