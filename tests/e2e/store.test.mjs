// The store page end to end: a real search through the carried (stand-in) winget, the details
// dialog and adding the package to the default category, checked in the database file on disk.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { ENTER, click, css, reloadPage, rowButton, searchFor, sql, text, xpath } from './page.mjs'
import { Session, buildDir, makeUser, waitFor } from './webdriver.mjs'

// Waits until the page has drawn its latest change, so that a screenshot shows it.
async function painted(s) {
  await s.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
}

describe('store page', () => {
  let s
  before(async () => {
    s = await Session.start()
    await waitFor(() => s.run('return !!window.__ipc'), { what: 'the bridge' })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', { label: 'main' })).value === true, {
      what: 'the main window to be shown',
    })
  })
  after(async () => s && (await s.stop()))

  it('shows the first results with their column titles in the frame they first appear', async () => {
    await click(s, await css(s, '[data-tab=appstore]'))
    // A user types into the page once it is drawn.
    await waitFor(() => s.run(`return !!document.querySelector('.appstore').offsetParent`), { what: 'the store page' })
    await painted(s)
    // After every frame the page has drawn (a message posted from an animation frame is handled
    // once that frame is painted), note whether the result table is visible and what it shows.
    await s.run(`
      const frames = (window.__tableFrames = [])
      const channel = new MessageChannel()
      const seen = (el) => {
        if (!el) return false
        const r = el.getBoundingClientRect()
        return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'
      }
      channel.port1.onmessage = () => {
        const box = document.getElementById('flexTable')
        if (seen(box)) {
          const title = box.querySelector('.table-class thead th')
          const body = box.querySelector('.table-body')
          const row = box.querySelector('.tableRowClass')
          frames.push({
            titles: seen(title) && seen(title.closest('table')) && title.textContent !== '',
            rows: seen(body) && seen(row) && row.getBoundingClientRect().top < body.getBoundingClientRect().bottom,
          })
        }
        if (frames.length < 3) requestAnimationFrame(() => channel.port2.postMessage(null))
      }
      requestAnimationFrame(() => channel.port2.postMessage(null))`)
    const input = await css(s, '.appstore .search-box input')
    await s.command('POST', `/element/${input}/value`, { text: 'e' + ENTER })
    const frames = await waitFor(async () => {
      const seen = await s.run('return window.__tableFrames')
      return seen.length >= 3 && seen
    }, { what: 'three frames of the shown table' })
    assert.deepEqual(frames, Array(3).fill({ titles: true, rows: true }))
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-first-results.png'))
  })

  it('finds 7zip by typing into the search box and pressing Enter', async () => {
    await click(s, await css(s, '[data-tab=appstore]'))
    const input = await css(s, '.appstore .search-box input')
    await s.command('POST', `/element/${input}/clear`, {})
    await s.command('POST', `/element/${input}/value`, { text: '7zip' + ENTER })
    const idCell = await xpath(
      s,
      "//tr[contains(@class, 'tableRowClass')]/td[2][normalize-space(.)='7zip.7zip']",
      'the 7zip row'
    )
    assert.ok(idCell)
    const row = await s.run(`
      const row = [...document.querySelectorAll('.tableRowClass')]
        .map((tr) => [...tr.querySelectorAll('td')].slice(0, 4).map((td) => td.textContent))
        .find((cells) => cells[1] === '7zip.7zip')
      return row`)
    assert.equal(row[0], '7-Zip')
    assert.match(row[2], /^\d+(\.\d+)+$/)
    assert.equal(row[3], 'winget')
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-results.png'))
  })

  it('gives the name and id columns at least 300 pixels in the 1000-pixel window, and scrolls the table sideways', async () => {
    await searchFor(s, 'e', 'Valve.Steam')
    const measure = () =>
      s.run(`
        const left = (el) => Math.round(el.getBoundingClientRect().left)
        const width = (el) => Math.round(el.getBoundingClientRect().width)
        const titles = [...document.querySelectorAll('.table-class thead th')]
        const cells = [...document.querySelector('.tableRowClass').querySelectorAll('td')]
        const body = document.querySelector('.table-body')
        return {
          window: window.innerWidth,
          titles: titles.map(width),
          cells: cells.map(width),
          lined: titles.map((th, i) => left(th) - left(cells[i])),
          scroll: body.scrollWidth - body.clientWidth,
        }`)
    const start = await measure()
    assert.equal(start.window, 1000)
    for (const widths of [start.titles, start.cells]) {
      assert.ok(widths[0] >= 300 && widths[1] >= 300, `name and id: ${widths}`)
      assert.deepEqual(widths.slice(2), [200, 100, 150])
    }
    assert.deepEqual(start.lined, [0, 0, 0, 0, 0])
    // The window is too narrow for every column: the body scrolls sideways, the titles with it.
    assert.ok(start.scroll > 0)
    await s.run(`const body = document.querySelector('.table-body'); body.scrollLeft = body.scrollWidth`)
    const end = await waitFor(async () => {
      const seen = await measure()
      return seen.lined.every((d) => d === 0) && seen
    }, { what: 'the titles to follow the scrolled rows' })
    assert.deepEqual(end.lined, [0, 0, 0, 0, 0])
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-results-scrolled.png'))
    await s.run(`document.querySelector('.table-body').scrollLeft = 0`)
  })

  it('draws the lines of the result table in the palette\'s border colour, in both themes', async () => {
    const borderColor = { light: 'rgb(204, 204, 204)', dark: 'rgb(84, 84, 84)' }
    try {
      for (const theme of ['dark', 'light']) {
        await click(s, await css(s, '[data-tab=setting]'))
        await click(s, await css(s, `.setting-theme-${theme}`))
        await waitFor(async () => (await sql(s, "SELECT value FROM settings WHERE key = 'theme'"))[0]?.value === theme, { what: `the ${theme} theme` })
        await searchFor(s, 'e', 'Valve.Steam')
        // Each body cell: a line above it; the last row's cells also one below; no other line.
        const lines = await waitFor(async () => {
          const seen = await s.run(`
            const rows = [...document.querySelectorAll('.tableRowClass')]
            const line = (style, side) => style['border' + side + 'Width'] === '0px' ? '' : style['border' + side + 'Width'] + ' ' + style['border' + side + 'Style'] + ' ' + style['border' + side + 'Color']
            return rows.map((tr) => [...tr.querySelectorAll('td')].map((td) => {
              const style = getComputedStyle(td)
              return [line(style, 'Top'), line(style, 'Bottom')]
            }))`)
          // Colours ease in over 0.2 s after a theme change.
          return seen.length > 1 && seen[0][0][0].endsWith(borderColor[theme]) && seen
        }, { what: `the ${theme} lines` })
        const want = `1px solid ${borderColor[theme]}`
        lines.forEach((cells, i) => {
          for (const [top, bottom] of cells) {
            assert.equal(top, want, `row ${i}`)
            assert.equal(bottom, i === lines.length - 1 ? want : '', `row ${i}`)
          }
        })
        await painted(s)
        await s.screenshot(path.join(buildDir, 'e2e', `store-results-${theme}.png`))
      }
    } finally {
      await click(s, await css(s, '[data-tab=setting]'))
      await click(s, await css(s, '.setting-theme-light'))
    }
  })

  it('opens the details of 7zip', async () => {
    await searchFor(s, '7zip', '7zip.7zip')
    await click(s, await xpath(s, rowButton('7zip.7zip', 2), 'the details button'))
    const version = await xpath(
      s,
      "//div[contains(@class, 'detail-modal-class')]//tr[.//*[normalize-space(.)='版本']]//*[contains(@class, 'ant-descriptions-item-content')]",
      'the version item'
    )
    await waitFor(async () => /\d/.test(await text(s, version)), { what: 'the details to load' })
    const items = await s.run(`
      return [...document.querySelectorAll('.detail-modal-class .ant-descriptions-row')].map((r) => [
        r.querySelector('.ant-descriptions-item-label').textContent,
        r.querySelector('.ant-descriptions-item-content').textContent,
      ])`)
    assert.deepEqual(
      items.map(([label]) => label),
      ['版本', '发布者', '描述', '主页', '购买链接', '安装包类型', 'SHA256', '发布日期']
    )
    const byLabel = Object.fromEntries(items)
    assert.equal(byLabel['发布者'], 'Igor Pavlov')
    assert.match(byLabel['主页'], /^https?:\/\//)
    assert.match(byLabel['SHA256'], /^[0-9A-Fa-f]{64}$/)
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-details.png'))
    await click(s, await css(s, '.detail-modal-class .ant-modal-close'))
    await waitFor(() => s.run(`return !document.querySelector('.detail-modal-class .ant-modal') ||
      getComputedStyle(document.querySelector('.detail-modal-class')).display === 'none'`), {
      what: 'the dialog to close',
    })
  })

  it('adds 7zip to the default category through the category menu', async () => {
    // The categories are in the page's state once start-up has read them from the database.
    await waitFor(
      () => s.run(`return (await window.__ipc.invoke('plugin:sql|select', { db: 'sqlite:store.db', query: 'SELECT key FROM library', values: [] })).length > 0`),
      { what: 'the categories to be created' }
    )
    await searchFor(s, '7zip', '7zip.7zip')
    const before = Date.now()
    await click(s, await xpath(s, rowButton('7zip.7zip', 1), 'the add button'))
    const entry = await xpath(
      s,
      "//div[contains(@class, 'mx-context-menu-item')][.//span[normalize-space(.)='默认']]",
      'the default category in the menu'
    )
    await click(s, entry)
    const notice = await xpath(s, "//div[contains(@class, 'ant-message-notice')]", 'the success message')
    // A message fades in: it has its text once it is shown.
    await waitFor(async () => (await text(s, notice)) === '资源添加到库成功', { what: 'the success text' })
    const after = Date.now()

    const db = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    assert.ok(fs.existsSync(db), `${db} exists`)
    const query =
      'SELECT id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, ' +
      'install_location, install_type, cmd, runas, sort_order FROM "default"'
    const cli = spawnSync('sqlite3', ['-readonly', '-json', db, query], { encoding: 'utf8' })
    assert.equal(cli.status, 0, cli.stderr)
    const rows = JSON.parse(cli.stdout || '[]')
    assert.equal(rows.length, 1)
    const { add_time, version, ...rest } = rows[0]
    assert.deepEqual(rest, {
      id: '7zip.7zip',
      source: 'winget',
      custom_name: '7-Zip',
      name: '7-Zip',
      type: '',
      uninstall: '',
      status: 0,
      icon: '',
      path: '',
      install_location: '',
      install_type: '',
      cmd: '',
      runas: 'false',
      sort_order: 0,
    })
    assert.match(version, /^\d+(\.\d+)+$/)
    assert.ok(Number(add_time) >= before - 1000 && Number(add_time) <= after, add_time)

    // A second add of the same package is refused with the page's warning.
    await click(s, await xpath(s, rowButton('7zip.7zip', 1), 'the add button'))
    const warning = await xpath(s, "//*[@id='notificationBox']//div[contains(@class, 'ant-message-notice')]", 'the warning')
    await waitFor(async () => (await text(s, warning)) === '资源已添加', { what: 'the warning text' })
    const again = spawnSync('sqlite3', ['-readonly', db, 'SELECT count(*) FROM "default"'], { encoding: 'utf8' })
    assert.equal(again.stdout.trim(), '1')
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-added.png'))
  })
})

