import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { settingDefaults } from '../src/db/settingDefaults.js'
import { newCategoryKey, newLocalItemId } from '../src/db/keys.js'
import { libraryItem } from './support/libraryItem.js'

const CAT = 'AbCdEfGhIjKlMnOpQrStU' // 21 letters, as the library page generates them

let bridge

async function start(options) {
  bridge = await installFakeBridge(options)
  await storeDb.initConfig()
}

function rows(query, values) {
  return bridge.query(DB_NAME, query, values)
}

function tables() {
  return rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").map((r) => r.name)
}

function order(table) {
  return rows(`SELECT id, sort_order FROM "${table}" ORDER BY sort_order`).map((r) => [r.id, r.sort_order])
}

function item(id, extra = {}) {
  return libraryItem(id, { add_time: '1700000000000', ...extra })
}

afterEach(() => {
  delete window.__ipc
})

describe('initConfig', () => {
  beforeEach(() => start())

  it('creates the fixed tables, the default settings and the default category once', async () => {
    expect(tables()).toEqual(['default', 'download_info', 'library', 'settings', 'to_be_installed'])
    expect(rows('SELECT key, value FROM settings ORDER BY rowid')).toEqual(Object.entries(settingDefaults).map(([key, value]) => ({ key, value })))
    expect(settingDefaults.wingetSource).toMatch(/\/cache$/)
    expect(rows('SELECT * FROM library')).toEqual([{ key: 'default', title: '默认', sort_order: 0 }])
    expect(rows('PRAGMA table_info("default")').map((c) => c.name)).toEqual([
      'id',
      'source',
      'custom_name',
      'name',
      'add_time',
      'version',
      'type',
      'uninstall',
      'status',
      'icon',
      'path',
      'install_location',
      'install_type',
      'cmd',
      'runas',
      'sort_order',
    ])

    const dump = () => JSON.stringify([tables(), rows('SELECT * FROM settings'), rows('SELECT * FROM library')])
    const before = dump()
    await storeDb.initConfig()
    expect(dump()).toBe(before)
  })

  it('keeps user values and titles, and brings a deleted default category back last', async () => {
    await storeDb.SqliteUpdate('settings', { key: 'language' }, { value: 'en' })
    await storeDb.SqliteUpdate('settings', { key: 'wingetSource' }, { value: '' })
    await storeDb.SqliteLibraryInit(CAT, 'Tools')
    await storeDb.SqliteInsert('default', item('A'))
    await storeDb.SqliteLibraryDelete({ key: 'default' })
    expect(tables()).not.toContain('default')

    await storeDb.initConfig()
    const settings = Object.fromEntries(rows('SELECT key, value FROM settings').map((r) => [r.key, r.value]))
    expect(settings.language).toBe('en')
    expect(settings.wingetSource).toBe('')
    expect(rows('SELECT key, title, sort_order FROM library ORDER BY sort_order')).toEqual([
      { key: CAT, title: 'Tools', sort_order: 0 },
      { key: 'default', title: '默认', sort_order: 1 },
    ])
    expect(rows('SELECT * FROM "default"')).toEqual([])

    await storeDb.SqliteUpdate('library', { key: 'default' }, { title: 'Mine' })
    await storeDb.initConfig()
    expect(rows("SELECT title FROM library WHERE key = 'default'")).toEqual([{ title: 'Mine' }])
  })

  it('prepares a new database in one transaction, and leaves it untouched when a step fails', async () => {
    bridge = await installFakeBridge()
    await storeDb.initConfig()
    const writes = bridge.calls.filter((c) => c.cmd !== 'plugin:sql|load' && c.cmd !== 'plugin:sql|select')
    expect(writes.map((c) => c.cmd)).toEqual(['plugin:sql|batch'])

    bridge = await installFakeBridge({ failOn: (q) => q.startsWith('CREATE TABLE IF NOT EXISTS "default"') })
    await expect(storeDb.initConfig()).rejects.toMatch(/injected failure/)
    expect(tables()).toEqual([])
  })

  it('reads the cards of every category, new or written before, from their index alone', async () => {
    await storeDb.SqliteLibraryInit(CAT, 'Tools')
    await storeDb.SqliteInsert(CAT, item('A', { icon: 'data:image/png;base64,AAAA' }))
    // A database of an earlier version: the same tables without the index.
    rows(`DROP INDEX "${CAT}__cards"`)
    rows('DROP INDEX "default__cards"')
    await storeDb.initConfig()
    for (const table of ['default', CAT]) {
      await storeDb.SqliteQueryCards(table)
      const query = bridge.calls.filter((c) => c.cmd === 'plugin:sql|select').pop().args.query
      expect(rows(`EXPLAIN QUERY PLAN ${query}`).map((r) => r.detail)).toEqual([`SCAN ${table} USING COVERING INDEX ${table}__cards`])
    }
    const { icon: _icon, ...card } = item('A', { runas: 'false' })
    expect(await storeDb.SqliteQueryCards(CAT)).toEqual([{ ...card, sort_order: 0 }])
  })

  it('fails every operation before the database is opened, and after an open that failed', async () => {
    // A page just loaded: the module as the start finds it.
    vi.resetModules()
    const fresh = (await import('../src/db/storeDb.js')).storeDb
    await expect(fresh.SqliteQuery('settings')).rejects.toThrow('数据库未初始化')

    bridge = await installFakeBridge({ failCommand: (cmd) => (cmd === 'plugin:sql|load' ? 'unable to open database file' : null) })
    await expect(storeDb.initConfig()).rejects.toBeTruthy()
    await expect(storeDb.SqliteQuery('settings')).rejects.toThrow('数据库未初始化')
  })
})

