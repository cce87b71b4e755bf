// The page's database against what the world does unasked and what a hostile page tries: a moment of
// full disk, another program holding the lock, a page that leaves a transaction or a temporary trigger
// behind and is loaded again, work that hides inside one function, a trigger planted in the file.
// Every write the program answered with success must be in the file, as another reader and a start
// after kill -9 see it.
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'
import { fillDisk, mountSmall, programPid, reloadPage, running } from './page.mjs'
import { Session, makeUser, waitFor } from './webdriver.mjs'

// What another program reading store.db sees: the one value of a query.
function readerSees(file, query) {
  const r = spawnSync('sqlite3', ['-cmd', '.timeout 5000', file, query], { encoding: 'utf8' })
  assert.equal(r.status, 0, r.stderr)
  return r.stdout.trim()
}

// A call through the page's own bridge; answers {ok, value} or {ok: false, error}.
function attempt(s, kind, query, values = []) {
  return s.run(`const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
    const call = a[0] === 'batch'
      ? window.__ipc.invoke('plugin:sql|batch', { db, statements: [{ query: a[1], values: a[2] }] })
      : window.__ipc.invoke('plugin:sql|' + a[0], { db, query: a[1], values: a[2] })
    return call.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`, kind, query, values)
}

const pageUp = (s) => waitFor(() => s.run('return !!window.__ipc && !!document.querySelector(".main-content")'), { what: 'the page' })

// Ends the program as a crash or a power cut would, then the driver.
async function killHard(s) {
  const pid = programPid(s)
  assert.ok(pid, 'the program runs')
  process.kill(pid, 'SIGKILL')
  await waitFor(() => !running(pid), { what: 'the program to end' })
}

