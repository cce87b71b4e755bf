// The front end's start-up and main page in the real program: database, tabs, languages, the
// feedback dialog and the title bar's close button.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { atRest, rightClick } from './page.mjs'
import { Session, buildDir, waitFor } from './webdriver.mjs'

describe('main page', () => {
  let s
  before(async () => {
    s = await Session.start()
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
  })
  after(async () => s && (await s.stop()))

  it('opened its database with the fixed tables and default settings', async () => {
    const file = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    assert.ok(fs.statSync(file).size > 0)
    const r = await s.run(`
      const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
      const tables = await window.__ipc.invoke('plugin:sql|select', { db, query: "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", values: [] })
      const settings = await window.__ipc.invoke('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM settings', values: [] })
      return { tables: tables.map((t) => t.name), settings: settings[0].n }`)
    assert.ok(r.tables.includes('settings'), JSON.stringify(r.tables))
    assert.ok(r.tables.includes('default'), JSON.stringify(r.tables))
    assert.ok(r.settings > 0)
  })

  it('switches pages with the side tabs', async () => {
    for (const tab of ['appstore', 'download', 'setting', 'library']) {
      await s.click(`[data-tab="${tab}"]`)
      await waitFor(async () => (await s.run(`return document.querySelector('[data-tab="${tab}"]').getAttribute('aria-selected')`)) === 'true',
        { what: `tab ${tab} to be selected` })
    }
  })

  it('takes every widget style from the built sheet and builds none in the page', async () => {
    for (const tab of ['appstore', 'download', 'setting', 'library']) {
      await s.click(`[data-tab="${tab}"]`)
      await waitFor(async () => (await s.run(`return document.querySelector('[data-tab="${tab}"]').getAttribute('aria-selected')`)) === 'true',
        { what: `tab ${tab} to be selected` })
    }
    const built = await s.run(`return [...document.querySelectorAll('style[data-css-hash]')].map((e) => e.textContent.slice(0, 80))`)
    assert.deepEqual(built, [])
  })

  it('drags by every point of the title bar but its controls, from edge to edge', async () => {
    // Dragging itself needs a window manager, which Xvfb has none of; the page starts a drag for a
    // press inside its drag region, so the region's extent in the real layout is what is checked.
    const probe = await s.run(`
      const bar = document.querySelector('.main-header').getBoundingClientRect()
      const y = bar.top + bar.height / 2
      const drags = (x) => {
        const el = document.elementFromPoint(x, y)
        return !!el && !!el.closest('[data-drag-region]') && !el.closest('[data-no-drag]')
      }
      const centre = (css) => {
        const r = document.querySelector(css).getBoundingClientRect()
        return r.left + r.width / 2
      }
      return {
        width: innerWidth,
        ends: [bar.left + 1, bar.left + 14, (bar.left + bar.right) / 2, bar.right - 14, bar.right - 1].map(drags),
        controls: ['.product-name', '.help-menu', '.minimize-button', '.close-button'].map((css) => drags(centre(css))),
      }`)
    assert.deepEqual(probe.ends, [true, true, true, true, true], JSON.stringify(probe))
    assert.deepEqual(probe.controls, [false, false, false, false])
  })

  it('follows language_change in every text', async () => {
    await s.invoke('language_change', { language: 'en' })
    await waitFor(async () => (await s.text('[data-tab="appstore"] .tab-label')) === 'Store', { what: 'English labels' })
    await s.invoke('language_change', { language: 'zh' })
    await waitFor(async () => (await s.text('[data-tab="appstore"] .tab-label')) === '商店', { what: 'Chinese labels' })
  })

  it('opens the feedback dialog from the Help menu', async () => {
    await s.click('.help-menu')
    // The menu is placed by a layout pass that a WebDriver hit test may not wait for; click its
    // first item (the feedback entry) the way the page sees any click.
    await waitFor(() => s.run(`
      const item = document.querySelector('.help-menu-list .ant-dropdown-menu-item')
      if (!item) return false
      item.click()
      return true`), { what: 'the feedback entry' })
    await waitFor(() => s.run(`
      const box = document.querySelector('.feedback-modal .ant-modal-content')
      if (!box) return false
      const r = box.getBoundingClientRect()
      // Shown once its opening animation has ended.
      return r.width > 0 && r.height > 0 && getComputedStyle(box.closest('.ant-modal')).opacity === '1'`),
    { what: 'the feedback dialog to show' })
    await s.screenshot(path.join(buildDir, 'e2e', 'feedback-dialog.png'))
    await s.run(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true }))`)
  })

  it('draws the tabs, the theme switch, the forum link and the store titles in the palette of either theme', async () => {
    // Each colour a user met outside the palettes: a right-clicked category tab, the checked theme
    // button's edge, the forum link, the store table's title lines.
    const probe = () => s.run(`
      const root = getComputedStyle(document.documentElement)
      const probe = document.createElement('span')
      document.body.append(probe)
      const rgb = (value) => ((probe.style.color = ''), (probe.style.color = value), getComputedStyle(probe).color)
      const palette = new Set([...root].filter((p) => p.startsWith('--')).map((p) => rgb(root.getPropertyValue(p).trim())))
      probe.remove()
      const colours = {
        'category tab': getComputedStyle(document.querySelector('.library-tabs .ant-tabs-tab-btn')).color,
        'checked theme edge': getComputedStyle(document.querySelector('.setting-theme .ant-radio-button-wrapper-checked'), '::before').backgroundColor,
        'checked theme border': getComputedStyle(document.querySelector('.setting-theme .ant-radio-button-wrapper-checked')).borderLeftColor,
        'forum link': getComputedStyle(document.querySelector('.forum-link')).color,
        'store title separator': getComputedStyle(document.querySelector('.appstore .table-class th'), '::before').backgroundColor,
        'store title edge': (getComputedStyle(document.querySelector('.appstore .table-head')).boxShadow.match(/rgba?[(][^)]*[)]/) ?? ['none'])[0],
      }
      return Object.entries(colours).filter(([, c]) => !palette.has(c)).map(([what, c]) => what + ': ' + c)`)
    const feedbackClosed = async () => {
      await s.run(`document.querySelector('.feedback-modal .ant-modal-close')?.click(); return true`)
      await waitFor(() => s.run(`return !document.querySelector('.feedback-modal')?.offsetParent`), { what: 'the feedback dialog to close' })
    }
    await feedbackClosed()
    for (const tab of ['appstore', 'setting']) await s.click(`[data-tab="${tab}"]`)
    for (const theme of ['dark', 'light']) {
      await s.click('[data-tab="setting"]')
      await s.run(`document.querySelector('.setting-theme-${theme} input').click(); return true`)
      await waitFor(() => s.run(`return !!document.querySelector('.setting-theme-${theme}.ant-radio-button-wrapper-checked')`), { what: `the ${theme} theme` })
      await s.click('[data-tab="library"]')
      await rightClick(s, '.library-tabs .ant-tabs-tab-btn')
      await s.run(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true })); return true`)
      await s.click('.help-menu')
      await waitFor(() => s.run(`
        const item = document.querySelector('.help-menu-list .ant-dropdown-menu-item')
        if (!item) return false
        item.click()
        return !!document.querySelector('.forum-link')`), { what: 'the feedback dialog' })
      await atRest(s)
      await s.screenshot(path.join(buildDir, 'e2e', `palette-${theme}-feedback.png`))
      assert.deepEqual(await probe(), [], `${theme} theme`)
      await feedbackClosed()
    }
  })

  it('hides the window with the close button and keeps running', async () => {
    // A WebDriver click waits for the page to render after it, which a hidden window never does.
    await s.run(`document.querySelector('.close-button').dispatchEvent(new MouseEvent('click', { bubbles: true }))`)
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === false, { what: 'the window to hide' })
    assert.deepEqual(await s.invoke('language_change', { language: 'zh' }), { ok: true, value: true })
  })
})
