// A download through the real road: the stand-in winget reads a catalogue of our own whose
// installer lies on a loopback HTTP server, the program's download worker fetches it, and the
// download page follows it to 100 %, through a pause and a resumption of the partial file.
import assert from 'node:assert/strict'
import crypto from 'node:crypto'
import fs from 'node:fs'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { atRest, clickMenuItem, holds, reloadPage, rightClick, settles, sql, textOf } from './page.mjs'
import { Session, buildDir, makeUser, waitFor } from './webdriver.mjs'

const ID = 'Halvorn.Test.Tool'
const NAME = 'Test Tool'
const MISSING_ID = 'Halvorn.Test.Missing'
const MISSING_NAME = 'Missing Tool'
const SLOW_ID = 'Halvorn.Test.Slow'
const SLOW_NAME = 'Slow Tool'
const SIZE = 3 * 1024 * 1024
const CHUNK = 64 * 1024
// About 5 seconds for the whole file, so that the one-second poll sees it on its way.
const CHUNK_DELAY_MS = 100
// The slow package takes about half a minute, so it is still on its way when the test acts on it.
const SLOW_CHUNK_DELAY_MS = 600

const installer = crypto.randomBytes(SIZE)
const installerSha = crypto.createHash('sha256').update(installer).digest('hex').toUpperCase()

// Serves the installer with HEAD, whole and ranged GETs, slowly.
function startServer() {
  const requests = []
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, range: req.headers.range ?? null })
    if (req.url !== '/tool.exe' && req.url !== '/slow.exe') {
      res.writeHead(404).end()
      return
    }
    const delay = req.url === '/slow.exe' ? SLOW_CHUNK_DELAY_MS : CHUNK_DELAY_MS
    let start = 0
    const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '')
    if (range) start = Number(range[1])
    const headers = { 'content-type': 'application/octet-stream', 'accept-ranges': 'bytes', 'content-length': SIZE - start }
    if (range) headers['content-range'] = `bytes ${start}-${SIZE - 1}/${SIZE}`
    res.writeHead(range ? 206 : 200, headers)
    if (req.method === 'HEAD') {
      res.end()
      return
    }
    let offset = start
    let timer = null
    const send = () => {
      if (offset >= SIZE) {
        res.end()
        return
      }
      const end = Math.min(offset + CHUNK, SIZE)
      res.write(installer.subarray(offset, end))
      offset = end
      timer = setTimeout(send, delay)
    }
    res.on('close', () => clearTimeout(timer))
    send()
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, requests, port: server.address().port })))
}

// A catalogue of singleton manifests: the tool, a slow one, and a package whose installer is
// missing.
function writeManifest(root, { id, name, url, sha }) {
  const dir = path.join(root, 'manifests', id[0].toLowerCase(), ...id.split('.'), '1.0.0')
  fs.mkdirSync(dir, { recursive: true })
  fs.writeFileSync(path.join(dir, `${id}.yaml`), [
    `PackageIdentifier: ${id}`,
    'PackageVersion: 1.0.0',
    'PackageLocale: en-US',
    'Publisher: Halvorn Tests',
    `PackageName: ${name}`,
    'License: MIT',
    'ShortDescription: An installer served on loopback',
    'Installers:',
    '- Architecture: x64',
    '  InstallerType: exe',
    `  InstallerUrl: ${url}`,
    `  InstallerSha256: ${sha}`,
    'ManifestType: singleton',
    'ManifestVersion: 1.6.0',
    '',
  ].join('\n'))
}

function writeCatalogue(root, port) {
  writeManifest(root, { id: ID, name: NAME, url: `http://127.0.0.1:${port}/tool.exe`, sha: installerSha })
  writeManifest(root, { id: MISSING_ID, name: MISSING_NAME, url: `http://127.0.0.1:${port}/missing.exe`, sha: installerSha })
  writeManifest(root, { id: SLOW_ID, name: SLOW_NAME, url: `http://127.0.0.1:${port}/slow.exe`, sha: installerSha })
}

// Clicks a row's button the way the page sees any click: a WebDriver click can find the button
// "not interactable" while the freshly shown page still settles under Xvfb.
async function press(s, css) {
  await s.find(css)
  await s.run(`document.querySelector(arguments[0]).click(); return true`, css)
}

function addToLibrary(s, id, name) {
  return sql(s, 'INSERT INTO "default" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT COUNT(*) FROM "default"))',
    [id, 'winget', name, name, '1', '', '', '', 0, '', '', '', '', '', 'false'])
}

// The page reloads, as at a new start.
const reload = (s) => reloadPage(s, '[data-tab="download"]')

