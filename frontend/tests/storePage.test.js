import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd, { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { useConfigStore } from '../src/store/config.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { themePalettes } from '../src/theme/palettes.js'
import AppStore from '../src/components/AppStore.vue'
import { findAllByRole, findByRole } from './support/queries.js'

const CAT_B = 'B' + 'b'.repeat(20)
const CAT_C = 'C' + 'c'.repeat(20)

function result(i, extra = {}) {
  return { name: `App ${i}`, id: `Maker.App${i}`, version: `1.${i}`, source: 'winget', ...extra }
}

// A promise whose settling the test decides.
function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

let bridge
let pinia
let search // (args) => answer of appstore_search
let detail // (args) => answer of appstore_detail
let wrapper

async function start({ theme = 'light', failOn = null } = {}) {
  bridge = await installFakeBridge({
    failOn: (q) => failOn?.(q) ?? false,
    handlers: {
      appstore_search: (args) => search(args),
      appstore_detail: (args) => detail(args),
      'plugin:shell|open': () => null,
    },
  })
  await storeDb.initConfig()
  const store = useConfigStore()
  store.setSettings({ ...store.getSettings, theme })
  store.setAppearance({ ...themePalettes[theme] })
}

async function useCategories(categories) {
  for (const [key, title] of categories) await storeDb.SqliteLibraryInit(key, title)
  useConfigStore().setLibrary(await storeDb.SqliteQuery('library'))
}

async function mountPage() {
  wrapper = mount(AppStore, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

function searchField() {
  return findByRole(wrapper, 'textbox')
}

async function type(text) {
  await searchField().setValue(text)
}

async function pressEnter() {
  await searchField().trigger('keyup', { key: 'Enter' })
  await flushPromises()
}

// The result rows (the header's row holds no cells), shown or not.
function resultRows() {
  return findAllByRole(wrapper, 'row', { hidden: true }).filter((r) => findAllByRole(r, 'cell', { hidden: true }).length > 0)
}

function cellsOf(row) {
  return findAllByRole(row, 'cell')
}

function columnTitles() {
  return findAllByRole(wrapper, 'columnheader').map((th) => th.text())
}

function hint() {
  return wrapper.find('.empty-description').exists() ? wrapper.find('.empty-description').text() : null
}

function shownIds() {
  return resultRows().map((r) => cellsOf(r)[1].text())
}

function searchCalls() {
  return bridge.calls.filter((c) => c.cmd === 'appstore_search').map((c) => c.args)
}

function sqlCalls() {
  return bridge.calls.filter((c) => c.cmd.startsWith('plugin:sql|'))
}

function rows(table) {
  return bridge.query(DB_NAME, `SELECT * FROM "${table}" ORDER BY sort_order`)
}

function menu() {
  return document.querySelector('.mx-context-menu')
}

function menuLabels() {
  return [...document.querySelectorAll('.mx-context-menu-item .label')].map((e) => e.textContent)
}

async function chooseMenuEntry(index) {
  document.querySelectorAll('.mx-context-menu-item')[index].click()
  await flushPromises()
}

// The search's spinner over the hint, as the user sees it turning.
function spinning() {
  return wrapper.find('.hint-area .ant-spin-spinning').exists()
}

function boxMessages() {
  return [...document.querySelectorAll('#notificationBox .ant-message-notice')]
}

// Messages raised in the application's default place (outside the page's notification box).
function defaultMessages() {
  return [...document.querySelectorAll('.ant-message-notice')].filter((n) => !n.closest('#notificationBox'))
}

beforeEach(async () => {
  pinia = createPinia()
  setActivePinia(pinia)
  search = () => '[]'
  detail = () => '{}'
  await start()
})

afterEach(async () => {
  wrapper?.unmount()
  wrapper = null
  message.destroy()
  setLanguage('zh')
  await flushPromises()
  delete window.__ipc
  document.body.innerHTML = ''
})

describe('search', () => {
  it.each([
    {
      name: 'an empty box calls nothing and shows the start hint, also after a search that found nothing',
      steps: [
        ['x', '[]'],
        ['', null],
      ],
      hint: '输入资源名称开始探索',
      sent: ['x'],
    },
    {
      name: 'a box of blanks is sent as typed; its refusal keeps the hint it had',
      steps: [
        ['nothing', '[]'],
        ['   ', { reject: '输入不能为空或仅包含空白字符' }],
      ],
      hint: '找不到资源',
      sent: ['nothing', '   '],
    },
    {
      name: 'an answer "[]" shows the not-found hint',
      steps: [['zzz', '[]']],
      hint: '找不到资源',
      sent: ['zzz'],
    },
    {
      name: 'a refused search after a start keeps the start hint',
      steps: [['7zip', { reject: 'winget appstore search failed: 命令执行超时' }]],
      hint: '输入资源名称开始探索',
      sent: ['7zip'],
    },
    {
      name: 'an answer that is not JSON counts as a refusal',
      steps: [['7zip', 'No package found matching input criteria.']],
      hint: '输入资源名称开始探索',
      sent: ['7zip'],
    },
  ])('$name', async ({ steps, hint: expected, sent }) => {
    await mountPage()
    for (const [text, answer] of steps) {
      search = () => {
        if (answer?.reject) throw answer.reject
        return answer
      }
      await type(text)
      await pressEnter()
    }
    expect(hint()).toBe(expected)
    expect(wrapper.find('#flexTable').isVisible()).toBe(false)
    expect(resultRows()).toHaveLength(0)
    await vi.waitFor(() => expect(spinning()).toBe(false))
    expect(searchCalls()).toEqual(sent.map((softwareName) => ({ softwareName })))
    // A refused search raises no message.
    expect(document.querySelectorAll('.ant-message-notice')).toHaveLength(0)
  })

  it('shows the first 50 of 120 results in the answer order, and the button searches too', async () => {
    const answer = Array.from({ length: 120 }, (_, i) => result(119 - i))
    search = () => JSON.stringify(answer)
    await mountPage()
    await type('app')
    await findByRole(wrapper, 'button', { name: 'search' }).trigger('click')
    await flushPromises()
    expect(wrapper.find('#flexTable').isVisible()).toBe(true)
    expect(hint()).toBeNull()
    expect(shownIds()).toEqual(answer.slice(0, 50).map((r) => r.id))
    const first = cellsOf(resultRows()[0]).map((td) => td.text())
    expect(first.slice(0, 4)).toEqual(['App 119', 'Maker.App119', '1.119', 'winget'])
    expect(findAllByRole(resultRows()[0], 'button').map((b) => b.text())).toEqual(['添加', '详情'])
    expect(searchCalls()).toEqual([{ softwareName: 'app' }])

    // A new search first leaves the results: rows emptied and table hidden while it runs.
    const later = deferred()
    search = () => later.promise
    await pressEnter()
    expect(resultRows()).toHaveLength(0)
    expect(wrapper.find('#flexTable').isVisible()).toBe(false)
    expect(wrapper.find('.ant-spin-spinning').exists()).toBe(true)
    later.resolve(JSON.stringify([result(1)]))
    await flushPromises()
    expect(shownIds()).toEqual(['Maker.App1'])
  })

  it('applies only the answer to the latest search, whatever order the answers arrive in', async () => {
    const older = deferred()
    const newer = deferred()
    const answers = [older, newer]
    search = () => answers.shift().promise
    await mountPage()
    await type('old')
    await pressEnter()
    await type('new')
    await pressEnter()
    newer.resolve(JSON.stringify([result(2)]))
    await flushPromises()
    older.resolve(JSON.stringify([result(1)]))
    await flushPromises()
    expect(shownIds()).toEqual(['Maker.App2'])

    // A late refusal of an older search does not touch a newer state either.
    const slow = deferred()
    search = () => slow.promise
    await type('slow')
    await pressEnter()
    search = () => '[]'
    await type('none')
    await pressEnter()
    slow.reject('命令执行超时')
    await flushPromises()
    expect(hint()).toBe('找不到资源')
  })

  it('drops an answer that arrives after the box was emptied, and stops the spinner', async () => {
    const slow = deferred()
    search = () => slow.promise
    await mountPage()
    await type('7zip')
    await pressEnter()
    await vi.waitFor(() => expect(spinning()).toBe(true))
    await type('')
    await pressEnter()
    await vi.waitFor(() => expect(spinning()).toBe(false))
    slow.resolve(JSON.stringify([result(1)]))
    await flushPromises()
    expect(resultRows()).toHaveLength(0)
    expect(hint()).toBe('输入资源名称开始探索')
  })

  it.each([
    ['quotes', `7-Zip "x" 'y'); DROP TABLE library;--`],
    ['markup', '<img src=x onerror="window.__hit=1"><b>bold</b>'],
    ['a very long text', 'a'.repeat(20000)],
    ['CJK', '压缩软件 壓縮 ｱﾌﾟﾘ 🗜'],
  ])('sends %s as typed, builds no SQL from it and shows results as text', async (_, text) => {
    search = ({ softwareName }) => JSON.stringify([result(1, { name: softwareName, version: '<i>1</i>' })])
    await mountPage()
    await type(text)
    await pressEnter()
    expect(searchCalls()).toEqual([{ softwareName: text }])
    expect(sqlCalls().filter((c) => JSON.stringify(c.args).includes(text.slice(0, 30)))).toEqual([])
    const cells = cellsOf(resultRows()[0])
    expect(cells[0].text()).toBe(text)
    expect(cells[2].text()).toBe('<i>1</i>')
    expect(resultRows()[0].find('img').exists()).toBe(false)
    expect(resultRows()[0].find('b').exists()).toBe(false)
    expect(window.__hit).toBeUndefined()
  })

  it('follows the language without a new search', async () => {
    search = () => JSON.stringify([result(1)])
    await mountPage()
    expect(searchField().attributes('placeholder')).toBe('搜索资源')
    setLanguage('en')
    await flushPromises()
    expect(searchField().attributes('placeholder')).toBe('Search resources')
    expect(hint()).toBe('Enter the resource name to start exploring')
    await type('a')
    await pressEnter()
    expect(columnTitles()).toEqual(['Resource name', 'Resource ID', 'Version', 'Source', 'Operation'])
    setLanguage('tran')
    await flushPromises()
    expect(columnTitles()[0]).toBe('資源名稱')
    expect(searchCalls()).toHaveLength(1)
  })

  it('sizes the table body to its box less 40 pixels and stops watching when unmounted', async () => {
    const observers = []
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback) {
          this.callback = callback
          this.disconnect = vi.fn()
          observers.push(this)
        }
        observe(element) {
          this.element = element
        }
      }
    )
    try {
      await mountPage()
      expect(observers).toHaveLength(1)
      expect(observers[0].element.id).toBe('flexTable')
      search = () => JSON.stringify([result(1)])
      await type('7zip')
      await pressEnter()
      const body = () => wrapper.find('#flexTable .table-body').element.style.maxHeight
      expect(body()).toBe('0px')
      Object.defineProperty(observers[0].element, 'clientHeight', { configurable: true, value: 640 })
      observers[0].callback()
      await flushPromises()
      expect(body()).toBe('600px')
      wrapper.unmount()
      wrapper = null
      expect(observers[0].disconnect).toHaveBeenCalled()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})

describe('add', () => {
  async function searchFor(records) {
    search = () => JSON.stringify(records)
    await type('app')
    await pressEnter()
  }

  async function clickAdd(index = 0, at = { clientX: 123, clientY: 45 }) {
    // The row's first button, "add" in whatever language the page was drawn.
    await findAllByRole(resultRows()[index], 'button')[0].trigger('click', at)
    await flushPromises()
  }

  it('opens the categories at the click and appends the row to the chosen one', async () => {
    await useCategories([
      [CAT_B, 'Tools'],
      [CAT_C, '<b>Games</b>'],
    ])
    await storeDb.SqliteInsert(CAT_B, { id: 'Other.One', source: 'winget', name: 'One' })
    await mountPage()
    await searchFor([result(7, { name: '7-Zip', id: '7zip.7zip', version: '24.09' })])
    const before = Date.now()
    await clickAdd(0, { clientX: 123, clientY: 45 })

    expect(menuLabels()).toEqual(['默认', 'Tools', '<b>Games</b>'])
    expect(menu().classList.contains('light')).toBe(true)
    expect([menu().style.left, menu().style.top]).toEqual(['123px', '45px'])
    expect(document.querySelector('.mx-context-menu b')).toBeNull()

    await chooseMenuEntry(1)
    const after = Date.now()
    const [first, added] = rows(CAT_B)
    expect(first.id).toBe('Other.One')
    const { add_time, ...rest } = added
    expect(rest).toEqual({
      id: '7zip.7zip',
      source: 'winget',
      custom_name: '7-Zip',
      name: '7-Zip',
      version: '24.09',
      type: '',
      uninstall: '',
      status: 0,
      icon: '',
      path: '',
      install_location: '',
      install_type: '',
      cmd: '',
      runas: 'false',
      sort_order: 1,
    })
    expect(Number(add_time)).toBeGreaterThanOrEqual(before)
    expect(Number(add_time)).toBeLessThanOrEqual(after)
    expect(rows('default')).toEqual([])
    expect(rows(CAT_C)).toEqual([])

    const success = defaultMessages()
    expect(success.map((n) => n.textContent)).toEqual(['资源添加到库成功'])
    expect(success[0].classList.contains('light-success-message')).toBe(true)
    expect(boxMessages()).toHaveLength(0)
  })

  it('refuses an id that any category holds, with a warning in the page and no menu', async () => {
    await start({ theme: 'dark' })
    await useCategories([
      [CAT_B, 'Tools'],
      [CAT_C, 'Games'],
    ])
    await storeDb.SqliteInsert(CAT_C, { id: 'Maker.App1', source: 'winget', name: 'App 1' })
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    expect(menu()).toBeNull()
    const warnings = boxMessages()
    expect(warnings.map((n) => n.textContent)).toEqual(['资源已添加'])
    expect(warnings[0].classList.contains('dark-warning-message')).toBe(true)
    // One query per category until the holder is found, each with the id bound.
    const selects = sqlCalls().filter((c) => c.cmd === 'plugin:sql|select' && c.args.values.includes('Maker.App1'))
    expect(selects.map((c) => c.args.query)).toEqual([
      'SELECT * FROM "default" WHERE "id" = ?',
      `SELECT * FROM "${CAT_B}" WHERE "id" = ?`,
      `SELECT * FROM "${CAT_C}" WHERE "id" = ?`,
    ])
  })

  it('opens the menu in the dark theme and writes nothing when it is closed without a choice', async () => {
    await start({ theme: 'dark' })
    await useCategories([])
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    expect(menu().classList.contains('dark')).toBe(true)
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await flushPromises()
    expect(rows('default')).toEqual([])
    expect(document.querySelectorAll('.ant-message-notice')).toHaveLength(0)
  })

  it('ends silently when a category cannot be read', async () => {
    await start({ failOn: (q) => q.startsWith('SELECT * FROM "default" WHERE') })
    await useCategories([])
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    expect(menu()).toBeNull()
    expect(document.querySelectorAll('.ant-message-notice')).toHaveLength(0)
    expect(rows('default')).toEqual([])
    error.mockRestore()
  })

  it('checks again before writing: an id added meanwhile is refused, not reported as added', async () => {
    await useCategories([[CAT_B, 'Tools']])
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    // Another add of the same package completes while this menu is open.
    await storeDb.SqliteInsert(CAT_B, { id: 'Maker.App1', source: 'winget', name: 'App 1' })
    await chooseMenuEntry(0)
    expect(rows('default')).toEqual([])
    expect(boxMessages().map((n) => n.textContent)).toEqual(['资源已添加'])
    expect(defaultMessages()).toHaveLength(0)
  })

  it('reports an insert that wrote nothing as already added, not as success', async () => {
    await useCategories([])
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    // The same row lands between the second check and the insert.
    const invoke = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args) => {
      if (cmd === 'plugin:sql|execute' && args.query.startsWith('INSERT INTO "default"')) {
        bridge.invoke = invoke
        return invoke(cmd, { ...args }).then(() => invoke(cmd, args))
      }
      return invoke(cmd, args)
    }
    await chooseMenuEntry(0)
    expect(rows('default').map((r) => r.id)).toEqual(['Maker.App1'])
    expect(defaultMessages()).toHaveLength(0)
    expect(boxMessages().map((n) => n.textContent)).toEqual(['资源已添加'])
  })

  it('shows the database error when the insert fails, and no success', async () => {
    await start({ failOn: (q) => q.startsWith('INSERT INTO "default"') })
    await useCategories([])
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountPage()
    await searchFor([result(1)])
    await clickAdd()
    await chooseMenuEntry(0)
    const shown = defaultMessages()
    expect(shown).toHaveLength(1)
    expect(shown[0].textContent).toContain('injected failure: INSERT INTO "default"')
    expect(shown[0].classList.contains('light-error-message')).toBe(true)
    expect(rows('default')).toEqual([])
    error.mockRestore()
  })

  it('stores the whole id of a row whose id winget cut, asking for it once per row', async () => {
    await useCategories([[CAT_B, 'Tools']])
    detail = ({ softwareId }) => (softwareId === 'Contoso.LongProdu…' ? JSON.stringify({ version: '2.0', id: 'Contoso.LongProductName' }) : '{}')
    await mountPage()
    await searchFor([result(1, { name: 'Contoso Long Product', id: 'Contoso.LongProdu…', version: '2.0' })])
    // The table shows what winget printed.
    expect(shownIds()).toEqual(['Contoso.LongProdu…'])
    await clickAdd()
    await chooseMenuEntry(1)
    expect(rows(CAT_B).map((r) => [r.id, r.name, r.version])).toEqual([['Contoso.LongProductName', 'Contoso Long Product', '2.0']])

    // Adding the same row again is refused by its whole id, without another run.
    await clickAdd()
    expect(menu()).toBeNull()
    expect(boxMessages().map((n) => n.textContent)).toEqual(['资源已添加'])
    expect(bridge.calls.filter((c) => c.cmd === 'appstore_detail').map((c) => c.args)).toEqual([{ softwareId: 'Contoso.LongProdu…' }])
  })

  it('adds nothing when the whole id of a cut one cannot be found, and says why', async () => {
    await useCategories([])
    detail = () => {
      throw 'Multiple packages found matching input criteria. Please refine the input.'
    }
    await mountPage()
    await searchFor([result(1, { id: 'Contoso.…' })])
    await clickAdd()
    expect(menu()).toBeNull()
    expect(boxMessages().map((n) => n.textContent)).toEqual(['Multiple packages found matching input criteria. Please refine the input.'])
    expect(rows('default')).toEqual([])
  })

  it('says in the language in force that a cut id was answered with no whole id', async () => {
    await useCategories([])
    // The details name another package, or none.
    const answers = [JSON.stringify({ version: '1.0', id: 'Fabrikam.Other' }), JSON.stringify({ version: '1.0' })]
    detail = () => answers.shift()
    await mountPage()
    setLanguage('en')
    await searchFor([result(1, { id: 'Contoso.…' }), result(2, { id: 'Contoso.Lo…' })])
    await clickAdd(0)
    setLanguage('tran')
    await clickAdd(1)
    expect(boxMessages().map((n) => n.textContent)).toEqual(['Invalid software ID', '無效的軟體 ID'])
    expect(menu()).toBeNull()
  })

  it('says why a cut id cannot be completed in the colours of the theme in force', async () => {
    await start({ theme: 'dark' })
    await useCategories([])
    detail = () => {
      throw 'No package found matching input criteria.'
    }
    await mountPage()
    await searchFor([result(1, { id: 'Contoso.…' })])
    await clickAdd()
    expect(boxMessages().map((n) => [n.className.match(/\b(light|dark)-\w+-message\b/)?.[0], n.textContent])).toEqual([
      ['dark-error-message', 'No package found matching input criteria.'],
    ])
  })

  it('stores an id with quotes and markup exactly, through bound values', async () => {
    const id = `Evil'); DROP TABLE library;--<script>`
    await useCategories([])
    await mountPage()
    await searchFor([result(1, { id, name: '名前 "quoted"' })])
    await clickAdd()
    await chooseMenuEntry(0)
    expect(rows('default').map((r) => [r.id, r.name])).toEqual([[id, '名前 "quoted"']])
    expect(bridge.query(DB_NAME, 'SELECT key FROM library')).toEqual([{ key: 'default' }])
    expect(sqlCalls().some((c) => (c.args.query ?? '').includes('Evil'))).toBe(false)
  })
})
