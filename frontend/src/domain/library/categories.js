// @ts-check
// Creating, renaming and deleting library categories. The database is written first and the
// state only after it succeeded, so a failed write never shows a category that is not stored
// (or hides one that still is); the caller keeps its dialog open on a rejection.
import { useConfigStore } from '../../store/config.js'
import { storeDb } from '../../db/storeDb.js'
import { LIBRARY } from '../../db/schema.js'
import { newCategoryKey } from '../../db/keys.js'

// Only the empty text is refused: a title of blanks, or one another category has, is allowed.
/** @param {unknown} name */
export function isValidCategoryName(name) {
  return typeof name === 'string' && name !== ''
}

// Adds a category as the last tab and answers its key. The list is changed in place, so the
// shown category stays selected.
/**
 * @param {string} name
 * @returns {Promise<string>}
 */
export async function createCategory(name) {
  const store = useConfigStore()
  const key = newCategoryKey()
  await storeDb.SqliteLibraryInit(key, name)
  const list = store.getLibrary
  list.push({ key, title: name })
  store.setLibrary(list)
  return key
}

// Changes a category's title; its key, table and items stay.
/**
 * @param {string} key
 * @param {string} name
 */
export async function renameCategory(key, name) {
  const store = useConfigStore()
  await storeDb.SqliteUpdate(LIBRARY, { key }, { title: name })
  const list = store.getLibrary
  const category = list.find((c) => c.key === key)
  if (category) category.title = name
  store.setLibrary(list)
}

// The last category can never be deleted.
export function canDeleteCategory() {
  return useConfigStore().getLibrary.length > 1
}

// Deletes the category with its table and items, then replaces the list by a new one (which
// makes the page show the first category). Downloads and waiting installers stay.
/** @param {string} key */
export async function deleteCategory(key) {
  const store = useConfigStore()
  await storeDb.SqliteLibraryDelete({ key })
  store.setLibrary(store.getLibrary.filter((c) => c.key !== key))
}
