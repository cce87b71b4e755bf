// The library page and its properties dialog, mounted on real SQLite (the fake bridge). Menus are
// captured from the context-menu component; the download scheduler and install monitor are
// recorders.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd, { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { rootPalette } from '../src/theme/rootPalette.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { useConfigStore } from '../src/store/config.js'
import { themePalettes } from '../src/theme/palettes.js'
import { expectDialog } from './support/dialogs.js'
import { libraryItem } from './support/libraryItem.js'
import { findAllByRole, findByRole } from './support/queries.js'

vi.mock('../src/domain/library/handover.js', () => ({
  queueDownload: vi.fn(async () => {}),
  scheduleDownloads: vi.fn(async () => {}),
  cancelDownload: vi.fn(async () => {}),
  startInstall: vi.fn(async () => {}),
  dropToBeInstalled: vi.fn(async () => {}),
  resetLibraryItem: vi.fn(async () => {}),
}))
vi.mock('@imengyu/vue3-context-menu', () => ({ default: { showContextMenu: vi.fn() } }))
// Drag lists are recorded so that a test can end a drag the way Sortable does.
const sortables = []
vi.mock('sortablejs', () => ({
  default: {
    create: (el, options) => {
      const s = {
        el,
        options,
        destroyed: false,
        destroy() {
          this.destroyed = true
        },
      }
      sortables.push(s)
      return s
    },
  },
}))

const handover = await import('../src/domain/library/handover.js')
const { default: ContextMenu } = await import('@imengyu/vue3-context-menu')
const { default: Library } = await import('../src/components/Library.vue')

let bridge
let store
let dialogAnswer
let pathExists
let openFileAnswer

function item(id, extra = {}) {
  return libraryItem(id, { custom_name: `name ${id}`, ...extra })
}

beforeEach(async () => {
  vi.clearAllMocks()
  setActivePinia(createPinia())
  store = useConfigStore()
  store.setSettings({ ...store.getSettings, theme: 'dark' })
  store.setAppearance({ ...themePalettes.dark })
  dialogAnswer = null
  pathExists = () => true
  openFileAnswer = 0
  bridge = await installFakeBridge({
    handlers: {
      'plugin:dialog|open': () => dialogAnswer,
      path_exists: ({ pathStr }) => pathExists(pathStr),
      get_extension: () => 'exe',
      to_directory_path: ({ inputPath }) => inputPath.slice(0, inputPath.lastIndexOf('/')),
      get_file_icon: () => 'data:image/png;base64,AAAA',
      open_file: () => openFileAnswer,
    },
  })
  await storeDb.initConfig()
})

afterEach(() => {
  setLanguage('zh')
  delete window.__ipc
  // The toast container is kept by the widget library; drop it with the page.
  message.destroy()
  document.body.innerHTML = ''
})