describe('rows and order', () => {
  beforeEach(() => start())

  it('appends at the end and ignores a duplicate id', async () => {
    const first = await storeDb.SqliteInsert('default', item('A'))
    expect(first.rowsAffected).toBe(1)
    await storeDb.SqliteInsert('default', item('B'))
    const dup = await storeDb.SqliteInsert('default', item('A', { name: 'other' }))
    expect(dup.rowsAffected).toBe(0)
    expect(order('default')).toEqual([
      ['A', 0],
      ['B', 1],
    ])
    expect(rows('SELECT name FROM "default" WHERE id = ?', ['A'])).toEqual([{ name: 'A' }])
  })

  it('inserts at a position by shifting the rows at and after it', async () => {
    for (const id of ['A', 'B', 'C']) await storeDb.SqliteInsert('default', item(id))
    await storeDb.SqliteInsert('default', item('N'), 0)
    expect(order('default')).toEqual([
      ['N', 0],
      ['A', 1],
      ['B', 2],
      ['C', 3],
    ])
  })

  it('deletes and renumbers densely; unordered tables are not renumbered', async () => {
    for (const id of ['A', 'B', 'C', 'D']) await storeDb.SqliteInsert('default', item(id))
    await storeDb.SqliteDelete('default', { id: 'B' })
    expect(order('default')).toEqual([
      ['A', 0],
      ['C', 1],
      ['D', 2],
    ])

    await storeDb.SqliteInsert('to_be_installed', { id: 'X', name: 'x', path: '/d/X.exe' })
    await storeDb.SqliteInsert('to_be_installed', { id: 'Y', name: 'y', path: '/d/Y.exe' })
    bridge.calls.length = 0
    await storeDb.SqliteDelete('to_be_installed', { id: 'X' })
    await storeDb.SqliteDelete('settings', { key: 'nothing' })
    expect(bridge.commands()).toEqual(['plugin:sql|execute', 'plugin:sql|execute'])
    expect(await storeDb.SqliteQuery('to_be_installed')).toEqual([{ id: 'Y', name: 'y', path: '/d/Y.exe' }])
  })

  it('answers queries in the order of their table', async () => {
    for (const [id, pos] of [['q1'], ['q2'], ['q3', 0]]) {
      await storeDb.SqliteInsert('download_info', { id, name: id, source: 'winget', version: '1', path: '/d', progress: 0, status: 1, fail_reason: '' }, pos)
    }
    expect((await storeDb.SqliteQuery('download_info')).map((r) => r.id)).toEqual(['q3', 'q1', 'q2'])
    expect((await storeDb.SqliteQuery('settings')).map((r) => r.key)).toEqual([...Object.keys(settingDefaults)].sort())
    expect(await storeDb.SqliteQuery('download_info', { id: 'q2' })).toEqual([
      { id: 'q2', name: 'q2', source: 'winget', version: '1', path: '/d', progress: 0, status: 1, fail_reason: '', sort_order: 2 },
    ])
  })

  it('stores runas as the text of the boolean and drops a read-back sort_order on insert', async () => {
    await storeDb.SqliteInsert('default', item('F', { runas: false }))
    await storeDb.SqliteInsert('default', item('T', { runas: true }))
    const [t] = await storeDb.SqliteQuery('default', { id: 'T' })
    expect(t.runas).toBe('true')
    expect((await storeDb.SqliteQuery('default', { id: 'F' }))[0].runas).toBe('false')

    // A moved row keeps its columns; its old position is replaced by the new one.
    await storeDb.SqliteDelete('default', { id: 'T' })
    await storeDb.SqliteInsert('default', t, 0)
    expect(order('default')).toEqual([
      ['T', 0],
      ['F', 1],
    ])
  })

  it('updates only the matching row and treats a miss as no error', async () => {
    await storeDb.SqliteInsert('default', item('A'))
    await storeDb.SqliteInsert('default', item('B'))
    const res = await storeDb.SqliteUpdate('default', { id: 'B' }, { status: 3, path: '/opt/b' })
    expect(res.rowsAffected).toBe(1)
    expect(rows('SELECT id, status, path FROM "default" ORDER BY sort_order')).toEqual([
      { id: 'A', status: 0, path: '' },
      { id: 'B', status: 3, path: '/opt/b' },
    ])
    expect((await storeDb.SqliteUpdate('default', { id: 'Z' }, { status: 1 })).rowsAffected).toBe(0)
  })

  it('creates, fills and drops category tables, "default" included', async () => {
    await storeDb.SqliteLibraryInit(CAT, 'Games')
    await storeDb.SqliteInsert(CAT, item('G'))
    expect((await storeDb.SqliteQuery(CAT)).map((r) => r.id)).toEqual(['G'])
    await storeDb.SqliteLibraryDelete({ key: 'default' })
    expect(tables()).not.toContain('default')
    expect(rows('SELECT key, sort_order FROM library')).toEqual([{ key: CAT, sort_order: 0 }])
  })
})

