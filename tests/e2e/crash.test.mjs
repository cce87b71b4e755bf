// The front end's database when the program is killed outright while the page writes: the file
// is sound and holds every write the page was told had succeeded.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { programPid } from './page.mjs'
import { Session, waitFor } from './webdriver.mjs'

describe('database across a crash of the program', () => {
  let s
  before(async () => {
    s = await Session.start()
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
  })
  after(async () => s && (await s.stop()))

  it('keeps every acknowledged write when the program is killed mid-write', async () => {
    // Single statements and two-statement transactions in turn, as fast as the page can issue
    // them; window.__acked is the last row whose write was answered.
    await s.run(`
      const ipc = window.__ipc
      const db = await ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      await ipc.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE crash (n INTEGER PRIMARY KEY, kind TEXT)', values: [] })
      window.__acked = -1
      ;(async () => {
        for (let n = 0; ; n += 2) {
          await ipc.invoke('plugin:sql|execute', { db, query: "INSERT INTO crash VALUES (?, 'one')", values: [n] })
          await ipc.invoke('plugin:sql|batch', { db, statements: [
            { query: "INSERT INTO crash VALUES (?, 'batch')", values: [n + 1] },
            { query: "UPDATE crash SET kind = 'batched' WHERE n = ?", values: [n + 1] },
          ] })
          window.__acked = n + 1
        }
      })()`)
    const acked = await waitFor(async () => {
      const n = await s.run('return window.__acked')
      return n >= 301 && n
    }, { what: '300 acknowledged writes' })
    const pid = programPid(s.driver.pid)
    assert.ok(pid, 'the program process')
    process.kill(pid, 'SIGKILL')
    await waitFor(() => !fs.existsSync(`/proc/${pid}/status`) || /^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, 'utf8')), {
      what: 'the program to end',
    })

    const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    // The writes were still in the write-ahead log when the program died.
    assert.ok(fs.statSync(file + '-wal').size > 0)
    const query = (sql) => {
      const r = spawnSync('sqlite3', ['-json', file, sql], { encoding: 'utf8' })
      assert.equal(r.status, 0, r.stderr)
      return JSON.parse(r.stdout || '[]')
    }
    assert.deepEqual(query('PRAGMA integrity_check'), [{ integrity_check: 'ok' }])
    assert.deepEqual(query(`SELECT COUNT(*) AS n, MIN(n) AS lo FROM crash WHERE n <= ${acked}`), [{ n: acked + 1, lo: 0 }])
    assert.deepEqual(query(`SELECT COUNT(*) AS n FROM crash WHERE n <= ${acked} AND n % 2 = 1 AND kind <> 'batched'`), [{ n: 0 }])
  })
})
