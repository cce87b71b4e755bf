// The library page in the real program: a new category, a local file added to it through the
// tab menu and the system's file chooser (driven with xdotool), its card and its properties,
// then renaming and deleting the category. Screenshots go under build/e2e/.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { atRest, clickMenuItem, reloadPage as reloadReady, rightClick, settles, shown, sql, visibleWindows, xdotool } from './page.mjs'
import { execFileSync } from 'node:child_process'
import { Session, buildDir, makeUser, waitFor } from './webdriver.mjs'

const shots = path.join(buildDir, 'e2e')

const chooserOpen = () => visibleWindows('--name', '^Open$').length > 0

// A catalogue package installed as a portable program, as the download scheduler leaves it.
function addPortable(s, { id, name, path: target, uninstall, installType }) {
  return sql(s,
    'INSERT INTO "default" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT COUNT(*) FROM "default"))',
    [id, 'winget', name, name, '1', '1.0', 'exe', uninstall, 3, '', target, '', installType, '', 'false'])
}

const reloadPage = (s) => reloadReady(s, '.library-tabs')

function tabTitles(s) {
  return s.run(`return [...document.querySelectorAll('.library-tabs .ant-tabs-nav .ant-tabs-tab-btn')].map((t) => t.textContent)`)
}

// Adds a category as a user does: the add button, its name, OK; answers its key.
async function addCategory(s, title) {
  const before = await tabTitles(s)
  await s.click('.library-add-category')
  await shown(s, '.classification-modal-class .ant-modal')
  await s.type('.category-name-input', title)
  await s.run(`document.querySelector('.category-name-ok').click(); return true`)
  await waitFor(async () => (await tabTitles(s)).join() === [...before, title].join(), { what: `the tab ${title}` })
  return (await sql(s, 'SELECT key FROM library WHERE title = ?', [title]))[0].key
}

// The key of the category with this title, made first when there is none: each test that works
// on a category of its own starts from here rather than from what the tests before it left.
async function category(s, title) {
  const [row] = await sql(s, 'SELECT key FROM library WHERE title = ?', [title])
  return row ? row.key : addCategory(s, title)
}

// The local file of the suite in the category, as adding it through the file chooser stores it,
// unless it is there already; the category's tab is then shown with its card.
async function withLocalFile(s, key, local) {
  if ((await sql(s, `SELECT id FROM "${key}" WHERE path = ?`, [local])).length === 0) {
    await sql(s,
      `INSERT INTO "${key}" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT COUNT(*) FROM "${key}"))`,
      ['local.AbcdefghijklmNo', 'local', 'editor.v2', 'editor.v2', '1', '', 'bin', '', 3, '', local, path.dirname(local), 'local', '', 'false'])
    await reloadPage(s)
  }
  await s.run(`document.querySelector(arguments[0]).click(); return true`, `[id$="-tab-${key}"]`)
  await waitFor(() => s.run(`return !!document.querySelector('.library-pane[data-category="${key}"] .library-card')?.offsetParent`), { what: 'the card of the file' })
}

