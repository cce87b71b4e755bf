// @ts-check
// The store page's search: the query, the spinner, the "nothing found" hint and the rows shown.
import { ref, shallowRef } from 'vue'
import { appstoreSearch } from '../service/commandService.js'
import { logFailure } from '../failures.js'
import { MAX_ROWS, searchItem } from '../domain/appstoreHelpers.js'
import { useAlive } from './useAlive.js'

// onStart() is called as every search starts (the page then builds its table).
/** @typedef {import('../bridge/contract.js').SearchItem & { key: number }} StoreRow A search result as the table shows it. */

/** @param {{ onStart: () => void }} options */
export function useStoreSearch({ onStart }) {
  const alive = useAlive()
  const query = ref('')
  const searching = ref(false)
  const notFound = ref(false)
  const tableShown = ref(false)
  const rows = shallowRef(/** @type {StoreRow[]} */ ([]))
  // Every search and every emptying of the box takes a new number; an answer is applied only
  // while its number is the latest, so a slow older answer never replaces a newer state.
  let searchNumber = 0

  async function search() {
    const mine = ++searchNumber
    onStart()
    rows.value = []
    tableShown.value = false
    // Not trimmed: a box of blanks is sent as typed and refused by the program.
    if (query.value === '') {
      notFound.value = false
      // An older search still under way no longer counts, so its spinner stops here.
      searching.value = false
      return
    }
    searching.value = true
    let answer
    try {
      answer = await appstoreSearch(query.value)
    } catch (e) {
      if (!alive.value || mine !== searchNumber) return
      // A refused search shows nothing: the hint keeps the text it had.
      searching.value = false
      logFailure(e)
      return
    }
    if (!alive.value || mine !== searchNumber) return
    searching.value = false
    if (!Array.isArray(answer)) {
      console.error('appstore_search answered no list:', answer)
      return
    }
    notFound.value = false
    if (answer.length === 0) {
      notFound.value = true
      return
    }
    rows.value = answer.slice(0, MAX_ROWS).map((record, index) => ({ ...searchItem(record), key: index }))
    tableShown.value = true
  }

  // Enter released anywhere in the search box searches; on the button the click has done it.
  /** @param {KeyboardEvent} event */
  function onSearchKey(event) {
    if (event.target instanceof Element && event.target.closest('button')) return
    search()
  }

  return { query, searching, notFound, tableShown, rows, search, onSearchKey }
}
