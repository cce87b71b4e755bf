// Hostile input through the real program, second round: SQL that reaches into the process or never
// ends, paths holding a NUL, FIFOs in the data folder. Each case is called through the page's own
// bridge, as a page would, and the program must answer it with a refusal and go on.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { programPid, sql } from './page.mjs'
import { Session, waitFor } from './webdriver.mjs'

const MiB = 1024 * 1024

// The resident and peak memory of a process, in bytes.
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8')
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024
  return { rss: field('VmRSS'), peak: field('VmHWM') }
}

describe('hostile input, second round', () => {
  let s, dataDir
  before(async () => {
    s = await Session.start()
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
    dataDir = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV')
  })
  after(async () => s && (await s.stop()))

  const call = (cmd, args) => s.invoke(cmd, args)
  const query = (kind, q, values = []) =>
    s.run(`const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      return window.__ipc.invoke('plugin:sql|' + a[0], { db, query: a[1], values: a[2] })
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`, kind, q, values)

  it('refuses SQL that reaches raw memory, loads code or changes the process, and goes on', async () => {
    const refused = [
      "SELECT fts3_tokenizer('simple')",
      "SELECT fts3_tokenizer('x', x'4141414141414141')",
      'CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=x)',
      "SELECT load_extension('/tmp/x.so')",
      "PRAGMA temp_store_directory = '/tmp'",
      'PRAGMA writable_schema = 1',
    ]
    for (const q of refused) {
      const r = await query(q.startsWith('SELECT') ? 'select' : 'execute', q)
      assert.equal(r.ok, false, q)
      assert.match(r.error, /not authorized/, q)
    }
    // The two steps that made SQLite call through a planted address, one after the other.
    await query('select', "SELECT fts3_tokenizer('x', x'4141414141414141')")
    await query('execute', 'CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=x)')
    assert.deepEqual(await call('plugin:app|version', {}), { ok: true, value: '0.0.1' })
    assert.equal((await sql(s, 'SELECT COUNT(*) AS n FROM settings'))[0].n > 0, true)
  })

  it('stops a statement that never ends, and the database serves the next call', async () => {
    const started = Date.now()
    const [forever, settings] = await s.run(`
      const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      const forever = window.__ipc.invoke('plugin:sql|select', { db, query: a[0], values: [] })
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))
      // A read of the settings sent meanwhile waits for it, then is answered.
      const settings = window.__ipc.invoke('plugin:sql|select', { db, query: 'SELECT key FROM settings', values: [] })
      return [await forever, (await settings).length]`,
    'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c')
    assert.deepEqual(forever, { ok: false, error: 'the statement was stopped after running for 10 s' })
    assert.ok(settings > 0)
    assert.ok(Date.now() - started < 30000, `${Date.now() - started} ms`)
  })

  it('bounds one value, and an answer costs a small multiple of its size', async () => {
    const big = await query('select', 'SELECT randomblob(50000000) AS b')
    assert.equal(big.ok, false)
    assert.match(big.error, /string or blob too big/)

    const pid = programPid(s.driver.pid)
    assert.ok(pid, 'the program runs')
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5')
    const before = memory(pid)
    const length = await s.run(`
      const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      const rows = await window.__ipc.invoke('plugin:sql|select', { db, query: 'SELECT zeroblob(?) AS z', values: [a[0]] })
      return rows[0].z.length`, 16 * MiB)
    assert.equal(length, 16 * MiB)
    const grown = memory(pid).peak - before.rss
    // Its text is 32 MiB ("0," for each byte); as a tree of values it cost over 700 MiB.
    assert.ok(grown < 12 * 16 * MiB, `the program grew by ${Math.round(grown / MiB)} MiB`)
  })

  it('refuses a NUL in every plug-in path, and the library stays whole', async () => {
    const store = path.join(dataDir, 'store.db')
    const size = fs.statSync(store).size
    const nul = store + '\u0000.bak'
    const cases = [
      ['plugin:fs|write_file', { path: nul, data: 'x' }],
      ['plugin:fs|write', { path: nul, data: [120], options: { append: true } }],
      ['plugin:fs|read_text_file', { path: nul }],
      ['plugin:fs|exists', { path: nul }],
      ['plugin:fs|mkdir', { path: dataDir + '/x\u0000y' }],
      ['plugin:store|load', { path: 'settings.json\u0000x' }],
      ['plugin:path|normalize', { path: nul }],
      ['plugin:path|join', { paths: [dataDir, 'a\u0000b'] }],
      ['plugin:shell|open', { path: 'https://example.org/\u0000x' }],
    ]
    for (const [cmd, args] of cases) {
      const key = 'paths' in args ? 'paths' : 'path'
      assert.deepEqual(await call(cmd, args),
        { ok: false, error: `invalid args \`${key}\` for command \`${cmd}\`: nul byte found in provided data` }, cmd)
    }
    assert.equal(fs.statSync(store).size, size)
    assert.ok(!fs.existsSync(path.join(dataDir, 'x')))
    assert.equal((await sql(s, 'SELECT COUNT(*) AS n FROM library'))[0].n > 0, true)
  })

  it('refuses to write a FIFO in the data folder, and the window goes on', async () => {
    const fifo = path.join(dataDir, 'fifo')
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0)
    const cases = [
      ['plugin:fs|write_file', { path: fifo, data: 'x' }, `cannot write ${fifo}: not a regular file`],
      ['plugin:fs|write', { path: fifo, data: [120], options: { append: true } }, `cannot write ${fifo}: not a regular file`],
    ]
    for (const [cmd, args, error] of cases) assert.deepEqual(await call(cmd, args), { ok: false, error }, cmd)
    assert.deepEqual(await call('plugin:window|is_visible', {}), { ok: true, value: true })
    // A plain file is written as before.
    const plain = path.join(dataDir, 'plain.txt')
    assert.deepEqual(await call('plugin:fs|write_file', { path: plain, data: 'kept' }), { ok: true, value: null })
    assert.equal(fs.readFileSync(plain, 'utf8'), 'kept')
  })

  it('writes a refused database name holding a line break as one escaped record', async () => {
    const forged = 'x\n[2024-01-01][00:00:00][halvorn_lib::service::main][ERROR] forged record'
    const r = await call('plugin:sql|load', { db: 'sqlite:' + forged })
    assert.equal(r.ok, false)
    const log = fs.readFileSync(path.join(dataDir, 'logs', 'halvorn.log'), 'utf8')
    const lines = log.split('\n').filter((l) => l.includes('forged record'))
    assert.equal(lines.length, 1)
    assert.match(lines[0], /\[halvorn_lib::framework::sql\]\[ERROR\] invalid database name sqlite:x\\n\[2024-01-01\]/)
  })

  it('keeps the log bounded while a page floods it', async () => {
    const logs = path.join(dataDir, 'logs')
    await s.run(`
      const record = 'flood ' + 'f'.repeat(60 * 1024)
      for (let i = 0; i < 150; i++) await window.__ipc.invoke('plugin:log|log', { level: 3, message: record, location: 'flood' })
      await window.__ipc.invoke('plugin:log|log', { level: 3, message: 'after the flood', location: 'flood' })`)
    const size = (name) => fs.statSync(path.join(logs, name)).size
    assert.ok(size('halvorn.log') <= 4 * MiB, `${size('halvorn.log')} bytes`)
    assert.ok(size('halvorn.log.1') <= 4 * MiB, `${size('halvorn.log.1')} bytes`)
    assert.match(fs.readFileSync(path.join(logs, 'halvorn.log'), 'utf8'), /\[webview:flood\]\[INFO\] after the flood\n$/)
  })

  it('removes a link given to rmdir with a trailing slash, never what it leads to', async () => {
    const root = path.join(s.user.root, 'uninstall')
    const outside = path.join(root, 'outside')
    fs.mkdirSync(path.join(outside, 'sub'), { recursive: true })
    fs.writeFileSync(path.join(outside, 'keep.txt'), 'kept')
    fs.writeFileSync(path.join(outside, 'sub', 'deep.txt'), 'kept')
    fs.mkdirSync(path.join(root, 'software'))
    const link = path.join(root, 'software', 'link')
    fs.symlinkSync(outside, link)
    const r = await call('cmd_exec', { exePath: 'cmd.exe', args: ['/C', `rmdir /s /q "${link}/"`], hideWindows: true, wait: 10 })
    assert.deepEqual(r, { ok: false, error: '命令无任何输出' })
    assert.equal(fs.existsSync(link), false)
    assert.deepEqual(fs.readdirSync(outside).sort(), ['keep.txt', 'sub'])
    assert.equal(fs.readFileSync(path.join(outside, 'sub', 'deep.txt'), 'utf8'), 'kept')
  })
})