describe("the page's database", () => {
  it('answers a write with success only once it is on disk, through a full disk and a kill', async (t) => {
    const user = makeUser()
    const disk = path.join(user.root, 'disk')
    const mounted = mountSmall(disk, '32m')
    if (mounted !== true) {
      user.cleanup()
      t.skip(`cannot mount a small tmpfs here (${mounted}); the full-disk case is not tried`)
      return
    }
    fs.cpSync(user.env.XDG_DATA_HOME, disk, { recursive: true })
    const kept = { ...user, env: { ...user.env, XDG_DATA_HOME: disk }, cleanup: () => {} }
    const file = path.join(disk, 'HALVORN.KAV', 'store.db')
    try {
      const s = await Session.start({ user: kept })
      let acknowledged = 0
      try {
        await pageUp(s)
        assert.equal((await attempt(s, 'execute', 'CREATE TABLE w (v INTEGER PRIMARY KEY, data TEXT)')).ok, true)
        fillDisk(disk)
        const row = 'r'.repeat(64 * 1024)
        let refused = 0
        for (let i = 0; i < 64 && refused < 3; i++) {
          const r = await attempt(s, 'execute', 'INSERT INTO w (data) VALUES (?)', [row])
          if (r.ok) acknowledged++
          else {
            refused++
            assert.match(r.error, /full/)
          }
          assert.equal(readerSees(file, 'SELECT count(*) FROM w'), String(acknowledged), `after write ${i}`)
        }
        assert.ok(refused > 0, 'the disk ran full')
        fs.rmSync(path.join(disk, 'filler'))
        for (let i = 0; i < 6; i++) {
          const r = await attempt(s, 'execute', "INSERT INTO w (data) VALUES ('after')")
          assert.equal(r.ok, true, r.error)
          acknowledged++
        }
        const b = await attempt(s, 'batch', "INSERT INTO w (data) VALUES ('batch')")
        assert.equal(b.ok, true, b.error)
        acknowledged++
        assert.equal(readerSees(file, 'SELECT count(*) FROM w'), String(acknowledged))
        await killHard(s)
      } finally {
        await s.stop()
      }
      const again = await Session.start({ user: kept })
      try {
        await pageUp(again)
        const r = await attempt(again, 'select', 'SELECT count(*) AS n FROM w')
        assert.deepEqual(r, { ok: true, value: [{ n: acknowledged }] })
      } finally {
        await again.stop()
      }
    } finally {
      spawnSync('umount', ['-l', disk])
      user.cleanup()
    }
  })

  it('fails a write that another program locks out, and holds nothing afterwards', async () => {
    const s = await Session.start()
    try {
      await pageUp(s)
      const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
      assert.equal((await attempt(s, 'execute', 'CREATE TABLE w (v INTEGER)')).ok, true)
      const other = spawn('sqlite3', [file], { stdio: ['pipe', 'pipe', 'inherit'] })
      let out = ''
      other.stdout.on('data', (d) => (out += d))
      other.stdin.write("BEGIN IMMEDIATE; INSERT INTO w VALUES (100); SELECT 'holding';\n")
      await waitFor(() => out.includes('holding'), { what: 'the other program to hold the lock' })
      const locked = await attempt(s, 'execute', 'INSERT INTO w VALUES (1)')
      assert.equal(locked.ok, false)
      assert.match(locked.error, /locked/)
      other.stdin.end('ROLLBACK;\n')
      await new Promise((resolve) => other.on('close', resolve))

      assert.equal((await attempt(s, 'execute', 'INSERT INTO w VALUES (2)')).ok, true)
      const b = await attempt(s, 'batch', 'INSERT INTO w VALUES (3)')
      assert.equal(b.ok, true, b.error)
      assert.equal(readerSees(file, 'SELECT group_concat(v) FROM w'), '2,3')
      // The program holds no lock: another writer gets through at once.
      assert.equal(spawnSync('sqlite3', [file, 'INSERT INTO w VALUES (4)']).status, 0)
    } finally {
      await s.stop()
    }
  })

  it('starts each page load from a clean connection', async () => {
    const user = makeUser()
    const kept = { ...user, cleanup: () => {} }
    const file = path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    try {
      const s = await Session.start({ user: kept })
      try {
        await pageUp(s)
        const left = [
          ['a transaction left open', "BEGIN; INSERT INTO settings VALUES ('left', 'open')", 'theme', 'dark'],
          ['a temporary trigger that swallows writes',
            'CREATE TEMP TRIGGER swallow BEFORE UPDATE ON main.settings BEGIN SELECT RAISE(IGNORE); END', 'language', 'en'],
        ]
        for (const [what, query, key, value] of left) {
          assert.equal((await attempt(s, 'execute', query)).ok, true, what)
          await reloadPage(s, '.main-content')
          await pageUp(s)
          const r = await attempt(s, 'execute', 'UPDATE settings SET value = ? WHERE key = ?', [value, key])
          assert.equal(r.ok, true, r.error)
          assert.equal(r.value.rowsAffected, 1, what)
          assert.equal(readerSees(file, `SELECT value FROM settings WHERE key = '${key}'`), value, what)
          assert.equal(readerSees(file, "SELECT count(*) FROM settings WHERE key = 'left'"), '0', what)
        }
        await killHard(s)
      } finally {
        await s.stop()
      }
      const again = await Session.start({ user: kept })
      try {
        await pageUp(again)
        const r = await attempt(again, 'select', "SELECT key, value FROM settings WHERE key IN ('theme', 'language') ORDER BY key")
        assert.deepEqual(r, { ok: true, value: [{ key: 'language', value: 'en' }, { key: 'theme', value: 'dark' }] })
      } finally {
        await again.stop()
      }
    } finally {
      user.cleanup()
    }
  })

  it('ends work hidden inside one function, and a read sent meanwhile is answered within the bound', async () => {
    const s = await Session.start()
    try {
      await pageUp(s)
      const a4m = "printf('%.*c', 4000000, 'a')"
      const a2m = "printf('%.*c', 2000000, 'a') || 'b'"
      const cases = [
        [`SELECT instr(${a4m}, ${a2m})`, /instr\(\) is refused/],
        [`SELECT replace(${a4m}, ${a2m}, 'x')`, /replace\(\) is refused/],
        ["SELECT printf('%.*c', 8000000, 'a') LIKE '%' || printf('%.*c', 40000, 'a') || 'b'", /like\(\) is refused/],
        // Eight statements of a few seconds each: one call, one deadline.
        [Array(8).fill('SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 40000000) SELECT x FROM c);').join(''),
          /the statement was stopped after running for 10 s/],
        ['SELECT ' + Array.from({ length: 48 }, (_, i) => `length(printf('%.*c', 33000000, 'a')) AS c${i}`).join(', '),
          /out of memory|the statement was stopped after running for 10 s/],
        ['CREATE TEMP TABLE d3 (a DEFAULT (sqlite_compileoption_get(0)), b); INSERT INTO d3 (b) VALUES (1)', /not authorized|unsafe use/],
      ]
      for (const [query, error] of cases) {
        const started = Date.now()
        const [slow, plain, plainMs] = await s.run(`
          const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
          const begun = Date.now()
          const slow = window.__ipc.invoke('plugin:sql|select', { db, query: a[0], values: [] })
            .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))
          await new Promise((r) => setTimeout(r, 1000))
          const plain = await window.__ipc.invoke('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM settings', values: [] })
          return [await slow, plain[0].n, Date.now() - begun]`, query)
        assert.equal(slow.ok, false, query.slice(0, 60))
        assert.match(slow.error, error)
        assert.ok(plain > 0)
        // The bound is 10 s a call; a loaded machine is given room.
        assert.ok(plainMs < 20000, `${query.slice(0, 60)}: the plain read waited ${plainMs} ms`)
        assert.ok(Date.now() - started < 30000)
      }
    } finally {
      await s.stop()
    }
  })

  it('ends a trigger planted in the file at start with an error, and the window comes up', async () => {
    const user = makeUser()
    const kept = { ...user, cleanup: () => {} }
    const file = path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    try {
      const first = await Session.start({ user: kept })
      await pageUp(first)
      await first.stop()
      // A missing setting makes the next start insert it, and the insert fires the trigger.
      const planted = spawnSync('sqlite3', [file, "DELETE FROM settings WHERE key = 'theme'; " +
        "CREATE TRIGGER slow AFTER INSERT ON settings BEGIN SELECT instr(printf('%.*c', 4000000, 'a'), printf('%.*c', 2000000, 'a') || 'b'); END"])
      assert.equal(planted.status, 0, String(planted.stderr))
      const started = Date.now()
      const s = await Session.start({ user: kept })
      try {
        await waitFor(async () => (await s.invoke('plugin:window|is_visible', { label: 'main' })).value === true, {
          what: 'the main window', timeoutMs: 30000,
        })
        assert.ok(Date.now() - started < 30000, `${Date.now() - started} ms`)
        const r = await attempt(s, 'execute', "INSERT INTO settings VALUES ('theme', 'light')")
        assert.equal(r.ok, false)
        assert.match(r.error, /instr\(\) is refused/)
        assert.equal((await attempt(s, 'select', 'SELECT count(*) AS n FROM settings')).ok, true)
      } finally {
        await s.stop()
      }
    } finally {
      user.cleanup()
    }
  })
})