async function mountLibrary() {
  store.setLibrary(await storeDb.SqliteQuery('library'))
  const wrapper = mount(Library, { global: { plugins: [Antd, i18n, rootPalette] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

function tabs(wrapper) {
  return findAllByRole(wrapper, 'tab')
}

function tabTitles(wrapper) {
  return tabs(wrapper).map((t) => t.text())
}

function selectedTab(wrapper) {
  return tabs(wrapper).find((t) => t.attributes('aria-selected') === 'true')
}

// The cards carry no role of their own; each shows its program's name.

function cardTitles(wrapper) {
  return wrapper.findAll('.library-card-title').map((t) => t.text())
}

// Opens the menu of a tab or card and answers its items as the context-menu component got them.
async function menuOf(target) {
  ContextMenu.showContextMenu.mockClear()
  target.element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 6 }))
  await flushPromises()
  const call = ContextMenu.showContextMenu.mock.calls[0]
  return call ? call[0] : null
}

function labels(menu) {
  return menu.items.filter((i) => !i.hidden).map((i) => i.label)
}

function click(menu, label) {
  const found = (list) => {
    for (const i of list) {
      if (i.label === label) return i
      const child = i.children && found(i.children)
      if (child) return child
    }
    return null
  }
  found(menu.items).onClick()
}

function confirmDialog() {
  return document.querySelector('.delete-modal-class')
}

async function pressOk() {
  findByRole(confirmDialog(), 'button', { name: '确认' }).element.click()
  await flushPromises()
}

// The category name dialog, titled as it was opened.
function nameDialog(title) {
  return findByRole(document, 'dialog', { name: title })
}

// The card's status button showing `label`.
function statusButtons(wrapper, label) {
  return findAllByRole(wrapper, 'button', { name: label })
}

describe('Library page', () => {
  it('shows the first category with its cards and status buttons, and runs the scheduler after the load', async () => {
    await storeDb.SqliteInsert('default', item('A', { status: 0 }))
    await storeDb.SqliteInsert('default', item('B', { status: 1 }))
    await storeDb.SqliteInsert('default', item('C', { status: 2 }))
    await storeDb.SqliteInsert('default', item('D', { status: 3, icon: 'data:image/png;base64,QQ==' }))
    await storeDb.SqliteInsert('default', item('E', { status: 4 }))
    await storeDb.SqliteInsert('default', item('F', { status: 9 }))
    const wrapper = await mountLibrary()
    expect(tabTitles(wrapper)).toEqual(['默认'])
    expect(cardTitles(wrapper)).toEqual(['A', 'B', 'C', 'D', 'E', 'F'].map((id) => `name ${id}`))
    const buttons = wrapper.findAll('.library-card').map((c) => {
      const [b] = findAllByRole(c, 'button')
      return b ? [b.text(), b.attributes('disabled') !== undefined] : null
    })
    expect(buttons).toEqual([['下载', false], ['下载中', true], ['待安装', false], ['启动', false], ['更新', false], null])
    expect(store.getActiveLibraryKey).toBe('default')
    expect(handover.scheduleDownloads).toHaveBeenCalledTimes(1)
    expect(document.documentElement.style.getPropertyValue('--main-background-color')).toBe('#2B2B2BFF')
  })

  it('creates a category last without changing the shown one, and refuses an empty name', async () => {
    const wrapper = await mountLibrary()
    await findByRole(wrapper, 'button', { name: 'plus' }).trigger('click')
    await flushPromises()
    const dialog = nameDialog('新建分类')
    findByRole(dialog, 'button', { name: '确认' }).element.click()
    await flushPromises()
    expect(document.querySelector('.ant-message').textContent).toContain('新分类名称不能为空')
    expect(document.querySelector('.dark-error-message')).not.toBeNull()
    await findByRole(dialog, 'textbox').setValue('Games')
    findByRole(dialog, 'button', { name: '确认' }).element.click()
    await flushPromises()
    expect(tabTitles(wrapper)).toEqual(['默认', 'Games'])
    expect(selectedTab(wrapper).text()).toBe('默认')
    expect(bridge.query(DB_NAME, 'SELECT title FROM library ORDER BY sort_order').map((r) => r.title)).toEqual(['默认', 'Games'])
  })

  it('renames a category from its tab menu, and opens no menu off the tab buttons', async () => {
    await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    const wrapper = await mountLibrary()
    expect(await menuOf(wrapper.find('.ant-tabs-nav'))).toBeNull()
    const menu = await menuOf(tabs(wrapper)[1])
    expect(menu.theme).toBe('dark')
    expect(labels(menu)).toEqual(['重命名', '删除', '添加本地资源'])
    click(menu, '重命名')
    await flushPromises()
    const dialog = nameDialog('编辑分类')
    expect(findByRole(dialog, 'textbox').element.value).toBe('Two')
    await findByRole(dialog, 'textbox').setValue('Second')
    findByRole(dialog, 'button', { name: '确认' }).element.click()
    await flushPromises()
    expect(tabTitles(wrapper)).toEqual(['默认', 'Second'])
    expect(bridge.query(DB_NAME, "SELECT title FROM library WHERE key = 'TabTwoTabTwoTabTwoTab'")[0].title).toBe('Second')
  })

  it('warns instead of deleting the only category', async () => {
    const wrapper = await mountLibrary()
    click(await menuOf(tabs(wrapper)[0]), '删除')
    await flushPromises()
    expect(confirmDialog()).toBeNull()
    expect(document.querySelector('.dark-warning-message').textContent).toContain('必须存在一个分类')
  })

  it('deletes a category after confirmation and shows the first one', async () => {
    await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    await storeDb.SqliteInsert('TabTwoTabTwoTabTwoTab', item('X'))
    const wrapper = await mountLibrary()
    await tabs(wrapper)[1].trigger('click')
    await flushPromises()
    expect(cardTitles(wrapper)).toEqual(['name X'])
    click(await menuOf(tabs(wrapper)[1]), '删除')
    await flushPromises()
    expect(confirmDialog().textContent).toContain('删除分类同时会删除分类下所有库，是否确认删除')
    expect(wrapper.find('.delete-modal-box .delete-modal-class').exists()).toBe(true)
    await pressOk()
    expect(tabTitles(wrapper)).toEqual(['默认'])
    expect(store.getActiveLibraryKey).toBe('default')
    expect(bridge.query(DB_NAME, "SELECT name FROM sqlite_master WHERE name = 'TabTwoTabTwoTabTwoTab'")).toEqual([])
  })

  it('built again after another tab, shows the first category read afresh, at the top and with no dialog of before', async () => {
    await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    await storeDb.SqliteInsert('default', item('A'))
    await storeDb.SqliteInsert('TabTwoTabTwoTabTwoTab', item('X'))
    store.setSelectTabActive('library')
    const wrapper = await mountLibrary()
    await tabs(wrapper)[1].trigger('click')
    await flushPromises()
    click(await menuOf(wrapper.find('.library-card')), '属性')
    await flushPromises()
    await expectDialog('.app-modal-class', true)
    click(await menuOf(tabs(wrapper)[1]), '删除')
    await flushPromises()
    await expectDialog('.delete-modal-class', true)
    wrapper.find('.library-page').element.scrollTop = 120

    // The main page destroys the library page when another tab is chosen and creates a new one
    // on return.
    store.setSelectTabActive('appstore')
    wrapper.unmount()
    await flushPromises()
    // Added elsewhere while the page was gone.
    await storeDb.SqliteInsert('default', item('B'))
    store.setSelectTabActive('library')
    const again = await mountLibrary()

    expect(selectedTab(again).text()).toBe('默认')
    expect(cardTitles(again)).toEqual(['name A', 'name B'])
    expect(store.getActiveLibraryKey).toBe('default')
    await expectDialog('.app-modal-class', false)
    await vi.waitFor(() => expect(confirmDialog()).toBeNull())
    expect(again.find('.library-page').element.scrollTop).toBe(0)
    // Nothing of the visit before comes back: the properties dialog opens on the item it is given.
    click(await menuOf(again.find('.library-card')), '属性')
    await flushPromises()
    expect(again.find('.app-modal-name').element.value).toBe('A')
  })

  it('adds a chosen file to the right-clicked tab, reloading only when that tab is shown', async () => {
    await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    const wrapper = await mountLibrary()
    dialogAnswer = '/opt/tools/editor.bin'
    click(await menuOf(tabs(wrapper)[1]), '文件')
    await flushPromises()
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|open').args).toMatchObject({ multiple: false, directory: false })
    expect(cardTitles(wrapper)).toEqual([])
    expect(bridge.query(DB_NAME, 'SELECT name FROM "TabTwoTabTwoTabTwoTab"')).toEqual([{ name: 'editor' }])

    dialogAnswer = '/opt/games'
    click(await menuOf(tabs(wrapper)[0]), '文件夹')
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:dialog|open')[1].args).toMatchObject({ multiple: false, directory: true })
    expect(cardTitles(wrapper)).toEqual(['games'])

    dialogAnswer = null
    click(await menuOf(tabs(wrapper)[0]), '文件')
    await flushPromises()
    expect(cardTitles(wrapper)).toEqual(['games'])
  })

  it.each([
    ['a queued package with one category', item('A', { status: 1 }), 1, ['从库中移除', '属性'], false],
    [
      'an installed package with two categories',
      item('A', { status: 3, path: '/p/a' }),
      2,
      ['管理员权限打开', '打开目录', '卸载', '从库中移除', '属性', '移动到'],
      true,
    ],
    ['a local item', item('A', { status: 3, path: '/p/a', source: 'local' }), 1, ['管理员权限打开', '打开目录', '从库中移除', '属性'], false],
  ])('offers the card menu of %s', async (_what, row, count, expected, divided) => {
    if (count > 1) await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    await storeDb.SqliteInsert('default', row)
    const wrapper = await mountLibrary()
    const menu = await menuOf(wrapper.find('.library-card'))
    expect(labels(menu)).toEqual(expected)
    expect(menu.items.find((i) => i.label === '属性').divided).toBe(divided ? 'up' : false)
    if (divided) expect(menu.items.at(-1).children.map((c) => c.label)).toEqual(['Two'])
  })

  it('removes a card after confirmation and cancels its download', async () => {
    await storeDb.SqliteInsert('default', item('A'))
    await storeDb.SqliteInsert('default', item('B'))
    const wrapper = await mountLibrary()
    click(await menuOf(wrapper.findAll('.library-card')[0]), '从库中移除')
    await flushPromises()
    expect(confirmDialog().textContent).toContain('确认从库中移除当前库成员')
    await pressOk()
    expect(cardTitles(wrapper)).toEqual(['name B'])
    expect(handover.cancelDownload.mock.calls).toEqual([['A']])
    expect(bridge.query(DB_NAME, 'SELECT id, sort_order FROM "default"')).toEqual([{ id: 'B', sort_order: 0 }])
  })

  it('moves a card to another category', async () => {
    await storeDb.SqliteLibraryInit('TabTwoTabTwoTabTwoTab', 'Two')
    await storeDb.SqliteInsert('default', item('A', { status: 3, path: '/p/a' }))
    const wrapper = await mountLibrary()
    click(await menuOf(wrapper.find('.library-card')), 'Two')
    await flushPromises()
    expect(cardTitles(wrapper)).toEqual([])
    expect(bridge.query(DB_NAME, 'SELECT id FROM "TabTwoTabTwoTabTwoTab"')).toEqual([{ id: 'A' }])
  })

  it('starts a program from its card and queues a download, ignoring a second click while busy', async () => {
    await storeDb.SqliteInsert('default', item('A', { status: 3, path: '/p/a', cmd: '-q', runas: true }))
    await storeDb.SqliteInsert('default', item('B', { status: 0 }))
    let release
    handover.queueDownload.mockImplementationOnce(() => new Promise((r) => (release = r)))
    const wrapper = await mountLibrary()
    const [a] = statusButtons(wrapper, '启动')
    const [b] = statusButtons(wrapper, '下载')
    await a.trigger('click')
    await b.trigger('click')
    await b.trigger('click')
    release()
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: 'runas', file: '/p/a', params: '-q' }])
    expect(handover.queueDownload).toHaveBeenCalledTimes(1)
  })

  it.each([
    [0, 2, ['B', 'C', 'A', 'D']],
    [3, 0, ['D', 'A', 'B', 'C']],
    [1, 3, ['A', 'C', 'D', 'B']],
  ])('drags the card at %i to %i and stores the new order', async (from, to, expected) => {
    for (const id of ['A', 'B', 'C', 'D']) await storeDb.SqliteInsert('default', item(id))
    sortables.length = 0
    const wrapper = await mountLibrary()
    const live = sortables.filter((s) => !s.destroyed)
    expect(live).toHaveLength(1)
    expect(live[0].options.animation).toBe(150)
    // Sortable has already moved the card in the DOM when it reports the drop.
    const pane = live[0].el
    const cards = [...pane.querySelectorAll('.library-card')]
    const moved = cards[from]
    const rest = cards.filter((c) => c !== moved)
    pane.insertBefore(moved, rest[to] ?? null)
    live[0].options.onEnd({ item: moved, from: pane, to: pane, oldIndex: from, newIndex: to })
    await flushPromises()
    expect(cardTitles(wrapper)).toEqual(expected.map((id) => `name ${id}`))
    expect([...pane.querySelectorAll('.library-card')].map((c) => c.dataset.id)).toEqual(expected)
    expect(bridge.query(DB_NAME, 'SELECT id, sort_order FROM "default" ORDER BY sort_order')).toEqual(expected.map((id, i) => ({ id, sort_order: i })))
    // A reload makes new drag lists and drops the old ones.
    store.setlibraryNotify(!store.getlibraryNotify)
    await flushPromises()
    expect(sortables.filter((s) => !s.destroyed)).toHaveLength(1)
    expect(cardTitles(wrapper)).toEqual(expected.map((id) => `name ${id}`))
  })

  it.each([
    ['zh', '启动失败:2', 2],
    ['en', 'Startup failed:5', 5],
  ])('reports a start the shell refuses in %s as %s', async (language, text, code) => {
    setLanguage(language)
    openFileAnswer = code
    await storeDb.SqliteInsert('default', item('A', { status: 3, path: '/p/a' }))
    const wrapper = await mountLibrary()
    await findByRole(wrapper, 'button', { name: language === 'zh' ? '启动' : 'Start' }).trigger('click')
    await flushPromises()
    expect(document.querySelector('.dark-error-message').textContent).toBe(text)
  })

  it('reloads the shown category when the change signal flips', async () => {
    const wrapper = await mountLibrary()
    await storeDb.SqliteInsert('default', item('A'))
    store.setlibraryNotify(!store.getlibraryNotify)
    await flushPromises()
    expect(cardTitles(wrapper)).toEqual(['name A'])
    expect(handover.scheduleDownloads).toHaveBeenCalledTimes(2)
  })
})

