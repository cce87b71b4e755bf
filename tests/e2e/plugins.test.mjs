// The framework's plug-ins end to end: the real program under Xvfb, called through the page's
// bridge; key presses and clicks come from xdotool, the tray host is trayer.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { have, holds, openMenuAt, settles, startTrayHost, xdotool } from './page.mjs'
import { Session, waitFor } from './webdriver.mjs'

// Events of one name collected in the page, read back with takeEvents().
async function collect(s, event) {
  await s.run(`
    window.__events = window.__events || {}
    window.__events[a[0]] = []
    await window.__ipc.listen(a[0], (e) => window.__events[a[0]].push(e.payload))`, event)
}
const events = (s, event) => s.run('return window.__events[a[0]]', event)

describe('framework plug-ins', () => {
  let s
  before(async () => {
    s = await Session.start()
    await waitFor(() => s.run('return !!window.__ipc'), { what: 'the bridge' })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the window' })
  })
  after(async () => s && (await s.stop()))

  it('answers window positions, sizes and monitors in physical pixels', async () => {
    const size = await s.invoke('plugin:window|outer_size', {})
    assert.equal(size.ok, true)
    assert.ok(size.value.width >= 1000 && size.value.height >= 650, JSON.stringify(size.value))

    const monitors = await s.invoke('plugin:window|available_monitors', {})
    assert.equal(monitors.ok, true)
    assert.equal(monitors.value.length, 1)
    assert.deepEqual(monitors.value[0].position, { x: 0, y: 0 })
    assert.deepEqual(monitors.value[0].size, { width: 1280, height: 800 })
    assert.equal(monitors.value[0].scaleFactor, 1)

    const current = await s.invoke('plugin:window|current_monitor', { label: 'main' })
    assert.deepEqual(current.value.size, monitors.value[0].size)

    await collect(s, 'window://moved')
    assert.deepEqual(await s.invoke('plugin:window|set_position', { x: 37, y: 21 }), { ok: true, value: null })
    await waitFor(async () => {
      const p = await s.invoke('plugin:window|outer_position', {})
      return p.value.x === 37 && p.value.y === 21
    }, { what: 'the window at 37,21' })
    const moved = await waitFor(async () => (await events(s, 'window://moved')).find((e) => e.x === 37 && e.y === 21),
      { what: 'the moved event' })
    assert.deepEqual(moved, { label: 'main', x: 37, y: 21 })

    assert.deepEqual(await s.invoke('plugin:window|get_all_windows', {}), { ok: true, value: ['main'] })
    const missing = await s.invoke('plugin:window|show', { label: 'nope' })
    assert.deepEqual(missing, { ok: false, error: 'window not found: nope' })
  })

  it('loads, writes and reads the front end database through the SQL plug-in', async () => {
    const r = await s.run(`
      const ipc = window.__ipc
      const db = await ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      await ipc.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS t (id TEXT PRIMARY KEY, n INTEGER, runas BOOLEAN)', values: [] })
      const done = await ipc.invoke('plugin:sql|execute', { db, query: 'INSERT INTO t VALUES (?, ?, ?)', values: ['a', 3, 'true'] })
      const rows = await ipc.invoke('plugin:sql|select', { db, query: 'SELECT * FROM t WHERE id = ?', values: ['a'] })
      let dup
      try { await ipc.invoke('plugin:sql|execute', { db, query: 'INSERT INTO t VALUES (?, ?, ?)', values: ['a', 4, null] }) } catch (e) { dup = e }
      let batch
      try {
        await ipc.invoke('plugin:sql|batch', { db, statements: [
          { query: 'UPDATE t SET n = 99', values: [] },
          { query: 'INSERT INTO t VALUES (?, ?, ?)', values: ['a', 1, null] },
        ] })
      } catch (e) { batch = e }
      const after = await ipc.invoke('plugin:sql|select', { db, query: 'SELECT n FROM t', values: [] })
      let bad
      try { await ipc.invoke('plugin:sql|load', { db: 'sqlite:../escape.db' }) } catch (e) { bad = e }
      return { db, done, rows, dup, batch, after, bad }`)
    assert.equal(r.db, 'sqlite:store.db')
    assert.deepEqual(r.done, { rowsAffected: 1, lastInsertId: 1 })
    assert.deepEqual(r.rows, [{ id: 'a', n: 3, runas: 'true' }])
    assert.match(r.dup, /UNIQUE constraint failed: t\.id/)
    assert.match(r.batch, /UNIQUE constraint failed/)
    assert.deepEqual(r.after, [{ n: 3 }])
    assert.match(r.bad, /plain file name/)
    assert.ok(fs.existsSync(path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')))
  })

  it('toggles the window once for Control+` held down, however long the key repeats', async () => {
    await s.run(`window.__held = []
      window.__stopHeld = await window.__ipc.listen('global-shortcut://event', (e) => window.__held.push(e.payload.state))`)
    const visible = async () => (await s.invoke('plugin:window|is_visible', { label: 'main' })).value
    await s.invoke('plugin:window|show', { label: 'main' })
    await waitFor(() => visible(), { what: 'the window shown' })
    // Held for four cool-downs of the page's toggle: the server repeats the key all along.
    xdotool('keydown', 'ctrl+grave')
    const seen = []
    const end = Date.now() + 1600
    while (Date.now() < end) {
      seen.push(await visible())
      await new Promise((r) => setTimeout(r, 50))
    }
    xdotool('keyup', 'ctrl+grave')
    await waitFor(() => s.run(`return window.__held.includes('Released')`), { what: 'the release' })
    // Nothing more comes after the release: no second toggle, no further press.
    await holds(async () => (await visible()) === false, { forMs: 600, what: 'the window hidden' })
    assert.deepEqual(await s.run('window.__stopHeld(); return window.__held'), ['Pressed', 'Released'])
    // Shown, then hidden once, and never shown again while held or after the release.
    const changes = seen.filter((v, i) => i === 0 || v !== seen[i - 1])
    assert.deepEqual(changes.slice(changes[0] ? 1 : 0), [false], JSON.stringify(seen))
    assert.equal(await visible(), false)

    // A second keystroke brings it back.
    xdotool('key', 'ctrl+grave')
    await waitFor(() => visible(), { what: 'the window to come back' })
  })

  it('delivers the global shortcut press and release to the page', async () => {
    await collect(s, 'global-shortcut://event')
    assert.deepEqual(await s.invoke('plugin:global-shortcut|register', { shortcut: 'Control+`' }), { ok: true, value: null })
    assert.deepEqual(await s.invoke('plugin:global-shortcut|is_registered', { shortcut: 'Control+`' }), { ok: true, value: true })
    xdotool('key', 'ctrl+grave')
    const got = await waitFor(async () => {
      const list = await events(s, 'global-shortcut://event')
      return list.length >= 2 && list
    }, { what: 'the shortcut events' })
    assert.deepEqual(got.map((e) => [e.shortcut, e.state]), [['Control+`', 'Pressed'], ['Control+`', 'Released']])

    const bad = await s.invoke('plugin:global-shortcut|register', { shortcut: 'Control+Nope' })
    assert.deepEqual(bad, { ok: false, error: 'invalid shortcut Control+Nope: unknown key Nope' })
    await s.invoke('plugin:global-shortcut|unregister', { shortcut: 'Control+`' })
    assert.deepEqual(await s.invoke('plugin:global-shortcut|is_registered', { shortcut: 'Control+`' }), { ok: true, value: false })
  })

  it('reports a left click on the tray icon to the page', { skip: !have('trayer') && 'trayer is not installed' }, async () => {
    const tray = startTrayHost()
    try {
      await tray.ready()
      // Icons the program made before this test are counted first, so the wait below is for ours.
      const earlier = await settles(() => tray.icons(), { quietMs: 500, what: 'the earlier tray icons' })
      await collect(s, 'tray://click')
      const r = await s.run(`
        const ipc = window.__ipc
        const icon = await ipc.invoke('plugin:app|default_window_icon', {})
        const size = icon === null ? null : await ipc.invoke('plugin:image|size', { rid: icon })
        const menu = await ipc.invoke('plugin:menu|new', { items: [{ id: 'quit', text: '退出', enabled: true }] })
        const rid = await ipc.invoke('plugin:tray|new', { id: null, icon, menu, showMenuOnLeftClick: false })
        return { rid, size, menu }`)
      assert.deepEqual(r.size, { width: 32, height: 32 })
      // The icon sits in the host's top-left corner once it is embedded.
      await tray.ready({ atLeast: earlier + 1 })
      xdotool('mousemove', '12', '12', 'click', '1')
      const clicks = await waitFor(async () => {
        const list = await events(s, 'tray://click')
        return list.some((e) => e.buttonState === 'Up') && list
      }, { what: 'the tray click' })
      const up = clicks.find((e) => e.buttonState === 'Up')
      assert.equal(up.rid, r.rid)
      assert.equal(up.type, 'Click')
      assert.equal(up.button, 'Left')
      assert.ok(clicks.some((e) => e.buttonState === 'Down' && e.button === 'Left'))

      // The right button opens the menu at the pointer; its item reports its id.
      await collect(s, 'menu://click')
      await openMenuAt(12, 12)
      xdotool('mousemove', '40', '24', 'click', '1')
      const chosen = await waitFor(async () => (await events(s, 'menu://click'))[0], { what: 'the menu click' })
      assert.deepEqual(chosen, { menu: r.menu, id: 'quit' })
      assert.deepEqual(await s.invoke('plugin:resources|close', { rid: r.rid }), { ok: true, value: null })
    } finally {
      tray.stop()
    }
  })

  it('refuses out-of-scope and malformed calls with clear texts', async () => {
    const cases = [
      ['plugin:http|fetch', { url: 'https://example.org/msg.txt', method: 'GET', headers: [] },
        'url not allowed on the configured scope: https://example.org/msg.txt'],
      ['plugin:shell|open', { path: 'file:///etc/passwd' },
        'refused to open file:///etc/passwd: only http, https, mailto and tel addresses may be opened'],
      ['plugin:shell|open', {}, 'invalid args `path` for command `plugin:shell|open`: missing required key path'],
      ['plugin:shell|execute', { program: 'sh' }, 'plugin:shell|execute not allowed: no permission grants the command'],
      ['plugin:fs|read_file', { path: '/etc/passwd' }, 'forbidden path: /etc/passwd'],
      ['plugin:sql|select', { db: 'sqlite:never.db', query: 'SELECT 1', values: [] }, 'database sqlite:never.db not loaded'],
      ['plugin:window|set_fullscreen', { value: true }, 'plugin:window|set_fullscreen not allowed: the command is denied for window main'],
    ]
    for (const [cmd, args, error] of cases) assert.deepEqual(await s.invoke(cmd, args), { ok: false, error }, cmd)
  })

  it('writes the page\'s log records as single lines of the log file', async () => {
    const ok = await s.invoke('plugin:log|log', { level: 2, message: 'first\nforged [x][ERROR] line', location: 'setup@app.js:1:2' })
    assert.deepEqual(ok, { ok: true, value: null })
    const bad = await s.invoke('plugin:log|log', { level: 9, message: 'x' })
    assert.equal(bad.ok, false)
    assert.match(bad.error, /^invalid args `level` for command `plugin:log\|log`/)
    const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'logs', 'halvorn.log')
    const lines = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.includes('forged'))
    assert.equal(lines.length, 1)
    assert.match(lines[0], /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[webview:setup@app\.js:1:2\]\[DEBUG\] first\\nforged \[x\]\[ERROR\] line$/)
  })

  it('cuts a huge log record from the page to one bounded line', async () => {
    const r = await s.run(`
      await window.__ipc.invoke('plugin:log|log', { level: 3, message: 'huge:' + 'h'.repeat(30 * 1024 * 1024), location: 'big' })
      await window.__ipc.invoke('plugin:log|log', { level: 3, message: 'after the huge one', location: 'big' })
      return true`)
    assert.equal(r, true)
    const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'logs', 'halvorn.log')
    const lines = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.includes('[webview:big]'))
    assert.equal(lines.length, 2)
    assert.ok(lines[0].length < 65 * 1024, `a line of ${lines[0].length} bytes`)
    assert.match(lines[0], /\[INFO\] huge:h+ \[cut: 31457285 bytes in all\]$/)
    assert.match(lines[1], /\[INFO\] after the huge one$/)
  })

  it('refuses deeply nested arguments at the bridge, before any plug-in copies them', async () => {
    const refusal = 'malformed IPC message: nested deeper than 256 levels'
    const r = await s.run(`
      const ipc = window.__ipc
      const deepText = (n) => '['.repeat(n) + '0' + ']'.repeat(n)
      // The page's own JSON.stringify is what the bridge calls: a page can hand it any text, as
      // deep as it likes, far beyond what the engine's own serialiser manages.
      const raw = (cmd, argsText) => {
        const real = JSON.stringify
        JSON.stringify = (m) => {
          JSON.stringify = real
          return '{"key":' + real(m.key) + ',"id":' + real(m.id) + ',"cmd":' + real(m.cmd) + ',"args":' + argsText + '}'
        }
        return ipc.invoke(cmd, {}).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }))
      }
      const rid = await ipc.invoke('plugin:store|load', { path: 'nested.json' })
      const deep = deepText(100000)
      const calls = [
        ['plugin:event|emit', '{"event":"x","payload":' + deep + '}'],
        ['plugin:log|log', '{"level":3,"message":"m","value":' + deep + '}'],
        ['plugin:sql|execute', '{"db":"sqlite:store.db","query":"SELECT ?","values":[' + deep + ']}'],
        ['plugin:store|set', '{"rid":' + rid + ',"key":"k","value":' + deep + '}'],
        ['plugin:store|set', '{"rid":' + rid + ',"key":"k","value":' + deepText(20000) + '}'],
        ['plugin:http|fetch', '{"clientConfig":{"url":"https://example.org/","method":"GET","headers":' + deep + '}}'],
        ['plugin:fs|exists', '{"path":"/tmp","options":' + deep + '}'],
        ['not_a_command', deep],
      ]
      const refused = []
      for (const [cmd, args] of calls) refused.push([cmd, await raw(cmd, args)])
      // Just under the bound is a value like any other, and the store writes it compactly.
      const fine = await raw('plugin:store|set', '{"rid":' + rid + ',"key":"k","value":' + deepText(250) + '}')
      const back = await ipc.invoke('plugin:store|get', { rid, key: 'k' })
      return { refused, fine, back: JSON.stringify(back[0]), version: await ipc.invoke('plugin:app|version', {}) }`)
    for (const [cmd, answer] of r.refused) assert.deepEqual(answer, { ok: false, e: refusal }, cmd)
    assert.deepEqual(r.fine, { ok: true, v: null })
    assert.equal(r.back, '['.repeat(250) + '0' + ']'.repeat(250))
    assert.equal(r.version, '0.0.1')
    const stored = fs.statSync(path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'nested.json')).size
    assert.ok(stored < 2048, `a store file of ${stored} bytes for 250 levels`)
  })

  it('refuses a store file nested too deep that a page wrote through the file plug-in', async () => {
    const r = await s.run(`
      const ipc = window.__ipc
      const dir = await ipc.invoke('plugin:path|resolve_directory', { directory: 'AppData' })
      await ipc.invoke('plugin:fs|write_file', { path: dir + '/planted.json', data: '{"k":' + '['.repeat(100000) + ']'.repeat(100000) + '}' })
      try { await ipc.invoke('plugin:store|load', { path: 'planted.json' }); return 'loaded' } catch (e) { return { e, dir } }`)
    assert.deepEqual(r, { e: `the store ${r.dir}/planted.json is nested deeper than 256 levels`, dir: r.dir })
  })

  it('keeps file and database writes inside the data folder', async () => {
    const dir = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV')
    const outside = path.join(s.user.root, 'outside')
    // Links whose targets do not exist yet: the scope check cannot resolve them.
    fs.symlinkSync(path.join(outside, 'file.txt'), path.join(dir, 'dangling'))
    fs.mkdirSync(outside)
    const r = await s.run(`
      const ipc = window.__ipc
      const dir = a[0]
      const tryCall = (cmd, args) => ipc.invoke(cmd, args).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }))
      const db = await ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      const out = a[1]
      return {
        writes: [
          await tryCall('plugin:fs|write_file', { path: dir + '/dangling', data: 'x' }),
          await tryCall('plugin:fs|write', { path: dir + '/dangling', data: [120], options: { append: true } }),
          await tryCall('plugin:fs|write_file', { path: 'dangling', data: 'x', options: { baseDir: 'AppData' } }),
        ],
        plain: await tryCall('plugin:fs|write_file', { path: dir + '/plain.txt', data: 'kept' }),
        sql: [
          await tryCall('plugin:sql|execute', { db, query: "ATTACH DATABASE '" + out + "/a.db' AS x", values: [] }),
          await tryCall('plugin:sql|execute', { db, query: 'ATTACH DATABASE ? AS x', values: [out + '/b.db'] }),
          await tryCall('plugin:sql|execute', { db, query: "VACUUM INTO '" + out + "/c.db'", values: [] }),
          await tryCall('plugin:sql|execute', { db, query: 'DETACH DATABASE main', values: [] }),
        ],
        loads: [
          await tryCall('plugin:sql|load', { db: 'sqlite:other.db' }),
          await tryCall('plugin:sql|load', { db: 'sqlite::memory:' }),
          await tryCall('plugin:sql|load', { db: 'sqlite:file:x.db?mode=ro' }),
        ],
      }`, dir, outside)
    const link = path.join(dir, 'dangling')
    for (const w of r.writes) assert.deepEqual(w, { ok: false, e: `cannot write ${link}: refusing to follow the symbolic link dangling` })
    assert.deepEqual(r.plain, { ok: true, v: null })
    assert.equal(fs.readFileSync(path.join(dir, 'plain.txt'), 'utf8'), 'kept')
    for (const q of r.sql) {
      assert.equal(q.ok, false)
      assert.match(q.e, /not authorized|authorization denied/)
    }
    for (const l of r.loads) {
      assert.equal(l.ok, false)
      assert.match(l.e, /^invalid database name .*: only sqlite:store\.db may be opened$/)
    }
    assert.deepEqual(fs.readdirSync(outside), [])
    assert.deepEqual(fs.readdirSync(dir).filter((n) => n.endsWith('.db')), ['store.db'])
  })

  it('answers identity, folders and paths', async () => {
    assert.deepEqual(await s.invoke('plugin:app|version', {}), { ok: true, value: '0.0.1' })
    assert.deepEqual(await s.invoke('plugin:app|name', {}), { ok: true, value: 'HALVORN.KAV' })
    const dir = await s.invoke('plugin:path|resolve_directory', { directory: 'AppData' })
    assert.deepEqual(dir, { ok: true, value: path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV') })
    const joined = await s.invoke('plugin:path|join', { paths: [dir.value, 'halvorn_kav.exe'] })
    assert.equal(joined.value, path.join(dir.value, 'halvorn_kav.exe'))
  })
})