describe('writes that change several rows are all or nothing', () => {
  const cases = [
    {
      name: 'a failed renumber keeps the deleted row',
      failOn: (q) => q.startsWith('WITH Ordered'),
      act: () => storeDb.SqliteDelete('default', { id: 'B' }),
      check: () =>
        expect(order('default')).toEqual([
          ['A', 0],
          ['B', 1],
          ['C', 2],
        ]),
    },
    {
      name: 'a failed insert at a position undoes the shift',
      act: () => storeDb.SqliteInsert('default', item('C'), 0),
      error: /UNIQUE constraint failed/,
      check: () =>
        expect(order('default')).toEqual([
          ['A', 0],
          ['B', 1],
          ['C', 2],
        ]),
    },
    {
      name: 'a failed table drop keeps the category row',
      failOn: (q) => q.startsWith('DROP TABLE'),
      act: () => storeDb.SqliteLibraryDelete({ key: 'default' }),
      check: () => {
        expect(rows('SELECT key FROM library')).toEqual([{ key: 'default' }])
        expect(tables()).toContain('default')
      },
    },
    {
      name: 'a failed table creation leaves no category row behind',
      failOn: (q) => q.startsWith(`CREATE TABLE IF NOT EXISTS "${CAT}"`),
      act: () => storeDb.SqliteLibraryInit(CAT, 'New'),
      check: () => expect(rows('SELECT key FROM library')).toEqual([{ key: 'default' }]),
    },
  ]

  it.each(cases)('$name', async ({ failOn, act, error, check }) => {
    let armed = false
    await start({ failOn: (q) => armed && !!failOn?.(q) })
    for (const id of ['A', 'B', 'C']) await storeDb.SqliteInsert('default', item(id))
    armed = true
    await expect(act()).rejects.toSatisfy((e) => typeof e === 'string' && (!error || error.test(e)))
    check()
  })
})

describe('table and column names', () => {
  beforeEach(() => start())

  const badTables = [
    'settings"; DROP TABLE settings; --',
    'abc',
    'AbCdEfGhIjKlMnOpQrSt1',
    'AbCdEfGhIjKlMnOpQrStUv',
    'AbCdEfGhIjKlMnOpQrSt_',
    'sqlite_master',
    '',
    null,
  ]

  it.each(badTables)('refuses the table name %j before any statement runs', async (name) => {
    bridge.calls.length = 0
    await expect(storeDb.SqliteQuery(name)).rejects.toThrow(/无效的表名/)
    await expect(storeDb.SqliteInsert(name, item('A'))).rejects.toThrow()
    await expect(storeDb.SqliteLibraryInit(name, 't')).rejects.toThrow(/无效的分类键/)
    await expect(storeDb.SqliteLibraryDelete({ key: name })).rejects.toThrow()
    expect(bridge.calls).toEqual([])
  })

  it('accepts every key the category generator makes', async () => {
    for (let i = 0; i < 20; i++) {
      const key = newCategoryKey()
      expect(key).toMatch(/^[A-Za-z]{21}$/)
      await storeDb.SqliteLibraryInit(key, 'k' + i)
      await storeDb.SqliteInsert(key, item(newLocalItemId()))
    }
    expect(rows('SELECT COUNT(*) AS n FROM library')[0].n).toBe(21)
    expect(newLocalItemId()).toMatch(/^local\.[A-Za-z]{15}$/)
  })

  it.each(['settings', 'library', 'download_info', 'to_be_installed'])('never drops the fixed table %s', async (name) => {
    await expect(storeDb.SqliteLibraryDelete({ key: name })).rejects.toThrow(/不能删除固定表/)
    expect(tables()).toContain(name)
  })

  it('refuses a column name that is not a plain identifier', async () => {
    bridge.calls.length = 0
    await expect(storeDb.SqliteQuery('default', { 'id = id OR 1': 'x' })).rejects.toThrow(/无效的列名/)
    await expect(storeDb.SqliteUpdate('default', { id: 'A' }, { 'status = 4, name': 'x' })).rejects.toThrow(/无效的列名/)
    await expect(storeDb.SqliteInsert('default', { 'id) VALUES (1); --': 'x' })).rejects.toThrow(/无效的列名/)
    expect(bridge.calls).toEqual([])
  })

  it('binds values, so quotes in data are stored as data', async () => {
    const id = `x'); DROP TABLE "default"; --`
    await storeDb.SqliteInsert('default', item(id))
    expect((await storeDb.SqliteQuery('default', { id })).map((r) => r.id)).toEqual([id])
    expect(tables()).toContain('default')
  })
})
