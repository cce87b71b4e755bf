// The page's web process dying under the program (a WebKit fault, a GPU driver, the memory
// killer: here kill -9), and the program ending with WebKit's processes: the real program under
// Xvfb. WebKit ends the driver's session with the page's process, so what the page does after
// that is seen as a user and the other programs see it: the window, the tray, the log, the
// database file.
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'
import { atRest, have, isVisible, programPid, reloadPage, running, shown, sql, startTrayHost, visibleWindows, xdotool } from './page.mjs'
import { Session, binary, buildDir, processesOf, waitFor } from './webdriver.mjs'

// The program's child running WebKit's web process; null while there is none.
function webProcess(programId) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8')
      if (!new RegExp(`^PPid:\\s+${programId}$`, 'm').test(status) || /^State:\s+Z/m.test(status)) continue
      if (path.basename(fs.readlinkSync(`/proc/${entry}/exe`)) === 'WebKitWebProcess') return Number(entry)
    } catch {}
  }
  return null
}

const log = (s) => fs.readFileSync(path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'logs', 'halvorn.log'), 'utf8')
const count = (text, part) => text.split(part).length - 1
const LOST = 'the web process of window main crashed: its page is loaded again'
// The record each page writes through the log plug-in once it has mounted.
const MOUNTED = 'Vue 3 应用已挂载到 #app 元素上'

// Kills the page's web process outright and waits for the page that comes in its place to have
// mounted and called the program.
async function killWebProcess(s, pid) {
  const web = await waitFor(() => webProcess(pid), { what: 'the web process' })
  const before = log(s)
  process.kill(web, 'SIGKILL')
  await waitFor(() => count(log(s), LOST) > count(before, LOST), { what: 'the program to see its web process die' })
  await waitFor(() => count(log(s), MOUNTED) > count(before, MOUNTED), { what: 'the page loaded again', timeoutMs: 30000 })
  return web
}

// The program's windows on the screen, by size: the main window is 1,000 pixels wide.
function programWindows() {
  return visibleWindows('--name', '^HALVORN\\.KAV$').map((id) => {
    const geometry = xdotool('getwindowgeometry', id)
    const [, x, y] = geometry.match(/Position: (-?\d+),(-?\d+)/)
    const [, width, height] = geometry.match(/Geometry: (\d+)x(\d+)/)
    return { id, x: Number(x), y: Number(y), width: Number(width), height: Number(height) }
  }).filter((w) => w.width >= 100)
}
const mainWindow = () => programWindows().find((w) => w.width >= 1000)

// What the main window shows, once it has stopped changing.
async function drawn(name) {
  const file = path.join(buildDir, 'e2e', `webprocess-${name}.png`)
  fs.mkdirSync(path.dirname(file), { recursive: true })
  let last = null
  return waitFor(() => {
    const w = mainWindow()
    if (!w) return false
    spawnSync('import', ['-window', w.id, file])
    const now = fs.readFileSync(file)
    const same = last && now.equals(last)
    last = now
    return same && file
  }, { what: `the window to settle (${name})`, intervalMs: 300, timeoutMs: 30000 })
}

