// @ts-check
// winget cuts a table cell that does not fit its column and ends it with "…". A cut package id
// names no package: before it is stored, downloaded or matched it is replaced by the whole id,
// which the details command answers (as `id`) when it was asked with a cut one.
import { appstoreDetail } from './common.js'
import { t } from '../i18n/index.js'

const ELLIPSIS = '…'

/**
 * @param {unknown} id
 * @returns {boolean} whether it is a text that ends with "…"
 */
export function isCutId(id) {
  return typeof id === 'string' && id.endsWith(ELLIPSIS)
}

/**
 * The part of a cut id that winget showed.
 * @param {string} id
 * @returns {string}
 */
export function shownPart(id) {
  return id.slice(0, -ELLIPSIS.length)
}

/**
 * The whole id for a row's id: the id itself when it is whole, else the one the details name
 * (one winget run). Rejects with the details' error text, or with appstoreMessageInvalidId in the
 * current language when the details name no whole id that begins as the cut one.
 * @param {string} id
 * @returns {Promise<string>}
 */
export async function wholeId(id) {
  if (!isCutId(id)) return id
  const info = await appstoreDetail(id)
  const whole = typeof info?.id === 'string' ? info.id : ''
  if (!whole || isCutId(whole) || !whole.startsWith(shownPart(id))) throw t('appstoreMessageInvalidId')
  return whole
}