// winget in Chinese with a 60-cell table, as on a Chinese Windows whose console is narrow: the
// titles and labels are translated and long ids are cut with "…". The store shows the ids as
// winget printed them, and what it stores is the whole id.
// The user's "installer" is a text file whose default handler plays the installation: it writes
// the package into the stand-in winget's list of installed packages.
function installHandler(user, state, installed) {
  const script = path.join(user.root, 'install')
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s' '${JSON.stringify(installed)}' > '${state}'\n`, { mode: 0o755 })
  fs.writeFileSync(path.join(user.env.XDG_DATA_HOME, 'applications', 'halvorn-e2e-install.desktop'), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=Installer',
    `Exec=${script} %f`,
    'MimeType=text/plain;',
    'NoDisplay=true',
    '',
  ].join('\n'))
  fs.appendFileSync(path.join(user.env.XDG_CONFIG_HOME, 'mimeapps.list'), 'text/plain=halvorn-e2e-install.desktop\n')
}

describe('store page with winget in Chinese at 60 cells', () => {
  let s
  const SHOWN = 'NetEase.Cloud…'
  const user = makeUser()
  const state = path.join(user.root, 'installed.json')
  before(async () => {
    installHandler(user, state, [{ id: 'NetEase.CloudMusic', version: '3.1.44.205670' }])
    s = await Session.start({
      user,
      extraEnv: { HALVORN_WINGET_LANG: 'zh-CN', HALVORN_WINGET_WIDTH: '60', HALVORN_WINGET_STATE: state },
    })
    await waitFor(() => s.run('return !!window.__ipc'), { what: 'the bridge' })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', { label: 'main' })).value === true, {
      what: 'the main window to be shown',
    })
  })
  after(async () => s && (await s.stop()))

  it('finds packages whose ids winget cut, and shows them as printed', async () => {
    await click(s, await css(s, '[data-tab=appstore]'))
    const input = await css(s, '.appstore .search-box input')
    await s.command('POST', `/element/${input}/value`, { text: 'audio' + ENTER })
    await xpath(s, `//tr[contains(@class, 'tableRowClass')]/td[2][normalize-space(.)='${SHOWN}']`, 'the cut row')
    const rows = await s.run(`
      return [...document.querySelectorAll('.tableRowClass')]
        .map((tr) => [...tr.querySelectorAll('td')].slice(0, 4).map((td) => td.textContent))`)
    assert.deepEqual(
      rows.find((cells) => cells[1] === SHOWN),
      ['网易云音乐', SHOWN, '3.1.44.205670', 'winget']
    )
    assert.ok(rows.length >= 3, JSON.stringify(rows))
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-zh-cut-results.png'))
  })

  it('opens the details of a cut id from the Chinese report', async () => {
    await searchFor(s, 'audio', SHOWN)
    await click(s, await xpath(s, rowButton(SHOWN, 2), 'the details button'))
    const version = await xpath(
      s,
      "//div[contains(@class, 'detail-modal-class')]//tr[.//*[normalize-space(.)='版本']]//*[contains(@class, 'ant-descriptions-item-content')]",
      'the version item'
    )
    await waitFor(async () => (await text(s, version)) === '3.1.44.205670', { what: 'the details to load' })
    const byLabel = Object.fromEntries(
      await s.run(`
      return [...document.querySelectorAll('.detail-modal-class .ant-descriptions-row')].map((r) => [
        r.querySelector('.ant-descriptions-item-label').textContent,
        r.querySelector('.ant-descriptions-item-content').textContent.trim(),
      ])`)
    )
    assert.notEqual(byLabel['发布者'], '')
    assert.notEqual(byLabel['描述'], '')
    assert.match(byLabel['主页'], /^https?:\/\//)
    assert.notEqual(byLabel['安装包类型'], '')
    assert.match(byLabel['SHA256'], /^[0-9A-Fa-f]{64}$/)
    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-zh-cut-details.png'))
    await click(s, await css(s, '.detail-modal-class .ant-modal-close'))
    await waitFor(() => s.run(`return !document.querySelector('.detail-modal-class .ant-modal') ||
      getComputedStyle(document.querySelector('.detail-modal-class')).display === 'none'`), {
      what: 'the dialog to close',
    })
  })

  it('adds the package under its whole id', async () => {
    await waitFor(
      () => s.run(`return (await window.__ipc.invoke('plugin:sql|select', { db: 'sqlite:store.db', query: 'SELECT key FROM library', values: [] })).length > 0`),
      { what: 'the categories to be created' }
    )
    await searchFor(s, 'audio', SHOWN)
    await click(s, await xpath(s, rowButton(SHOWN, 1), 'the add button'))
    await click(
      s,
      await xpath(s, "//div[contains(@class, 'mx-context-menu-item')][.//span[normalize-space(.)='默认']]", 'the default category')
    )
    const notice = await xpath(s, "//div[contains(@class, 'ant-message-notice')]", 'the success message')
    await waitFor(async () => (await text(s, notice)) === '资源添加到库成功', { what: 'the success text' })

    const db = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    const cli = spawnSync('sqlite3', ['-readonly', '-json', db, 'SELECT id, name, version FROM "default"'], { encoding: 'utf8' })
    assert.equal(cli.status, 0, cli.stderr)
    assert.deepEqual(JSON.parse(cli.stdout || '[]'), [{ id: 'NetEase.CloudMusic', name: '网易云音乐', version: '3.1.44.205670' }])

    await painted(s)
    await s.screenshot(path.join(buildDir, 'e2e', 'store-zh-cut-added.png'))
  })

  it('sees the install finish in the Chinese installed list', async () => {
    const sql = async (query, values = []) => {
      const r = await s.invoke(query.startsWith('SELECT') ? 'plugin:sql|select' : 'plugin:sql|execute', { db: 'sqlite:store.db', query, values })
      assert.equal(r.ok, true, r.error)
      return r.value
    }
    // The package is in the library, as adding it from the store leaves it.
    await sql(`INSERT INTO "default" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order)
      SELECT ?, 'winget', ?, ?, ?, ?, '', '', 0, '', '', '', '', '', 'false', (SELECT COUNT(*) FROM "default")
      WHERE NOT EXISTS (SELECT 1 FROM "default" WHERE id = ?)`,
    ['NetEase.CloudMusic', '网易云音乐', '网易云音乐', String(Date.now()), '3.1.44.205670', 'NetEase.CloudMusic'])
    // The download of an earlier run left its installer waiting; the page starts again with it.
    const installer = path.join(user.root, 'cloudmusic-setup.txt')
    fs.writeFileSync(installer, 'setup')
    await sql('INSERT INTO to_be_installed (id, name, path) VALUES (?, ?, ?)', ['NetEase.CloudMusic', '网易云音乐', installer])
    await sql('UPDATE "default" SET status = 2 WHERE id = ?', ['NetEase.CloudMusic'])
    await reloadPage(s, '[data-tab="download"]')
    await click(s, await css(s, '[data-tab=download]'))
    await s.run(`document.querySelector('[data-panel="ToBeInstalled"] .ant-collapse-header').click(); return true`)
    const button = '.waiting-item[data-id="NetEase.CloudMusic"] .install-button'
    await waitFor(() => s.run(`return !!document.querySelector('${button}')`), { what: 'the waiting entry' })
    await s.run(`document.querySelector('${button}').click(); return true`)

    await waitFor(() => fs.existsSync(state), { what: 'the installer to run', timeoutMs: 15000 })
    await waitFor(async () => (await sql('SELECT status FROM "default" WHERE id = ?', ['NetEase.CloudMusic']))[0]?.status === 3, {
      what: 'the monitor to see the install',
      timeoutMs: 30000,
    })
    assert.deepEqual(await sql('SELECT id FROM to_be_installed'), [])
  })
})
