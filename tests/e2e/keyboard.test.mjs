// The program from the keyboard alone, with real key presses (xdotool, through the X server, as a
// keyboard sends them): Tab reaches the title bar's controls and the side tabs, the arrows go
// through the tabs, Enter and Space choose; every stop of the Tab key on every page shows its ring
// in the palette of either theme, and a pressed control keeps the palette's colours. Screenshots of
// the keyboard's focus on every page, in both themes, go under build/e2e/.
import assert from 'node:assert/strict'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { atRest, reloadPage, searchFor, shown, visibleWindows, xdotool } from './page.mjs'
import { Session, buildDir, waitFor } from './webdriver.mjs'

const shots = path.join(buildDir, 'e2e')
const PAGES = ['library', 'appstore', 'download', 'setting']

// What the focused element is, in a word a reader of a failure knows, with the ring it draws: the
// outline of the element itself or, for the widgets whose focus shows on a wrapper or a box beside
// the focused input, of that one. A text field shows its focus by its border, as it does for a click.
const FOCUSED = `
  const el = document.activeElement
  const root = getComputedStyle(document.documentElement)
  const probe = document.createElement('span')
  document.body.append(probe)
  const rgb = (value) => ((probe.style.color = ''), (probe.style.color = value), getComputedStyle(probe).color)
  const palette = new Set([...root].filter((p) => p.startsWith('--')).map((p) => rgb(root.getPropertyValue(p).trim())))
  probe.remove()
  const known = ['help-menu', 'minimize-button', 'close-button', 'ant-dropdown-menu-item', 'search-box', 'search-input', 'search-button',
    'operate-button', 'library-add-category', 'library-card-button', 'ant-tabs-tab-btn', 'action-button', 'ant-collapse-header',
    'setting-folder-input', 'setting-folder-button', 'ant-radio-button-input', 'ant-checkbox-input', 'ant-select-selection-search-input',
    'ant-switch', 'ant-input']
  const classes = typeof el.className === 'string' ? el.className.split(/\\s+/) : []
  const name = !el || el === document.body ? 'body' : el.dataset.tab ? 'tab:' + el.dataset.tab : known.find((c) => classes.includes(c)) || el.tagName.toLowerCase() + '.' + classes.join('.')
  const ringBox = el.closest('.ant-radio-button-wrapper') || el.closest('.ant-input-affix-wrapper') || (el.matches('.ant-checkbox-input') ? el.nextElementSibling : null) ||
    el.closest('.ant-select-selector') || el
  // Read once the focus's transitions (a border fading to its focus colour) are over.
  await Promise.all([el, ringBox].flatMap((box) => box.getAnimations()).map((a) => a.finished.catch(() => {})))
  const style = getComputedStyle(ringBox)
  const outlined = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0
  const field = el.matches('input[type=text], input[type=search], input:not([type]), textarea')
  const colour = outlined ? style.outlineColor : field ? style.borderTopColor : null
  // A glow the widget library draws around a focused field counts as ring: it is in the palette or
  // not there at all.
  const glows = field ? (style.boxShadow.match(/rgba?\\([^)]*\\)/g) || []).filter((c) => !/,\\s*0\\)$/.test(c)) : []
  const inPalette = colour !== null && palette.has(colour) && glows.every((c) => palette.has(c))
  return { name, colour: [colour, ...glows].join(' '), inPalette, selected: document.querySelector('[role=tab][aria-selected=true]')?.dataset.tab }`

