// @ts-check
// The store page's "add": a search result goes into the category the user picks from a menu,
// unless a category already holds the package.
import { useI18n } from 'vue-i18n'
import { message } from 'ant-design-vue'
import ContextMenu from '@imengyu/vue3-context-menu'
import { useConfigStore } from '../store/config.js'
import { knownTheme } from '../theme/palettes.js'
import { storeDb } from '../db/storeDb.js'
import { wholeId } from '../service/wholeId.js'
import { errorText, logFailure } from '../failures.js'
import { libraryRow } from '../domain/appstoreHelpers.js'
import { useAlive } from './useAlive.js'

/**
 * @typedef {import('../bridge/contract.js').SearchItem} SearchItem
 * @typedef {import('../db/schema.js').CategoryRow} CategoryRow
 * @typedef {{ content: string, duration: number, class: string }} Toast
 * @typedef {{ warning: (toast: Toast) => unknown, error: (toast: Toast) => unknown }} BoxMessage
 * @typedef {{ x?: number, y?: number, clientX?: number, clientY?: number }} MenuPlace
 */

// boxMessage: the message API of the page's notification area.
/** @param {{ boxMessage: BoxMessage }} options */
export function useAddToLibrary({ boxMessage }) {
  const store = useConfigStore()
  const { t } = useI18n()
  const alive = useAlive()

  function theme() {
    return store.getSettings.theme
  }

  // The first category, in tab order, whose table holds the id; null when none does.
  /**
   * @param {string} id
   * @returns {Promise<CategoryRow | null>}
   */
  async function categoryHolding(id) {
    for (const category of store.getLibrary) {
      const found = await storeDb.SqliteQuery(category.key, { id })
      if (Array.isArray(found) && found.length > 0) return category
    }
    return null
  }

  function warnAlreadyAdded() {
    boxMessage.warning({
      content: t('appstoreMessageAlreadyAdd'),
      duration: 3,
      class: `${theme()}-warning-message`,
    })
  }

  // The row as it is stored: a cut id is replaced by the whole one, asked for once per row (a
  // failure stands for the row too; a new search gives new rows).
  /** @type {WeakMap<SearchItem, Promise<SearchItem>>} */
  const wholeRows = new WeakMap()

  /**
   * @param {SearchItem} row
   * @returns {Promise<SearchItem>}
   */
  function storedItem(row) {
    let stored = wholeRows.get(row)
    if (!stored) {
      stored = wholeId(row.id).then((id) => ({ ...row, id }))
      wholeRows.set(row, stored)
    }
    return stored
  }

  /**
   * @param {SearchItem} row
   * @param {MenuPlace} [event]
   */
  async function add(row, event) {
    const x = event?.x ?? event?.clientX ?? 0
    const y = event?.y ?? event?.clientY ?? 0
    let item
    try {
      item = await storedItem(row)
    } catch (e) {
      if (alive.value) boxMessage.error({ content: errorText(e), duration: 3, class: `${theme()}-error-message` })
      return
    }
    try {
      if (await categoryHolding(item.id)) {
        warnAlreadyAdded()
        return
      }
    } catch (e) {
      // A failed look-up ends the action: nothing is shown and nothing written.
      logFailure(e)
      return
    }
    if (!alive.value) return
    const categories = [...store.getLibrary]
    ContextMenu.showContextMenu({
      x,
      y,
      theme: knownTheme(theme()),
      items: categories.map((category) => ({
        label: String(category.title ?? ''),
        onClick: () => addTo(category, item),
      })),
    })
  }

  /**
   * @param {CategoryRow} category
   * @param {SearchItem} item
   */
  async function addTo(category, item) {
    const row = libraryRow(item, String(Date.now()))
    try {
      // Another add may have written the id since the menu opened; it still belongs to one
      // category only.
      if (await categoryHolding(item.id)) {
        warnAlreadyAdded()
        return
      }
      const result = await storeDb.SqliteInsert(category.key, row)
      if (!result || !(result.rowsAffected > 0)) {
        warnAlreadyAdded()
        return
      }
    } catch (e) {
      logFailure(e)
      message.error({ content: errorText(e), duration: 3, class: `${theme()}-error-message` })
      return
    }
    message.success({ content: t('appstoreMessageAddSuccess'), duration: 3, class: `${theme()}-success-message` })
  }

  return { add }
}