describe('library page', () => {
  let s
  let local
  // The stand-in winget's record of installed packages, which the list of installed programs edits.
  let installedState
  before(async () => {
    const user = makeUser()
    installedState = path.join(user.root, 'installed.json')
    s = await Session.start({ user, extraEnv: { HALVORN_WINGET_STATE: installedState } })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
    await s.find('.library-tabs')
    local = path.join(s.user.root, 'tools', 'editor.v2.bin')
    fs.mkdirSync(path.dirname(local), { recursive: true })
    fs.writeFileSync(local, '#!/bin/sh\n', { mode: 0o755 })
  })
  after(async () => s && (await s.stop()))

  it('adds a category as the last tab', async () => {
    assert.deepEqual(await tabTitles(s), ['默认'])
    await s.click('.library-add-category')
    // The name field has the keyboard, so the first keys typed are not lost.
    await waitFor(() => s.run(`return document.activeElement?.classList.contains('category-name-input') ?? false`), {
      what: 'the name field to have the keyboard',
    })
    await shown(s, '.classification-modal-class .ant-modal')
    assert.equal(await s.run(`return document.activeElement.classList.contains('category-name-input')`), true)
    await s.type('.category-name-input', '工具')
    await s.screenshot(path.join(shots, 'library-new-category.png'))
    await s.run(`document.querySelector('.category-name-ok').click(); return true`)
    await waitFor(async () => (await tabTitles(s)).join() === '默认,工具', { what: 'the new tab' })
    const rows = await sql(s, 'SELECT key, title, sort_order FROM library ORDER BY sort_order')
    assert.equal(rows.length, 2)
    assert.equal(rows[1].title, '工具')
    assert.match(rows[1].key, /^[A-Za-z]{21}$/)
  })

  it('adds a local file to it through the tab menu and the file chooser, and shows its card', async () => {
    const key = await category(s, '工具')
    await rightClick(s, `[id$="-tab-${key}"]`)
    await clickMenuItem(s, '添加本地资源')
    await clickMenuItem(s, '文件')
    // The system's file chooser: type the path into its location field and accept.
    const win = await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Open$').split('\n')[0], { what: 'the file chooser' })
    // There is no window manager under Xvfb: give the chooser the keyboard ourselves, once it
    // has been laid out (its size stops changing).
    await settles(() => xdotool('getwindowgeometry', win), { quietMs: 500, what: 'the file chooser' })
    xdotool('windowfocus', '--sync', win)
    await waitFor(() => xdotool('getwindowfocus') === win, { what: 'the file chooser to take the focus' })
    xdotool('key', 'ctrl+l')
    xdotool('type', '--delay', '20', local)
    // The location field completes what was typed in the background; accept once it settled,
    // and again while the chooser is still up.
    await waitFor(async () => {
      await new Promise((r) => setTimeout(r, 500))
      if (chooserOpen()) xdotool('key', 'Return')
      return (await sql(s, `SELECT * FROM "${key}"`)).length === 1
    }, { what: 'the stored item', intervalMs: 500 })
    const [row] = await sql(s, `SELECT * FROM "${key}"`)
    assert.match(row.id, /^local\.[A-Za-z]{15}$/)
    assert.equal(row.name, 'editor.v2')
    assert.equal(row.custom_name, 'editor.v2')
    assert.equal(row.path, local)
    assert.equal(row.install_location, path.dirname(local))
    assert.equal(row.type, 'bin')
    assert.equal(row.status, 3)
    assert.equal(row.runas, 'false')
    assert.equal(row.install_type, 'local')

    // The item went to the right-clicked tab, not the shown one.
    assert.equal(await s.run(`return document.querySelectorAll('.library-card').length`), 0)
    await s.click(`[id$="-tab-${key}"]`)
    await waitFor(async () => (await s.run(`return document.querySelector('.library-card-title')?.textContent`)) === 'editor.v2', { what: 'the card' })
    assert.equal(await s.text('.library-card-button'), '启动')
    // The ink bar slides under the selected tab; take the picture once it has arrived.
    await waitFor(() => s.run(`
      const tab = document.querySelector('.library-tabs .ant-tabs-tab-active')
      const bar = document.querySelector('.library-tabs .ant-tabs-ink-bar')
      return tab.textContent === '工具' && Math.abs(tab.getBoundingClientRect().left - bar.getBoundingClientRect().left) < 1`),
    { what: 'the ink bar under the selected tab' })
    await atRest(s)
    await s.screenshot(path.join(shots, 'library-card.png'))
  })

  it('edits the item in the properties dialog', async () => {
    const key = await category(s, '工具')
    await withLocalFile(s, key, local)
    await rightClick(s, '.library-card')
    await clickMenuItem(s, '属性')
    await shown(s, '.app-modal-class .ant-modal')
    assert.equal(await s.run(`return document.querySelector('.app-modal-name').value`), 'editor.v2')
    await s.type('.app-modal-custom-name', ' 2')
    await s.type('.app-modal-cmd', '--quiet')
    await s.run(`document.querySelector('.app-modal-runas input').click(); return true`)
    await s.find('.app-modal-runas .ant-checkbox-checked')
    await atRest(s)
    await s.screenshot(path.join(shots, 'library-properties.png'))
    await s.run(`document.querySelector('.app-modal-save').click(); return true`)
    await waitFor(async () => (await s.run(`return document.querySelector('.library-card-title')?.textContent`)) === 'editor.v2 2', { what: 'the new title' })
    const [row] = await sql(s, `SELECT custom_name, name, cmd, runas, status, type FROM "${key}"`)
    assert.deepEqual(row, { custom_name: 'editor.v2 2', name: 'editor.v2', cmd: '--quiet', runas: 'true', status: 3, type: 'bin' })
  })

  it('shows its dialogs with a read-only original name and button texts as written, in both themes', async () => {
    const key = await category(s, '工具')
    await withLocalFile(s, key, local)
    const closed = (css) => waitFor(() => s.run(`const el = document.querySelector(arguments[0])
      return !el || getComputedStyle(el).display === 'none' || el.getBoundingClientRect().width === 0`, css), { what: `${css} to close` })
    for (const theme of ['dark', 'light']) {
      // Toasts and closing dialogs of the steps before may still lie over the page.
      const press = (css) => waitFor(() => s.run(`const el = document.querySelector(arguments[0])
        if (!el) return false
        el.click()
        return true`, css), { what: css })
      await press('[data-tab="setting"]')
      await press(`.setting-theme-${theme} input`)
      await waitFor(async () => (await sql(s, "SELECT value FROM settings WHERE key = 'theme'"))[0]?.value === theme, { what: `the ${theme} theme` })
      await press('[data-tab="library"]')
      await press(`[id$="-tab-${key}"]`)
      await s.find('.library-card')

      await rightClick(s, '.library-card')
      await clickMenuItem(s, '属性')
      await shown(s, '.app-modal-class .ant-modal')
      // Typed into as a user would: the original name does not change.
      await s.type('.app-modal-name', 'typed')
      assert.equal(await s.run(`return document.querySelector('.app-modal-name').value`), 'editor.v2')
      assert.deepEqual(await s.run(`return ['.app-modal-cancel', '.app-modal-save'].map((c) => document.querySelector(c).textContent)`), ['取消', '修改'])
      await s.screenshot(path.join(shots, `library-properties-${theme}.png`))
      await s.run(`document.querySelector('.app-modal-cancel').click(); return true`)
      await closed('.app-modal-class .ant-modal')

      await rightClick(s, `[id$="-tab-${key}"]`)
      await clickMenuItem(s, '删除')
      await shown(s, '.delete-modal-box .delete-modal-class')
      assert.deepEqual(await s.run(`return [...document.querySelectorAll('.delete-modal-class .ant-btn')].map((b) => b.textContent)`), ['取消', '确认'])
      await s.screenshot(path.join(shots, `library-confirm-${theme}.png`))
      await s.run(`[...document.querySelectorAll('.delete-modal-class .ant-btn')].find((b) => !b.classList.contains('ant-btn-dangerous')).click(); return true`)
      await closed('.delete-modal-box .delete-modal-class')
    }
  })

  it('renames the category from its tab menu', async () => {
    const key = await category(s, '工具')
    await withLocalFile(s, key, local)
    await rightClick(s, `[id$="-tab-${key}"]`)
    await clickMenuItem(s, '重命名')
    await shown(s, '.classification-modal-class .ant-modal')
    assert.equal(await s.run(`return document.querySelector('.category-name-input').value`), '工具')
    await s.run(`const input = document.querySelector('.category-name-input')
      input.value = ''
      input.dispatchEvent(new Event('input', { bubbles: true }))
      return true`)
    await s.type('.category-name-input', '常用工具')
    await s.run(`document.querySelector('.category-name-ok').click(); return true`)
    await waitFor(async () => (await tabTitles(s)).join() === '默认,常用工具', { what: 'the renamed tab' })
    assert.deepEqual(await sql(s, 'SELECT title FROM library WHERE key = ?', [key]), [{ title: '常用工具' }])
    assert.equal((await sql(s, `SELECT * FROM "${key}"`)).length, 1)
  })

  it('keeps every stored icon when cards are dragged and moved, and shows the icons of the cards in view', async () => {
    // One real 1x1 PNG; the fragment makes each row's stored text its own.
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
    const key = await category(s, '常用工具')
    await withLocalFile(s, key, local)
    const ids = ['Pub.P1', 'Pub.P2', 'Pub.P3', 'Pub.P4']
    const icons = Object.fromEntries(ids.map((id) => [id, `data:image/png;base64,${png}#${id}`]))
    for (const id of ids) await addPortable(s, { id, name: id, path: '', uninstall: '', installType: 'portable' })
    for (const id of ids) await sql(s, 'UPDATE "default" SET icon = ? WHERE id = ?', [icons[id], id])
    const cardIcons = () =>
      s.run(`return [...document.querySelectorAll('.library-pane[data-category="default"] .library-card')]
        .map((c) => [c.dataset.id, c.querySelector('.library-card-avatar img')?.getAttribute('src') ?? ''])`)
    // The rename dialog may still be closing over the tabs.
    await s.run(`document.querySelector('[id$="-tab-default"]').click(); return true`)
    await waitFor(async () => JSON.stringify(await cardIcons()) === JSON.stringify(ids.map((id) => [id, icons[id]])), { what: 'the cards with their icons' })

    // A drag of the first card past the middle of the third, as the drag library sees a mouse drag.
    await s.run(
      `const cards = () => [...document.querySelectorAll('.library-pane[data-category="default"] .library-card')]
       const pause = (ms) => new Promise((r) => setTimeout(r, ms))
       const at = (el, fx) => { const r = el.getBoundingClientRect(); return { clientX: r.x + r.width * fx, clientY: r.y + r.height / 2 } }
       const [first, , third] = cards()
       const transfer = new DataTransfer()
       first.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, ...at(first, 0.5) }))
       await pause(50)
       first.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: transfer, ...at(first, 0.5) }))
       await pause(50)
       third.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer, ...at(third, 0.9) }))
       await pause(300)
       first.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer, ...at(first, 0.5) }))
       first.dispatchEvent(new DragEvent('dragend', { bubbles: true, cancelable: true, dataTransfer: transfer }))
       return true`
    )
    const order = async () => (await sql(s, 'SELECT id FROM "default" ORDER BY sort_order')).map((r) => r.id)
    await waitFor(async () => (await order()).join() === 'Pub.P2,Pub.P3,Pub.P1,Pub.P4', { what: 'the dragged order stored' })

    // The fourth card into the other category through its menu.
    await rightClick(s, '.library-card[data-id="Pub.P4"]')
    await clickMenuItem(s, '移动到')
    await clickMenuItem(s, '常用工具')
    await waitFor(async () => (await order()).join() === 'Pub.P2,Pub.P3,Pub.P1', { what: 'the moved card to leave' })
    assert.deepEqual((await sql(s, `SELECT name FROM "${key}" ORDER BY sort_order`)).map((r) => r.name), ['editor.v2', 'Pub.P4'])

    const stored = [...(await sql(s, 'SELECT id, icon FROM "default"')), ...(await sql(s, `SELECT id, icon FROM "${key}" WHERE id = 'Pub.P4'`))]
    assert.deepEqual(Object.fromEntries(stored.map((r) => [r.id, r.icon])), icons)
    await waitFor(async () => JSON.stringify(await cardIcons()) === JSON.stringify(['Pub.P2', 'Pub.P3', 'Pub.P1'].map((id) => [id, icons[id]])), { what: 'the cards after the changes with their icons' })
    await sql(s, 'DELETE FROM "default"')
    await sql(s, `DELETE FROM "${key}" WHERE id = 'Pub.P4'`)
  })

  it('comes back from the store to the first category, at the top, with the dialog of the visit before closed', async () => {
    const key = await category(s, '常用工具')
    await withLocalFile(s, key, local)
    await addPortable(s, { id: 'Pub.First', name: 'First', path: '', uninstall: '', installType: 'portable' })
    // Enough cards in the second category for its page to scroll.
    for (let i = 0; i < 40; i++) {
      await sql(s,
        `INSERT INTO "${key}" (id, source, custom_name, name, add_time, version, type, uninstall, status, icon, path, install_location, install_type, cmd, runas, sort_order) VALUES (?, 'winget', ?, ?, '1', '1.0', '', '', 0, '', '', '', '', '', 'false', (SELECT COUNT(*) FROM "${key}"))`,
        [`Pub.Many${i}`, `Many ${i}`, `Many ${i}`])
    }
    await reloadPage(s)
    await s.run(`document.querySelector(arguments[0]).click(); return true`, `[id$="-tab-${key}"]`)
    await s.find(`.library-pane[data-category="${key}"] .library-card[data-id="Pub.Many0"]`)
    await s.run(`const page = document.querySelector('.library-page'); page.scrollTop = page.scrollHeight; return true`)
    const last = `.library-card[data-id="Pub.Many39"]`
    await waitFor(() => s.run(`return !!document.querySelector(arguments[0])`, last), { what: 'the last card in view' })
    await rightClick(s, last)
    await clickMenuItem(s, '属性')
    await shown(s, '.app-modal-class .ant-modal')
    assert.equal(await s.run(`return document.querySelector('.app-modal-name').value`), 'Many 39')

    // The dialog's frame covers the whole window, side bar included, so the tab is pressed in the
    // page rather than with the pointer.
    await s.run(`document.querySelector('[data-tab="appstore"]').click(); return true`)
    await waitFor(() => s.run(`return !!document.querySelector('.appstore')?.offsetParent`), { what: 'the store page' })
    await s.click('[data-tab="library"]')
    await waitFor(() => s.run(`return document.querySelector('.library-card[data-id="Pub.First"]')?.offsetParent != null`), { what: 'the first category\'s card' })
    await atRest(s)
    await s.screenshot(path.join(shots, 'library-after-return.png'))
    assert.equal(await s.run(`return document.querySelector('.library-tabs .ant-tabs-tab-active').textContent`), '默认')
    assert.equal(await s.run(`return document.querySelector('.library-page').scrollTop`), 0)
    assert.equal(await s.run(`const el = document.querySelector('.app-modal-class .ant-modal')
      return !!el && getComputedStyle(el.closest('.ant-modal-wrap')).display !== 'none'`), false)
    assert.equal(await s.run(`return document.querySelectorAll('.library-pane[data-category="${key}"] .library-card').length`), 0)
    await sql(s, `DELETE FROM "${key}" WHERE id LIKE 'Pub.Many%'`)
    await sql(s, `DELETE FROM "default" WHERE id = 'Pub.First'`)
  })

  it('deletes the category after confirmation and shows the first one', async () => {
    const key = await category(s, '常用工具')
    await rightClick(s, `[id$="-tab-${key}"]`)
    await clickMenuItem(s, '删除')
    await shown(s, '.delete-modal-box .delete-modal-class')
    assert.match(await s.text('.delete-modal-class .ant-modal-confirm-content'), /删除分类同时会删除分类下所有库/)
    await s.screenshot(path.join(shots, 'library-delete-category.png'))
    await s.run(`document.querySelector('.delete-modal-class .ant-btn-dangerous').click(); return true`)
    await waitFor(async () => (await tabTitles(s)).join() === '默认', { what: 'the tab to go' })
    assert.deepEqual(await sql(s, 'SELECT key FROM library'), [{ key: 'default' }])
    assert.deepEqual(await sql(s, "SELECT name FROM sqlite_master WHERE name = ?", [key]), [])
    assert.equal(await s.run(`return document.querySelector('.ant-tabs-tab-active .ant-tabs-tab-btn').textContent`), '默认')
  })
  it('uninstalls portable programs through the cmd stand-in: the files go and the cards return to download', async () => {
    const software = path.join(s.user.root, 'software')
    const file = path.join(software, 'Halvorn.Portable.exe')
    const folder = path.join(software, 'Halvorn Zip')
    fs.mkdirSync(path.join(folder, 'bin'), { recursive: true })
    fs.writeFileSync(file, 'MZ')
    fs.writeFileSync(path.join(folder, 'bin', 'zip.exe'), 'MZ')
    await addPortable(s, { id: 'Halvorn.Portable', name: 'Portable', path: file, uninstall: `del /f /q "${file}"`, installType: 'portable' })
    await addPortable(s, { id: 'Halvorn.Zip', name: 'Zipped', path: folder, uninstall: `rmdir /s /q "${folder}"`, installType: 'portable (zip)' })
    await reloadPage(s)
    for (const [id, gone] of [['Halvorn.Portable', file], ['Halvorn.Zip', folder]]) {
      const card = `.library-card[data-id="${id}"]`
      await waitFor(async () => (await s.run(`return document.querySelector(arguments[0])?.textContent ?? ''`, `${card} .library-card-button`)).includes('启动'), { what: `the card of ${id}` })
      await rightClick(s, card)
      await clickMenuItem(s, '卸载')
      await shown(s, '.delete-modal-box .delete-modal-class')
      assert.equal(await s.text('.delete-modal-class .ant-modal-confirm-content'), '确认卸载当前库成员')
      await s.run(`document.querySelector('.delete-modal-class .ant-btn-dangerous').click(); return true`)
      await waitFor(async () => (await s.run(`return document.querySelector(arguments[0])?.textContent ?? ''`, `${card} .library-card-button`)).includes('下载'), { what: `the card of ${id} to return to download` })
      await waitFor(() => s.run(`return !document.querySelector('.delete-modal-box .delete-modal-class')`), { what: 'the confirmation to close' })
      assert.equal(fs.existsSync(gone), false)
      assert.deepEqual(await sql(s, 'SELECT status, path, uninstall FROM "default" WHERE id = ?', [id]), [{ status: 0, path: '', uninstall: '' }])
    }
    assert.equal(fs.existsSync(software), true)
    assert.equal(await s.run(`return !!document.querySelector('.light-error-message, .dark-error-message')`), false)
  })

  it('uninstalls an installed program in the list of installed programs, after which winget no longer lists it', async () => {
    // Two catalogue packages that an installer put on the machine.
    const id = '7zip.7zip'
    const other = { id: 'Neovim.Neovim', version: '0.12.6' }
    fs.writeFileSync(installedState, JSON.stringify([{ id, version: '26.06' }, other]))
    await addPortable(s, { id, name: '7-Zip', path: path.join(s.user.root, '7-Zip', '7zFM.exe'), uninstall: '', installType: 'exe' })
    await reloadPage(s)
    const card = `.library-card[data-id="${id}"]`
    const button = () => s.run(`return document.querySelector(arguments[0])?.textContent ?? ''`, `${card} .library-card-button`)
    await waitFor(async () => (await button()).includes('启动'), { what: 'the card of the installed program' })
    await rightClick(s, card)
    await clickMenuItem(s, '卸载')
    await shown(s, '.delete-modal-box .delete-modal-class')
    await s.run(`document.querySelector('.delete-modal-class .ant-btn-dangerous').click(); return true`)
    const list = await waitFor(() => visibleWindows('--name', '^Programs and Features$')[0], { what: 'the list of installed programs' })
    try {
      await programListRoad(list)
    } finally {
      // It runs in a session of its own and would outlive the suite.
      for (const window of visibleWindows('--name', '^Programs and Features$')) xdotool('windowkill', window)
    }
    assert.deepEqual(await sql(s, 'SELECT status, path FROM "default" WHERE id = ?', [id]), [{ status: 0, path: '' }])
  })

  async function programListRoad(list) {
    const id = '7zip.7zip'
    const card = `.library-card[data-id="${id}"]`
    const button = () => s.run(`return document.querySelector(arguments[0])?.textContent ?? ''`, `${card} .library-card-button`)
    await waitFor(async () => (await button()).includes('下载'), { what: 'the card to return to download' })
    const before = await s.invoke('winget_list', {})
    assert.deepEqual(JSON.parse(before.value).map((row) => row.id), [id, 'Neovim.Neovim'])
    execFileSync('import', ['-window', list, path.join(shots, 'library-uninstall-program-list.png')], { env: process.env })
    // The first row's Uninstall button has the focus: Return presses it.
    xdotool('windowfocus', '--sync', list)
    xdotool('key', 'Return')
    await waitFor(() => !fs.readFileSync(installedState, 'utf8').includes(`"${id}"`), { what: 'the package to leave the record' })
    assert.deepEqual(JSON.parse(fs.readFileSync(installedState, 'utf8')), [{ id: 'Neovim.Neovim', version: '0.12.6' }])
    const after = await s.invoke('winget_list', {})
    assert.deepEqual(JSON.parse(after.value).map((row) => row.id), ['Neovim.Neovim'])
  }

  it('shows a failed portable uninstall and keeps the item', async () => {
    // The stored command deletes a file, but a folder now stands at that path.
    const target = path.join(s.user.root, 'software', 'Halvorn.Changed.exe')
    fs.mkdirSync(path.join(target, 'data'), { recursive: true })
    await addPortable(s, { id: 'Halvorn.Changed', name: 'Changed', path: target, uninstall: `del /f /q "${target}"`, installType: 'portable' })
    await reloadPage(s)
    const card = '.library-card[data-id="Halvorn.Changed"]'
    await s.find(card)
    await rightClick(s, card)
    await clickMenuItem(s, '卸载')
    await shown(s, '.delete-modal-box .delete-modal-class')
    await s.run(`document.querySelector('.delete-modal-class .ant-btn-dangerous').click(); return true`)
    const shownText = await waitFor(() => s.run(`return document.querySelector('.light-error-message')?.textContent ?? ''`), { what: 'the failure message' })
    assert.equal(shownText, `卸载失败:cmd: del refuses a folder: ${target}`)
    await atRest(s)
    await s.screenshot(path.join(shots, 'library-uninstall-failed.png'))
    assert.equal(fs.existsSync(path.join(target, 'data')), true)
    assert.deepEqual(await sql(s, 'SELECT status, path FROM "default" WHERE id = ?', ['Halvorn.Changed']), [{ status: 3, path: target }])
    assert.equal(await s.run(`return document.querySelector(arguments[0]).textContent.includes('启动')`, `${card} .library-card-button`), true)
    // The confirmation stays open for another try or a cancel.
    assert.equal(await s.run(`return !!document.querySelector('.delete-modal-box .delete-modal-class')`), true)
  })
})
