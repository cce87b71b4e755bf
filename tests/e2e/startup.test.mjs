// Starts that cannot go on, and starts on a full disk: the real program under Xvfb.
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'
import { fillDisk, holds, mountSmall, settles, visibleWindows, xdotool } from './page.mjs'
import { OFFLINE_ENV, Session, binary, buildDir, makeUser, repo, waitFor } from './webdriver.mjs'
import { fillStore } from '../../bench/fill_store.mjs'

describe('start-up', () => {
  it('shows why a start cannot go on in a message window and in the log', async () => {
    const user = makeUser()
    try {
      const data = path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV')
      fs.mkdirSync(data, { recursive: true })
      // A file where the winget folder goes: the setup step cannot create it.
      fs.writeFileSync(path.join(data, 'winget'), 'not a folder')
      const program = spawn(binary, [], { env: { ...process.env, ...OFFLINE_ENV, ...user.env }, stdio: ['ignore', 'ignore', 'pipe'] })
      let stderr = ''
      program.stderr.on('data', (d) => (stderr += d))
      const ended = new Promise((resolve) => program.on('exit', (code) => resolve(code)))

      const [dialog] = await waitFor(() => {
        const found = visibleWindows('--name', '^HALVORN\\.KAV$')
        return found.length > 0 && found
      }, { what: 'the message window' })
      const log = fs.readFileSync(path.join(data, 'logs', 'halvorn.log'), 'utf8')
      // The system's message alone does not say where: the record and the window name the folder.
      assert.ok(
        log.includes(`[halvorn_lib::lib::run][ERROR] HALVORN.KAV cannot start: ${path.join(data, 'winget')}: Not a directory (os error 20)\n`),
        log
      )
      await settles(() => xdotool('getwindowgeometry', dialog), { quietMs: 500, what: 'the message window' })
      spawnSync('import', ['-window', dialog, path.join(buildDir, 'e2e', 'start-failure.png')])
      // The program waits for the user: it is still running while the window is shown, and the
      // page loaded meanwhile gets no call served.
      const logText = () => fs.readFileSync(path.join(data, 'logs', 'halvorn.log'), 'utf8')
      await holds(() => program.exitCode === null && !/first call from the page/.test(logText()), {
        forMs: 3000, what: 'the program waiting with no call served',
      })

      xdotool('windowfocus', '--sync', dialog)
      xdotool('key', '--window', dialog, 'Return')
      assert.equal(await ended, 1)
      assert.match(stderr, /Failed to setup app: error encountered during setup hook: Not a directory \(os error 20\)/)
      assert.equal(fs.readFileSync(path.join(data, 'winget'), 'utf8'), 'not a folder')
    } finally {
      user.cleanup()
    }
  })

  it('starts on a full disk when the carried winget is unpacked already', async (t) => {
    const user = makeUser()
    const disk = path.join(user.root, 'disk')
    const mounted = mountSmall(disk, '32m')
    if (mounted !== true) {
      user.cleanup()
      t.skip(`cannot mount a small tmpfs here (${mounted}); the full-disk start is not tried`)
      return
    }
    // The user's data folder lives on the small disk; the URL recorder's entry moves along.
    fs.cpSync(user.env.XDG_DATA_HOME, disk, { recursive: true })
    const kept = { ...user, env: { ...user.env, XDG_DATA_HOME: disk }, cleanup: () => {} }
    try {
      const first = await Session.start({ user: kept })
      await waitFor(() => first.run('return !!window.__ipc'), { what: 'the first start' })
      await first.stop()
      const exe = path.join(disk, 'HALVORN.KAV', 'winget', 'winget.exe')
      const before = fs.statSync(exe)
      fillDisk(disk)

      const second = await Session.start({ user: kept })
      try {
        await waitFor(() => second.run('return !!window.__ipc'), { what: 'the second start' })
        assert.deepEqual(await second.invoke('plugin:app|version', {}), { ok: true, value: '0.0.1' })
        // The carried winget runs from where the first start put it.
        const list = await second.invoke('winget_list', {})
        assert.equal(list.ok, true, JSON.stringify(list))
      } finally {
        await second.stop()
      }
      const after = fs.statSync(exe)
      assert.equal(after.ino, before.ino)
      assert.equal(after.mtimeMs, before.mtimeMs)
    } finally {
      spawnSync('umount', ['-l', disk])
      user.cleanup()
    }
  })

  // The main window as the X server has it: where it is, whether it is drawn on the screen, and
  // whether the window manager is bypassed; null while there is none.
  function mainWindow() {
    const ids = spawnSync('xdotool', ['search', '--name', '^HALVORN\\.KAV$'], { encoding: 'utf8', env: process.env })
      .stdout.split('\n').filter(Boolean)
    for (const id of ids) {
      const r = spawnSync('xwininfo', ['-id', id], { encoding: 'utf8', env: process.env })
      const field = (name) => r.stdout.match(new RegExp(`${name}:\\s+(\\S+)`))?.[1]
      const w = {
        id: Number(id),
        x: Number(field('Absolute upper-left X')), y: Number(field('Absolute upper-left Y')),
        width: Number(field('Width')), height: Number(field('Height')),
        viewable: field('Map State') === 'IsViewable', bypassesManager: field('Override Redirect State') === 'yes',
      }
      // Its icon's and the tray's windows carry the name as well.
      if (r.status === 0 && w.width >= 1000) return w
    }
    return null
  }

  // Samples the main window from launch until it has been on the screen for a second.
  async function watchStart(session) {
    const seen = []
    const onScreen = (w) => w.viewable && w.x + w.width > 0 && w.y + w.height > 0 && w.x < 1280 && w.y < 800
    let shownAt = 0
    const end = Date.now() + 20000
    while (Date.now() < end && !(shownAt && Date.now() - shownAt > 1000)) {
      const w = mainWindow()
      if (w) seen.push(w)
      if (w && onScreen(w) && !shownAt) shownAt = Date.now()
      await new Promise((r) => setTimeout(r, 10))
    }
    assert.ok(shownAt, `the window never came onto the screen: ${JSON.stringify(seen.at(-1))}`)
    return { seen, onScreen, session }
  }

  // A window of 1,000 × 650 centred on the 1,280 × 800 screen.
  const CENTRED = { x: 140, y: 75 }

  it('draws its first page off the screen and comes up centred, only once shown', async () => {
    const session = await Session.start()
    try {
      const { seen, onScreen } = await watchStart(session)
      // Drawn unseen first: mapped out of the window manager's hands, off every monitor.
      assert.ok(seen.some((w) => w.viewable && !onScreen(w) && w.bypassesManager), JSON.stringify(seen.slice(0, 5)))
      // Never on the screen anywhere but where it belongs, nor bypassing a window manager there.
      for (const w of seen.filter(onScreen)) {
        assert.deepEqual({ x: w.x, y: w.y, bypassesManager: w.bypassesManager }, { ...CENTRED, bypassesManager: false })
      }
      assert.equal((await session.invoke('plugin:window|is_visible', {})).value, true)
      // Hidden and shown again (the tray's way), it comes back where it was.
      await session.invoke('plugin:window|hide', {})
      await waitFor(() => !mainWindow().viewable, { what: 'the hidden window' })
      assert.equal((await session.invoke('plugin:window|is_visible', {})).value, false)
      await session.invoke('plugin:window|show', {})
      await waitFor(() => mainWindow().viewable, { what: 'the window shown again' })
      const again = mainWindow()
      assert.deepEqual({ x: again.x, y: again.y }, CENTRED)
    } finally {
      await session.stop()
    }
  })

  it('comes up managed, framed and focused under a window manager', async () => {
    const manager = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: 'ignore' })
    try {
      await waitFor(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }).stdout.includes('window id'),
        { what: 'the window manager' })
      const session = await Session.start()
      try {
        const { seen, onScreen } = await watchStart(session)
        const shown = seen.filter(onScreen)
        assert.ok(shown.every((w) => !w.bypassesManager), JSON.stringify(shown[0]))
        const w = mainWindow()
        assert.deepEqual({ x: w.x, y: w.y }, CENTRED)
        // Taken in by the manager: inside one of its frames, not a child of the root window.
        const tree = spawnSync('xwininfo', ['-id', String(w.id), '-tree'], { encoding: 'utf8' }).stdout
        assert.doesNotMatch(tree, /Parent window id: 0x[0-9a-f]+ \(the root window\)/)
        assert.equal(Number(xdotool('getactivewindow')), w.id)
      } finally {
        await session.stop()
      }
    } finally {
      manager.kill('SIGTERM')
    }
  })
  // The frames an X client records from launch (bench/xframes: the screen on every damage event),
  // each with the main colour of the window and that colour's share of it.
  function xframes() {
    const out = path.join(buildDir, 'e2e', 'xframes')
    if (!fs.existsSync(out)) {
      fs.mkdirSync(path.dirname(out), { recursive: true })
      const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'x11', 'xext', 'xdamage', 'xtst'], { encoding: 'utf8' }).stdout.trim().split(/\s+/)
      const cc = spawnSync('cc', ['-O2', '-o', out, path.join(repo, 'bench/xframes/xframes.c'), ...flags], { encoding: 'utf8' })
      assert.equal(cc.status, 0, cc.stderr)
    }
    return out
  }

  function recordStart(env) {
    return new Promise((resolve, reject) => {
      const child = spawn(xframes(), ['--quiet', '5000', '--timeout', '180000', '--frames', '--', 'env', ...Object.entries(env).map(([k, v]) => `${k}=${v}`), binary], {
        env: process.env, stdio: ['ignore', 'pipe', 'inherit'],
      })
      let out = ''
      child.stdout.on('data', (d) => (out += d))
      child.on('error', reject)
      child.on('exit', () => {
        const frames = out.split('\n').filter((l) => l.startsWith('frame ')).map((l) => {
          const [, ms, colour, share] = l.split(' ')
          return { ms: Number(ms), colour, share: parseInt(share, 10) }
        })
        resolve({ out, frames })
      })
    })
  }

  const channels = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16))
  const near = (a, b) => channels(a).every((v, i) => Math.abs(v - channels(b)[i]) <= 16)

  it('comes up as its page in its own colours, whatever the load, under a window manager', async () => {
    const manager = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: 'ignore' })
    // Six busy loops on the machine while the program starts (each ends by itself within 2 minutes).
    // Each is a process group of its own, ended whole: killing `timeout` alone would leave its loop
    // running for good, and every later suite on a loaded machine.
    const busy = Array.from({ length: 6 }, () =>
      spawn('timeout', ['120', 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore', detached: true }))
    const user = makeUser()
    try {
      await waitFor(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }).stdout.includes('window id'),
        { what: 'the window manager' })
      // A returning dark-theme user with a library of 1,000 programs.
      fillStore(path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db'), { items: 1000, settings: { theme: 'dark' } })
      const { out, frames } = await recordStart({ ...OFFLINE_ENV, ...user.env })
      assert.ok(frames.length > 0, out)
      const final = frames.at(-1)
      assert.ok(near(final.colour, '#2b2b2b'), out)
      // Every frame, the first at the window's map included, is the dark page: never the black of
      // an empty window, GTK's grey or a white web view, nor the page's bare colour before the page.
      // (A machine so starved that the page has not drawn within the show's bound brings up the
      // bare dark window and nothing else: its colour is still checked.)
      for (const f of frames) {
        assert.ok(near(f.colour, final.colour), `a frame of another colour at ${f.ms} ms:\n${out}`)
        if (f !== final) assert.ok(f.share < 100, `a blank frame before the page at ${f.ms} ms:\n${out}`)
      }
    } finally {
      for (const p of busy) {
        try {
          process.kill(-p.pid, 'SIGKILL')
        } catch {
          // Already ended by its own time limit.
        }
      }
      manager.kill('SIGTERM')
      user.cleanup()
    }
  })
})
