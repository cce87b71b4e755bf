// Hostile input through the real program, second round: SQL that reaches into the process or never
// ends, paths holding a NUL, FIFOs in the data folder. Each case is called through the page's own
// bridge, as a page would, and the program must answer it with a refusal and go on.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { holds, programPid, sql } from './page.mjs'
import { Session, waitFor } from './webdriver.mjs'

const MiB = 1024 * 1024
const CREEP_ID = 'Halvorn.Test.Creep'
const CREEP_SIZE = MiB

// Loopback servers of hostile downloads: an installer whose every request brings one byte, a
// version file announcing a newer build, and a build announcing 2^63 - 1 bytes.
function startServer() {
  const gets = []
  const server = http.createServer((req, res) => {
    if (req.url === '/creep.exe') {
      if (req.method === 'HEAD') return res.writeHead(200, { 'content-length': CREEP_SIZE }).end()
      gets.push(req.headers.range ?? null)
      const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '')
      const start = range ? Number(range[1]) : 0
      const headers = { 'content-length': 1, 'accept-ranges': 'bytes' }
      if (range) headers['content-range'] = `bytes ${start}-${start}/${CREEP_SIZE}`
      return res.writeHead(range ? 206 : 200, headers).end(Buffer.from([start & 0xff]))
    }
    if (req.url === '/info.txt') return res.writeHead(200).end('version=9.0.0\nsha256=ab\n')
    if (req.url === '/huge.exe') {
      res.writeHead(200, { 'content-length': '9223372036854775807' })
      const timer = setInterval(() => res.write(Buffer.alloc(64 * 1024)), 10)
      res.on('close', () => clearInterval(timer))
      return
    }
    res.writeHead(404).end()
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, gets, port: server.address().port })))
}

// A catalogue of one singleton manifest whose installer creeps.
function writeCatalogue(root, port) {
  const dir = path.join(root, 'manifests', 'h', ...CREEP_ID.split('.'), '1.0.0')
  fs.mkdirSync(dir, { recursive: true })
  fs.writeFileSync(path.join(dir, `${CREEP_ID}.yaml`), [
    `PackageIdentifier: ${CREEP_ID}`, 'PackageVersion: 1.0.0', 'PackageLocale: en-US', 'Publisher: Halvorn Tests',
    'PackageName: Creeping Tool', 'License: MIT', 'ShortDescription: An installer served one byte at a time',
    'Installers:', '- Architecture: x64', '  InstallerType: exe', `  InstallerUrl: http://127.0.0.1:${port}/creep.exe`,
    '  InstallerSha256: ' + 'AB'.repeat(32), 'ManifestType: singleton', 'ManifestVersion: 1.6.0', '',
  ].join('\n'))
}

// The resident and peak memory of a process, in bytes.
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8')
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024
  return { rss: field('VmRSS'), peak: field('VmHWM') }
}

describe('hostile input, second round', () => {
  let s, dataDir, web, catalogue
  before(async () => {
    web = await startServer()
    catalogue = fs.mkdtempSync(path.join(os.tmpdir(), 'halvorn-catalogue-'))
    writeCatalogue(catalogue, web.port)
    s = await Session.start({ extraEnv: { HALVORN_WINGET_CATALOGUE: catalogue } })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
    dataDir = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV')
  })
  after(async () => {
    if (s) await s.stop()
    web?.server.closeAllConnections()
    web?.server.close()
    if (catalogue) fs.rmSync(catalogue, { recursive: true, force: true })
  })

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

    const pid = programPid(s)
    assert.ok(pid, 'the program runs')
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5')
    const before = memory(pid)
    const length = await s.run(`
      const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      const rows = await window.__ipc.invoke('plugin:sql|select', { db, query: 'SELECT zeroblob(?) AS z', values: [a[0]] })
      return rows[0].z.length`, 16 * MiB)
    assert.equal(length, 16 * MiB)
    const grown = memory(pid).peak - before.rss
    // Its text is 32 MiB ("0," for each byte). As a tree of values it cost 839 MiB; written as text
    // about 190 MiB, most of it WebKit's own copies of the reply on its way to the page.
    assert.ok(grown < 8 * 32 * MiB, `the program grew by ${Math.round(grown / MiB)} MiB`)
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

  it('refuses the package ids ".", ".." and ids ending in a dot or a blank, writing nothing', async () => {
    const folder = path.join(s.user.root, 'ids')
    fs.mkdirSync(folder)
    for (const id of ['.', '..', 'Pub.App.', 'Pub.App ']) {
      const softwareUri = JSON.stringify({ id, name: 'n', version: '1', source: 'winget' })
      assert.deepEqual(await call('appstore_download', { softwareUri, locationDir: folder }), { ok: false, error: '无效的软件 ID' }, id)
    }
    assert.deepEqual(fs.readdirSync(folder), [])
  })

  it('ends a download whose every request brings one byte, with its own failure', async () => {
    const folder = path.join(s.user.root, 'creep')
    fs.mkdirSync(folder)
    const softwareUri = JSON.stringify({ id: CREEP_ID, name: 'Creeping Tool', version: '1.0.0', source: 'winget' })
    const started = await call('appstore_download', { softwareUri, locationDir: folder })
    assert.equal(started.ok, true, JSON.stringify(started))
    const status = await waitFor(async () => {
      const r = await call('get_progress', { id: CREEP_ID })
      const st = JSON.parse(r.value)
      return st.fail_reason ? st : null
    }, { timeoutMs: 60000, what: 'the creeping download to end' })
    // 16 requests, and 4 for the announced mebibyte, may end short; the next one ends it.
    assert.equal(status.fail_reason, '下载失败: 服务器每次请求返回的数据过少（21 次请求仍未完成）')
    assert.equal(web.gets.length, 21)
    assert.equal(fs.statSync(path.join(folder, `${CREEP_ID}.exe`)).size, 21)
    await call('appstore_download_clear', { id: CREEP_ID })
  })

  it('refuses a self-update build that announces more than the cap, leaving nothing', async () => {
    const location = path.join(s.user.root, 'halvorn_kav.exe')
    const r = await call('update', {
      remoteUriInfo: `http://127.0.0.1:${web.port}/info.txt`,
      downloadUrl: `http://127.0.0.1:${web.port}/huge.exe`,
      localVersion: '0.0.1',
      location,
    })
    assert.deepEqual(r, { ok: false, error: '下载失败: 服务器报告的文件大小 9223372036854775807 字节 超过了 16 GiB 的上限' })
    assert.equal(fs.existsSync(location), false)
    assert.equal(fs.existsSync(location + '.download'), false)
  })

  it('keeps the page on the application\'s own pages once shown: a navigation away or a new window is refused', async () => {
    const away = `http://127.0.0.1:${web.port}/info.txt`
    await s.run('location.href = a[0]; return true', away)
    await s.run('return window.open(a[0]) === null', away).then((refused) => assert.equal(refused, true))
    // Long enough for a navigation that was let through to commit.
    await holds(async () => /^app:\/\/localhost\//.test(await s.run('return location.href')), {
      forMs: 1500, what: 'the page staying on the application\'s own address',
    })
    assert.deepEqual(await call('plugin:app|version', {}), { ok: true, value: '0.0.1' })
  })
})
