// @ts-check
// The front end's only access to its database "sqlite:store.db". Table names and column names
// never come from outside unchecked: a table is one of the four fixed tables or a category key
// of the form the library page generates, and every identifier is written quoted.
import Database from '../bridge/sql.js'
import { settingDefaults } from './settingDefaults.js'
import {
  CARD_COLUMNS,
  CATEGORY_COLUMN_NAMES,
  cardIndexName,
  CATEGORY_TABLE_COLUMNS,
  DEFAULT_CATEGORY_KEY,
  DEFAULT_CATEGORY_TITLE,
  FIXED_TABLES,
  FIXED_TABLE_COLUMNS,
  LIBRARY,
  SETTINGS,
  TO_BE_INSTALLED,
  UNORDERED_TABLES,
  isCategoryKey,
} from './schema.js'

/**
 * @typedef {import('../bridge/sql.js').BindValue} Value What a column takes; a boolean is stored as its text.
 * @typedef {import('../bridge/sql.js').BindStatement} Statement
 * @typedef {import('../bridge/contract.js').SqlExecuted} Executed
 * @typedef {import('../bridge/contract.js').SqlRow} Row A row as read back.
 * @typedef {Record<string, Value>} Values Column name to value, in the order they are written.
 * @typedef {Record<string, Value>} Filter Column name to the value it must hold; only the first entry counts.
 */

export const DB_NAME = 'sqlite:store.db'

/** @type {Database | null} */
let db = null

/** @returns {Database} */
function handle() {
  if (!db) throw new Error('数据库未初始化')
  return db
}

/**
 * @param {string} identifier
 * @returns {string}
 */