// The state a previous run leaves: the package in the library and queued, paused. The page
// reloads and shows it on the download tab.
async function queuePaused(s, id, name, folder) {
  await addToLibrary(s, id, name)
  await sql(s, 'INSERT INTO download_info (id, name, source, version, path, progress, status, fail_reason, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, (SELECT COUNT(*) FROM download_info))',
    [id, name, 'winget', '1.0.0', folder, 0, 0, ''])
  await reload(s)
  await s.click('[data-tab="download"]')
  await s.find(`.queue-item[data-id="${id}"] .start-button`)
}

// Opens the context menu of an element and clicks its entry with this label.
async function menuEntry(s, css, label) {
  await rightClick(s, css)
  await clickMenuItem(s, label)
}

describe('downloads', () => {
  let s
  let web
  let catalogue
  let downloads
  before(async () => {
    web = await startServer()
    catalogue = fs.mkdtempSync(path.join(os.tmpdir(), 'halvorn-catalogue-'))
    writeCatalogue(catalogue, web.port)
    const user = makeUser()
    downloads = path.join(user.env.HOME, 'Downloads')
    fs.mkdirSync(downloads, { recursive: true })
    s = await Session.start({ user, extraEnv: { HALVORN_WINGET_CATALOGUE: catalogue } })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
  })
  after(async () => {
    if (s) await s.stop()
    web?.server.closeAllConnections()
    web?.server.close()
    if (catalogue) fs.rmSync(catalogue, { recursive: true, force: true })
  })

  it('reads the package from our catalogue', async () => {
    const r = await s.invoke('appstore_detail', { softwareId: ID })
    assert.equal(r.ok, true, r.error)
    const info = JSON.parse(r.value)
    assert.equal(info.download_url, `http://127.0.0.1:${web.port}/tool.exe`)
    assert.equal(info.sha256.toUpperCase(), installerSha)
    assert.equal(info.installer_type, 'exe')
  })

  it('removes an item that is downloading from the library for good, and its download ends', async () => {
    await addToLibrary(s, SLOW_ID, SLOW_NAME)
    await reload(s)
    const card = `.library-card[data-id="${SLOW_ID}"]`
    assert.equal(await textOf(s, `${card} .library-card-button`), '下载')
    await press(s, `${card} .library-card-button`)
    const gets = () => web.requests.filter((r) => r.method === 'GET' && r.url === '/slow.exe').length
    await waitFor(() => gets() > 0, { timeoutMs: 30000, what: 'the download to start' })
    await waitFor(async () => (await textOf(s, `${card} .library-card-button`)) === '下载中', { what: 'the card to show the download' })

    await menuEntry(s, card, '从库中移除')
    await waitFor(() => s.run(`
      const box = document.querySelector('.delete-modal-box .ant-modal.delete-modal-class')
      return !!box && getComputedStyle(box).opacity === '1'`), { what: 'the confirmation' })
    await s.run(`document.querySelector('.delete-modal-box .ant-btn-dangerous').click(); return true`)
    await waitFor(() => s.run(`return !document.querySelector(arguments[0])`, card), { what: 'the card to go' })
    const started = gets()

    // For several polls and scheduler runs the card stays gone and nothing downloads it.
    await holds(async () => !(await s.run(`return !!document.querySelector(arguments[0])`, card)) && gets() === started, {
      forMs: 3500, what: 'the card gone and no new download',
    })
    assert.deepEqual(await sql(s, 'SELECT id FROM "default" WHERE id = ?', [SLOW_ID]), [])
    assert.deepEqual(await sql(s, 'SELECT id FROM download_info'), [])
    assert.deepEqual(await sql(s, 'SELECT id FROM to_be_installed'), [])
    assert.deepEqual(await sql(s, "SELECT value FROM settings WHERE key = 'downloadingId'"), [{ value: '' }])
    await waitFor(() => !fs.existsSync(path.join(downloads, `${SLOW_ID}.exe`)), { what: 'the partial file to go' })
  })

  it('downloads the installer with progress, a pause and a resumption, and lists it for installation', async () => {
    const [{ value: folder }] = await sql(s, "SELECT value FROM settings WHERE key = 'downloadFolder'")
    assert.equal(folder, downloads)
    await queuePaused(s, ID, NAME, downloads)
    const item = `.queue-item[data-id="${ID}"]`
    // Every percent the page shows, in order.
    await s.run(`
      window.__percents = []
      const record = () => {
        const text = document.querySelector('${item} .ant-progress-text')?.textContent
        if (text && window.__percents.at(-1) !== text) window.__percents.push(text)
      }
      new MutationObserver(record).observe(document.querySelector('.download-page'), { subtree: true, childList: true, characterData: true })
      return true`)

    await press(s, `${item} .start-button`)
    const percent = async () => Number((await s.run(`return document.querySelector('${item} .ant-progress-text')?.textContent ?? ''`)).replace('%', ''))
    await waitFor(async () => (await percent()) >= 20, { timeoutMs: 30000, what: 'the download to pass 20 %' })
    await s.screenshot(path.join(buildDir, 'e2e', 'downloads-progress.png'))

    // Pausing stops the file where it is.
    await press(s, `${item} .pause-button`)
    await s.find(`${item} .start-button`)
    const file = path.join(downloads, `${ID}.exe`)
    // Bytes already on their way may still land; then the file stays as it is.
    const pausedSize = await settles(() => fs.statSync(file).size, { quietMs: 1000, what: 'the paused file' })
    assert.ok(pausedSize > 0 && pausedSize < SIZE, `paused at ${pausedSize}`)

    // Starting again continues the partial file and ends as an installer waiting to be installed.
    await press(s, `${item} .start-button`)
    await waitFor(async () => (await sql(s, 'SELECT id FROM to_be_installed')).length === 1, { timeoutMs: 60000, what: 'the download to complete' })

    const percents = (await s.run('return window.__percents')).map((p) => Number(p.replace('%', '')))
    assert.equal(percents.at(-1), 100, JSON.stringify(percents))
    assert.ok(percents.some((p) => p > 0 && p < 100), JSON.stringify(percents))
    assert.ok(web.requests.some((r) => r.method === 'GET' && r.range && r.range !== 'bytes=0-'), JSON.stringify(web.requests))

    const onDisk = fs.readFileSync(file)
    assert.equal(onDisk.length, SIZE)
    assert.equal(crypto.createHash('sha256').update(onDisk).digest('hex').toUpperCase(), installerSha)

    assert.deepEqual(await sql(s, 'SELECT id, name, path FROM to_be_installed'), [{ id: ID, name: NAME, path: file }])
    assert.deepEqual(await sql(s, 'SELECT count(*) AS n FROM download_info'), [{ n: 0 }])
    assert.deepEqual(await sql(s, 'SELECT status, install_type FROM "default" WHERE id = ?', [ID]), [{ status: 2, install_type: 'exe' }])
    assert.deepEqual(await sql(s, "SELECT value FROM settings WHERE key = 'downloadingId'"), [{ value: '' }])
    // The program's task was cleared once the page had taken the file.
    assert.deepEqual(await s.invoke('get_progress', { id: ID }), { ok: false, error: `未找到下载任务: ${ID}` })

    await s.run(`document.querySelector('[data-panel="ToBeInstalled"] .ant-collapse-header').click(); return true`)
    await waitFor(() => s.run(`
      const el = document.querySelector('.waiting-item[data-id="${ID}"]')
      if (!el) return false
      const panel = el.closest('.ant-collapse-content')
      return getComputedStyle(panel).opacity === '1' && panel.getBoundingClientRect().height > 0`), { what: 'the waiting entry' })
    assert.equal(await textOf(s, `.waiting-item[data-id="${ID}"] .waiting-name`), NAME)
    await atRest(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'downloads-done.png'))
  })

  it('shows the failure of a missing installer and cancels it after confirmation', async () => {
    await queuePaused(s, MISSING_ID, MISSING_NAME, downloads)
    const item = `.queue-item[data-id="${MISSING_ID}"]`
    await press(s, `${item} .start-button`)
    await waitFor(() => s.run(`return !!document.querySelector('${item} .restart-button')`), { timeoutMs: 30000, what: 'the download to fail' })
    const failure = await textOf(s, `${item} .queue-failed`)
    assert.match(failure, /^下载失败 : \S/)
    assert.equal(await textOf(s, `${item} .queue-name`), MISSING_NAME)
    // The table keeps the entry queued for the next start; nothing runs now.
    assert.deepEqual(await sql(s, 'SELECT status FROM download_info WHERE id = ?', [MISSING_ID]), [{ status: 1 }])
    assert.deepEqual(await sql(s, "SELECT value FROM settings WHERE key = 'downloadingId'"), [{ value: '' }])

    await press(s, `${item} .cancel-button`)
    await waitFor(() => s.run(`
      const box = document.querySelector('.delete-modal-box .ant-modal.delete-modal-class')
      return !!box && getComputedStyle(box).opacity === '1'`), { what: 'the confirmation' })
    assert.equal(await textOf(s, '.delete-modal-box .ant-modal-confirm-content'), `确认取消下载任务：${MISSING_NAME}?`)
    await s.screenshot(path.join(buildDir, 'e2e', 'downloads-failed-cancel.png'))
    await s.run(`document.querySelector('.delete-modal-box .ant-btn-dangerous').click(); return true`)
    await waitFor(() => s.run(`return !document.querySelector('${item}')`), { what: 'the entry to go' })
    await waitFor(() => s.run(`return document.querySelector('.light-success-message')?.textContent ?? ''`), { what: 'the success message' })
    assert.deepEqual(await sql(s, 'SELECT count(*) AS n FROM download_info'), [{ n: 0 }])
    assert.deepEqual(await sql(s, 'SELECT status FROM "default" WHERE id = ?', [MISSING_ID]), [{ status: 0 }])
  })
})