describe('keyboard', () => {
  let s
  let keyups = 0

  const focused = () => s.run(FOCUSED)

  // A key as the keyboard sends it, to the window that has the X focus; done once the page has
  // seen it released (its default action, a move of the focus, is over by then).
  async function key(name) {
    keyups += 1
    xdotool('key', name)
    await waitFor(async () => (await s.run('return window.__keyups')) >= keyups, { what: `the page to see ${name}` })
  }

  async function focusWindow() {
    const [win] = visibleWindows('--class', 'halvorn_kav')
    assert.ok(win, 'the program has a visible window')
    xdotool('windowfocus', '--sync', win)
    await waitFor(() => xdotool('getwindowfocus') === win, {
      what: 'the window to take the focus',
    })
  }

  // Presses Tab until the focus is on `name`, at most `limit` times; answers the stops passed.
  async function tabTo(name, { limit = 40, back = false } = {}) {
    const passed = []
    for (let i = 0; i < limit; i++) {
      await key(back ? 'shift+Tab' : 'Tab')
      const now = await focused()
      passed.push(now.name)
      if (now.name === name) return passed
    }
    assert.fail(`${name} not reached with ${back ? 'shift+' : ''}Tab; passed ${passed.join(', ')}`)
  }

  before(async () => {
    s = await Session.start()
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
    await s.find('.library-tabs')
    // A second category, so that one tab of the library is not the chosen one (made as a user
    // makes one: the add button, a name, OK).
    await s.click('.library-add-category')
    await shown(s, '.classification-modal-class .ant-modal')
    await s.type('.category-name-input', 'Keys')
    await s.run(`document.querySelector('.category-name-ok').click(); return true`)
    await waitFor(() => s.run(`return document.querySelectorAll('.library-tabs .ant-tabs-tab').length === 2`), { what: 'the second category' })
    // The keyboard starts on a page as a start leaves it, nothing focused.
    await reloadPage(s, '.library-tabs .ant-tabs-tab + .ant-tabs-tab')
    await s.run(`
      window.__keyups = 0
      window.addEventListener('keyup', () => (window.__keyups += 1), true)
      return true`)
    // The pointer rests outside the window, so no hover state shows.
    xdotool('mousemove', '1279', '799')
    await focusWindow()
  })
  after(async () => s && (await s.stop()))

  it('walks with Tab from the start to the title bar and the side tabs, and chooses a page with the arrows and Enter', async () => {
    assert.equal((await focused()).name, 'body')
    // From the start of the page: the Help menu, the two window buttons, then the side tabs as one
    // stop, at the chosen tab.
    assert.deepEqual(await tabTo('tab:library', { limit: 4 }), ['help-menu', 'minimize-button', 'close-button', 'tab:library'])
    // The next stop is in the library page, not another tab.
    await key('Tab')
    assert.ok(!(await focused()).name.startsWith('tab:'), JSON.stringify(await focused()))
    await key('shift+Tab')
    assert.equal((await focused()).name, 'tab:library')
    await key('shift+Tab')
    assert.equal((await focused()).name, 'close-button')
    await key('Tab')

    // The arrows move the focus through both groups and round; only Enter or Space chooses.
    const seen = []
    for (const k of ['Down', 'Down', 'Down', 'Down', 'Up', 'End', 'Home', 'Right', 'Left']) {
      await key(k)
      const now = await focused()
      seen.push([k, now.name, now.selected])
    }
    assert.deepEqual(seen, [
      ['Down', 'tab:appstore', 'library'],
      ['Down', 'tab:download', 'library'],
      ['Down', 'tab:setting', 'library'],
      ['Down', 'tab:library', 'library'],
      ['Up', 'tab:setting', 'library'],
      ['End', 'tab:setting', 'library'],
      ['Home', 'tab:library', 'library'],
      ['Right', 'tab:appstore', 'library'],
      ['Left', 'tab:library', 'library'],
    ])
    await key('Down')
    await atRest(s)
    await s.screenshot(path.join(shots, 'keys-side-tab.png'))
    await key('Return')
    await waitFor(async () => (await focused()).selected === 'appstore', {
      what: 'the store to be chosen',
    })
    await shown(s, '.appstore .search-box')
    // The store's first stop is its search box; typing into the field and Enter search.
    assert.equal((await tabTo('search-input', { limit: 3 })).at(-1), 'search-input')
    xdotool('type', '--delay', '20', '7zip')
    await key('Return')
    await waitFor(() => s.run(`return document.querySelectorAll('#flexTable .tableRowClass').length > 0`), { what: 'the results' })
    assert.equal((await tabTo('operate-button', { limit: 4 })).at(-1), 'operate-button')

    // Back to the tabs with shift+Tab, on the store's tab now; Space chooses the settings.
    await tabTo('tab:appstore', { back: true, limit: 6 })
    await key('Down')
    await key('Down')
    await key('space')
    await waitFor(async () => (await focused()).selected === 'setting', {
      what: 'the settings to be chosen',
    })
    await shown(s, '.setting-page')
  })

  it('opens the Help menu and the feedback dialog from the keyboard, and back', async () => {
    await tabTo('help-menu', { back: true, limit: 6 })
    await key('Return')
    await waitFor(async () => (await focused()).name === 'ant-dropdown-menu-item', { what: 'the first menu item to take the focus' })
    const itemText = () => s.run('return document.activeElement.textContent')
    assert.equal(await itemText(), '问题反馈')
    await key('Down')
    assert.equal(await itemText(), '关于我们')
    await atRest(s)
    await s.screenshot(path.join(shots, 'keys-help-menu.png'))
    await key('Escape')
    assert.equal((await focused()).name, 'help-menu')
    assert.equal(await s.run(`return document.querySelector('.help-menu').getAttribute('aria-expanded')`), 'false')

    await key('space')
    await waitFor(async () => (await focused()).name === 'ant-dropdown-menu-item', { what: 'the menu again' })
    await key('Return')
    await shown(s, '.feedback-modal .ant-modal-content')
    await key('Escape')
    await waitFor(() => s.run(`return !document.querySelector('.feedback-modal')?.offsetParent`), { what: 'the feedback dialog to close' })
    await waitFor(async () => (await focused()).name === 'help-menu', {
      what: 'the focus back on Help',
    })
  })

  it('shows every stop of every page with a ring in the palette, in both themes', async () => {
    // Results in the store, so that its rows' buttons are stops too.
    await searchFor(s, '7zip', '7zip.7zip')
    await focusWindow()
    const failures = []
    for (const theme of ['light', 'dark']) {
      await s.run(`document.querySelector('.setting-theme-${theme} input').click(); return true`)
      await waitFor(() => s.run(`return !!document.querySelector('.setting-theme-${theme}.ant-radio-button-wrapper-checked')`), { what: `the ${theme} theme` })
      for (const page of PAGES) {
        // To the page by the keyboard: from the chosen tab along the tabs, then Enter.
        await s.run(`document.querySelector('[role=tab][tabindex="0"]').focus(); return true`)
        const from = PAGES.indexOf((await focused()).selected)
        for (let i = 0; i < (PAGES.indexOf(page) - from + PAGES.length) % PAGES.length; i++) await key('Down')
        await key('Return')
        await waitFor(async () => (await focused()).selected === page, {
          what: `the ${page} page`,
        })
        // Every stop from the tab round to the Help menu again.
        const stops = [await focused()]
        for (let i = 0; i < 60; i++) {
          await key('Tab')
          const now = await focused()
          if (now.name === 'help-menu') break
          // The page itself, between its last stop and its first, is no control.
          if (now.name !== 'body') stops.push(now)
          if (i === 0) {
            await atRest(s)
            await s.screenshot(path.join(shots, `keys-${theme}-${page}.png`))
          }
        }
        assert.ok(stops.length > 1, `${page}: the page has stops of its own`)
        for (const stop of stops) if (!stop.inPalette) failures.push(`${theme} ${page} ${stop.name}: ${stop.colour}`)
      }
      // The title bar's stops too.
      for (const name of ['minimize-button', 'close-button']) {
        const now = (await tabTo(name, { limit: 3 }), await focused())
        if (!now.inPalette) failures.push(`${theme} title bar ${name}: ${now.colour}`)
      }
      await atRest(s)
      await s.screenshot(path.join(shots, `keys-${theme}-title-bar.png`))
    }
    assert.deepEqual(failures, [])
  })

  it('keeps a category tab and the add button held down by the mouse in the palette of either theme', async () => {
    await s.click('[data-tab="library"]')
    const [win] = visibleWindows('--class', 'halvorn_kav')
    const geometry = Object.fromEntries(
      xdotool('getwindowgeometry', '--shell', win)
        .split('\n')
        .map((line) => line.split('='))
    )
    // Holds the mouse button down on the first element `css` finds, reads its text colour once it is
    // pressed and its transitions are over, and lets go there (a click) or, with `away`, off it.
    async function pressedColour(css, { away = false } = {}) {
      const box = await s.run(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect()
         return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }`,
        css
      )
      xdotool('mousemove', String(Number(geometry.X) + box.x), String(Number(geometry.Y) + box.y), 'mousedown', '1')
      try {
        return await waitFor(
          () =>
            s.run(
              `const el = document.querySelector(arguments[0])
               if (!el.matches(':active')) return null
               await Promise.all([el, el.parentElement].flatMap((e) => e.getAnimations()).map((a) => a.finished.catch(() => {})))
               const root = getComputedStyle(document.documentElement)
               return { colour: getComputedStyle(el).color, palette: [...root].filter((p) => p.startsWith('--')).map((p) => root.getPropertyValue(p).trim()) }`,
              css
            ),
          { what: `${css} to be held down` }
        )
      } finally {
        if (away) xdotool('mousemove', String(Number(geometry.X) + 500), String(Number(geometry.Y) + 400))
        xdotool('mouseup', '1')
        xdotool('mousemove', '1279', '799')
      }
    }
    const inPalette = ({ colour, palette }) => {
      const hex = colour
        .match(/\d+/g)
        .slice(0, 3)
        .map((n) => Number(n).toString(16).padStart(2, '0'))
        .join('')
        .toUpperCase()
      return palette.some((p) => p.startsWith('#' + hex))
    }
    const failures = []
    for (const theme of ['dark', 'light']) {
      await s.click('[data-tab="setting"]')
      await s.run(`document.querySelector('.setting-theme-${theme} input').click(); return true`)
      await s.click('[data-tab="library"]')
      await waitFor(() => s.run(`return document.querySelectorAll('.library-tabs .ant-tabs-tab').length >= 2`), { what: 'two categories' })
      const tab = await pressedColour('.library-tabs .ant-tabs-tab:not(.ant-tabs-tab-active) .ant-tabs-tab-btn')
      if (!inPalette(tab)) failures.push(`${theme} category tab: ${tab.colour}`)
      // The release chose that category; the first is chosen again.
      await s.run(`document.querySelector('.library-tabs .ant-tabs-tab-btn').click(); return true`)
      const add = await pressedColour('.library-add-category', { away: true })
      if (!inPalette(add)) failures.push(`${theme} add button: ${add.colour}`)
      // Let go off the button, nothing should open; should the dialog open all the same, it goes.
      await s.run(`document.querySelector('.category-name-cancel')?.click(); return true`)
    }
    assert.deepEqual(failures, [])
  })

  it('hides the window with Enter on its close button', async () => {
    await focusWindow()
    await s.run(`document.activeElement?.blur(); return true`)
    await tabTo('close-button', { limit: 3 })
    xdotool('key', 'Return')
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === false, { what: 'the window to hide' })
  })
})