const differentPixels = (a, b) => Number(spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8' }).stderr.trim())

function storedSettingOnDisk(s, key) {
  const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
  const r = spawnSync('sqlite3', ['-readonly', file, `SELECT value FROM settings WHERE key = '${key}'`], { encoding: 'utf8' })
  return r.status === 0 ? r.stdout.trim() : undefined
}

describe('a page whose web process dies', () => {
  it('comes back with the library as it was, its calls and its window buttons working', async () => {
    const s = await Session.start()
    try {
      await waitFor(() => isVisible(s), { what: 'the main window' })
      await s.find('.library-tabs')
      const pid = programPid(s)
      // A category made as a user makes one, with a card, shown as a start shows them.
      await s.click('.library-add-category')
      await shown(s, '.classification-modal-class .ant-modal')
      await s.type('.category-name-input', 'Kept')
      await s.run(`document.querySelector('.category-name-ok').click(); return true`)
      const [{ key }] = await waitFor(() => sql(s, 'SELECT key FROM library WHERE title = ?', ['Kept']).then((r) => r.length > 0 && r), { what: 'the category Kept' })
      await sql(s,
        `INSERT INTO "${key}" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)`,
        ['local.AbcdefghijklmNo', 'local', 'kept.tool', 'kept.tool', '1', '', 'bin', '', 3, '', '/bin/true', '/bin', 'local', '', 'false'])
      await reloadPage(s, '.library-tabs .ant-tabs-tab')
      await atRest(s)
      const before = await drawn('before')
      fs.copyFileSync(before, before + '.kept.png')
      // Where the window's close button is on the screen.
      const button = await s.run(`const r = document.querySelector('.close-button').getBoundingClientRect()
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }`)
      // The new page's start-up writes this back to "" once it has read the settings.
      await sql(s, "UPDATE settings SET value = 'x' WHERE key = 'downloadingId'")
      // A call of the old page still running when its process dies: it answers into the new page.
      await s.run(`window.__ipc.invoke('cmd_exec', { exePath: '/bin/sleep', args: ['2'], hideWindows: true, wait: 30 }).catch(() => {})
        return true`)
      const sleeping = () => processesOf(s.user.env.HOME).some((p) => p.name === 'sleep')
      await waitFor(sleeping, { what: 'the call of the old page to run' })

      const old = await killWebProcess(s, pid)
      assert.ok(running(pid), 'the program runs on')
      assert.notEqual(await waitFor(() => webProcess(pid), { what: 'a new web process' }), old)
      await waitFor(() => storedSettingOnDisk(s, 'downloadingId') === '', { what: 'the new page to read and write the database' })
      // The same library, drawn the same, in the same place.
      await waitFor(() => mainWindow(), { what: 'the window with the new page' })
      const after = await drawn('after')
      assert.equal(differentPixels(before + '.kept.png', after), 0)
      // The old page's call answers into the new page, which has no such call: nothing happens.
      await waitFor(() => !sleeping(), { what: 'the call of the old page to end' })
      assert.ok(running(pid))

      // The frameless window's own close button answers again: it hides the window.
      const w = mainWindow()
      xdotool('mousemove', String(w.x + button.x), String(w.y + button.y), 'click', '1')
      await waitFor(() => !mainWindow(), { what: 'the close button to hide the window' })
      // A second start shows it again, where it was.
      const second = spawn(binary, [], { env: { ...process.env, ...s.user.env }, stdio: 'ignore' })
      assert.equal(await new Promise((resolve) => second.on('exit', resolve)), 0)
      const back = await waitFor(() => mainWindow(), { what: 'the window shown again' })
      assert.deepEqual({ x: back.x, y: back.y }, { x: w.x, y: w.y })
    } finally {
      await s.stop()
    }
  })

  it('keeps a hidden window hidden when its page comes back, with one tray icon that shows it', { skip: !have('trayer') && 'trayer is not installed' }, async () => {
    const tray = startTrayHost()
    const s = await Session.start()
    try {
      await waitFor(() => isVisible(s), { what: 'the main window' })
      const pid = programPid(s)
      await tray.ready({ atLeast: 1 })
      await s.invoke('plugin:window|hide', {})
      await waitFor(() => !mainWindow(), { what: 'the hidden window' })
      await killWebProcess(s, pid)
      // The new page shows its window as every page does at its start; that show is held.
      await waitFor(() => log(s).includes('window main stays hidden, as it was before its page was loaded again'), {
        what: 'the start-up show of the new page',
      })
      assert.equal(mainWindow(), undefined)
      // The new page made its tray icon anew; the old page's is gone, not left beside it, dead.
      let icons
      await waitFor(() => (icons = tray.icons()) === 1, { what: 'one tray icon', timeoutMs: 30000 }).catch((e) => {
        throw new Error(`${e.message}: ${icons} icons\n${log(s)}`)
      })
      await waitFor(() => {
        xdotool('mousemove', '12', '12', 'click', '1')
        return mainWindow()
      }, { what: 'the window to come back from the tray', intervalMs: 500 })
      assert.equal(tray.icons(), 1)
    } finally {
      await s.stop()
      tray.stop()
    }
  })

  it('is given up on when it keeps dying: a message window, then the program ends with its processes', async () => {
    const s = await Session.start()
    try {
      await waitFor(() => isVisible(s), { what: 'the main window' })
      const pid = programPid(s)
      await killWebProcess(s, pid)
      await killWebProcess(s, pid)
      // A third time within the minute is once too often.
      process.kill(await waitFor(() => webProcess(pid), { what: 'the web process' }), 'SIGKILL')
      const [dialog] = await waitFor(() => {
        const found = programWindows().filter((w) => w.width < 1000)
        return found.length > 0 && [found[0].id]
      }, { what: 'the message window' })
      assert.match(log(s), /\[ERROR\] the web process of window main crashed again: Its page stopped 3 times within 60 seconds/)
      assert.equal(count(log(s), LOST), 2)
      // No page was loaded again (WebKit starts a web process only for a page), and the window
      // with the dead page is out of the way.
      assert.equal(webProcess(pid), null)
      assert.equal(mainWindow(), undefined)
      xdotool('windowfocus', '--sync', dialog)
      xdotool('key', '--window', dialog, 'Return')
      await waitFor(() => !running(pid), { what: 'the program to end' })
      // WebKit's processes ended before the program did.
      assert.deepEqual(processesOf(s.user.env.HOME).filter((p) => /^WebKit/.test(p.name) && p.name !== 'WebKitWebDriver'), [])
    } finally {
      await s.stop()
    }
  })
})

describe('the program ending', () => {
  it('ends WebKit\'s processes before it ends', async () => {
    const s = await Session.start()
    try {
      await waitFor(() => isVisible(s), { what: 'the main window' })
      const pid = programPid(s)
      const helpers = () => processesOf(s.user.env.HOME).filter((p) => /^WebKit/.test(p.name) && p.name !== 'WebKitWebDriver')
      assert.ok(helpers().length >= 2, JSON.stringify(helpers()))
      // The tray menu's quit: the last window closes.
      s.invoke('plugin:window|close', {}).catch(() => {})
      await waitFor(() => !running(pid), { what: 'the program to end', intervalMs: 1 })
      assert.deepEqual(helpers(), [])
    } finally {
      await s.stop()
    }
  })
})