function quote(identifier) {
  return '"' + identifier.replace(/"/g, '""') + '"'
}

/**
 * @param {unknown} table
 * @returns {string} the quoted name
 */
function tableName(table) {
  if (typeof table === 'string' && (FIXED_TABLES.includes(table) || isCategoryKey(table))) return quote(table)
  throw new Error(`无效的表名: ${String(table)}`)
}

const COLUMN_PATTERN = /^[A-Za-z_][A-Za-z0-9_]*$/

/**
 * @param {unknown} column
 * @returns {string} the quoted name
 */
function columnName(column) {
  if (typeof column === 'string' && COLUMN_PATTERN.test(column)) return quote(column)
  throw new Error(`无效的列名: ${String(column)}`)
}

/**
 * The first entry of a filter is the one that counts.
 * @param {Filter | undefined} filter
 * @param {string} what
 * @returns {[string, Value]}
 */
function firstEntry(filter, what) {
  const entries = Object.entries(filter ?? {})
  if (entries.length === 0) throw new Error(`${what}为空`)
  return entries[0]
}

/** @param {string} table */
function isOrdered(table) {
  return !UNORDERED_TABLES.includes(table)
}

/**
 * A row read back carries sort_order; the ordered inserts add it themselves.
 * @param {string} table
 * @param {Values | undefined} row
 * @returns {[string, Value][]}
 */
function rowEntries(table, row) {
  const entries = Object.entries(row ?? {})
  const kept = isOrdered(table) ? entries.filter(([k]) => k !== 'sort_order') : entries
  if (kept.length === 0) throw new Error('插入的行为空')
  return kept
}

/**
 * @param {string} t the quoted table
 * @param {string} first the quoted identity column
 * @returns {string}
 */
function renumberStatement(t, first) {
  return (
    `WITH Ordered AS (SELECT ${first}, ROW_NUMBER() OVER (ORDER BY sort_order ASC) - 1 AS new_sort_order FROM ${t}) ` +
    `UPDATE ${t} SET sort_order = (SELECT new_sort_order FROM Ordered WHERE Ordered.${first} = ${t}.${first})`
  )
}

/**
 * @param {string} table
 * @param {Values} row
 * @returns {{ query: string, values: Value[] }}
 */
function appendStatement(table, row) {
  const t = tableName(table)
  const entries = rowEntries(table, row)
  const cols = entries.map(([k]) => columnName(k)).join(', ')
  const marks = entries.map(() => '?').join(', ')
  const first = columnName(entries[0][0])
  return {
    query:
      `INSERT INTO ${t} (${cols}, sort_order) SELECT ${marks}, COALESCE((SELECT MAX(sort_order) FROM ${t}), -1) + 1 ` +
      `WHERE NOT EXISTS (SELECT 1 FROM ${t} WHERE ${first} = ?)`,
    values: [...entries.map(([, v]) => v), entries[0][1]],
  }
}

/**
 * @param {string} key
 * @returns {Statement}
 */
function createCategoryTableStatement(key) {
  return { query: `CREATE TABLE IF NOT EXISTS ${tableName(key)} (${CATEGORY_TABLE_COLUMNS})`, values: [] }
}

/**
 * The card index of a category (see CARD_COLUMNS).
 * @param {string} key
 * @returns {Statement}
 */
function createCardIndexStatement(key) {
  return {
    query: `CREATE INDEX IF NOT EXISTS ${quote(cardIndexName(key))} ON ${tableName(key)} (${CARD_COLUMNS.map(quote).join(', ')})`,
    values: [],
  }
}

/** @returns {Statement[]} */
function defaultSettingStatements() {
  return Object.entries(settingDefaults).map(([key, value]) => ({
    query: `INSERT INTO ${quote(SETTINGS)} (key, value) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM ${quote(SETTINGS)} WHERE key = ?)`,
    values: [key, value, key],
  }))
}

/**
 * @param {string} key
 * @param {string} title
 * @returns {Statement[]}
 */
function defaultCategoryStatements(key, title) {
  if (!isCategoryKey(key)) throw new Error(`无效的分类键: ${String(key)}`)
  return [appendStatement(LIBRARY, { key, title }), createCategoryTableStatement(key), createCardIndexStatement(key)]
}

/**
 * Opens the database, creates the fixed tables, adds missing default settings and makes sure
 * the default category exists. Runs once at start before any other operation. All of it is one
 * transaction: a first start pays for one commit instead of one per row, and a start that fails
 * half-way leaves the database as it found it.
 * @returns {Promise<void>}
 */
async function initConfig() {
  // A start that cannot open the database leaves no handle behind from an earlier one.
  db = null
  db = await Database.load(DB_NAME)
  // Category tables of a database written before the card index existed get theirs too.
  const existing = (await db.select(`SELECT name FROM sqlite_master WHERE type = 'table'`, [])).map((r) => /** @type {string} */ (r.name))
  await db.batch([
    ...FIXED_TABLES.map((table) => ({ query: `CREATE TABLE IF NOT EXISTS ${quote(table)} (${FIXED_TABLE_COLUMNS[table]})`, values: [] })),
    ...defaultSettingStatements(),
    ...defaultCategoryStatements(DEFAULT_CATEGORY_KEY, DEFAULT_CATEGORY_TITLE),
    ...existing.filter((name) => isCategoryKey(name) && name !== DEFAULT_CATEGORY_KEY).map(createCardIndexStatement),
  ])
}

/**
 * Adds the category row (left unchanged when the key exists) and its table, in one transaction.
 * @param {string} key
 * @param {string} title
 * @returns {Promise<void>}
 */
async function SqliteLibraryInit(key, title) {
  await handle().batch(defaultCategoryStatements(key, title))
}

/**
 * Deletes the category row, renumbers the tabs and drops the category's table, all or nothing.
 * @param {Filter} filter
 * @returns {Promise<void>}
 */
async function SqliteLibraryDelete(filter) {
  const [column, key] = firstEntry(filter, '过滤条件')
  if (typeof key === 'string' && FIXED_TABLES.includes(key)) throw new Error(`不能删除固定表: ${key}`)
  if (!isCategoryKey(key)) throw new Error(`无效的分类键: ${String(key)}`)
  const t = quote(LIBRARY)
  const c = columnName(column)
  await handle().batch([
    { query: `DELETE FROM ${t} WHERE ${c} = ?`, values: [key] },
    { query: renumberStatement(t, c), values: [] },
    { query: `DROP TABLE IF EXISTS ${tableName(key)}`, values: [] },
  ])
}

/**
 * Inserts a row. Into settings and to_be_installed as given; into other tables either appended
 * (a duplicate id inserts nothing) or at a position, shifting the later rows in the same
 * transaction.
 * @param {string} table
 * @param {Values} row
 * @param {number | null} [position]
 * @returns {Promise<Executed>}
 */
async function SqliteInsert(table, row, position) {
  const t = tableName(table)
  if (!isOrdered(table)) {
    const entries = rowEntries(table, row)
    const cols = entries.map(([k]) => columnName(k)).join(', ')
    const marks = entries.map(() => '?').join(', ')
    return handle().execute(
      `INSERT INTO ${t} (${cols}) VALUES (${marks})`,
      entries.map(([, v]) => v)
    )
  }
  if (position === undefined || position === null) {
    const { query, values } = appendStatement(table, row)
    return handle().execute(query, values)
  }
  const entries = rowEntries(table, row)
  const cols = entries.map(([k]) => columnName(k)).join(', ')
  const marks = entries.map(() => '?').join(', ')
  const results = await handle().batch([
    { query: `UPDATE ${t} SET sort_order = sort_order + 1 WHERE sort_order >= ?`, values: [position] },
    { query: `INSERT INTO ${t} (${cols}, sort_order) VALUES (${marks}, ?)`, values: [...entries.map(([, v]) => v), position] },
  ])
  return results[results.length - 1]
}

/**
 * Writes a row of settings or to_be_installed whether or not its key exists yet.
 * @param {string} table
 * @param {Values} row
 * @returns {Promise<Executed>}
 */
async function SqliteUpsert(table, row) {
  if (isOrdered(table)) throw new Error(`不支持的表: ${String(table)}`)
  const t = tableName(table)
  const entries = rowEntries(table, row)
  const cols = entries.map(([k]) => columnName(k))
  const marks = entries.map(() => '?').join(', ')
  const updates = cols.slice(1).map((c) => `${c} = excluded.${c}`)
  const onConflict = updates.length ? `DO UPDATE SET ${updates.join(', ')}` : 'DO NOTHING'
  return handle().execute(
    `INSERT INTO ${t} (${cols.join(', ')}) VALUES (${marks}) ON CONFLICT(${cols[0]}) ${onConflict}`,
    entries.map(([, v]) => v)
  )
}

/**
 * @param {string} table
 * @param {Filter} filter
 * @param {Values} changes
 * @returns {Promise<Executed>}
 */
async function SqliteUpdate(table, filter, changes) {
  const t = tableName(table)
  const [column, value] = firstEntry(filter, '过滤条件')
  const sets = Object.entries(changes ?? {})
  if (sets.length === 0) throw new Error('更新内容为空')
  return handle().execute(`UPDATE ${t} SET ${sets.map(([k]) => `${columnName(k)} = ?`).join(', ')} WHERE ${columnName(column)} = ?`, [
    ...sets.map(([, v]) => v),
    value,
  ])
}

/**
 * Deletes by the filter and, for ordered tables, renumbers the rest densely from 0, together.
 * @param {string} table
 * @param {Filter} filter
 * @returns {Promise<void>}
 */
async function SqliteDelete(table, filter) {
  const t = tableName(table)
  const [column, value] = firstEntry(filter, '过滤条件')
  const c = columnName(column)
  const remove = { query: `DELETE FROM ${t} WHERE ${c} = ?`, values: [value] }
  if (!isOrdered(table)) {
    await handle().execute(remove.query, remove.values)
    return
  }
  await handle().batch([remove, { query: renumberStatement(t, c), values: [] }])
}

/**
 * Gives the rows whose identity column `column` holds ids[0], ids[1] ... the sort_order 0, 1 ...,
 * all in one transaction: a long list costs one commit, and a failure keeps the old order.
 * @param {string} table
 * @param {string} column
 * @param {Value[]} ids
 * @returns {Promise<void>}
 */
async function SqliteSetOrder(table, column, ids) {
  if (!isOrdered(table)) throw new Error(`不支持的表: ${String(table)}`)
  const t = tableName(table)
  const c = columnName(column)
  if (ids.length === 0) return
  await handle().batch(ids.map((id, i) => ({ query: `UPDATE ${t} SET "sort_order" = ? WHERE ${c} = ?`, values: [i, id] })))
}

/**
 * @param {string} table
 * @param {Filter} [filter]
 * @returns {Promise<Row[]>}
 */
async function SqliteQuery(table, filter) {
  const t = tableName(table)
  const entries = Object.entries(filter ?? {})
  if (entries.length > 0) {
    const [column, value] = entries[0]
    return handle().select(`SELECT * FROM ${t} WHERE ${columnName(column)} = ?`, [value])
  }
  const order = table === SETTINGS ? 'key' : table === TO_BE_INSTALLED ? 'id' : 'sort_order'
  return handle().select(`SELECT * FROM ${t} ORDER BY ${quote(order)}`, [])
}

/**
 * A category's rows in their order without their icons, which are large (an image as text) and
 * needed only for the cards in view (see SqliteIcons). Read from the card index alone.
 * @param {string} table
 * @returns {Promise<Row[]>}
 */
async function SqliteQueryCards(table) {
  if (!isCategoryKey(table)) throw new Error(`无效的分类键: ${String(table)}`)
  return handle().select(`SELECT ${CARD_COLUMNS.map(quote).join(', ')} FROM ${tableName(table)} ORDER BY "sort_order"`, [])
}

// SQLite's oldest limit on bound values in one statement is 999.
const IDS_PER_SELECT = 500

/**
 * The icons of the rows with the given ids, as [{ id, icon }], in chunks of bound ids.
 * @param {string} table
 * @param {string[]} ids
 * @returns {Promise<Row[]>}
 */
async function SqliteIcons(table, ids) {
  if (!isCategoryKey(table)) throw new Error(`无效的分类键: ${String(table)}`)
  const found = []
  for (let i = 0; i < ids.length; i += IDS_PER_SELECT) {
    const chunk = ids.slice(i, i + IDS_PER_SELECT)
    const marks = chunk.map(() => '?').join(', ')
    found.push(...(await handle().select(`SELECT "id", "icon" FROM ${tableName(table)} WHERE "id" IN (${marks})`, chunk)))
  }
  return found
}

/**
 * Moves the row whose `column` holds `id` to `position`, shifting the rows between, in one
 * transaction. The row itself is not rewritten, so none of its columns can be lost.
 * @param {string} table
 * @param {string} column
 * @param {Value} id
 * @param {number} position
 * @returns {Promise<void>}
 */
async function SqliteMoveTo(table, column, id, position) {
  if (!isOrdered(table)) throw new Error(`不支持的表: ${String(table)}`)
  const t = tableName(table)
  const c = columnName(column)
  await handle().batch([
    { query: `UPDATE ${t} SET sort_order = sort_order - 1 WHERE sort_order > (SELECT sort_order FROM ${t} WHERE ${c} = ?)`, values: [id] },
    { query: `UPDATE ${t} SET sort_order = sort_order + 1 WHERE sort_order >= ? AND ${c} <> ?`, values: [position, id] },
    { query: `UPDATE ${t} SET sort_order = ? WHERE ${c} = ?`, values: [position, id] },
  ])
}

/**
 * Moves a row from one category to the end of another, copied inside the database so that every
 * column arrives as stored; a target that holds the id already keeps its own row. The source is
 * renumbered; all of it is one transaction.
 * @param {string} fromTable
 * @param {string} toTable
 * @param {string} id
 * @returns {Promise<void>}
 */
async function SqliteMoveRow(fromTable, toTable, id) {
  if (!isCategoryKey(fromTable)) throw new Error(`无效的分类键: ${String(fromTable)}`)
  if (!isCategoryKey(toTable)) throw new Error(`无效的分类键: ${String(toTable)}`)
  const from = tableName(fromTable)
  const to = tableName(toTable)
  const cols = CATEGORY_COLUMN_NAMES.filter((c) => c !== 'sort_order')
    .map(quote)
    .join(', ')
  await handle().batch([
    {
      query:
        `INSERT INTO ${to} (${cols}, "sort_order") SELECT ${cols}, COALESCE((SELECT MAX(sort_order) FROM ${to}), -1) + 1 ` +
        `FROM ${from} WHERE "id" = ? AND NOT EXISTS (SELECT 1 FROM ${to} WHERE "id" = ?)`,
      values: [id, id],
    },
    { query: `DELETE FROM ${from} WHERE "id" = ?`, values: [id] },
    { query: renumberStatement(from, '"id"'), values: [] },
  ])
}

export const storeDb = {
  initConfig,
  SqliteLibraryInit,
  SqliteLibraryDelete,
  SqliteInsert,
  SqliteUpsert,
  SqliteDelete,
  SqliteUpdate,
  SqliteSetOrder,
  SqliteQuery,
  SqliteQueryCards,
  SqliteIcons,
  SqliteMoveTo,
  SqliteMoveRow,
}

export default storeDb