describe('properties dialog', () => {
  async function openProperties(wrapper) {
    click(await menuOf(wrapper.find('.library-card')), '属性')
    await flushPromises()
  }

  it('shows the stored values, saves them and reloads the cards', async () => {
    pathExists = (p) => p === '/opt/new/app'
    await storeDb.SqliteInsert('default', item('A', { status: 0, runas: true, cmd: '-a', path: '/old' }))
    const wrapper = await mountLibrary()
    await openProperties(wrapper)
    expect(document.querySelector('.app-modal-class .ant-modal-title').textContent).toBe('属性')
    expect(wrapper.find('.app-modal-name').element.value).toBe('A')
    expect(wrapper.find('.app-modal-runas input').element.checked).toBe(true)
    await wrapper.find('.app-modal-custom-name').setValue('Renamed')
    await wrapper.find('.app-modal-path').setValue('/opt/new/app')
    await wrapper.find('.app-modal-runas input').setValue(false)
    findByRole(document, 'button', { name: '修改' }).element.click()
    await flushPromises()
    expect(document.querySelector('.dark-success-message').textContent).toContain('属性修改成功')
    expect(cardTitles(wrapper)).toEqual(['Renamed'])
    expect(statusButtons(wrapper, '启动')).toHaveLength(1)
    expect(bridge.query(DB_NAME, 'SELECT runas, cmd, path FROM "default"')).toEqual([{ runas: 'false', cmd: '-a', path: '/opt/new/app' }])
    await expectDialog('.app-modal-class', false)
  })

  it('takes typing in every field but the original name', async () => {
    await storeDb.SqliteInsert('default', item('A', { path: '/old', cmd: '-a' }))
    const wrapper = await mountLibrary()
    await openProperties(wrapper)
    const fields = [
      ['.app-modal-name', true],
      ['.app-modal-custom-name', false],
      ['.app-modal-path', false],
      ['.app-modal-cmd', false],
    ]
    expect(fields.map(([css]) => [css, document.querySelector(`.app-modal-class ${css}`).readOnly])).toEqual(fields)
  })

  it('keeps the dialog open on a refused save, and cancel drops the edits', async () => {
    pathExists = () => false
    await storeDb.SqliteInsert('default', item('A', { path: '/old' }))
    const wrapper = await mountLibrary()
    await openProperties(wrapper)
    await wrapper.find('.app-modal-path').setValue('/nowhere')
    findByRole(document, 'button', { name: '修改' }).element.click()
    await flushPromises()
    expect(document.querySelector('.dark-error-message').textContent).toContain('安装包不存在，请重新下载')
    await expectDialog('.app-modal-class', true)
    findByRole(document, 'button', { name: '取消' }).element.click()
    await flushPromises()
    await expectDialog('.app-modal-class', false)
    await openProperties(wrapper)
    expect(wrapper.find('.app-modal-path').element.value).toBe('/old')
    expect(bridge.query(DB_NAME, 'SELECT path FROM "default"')).toEqual([{ path: '/old' }])
  })
})
