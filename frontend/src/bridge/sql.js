// @ts-check
import { invoke } from './ipc.js'

/**
 * @typedef {import('./contract.js').SqlValue} SqlValue
 * @typedef {import('./contract.js').SqlExecuted} SqlExecuted
 * @typedef {import('./contract.js').SqlRow} SqlRow
 */

/** @typedef {SqlValue | boolean | undefined} BindValue What the page may bind; see toBindValue. */
/** @typedef {{ query: string, values?: BindValue[] }} BindStatement */

/**
 * Values cross the bridge as JSON. A boolean is sent as its JSON text ("true"/"false"), which
 * the program binds as text, so every reader compares with the text "true". null binds NULL,
 * a number binds as a number and a text as text.
 * @param {BindValue} value
 * @returns {SqlValue}
 */
function toBindValue(value) {
  if (typeof value === 'boolean') return value ? 'true' : 'false'
  if (value === undefined) return null
  return value
}

/**
 * @param {BindValue[] | undefined} values
 * @returns {SqlValue[]}
 */
function bindValues(values) {
  return (values ?? []).map(toBindValue)
}

// A database opened through the program's SQL plug-in, e.g. Database.load('sqlite:store.db').
export default class Database {
  /** @param {string} path the name the program answered to load */
  constructor(path) {
    this.path = path
  }

  /**
   * @param {string} path
   * @returns {Promise<Database>}
   */
  static async load(path) {
    const name = await invoke('plugin:sql|load', { db: path })
    return new Database(name)
  }

  /**
   * Runs one statement with ? markers.
   * @param {string} query
   * @param {BindValue[]} [bindValues_]
   * @returns {Promise<SqlExecuted>}
   */
  execute(query, bindValues_ = []) {
    return invoke('plugin:sql|execute', { db: this.path, query, values: bindValues(bindValues_) })
  }

  /**
   * Runs one query; resolves to a list of rows, each an object keyed by column name.
   * @param {string} query
   * @param {BindValue[]} [bindValues_]
   * @returns {Promise<SqlRow[]>}
   */
  select(query, bindValues_ = []) {
    return invoke('plugin:sql|select', { db: this.path, query, values: bindValues(bindValues_) })
  }

  /**
   * Runs several statements in one transaction: either all of them take effect or, when one
   * fails, none does and the promise rejects with that statement's error text. Resolves to one
   * result per statement, in order.
   * @param {BindStatement[]} statements
   * @returns {Promise<SqlExecuted[]>}
   */
  batch(statements) {
    return invoke('plugin:sql|batch', {
      db: this.path,
      statements: statements.map(({ query, values }) => ({ query, values: bindValues(values) })),
    })
  }
}
