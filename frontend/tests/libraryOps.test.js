// Category operations and item flows of the library page against real SQLite (the fake bridge);
// the download scheduler and install monitor are replaced by recorders.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { useConfigStore } from '../src/store/config.js'
import { libraryItem } from './support/libraryItem.js'

vi.mock('../src/domain/library/handover.js', () => ({
  queueDownload: vi.fn(async () => {}),
  scheduleDownloads: vi.fn(async () => {}),
  cancelDownload: vi.fn(async () => {}),
  startInstall: vi.fn(async () => {}),
  dropToBeInstalled: vi.fn(async () => {}),
  resetLibraryItem: vi.fn(async () => {}),
}))
vi.mock('../src/domain/library/notify.js', () => ({
  notifyError: vi.fn(),
  notifyWarning: vi.fn(),
  notifySuccess: vi.fn(),
}))

const handover = await import('../src/domain/library/handover.js')
const notify = await import('../src/domain/library/notify.js')
const categories = await import('../src/domain/library/categories.js')
const items = await import('../src/domain/library/items.js')
const { saveProperties, workingCopy } = await import('../src/domain/library/properties.js')
const { setLibraryItemStatus } = await import('../src/store/download.js')

let bridge
let store
let files
let openFileAnswer

// A tiny machine: paths that exist, with their kind.
function machineHandlers() {
  return {
    path_exists: ({ pathStr }) => files.has(pathStr),
    get_extension: ({ path }) => {
      const kind = files.get(path)
      if (!kind) return ''
      if (kind === 'folder') return 'folder'
      const name = path.split(/[\\/]/).pop()
      const dot = name.lastIndexOf('.')
      return dot > 0 ? name.slice(dot + 1).toLowerCase() : ''
    },
    to_directory_path: ({ inputPath }) => {
      if (files.get(inputPath) === 'folder') return inputPath
      const cut = Math.max(inputPath.lastIndexOf('\\'), inputPath.lastIndexOf('/'))
      return cut < 0 ? '' : inputPath.slice(0, cut)
    },
    get_file_icon: ({ path }) => (files.has(path) ? `data:image/png;base64,${btoa(path)}` : ''),
    open_file: () => openFileAnswer,
    cmd_exec: () => {
      throw '命令无任何输出'
    },
  }
}

beforeEach(async () => {
  vi.clearAllMocks()
  setActivePinia(createPinia())
  store = useConfigStore()
  store.setSettings({ ...store.getSettings, theme: 'light' })
  files = new Map([
    ['C:\\Tools\\my.app.exe', 'file'],
    ['D:\\Games\\Foo', 'folder'],
    ['C:\\Tools', 'folder'],
    ['/home/u/bin/tool.sh', 'file'],
  ])
  openFileAnswer = 0
  bridge = await installFakeBridge({ handlers: machineHandlers() })
  await storeDb.initConfig()
  store.setLibrary(await storeDb.SqliteQuery('library'))
})

afterEach(() => {
  delete window.__ipc
})

function rows(query, values) {
  return bridge.query(DB_NAME, query, values)
}

function order(table) {
  return rows(`SELECT id, sort_order FROM "${table}" ORDER BY sort_order`).map((r) => [r.id, r.sort_order])
}

const item = libraryItem

async function seed(table, list) {
  for (const row of list) await storeDb.SqliteInsert(table, row)
  await items.loadCategory(table)
}

describe('categories', () => {
  it('creates a category last with a 21-letter key, keeping the list object', async () => {
    const list = store.getLibrary
    const key = await categories.createCategory(' ')
    expect(key).toMatch(/^[A-Za-z]{21}$/)
    expect(store.getLibrary).toBe(list)
    expect(store.getLibrary.map((c) => c.title)).toEqual(['默认', ' '])
    expect(rows('SELECT key, title, sort_order FROM library ORDER BY sort_order')).toEqual([
      { key: 'default', title: '默认', sort_order: 0 },
      { key, title: ' ', sort_order: 1 },
    ])
    expect(rows(`SELECT count(*) AS n FROM "${key}"`)[0].n).toBe(0)
  })

  it.each([
    ['', false],
    [' ', true],
    ['默认', true],
  ])('accepts the name %j: %s', (name, ok) => {
    expect(categories.isValidCategoryName(name)).toBe(ok)
  })

  it('renames a category and keeps its key and items', async () => {
    const key = await categories.createCategory('Tools')
    await storeDb.SqliteInsert(key, item('A'))
    await categories.renameCategory(key, 'Utilities')
    expect(store.getLibrary.find((c) => c.key === key).title).toBe('Utilities')
    expect(rows('SELECT title FROM library WHERE key = ?', [key])[0].title).toBe('Utilities')
    expect(rows(`SELECT id FROM "${key}"`)).toEqual([{ id: 'A' }])
  })

  it('deletes the second of three categories with its table and replaces the list', async () => {
    const b = await categories.createCategory('B')
    const c = await categories.createCategory('C')
    const before = store.getLibrary
    await categories.deleteCategory(b)
    expect(store.getLibrary).not.toBe(before)
    expect(store.getLibrary.map((x) => x.key)).toEqual(['default', c])
    expect(rows('SELECT key, sort_order FROM library ORDER BY sort_order')).toEqual([
      { key: 'default', sort_order: 0 },
      { key: c, sort_order: 1 },
    ])
    expect(rows('SELECT name FROM sqlite_master WHERE name = ?', [b])).toEqual([])
  })

  it('refuses to delete the only category', () => {
    expect(categories.canDeleteCategory()).toBe(false)
  })

  it('leaves the state unchanged when the database refuses the write', async () => {
    const b = await categories.createCategory('B')
    bridge = await installFakeBridge({ handlers: machineHandlers(), failOn: () => true })
    // The handle is the loaded name; the new fake does not have it loaded, so every call fails.
    await expect(categories.createCategory('X')).rejects.toBeDefined()
    await expect(categories.renameCategory(b, 'Y')).rejects.toBeDefined()
    await expect(categories.deleteCategory(b)).rejects.toBeDefined()
    expect(store.getLibrary.map((c) => c.title)).toEqual(['默认', 'B'])
  })
})

describe('local items', () => {
  it.each([
    ['C:\\Tools\\my.app.exe', 'my.app'],
    ['D:\\Games\\Foo', 'Foo'],
    ['/home/u/bin/tool.sh', 'tool'],
    ['/home/u/.profile', '.profile'],
    ['/home/u/archive.tar.gz', 'archive.tar'],
    ['/home/u/dir/', 'dir'],
  ])('names %s as %s', (path, name) => {
    expect(items.localItemName(path)).toBe(name)
  })

  it('adds a file and a folder with every column', async () => {
    const file = await items.addLocalItem('default', 'C:\\Tools\\my.app.exe', 'file')
    const folder = await items.addLocalItem('default', 'D:\\Games\\Foo', 'folder')
    const [f, d] = await storeDb.SqliteQuery('default')
    expect(file.id).toMatch(/^local\.[A-Za-z]{15}$/)
    expect(f).toMatchObject({
      id: file.id,
      source: 'local',
      custom_name: 'my.app',
      name: 'my.app',
      version: '',
      type: 'exe',
      install_location: 'C:\\Tools',
      uninstall: '',
      status: 3,
      path: 'C:\\Tools\\my.app.exe',
      cmd: '',
      runas: 'false',
      install_type: 'local',
      sort_order: 0,
    })
    expect(f.icon).toMatch(/^data:image\/png;base64,/)
    expect(Number(f.add_time)).toBeGreaterThan(1.6e12)
    expect(d).toMatchObject({ id: folder.id, type: 'folder', install_location: 'D:\\Games\\Foo', name: 'Foo', sort_order: 1 })
  })
})

describe('starting and folders', () => {
  it.each([
    ['true', 'runas'],
    ['false', 'open'],
  ])('starts an item whose runas is %s with the verb %s and its stored command line', async (runas, verb) => {
    await items.startItem(item('A', { path: 'C:\\Tools\\my.app.exe', cmd: '--fast', runas, status: 3 }))
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: verb, file: 'C:\\Tools\\my.app.exe', params: '--fast' }])
    expect(notify.notifyError).not.toHaveBeenCalled()
  })

  it('reports a refused start with the shell code, and a missing program without starting', async () => {
    openFileAnswer = 2
    await items.startItem(item('A', { path: 'C:\\Tools\\my.app.exe', status: 3 }))
    expect(notify.notifyError).toHaveBeenCalledWith('libraryOpenFileError', ':2')
    await items.openAsAdmin(item('B', { path: 'C:\\gone.exe', status: 3 }))
    expect(notify.notifyError).toHaveBeenLastCalledWith('commonOpenPathNoExist')
    expect(bridge.calls.filter((c) => c.cmd === 'open_file')).toHaveLength(1)
  })

  it('opens the folder of a file, and reports missing paths and folders', async () => {
    await items.openItemDirectory(item('A', { path: 'C:\\Tools\\my.app.exe' }))
    await items.openItemDirectory(item('B', { path: 'C:\\nothing.exe' }))
    files.set('bare', 'file')
    await items.openItemDirectory(item('C', { path: 'bare' }))
    await Promise.resolve()
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: 'open', file: 'C:\\Tools', params: '' }])
    expect(notify.notifyError.mock.calls).toEqual([['commonPathNoExist'], ['commonDirPathFailed']])
  })
})

describe('card buttons', () => {
  it('queues a package that is not downloaded and does nothing while it downloads or for an update', async () => {
    const a = item('A', { status: 0 })
    await items.cardAction(a)
    await items.cardAction(item('B', { status: 1 }))
    await items.cardAction(item('C', { status: 4 }))
    expect(handover.queueDownload.mock.calls).toEqual([[a]])
    expect(bridge.commands().filter((c) => !c.startsWith('plugin:sql'))).toEqual([])
  })

  it('installs a waiting installer, drops a missing one, and ignores an item without one', async () => {
    files.set('/dl/A.exe', 'file')
    store.setToBeInstalled([
      { id: 'A', name: 'A', path: '/dl/A.exe' },
      { id: 'B', name: 'B', path: '/dl/B.exe' },
    ])
    await items.cardAction(item('A', { status: 2 }))
    await items.cardAction(item('B', { status: 2 }))
    await items.cardAction(item('C', { status: 2 }))
    expect(handover.startInstall.mock.calls).toEqual([[{ id: 'A', name: 'A', path: '/dl/A.exe' }]])
    expect(handover.dropToBeInstalled.mock.calls).toEqual([['B']])
    expect(notify.notifyError.mock.calls).toEqual([['commonInstallPathNoExist']])
  })
})

describe('uninstall', () => {
  it.each([
    ['del /f /q C:\\apps\\tool.exe', 'del /f /q "C:\\apps\\tool.exe"'],
    ['rmdir /s /q D:\\apps\\my tool', 'rmdir /s /q "D:\\apps\\my tool"'],
    ['del /f /q "C:\\a b\\t.exe"', 'del /f /q "C:\\a b\\t.exe"'],
    ['rmdir /s /q "/sw/Pub.Zip/link/"', 'rmdir /s /q "/sw/Pub.Zip/link"'],
    ['rmdir /s /q "D:\\apps\\link\\"', 'rmdir /s /q "D:\\apps\\link"'],
    ['rmdir /s /q /sw/link//', 'rmdir /s /q "/sw/link"'],
    ['rmdir /s /q "/"', null],
    ['del /f /q C:\\x.exe" & calc & "', null],
    ['del /f /q C:\\%PATH%\\x.exe', null],
    ['del /f /q C:\\x.exe\r\ncalc', null],
    ['format C:', null],
    ['del /f /q ', null],
    ['', null],
  ])('runs the stored command %j as %j', (stored, command) => {
    expect(items.portableUninstallCommand(stored)).toBe(command)
  })

  it("runs a portable item's delete command and resets the item even though cmd printed nothing", async () => {
    const a = item('A', { install_type: 'portable', uninstall: 'del /f /q C:\\apps\\A.exe', path: 'C:\\apps\\A.exe', status: 3 })
    await items.uninstallItem(a)
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_exec').map((c) => c.args)).toEqual([
      { exePath: 'cmd.exe', args: ['/C', 'del /f /q "C:\\apps\\A.exe"'], hideWindows: true, wait: 10 },
    ])
    expect(handover.resetLibraryItem.mock.calls).toEqual([['A']])
  })

  it('keeps the item when cmd times out or the stored command is refused', async () => {
    bridge = await installFakeBridge({
      handlers: {
        ...machineHandlers(),
        cmd_exec: () => {
          throw '命令执行超时'
        },
      },
    })
    const a = item('A', { install_type: 'portable (zip)', uninstall: 'rmdir /s /q D:\\apps\\A', path: 'D:\\apps\\A', status: 3 })
    await expect(items.uninstallItem(a)).rejects.toBe('命令执行超时')
    await expect(items.uninstallItem({ ...a, uninstall: 'rmdir /s /q "D:\\apps" & calc' })).rejects.toThrow(/refused/)
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_exec')).toHaveLength(1)
    expect(handover.resetLibraryItem).not.toHaveBeenCalled()
  })

  it.each([
    { what: 'cmd is missing', answer: { reject: '命令执行失败: program not found' }, remains: true, shown: ':命令执行失败: program not found' },
    { what: 'cmd refuses the command', answer: { resolve: 'cmd: unsupported command: x\n' }, remains: true, shown: ':cmd: unsupported command: x' },
    { what: 'cmd ran silently but the file is still there', answer: { reject: '命令无任何输出' }, remains: true, shown: ':/sw/A.exe' },
    { what: 'the time-out', answer: { reject: '命令执行超时' }, remains: false, shown: ':命令执行超时' },
    { what: 'the check of the file fails', answer: { reject: '命令无任何输出' }, existsFails: 'disk gone', shown: ':disk gone' },
    { what: 'the file was already gone', answer: { resolve: 'Could Not Find /sw/A.exe\n' }, remains: false, shown: null },
    { what: 'cmd deleted it', answer: { reject: '命令无任何输出' }, remains: false, shown: null },
  ])('uninstalls a portable item when $what: the failure is shown, or the item reset', async ({ answer, remains, existsFails, shown }) => {
    if (remains) files.set('/sw/A.exe', 'file')
    const handlers = machineHandlers()
    bridge = await installFakeBridge({
      handlers: {
        ...handlers,
        cmd_exec: () => {
          if (answer.reject) throw answer.reject
          return answer.resolve
        },
        path_exists: (args) => {
          if (existsFails) throw existsFails
          return handlers.path_exists(args)
        },
      },
    })
    const a = item('A', { install_type: 'portable', uninstall: 'del /f /q "/sw/A.exe"', path: '/sw/A.exe', status: 3 })
    if (shown === null) {
      await items.uninstallItem(a)
      expect(notify.notifyError).not.toHaveBeenCalled()
      expect(handover.resetLibraryItem.mock.calls).toEqual([['A']])
    } else {
      await expect(items.uninstallItem(a)).rejects.toBeDefined()
      expect(notify.notifyError.mock.calls).toEqual([['libraryUninstallFailed', shown]])
      expect(handover.resetLibraryItem).not.toHaveBeenCalled()
    }
  })

  it('shows a stored uninstall command that it refuses to run', async () => {
    const a = item('A', { install_type: 'portable', uninstall: 'format C:', path: 'C:\\a.exe', status: 3 })
    await expect(items.uninstallItem(a)).rejects.toThrow(/refused/)
    expect(notify.notifyError.mock.calls).toEqual([['libraryUninstallFailed', ':format C:']])
    expect(bridge.commands()).not.toContain('cmd_exec')
  })

  it('opens the list of installed programs for an installed package, then resets it', async () => {
    await items.uninstallItem(item('A', { install_type: 'exe', path: 'C:\\P\\a.exe', status: 3 }))
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: 'open', file: 'control.exe', params: 'appwiz.cpl' }])
    expect(handover.resetLibraryItem.mock.calls).toEqual([['A']])
  })

  it('shows that the list of installed programs could not be opened and keeps the item', async () => {
    bridge = await installFakeBridge({ handlers: { ...machineHandlers(), open_file: () => 2 } })
    await expect(items.uninstallItem(item('A', { install_type: 'exe', path: 'C:\\P\\a.exe', status: 3 }))).rejects.toBeDefined()
    expect(notify.notifyError.mock.calls).toEqual([['libraryUninstallFailed', ':2']])
    expect(handover.resetLibraryItem).not.toHaveBeenCalled()
  })

  it.each([
    [{ path: 'C:\\a.exe', source: 'winget' }, true],
    [{ path: '', source: 'winget' }, false],
    [{ path: 'C:\\a.exe', source: 'local' }, false],
  ])('offers uninstall for %j: %s', (fields, offered) => {
    expect(items.canUninstall(item('A', fields))).toBe(offered)
  })
})

describe('removing, moving and reordering', () => {
  it('removes an item from the shown category and cancels its download', async () => {
    await seed('default', [item('A'), item('B'), item('C')])
    // The cancel marks the item in the shown rows: by then the card must be gone from them.
    let shownAtCancel = null
    handover.cancelDownload.mockImplementationOnce(async () => {
      shownAtCancel = store.getActiveLibrary.map((r) => r.id)
    })
    await items.removeItem('default', store.getActiveLibrary[1])
    expect(handover.cancelDownload.mock.calls).toEqual([['B']])
    expect(shownAtCancel).toEqual(['A', 'C'])
    expect(order('default')).toEqual([
      ['A', 0],
      ['C', 1],
    ])
    expect(store.getActiveLibrary.map((r) => r.id)).toEqual(['A', 'C'])
  })

  it('moves an item last into another category with every column, renumbering the one it left', async () => {
    const other = await categories.createCategory('Other')
    await storeDb.SqliteInsert(other, item('X'))
    await seed('default', [item('A'), item('B', { runas: true, cmd: '-v', status: 3 }), item('C')])
    await items.moveLibraryItem('default', other, 'B')
    expect(order('default')).toEqual([
      ['A', 0],
      ['C', 1],
    ])
    expect(order(other)).toEqual([
      ['X', 0],
      ['B', 1],
    ])
    expect(rows(`SELECT runas, cmd, status FROM "${other}" WHERE id = 'B'`)).toEqual([{ runas: 'true', cmd: '-v', status: 3 }])
    expect(store.getActiveLibrary.map((r) => r.id)).toEqual(['A', 'C'])
  })

  it('keeps the item where it is when writing it into the target fails', async () => {
    await seed('default', [item('A'), item('B')])
    await expect(items.moveLibraryItem('default', 'NoSuchTableInThisDbXY', 'B')).rejects.toBeDefined()
    expect(order('default')).toEqual([
      ['A', 0],
      ['B', 1],
    ])
  })

  it.each([
    [0, 2, ['B', 'C', 'A', 'D']],
    [3, 0, ['D', 'A', 'B', 'C']],
    [1, 2, ['A', 'C', 'B', 'D']],
  ])('drags the card at %i to %i', async (from, to, expected) => {
    await seed(
      'default',
      ['A', 'B', 'C', 'D'].map((id) => item(id))
    )
    expect(await items.reorderItem('default', from, to)).toBe(true)
    expect(store.getActiveLibrary.map((r) => r.id)).toEqual(expected)
    expect(order('default')).toEqual(expected.map((id, i) => [id, i]))
  })

  it('ignores a drop at the same or an impossible place', async () => {
    await seed(
      'default',
      ['A', 'B'].map((id) => item(id))
    )
    for (const [from, to] of [
      [1, 1],
      [0, 2],
      [-1, 0],
    ])
      expect(await items.reorderItem('default', from, to)).toBe(false)
    expect(order('default')).toEqual([
      ['A', 0],
      ['B', 1],
    ])
  })

  it('never loses the dragged row when its insert at the new place fails', async () => {
    await seed(
      'default',
      ['A', 'B', 'C'].map((id) => item(id))
    )
    const fake = window.__ipc
    const invoke = fake.invoke.bind(fake)
    let failed = false
    fake.invoke = (cmd, args) => {
      if (!failed && cmd === 'plugin:sql|batch' && args.statements.some((s) => s.query.includes('sort_order + 1'))) {
        failed = true
        return Promise.reject('disk I/O error')
      }
      return invoke(cmd, args)
    }
    await expect(items.reorderItem('default', 0, 1)).rejects.toBe('disk I/O error')
    expect(
      order('default')
        .map(([id]) => id)
        .sort()
    ).toEqual(['A', 'B', 'C'])
  })
})

describe('rows shown without their icons', () => {
  // Icons as the add paths store them: an image as text, different for every row.
  const icon = (id) => `data:image/png;base64,${btoa('icon of ' + id)}`

  function storedIcons(table) {
    return Object.fromEntries(rows(`SELECT id, icon FROM "${table}"`).map((r) => [r.id, r.icon]))
  }

  async function seedWithIcons(table, ids) {
    await seed(
      table,
      ids.map((id) => item(id, { icon: id === 'D' ? '' : icon(id) }))
    )
  }

  it('loads a category without the icon column', async () => {
    await seedWithIcons('default', ['A', 'D'])
    const shown = store.getActiveLibrary
    expect(shown.map((r) => [r.id, 'icon' in r])).toEqual([
      ['A', false],
      ['D', false],
    ])
    expect(shown[0]).toMatchObject({ custom_name: 'A', source: 'winget', status: 0, sort_order: 0 })
  })

  it.each([
    ['a drag to another place', async () => expect(await items.reorderItem('default', 0, 2)).toBe(true)],
    ['a drag to the top', async () => expect(await items.reorderItem('default', 2, 0)).toBe(true)],
    ['a move into another category', async (other) => items.moveLibraryItem('default', other, 'B')],
    ['a status write of the scheduler', async () => setLibraryItemStatus('B', 1)],
    ['a removal', async () => items.removeItem('default', store.getActiveLibrary[1])],
    ['a properties edit', async () => expect(await saveProperties('default', { ...workingCopy(store.getActiveLibrary[0]), custom_name: 'Mine' })).toBe(true)],
  ])('keeps every stored icon through %s', async (what, act) => {
    const other = await categories.createCategory('Other')
    await storeDb.SqliteInsert(other, item('X', { icon: icon('X') }))
    await seedWithIcons('default', ['A', 'B', 'C', 'D'])
    // The properties dialog shows the path of an item read without its icon.
    await storeDb.SqliteUpdate('default', { id: 'A' }, { path: 'C:\\Tools\\my.app.exe' })
    await items.loadCategory('default')
    const before = { ...storedIcons('default'), ...storedIcons(other) }
    await act(other)
    const after = { ...storedIcons('default'), ...storedIcons(other) }
    // A properties edit takes the icon of the item's path; nothing else changes an icon.
    if (what === 'a properties edit') before.A = `data:image/png;base64,${btoa('C:\\Tools\\my.app.exe')}`
    for (const id of Object.keys(after)) expect([id, after[id]]).toEqual([id, before[id]])
    expect(Object.keys(after).sort()).toEqual(what === 'a removal' ? ['A', 'C', 'D', 'X'] : ['A', 'B', 'C', 'D', 'X'])
  })

  it("keeps the target's own row and icon when it holds the moved id already", async () => {
    const other = await categories.createCategory('Other')
    await storeDb.SqliteInsert(other, item('B', { icon: icon('theirs'), custom_name: 'theirs' }))
    await seedWithIcons('default', ['A', 'B'])
    await items.moveLibraryItem('default', other, 'B')
    expect(rows(`SELECT id, custom_name, icon, sort_order FROM "${other}"`)).toEqual([{ id: 'B', custom_name: 'theirs', icon: icon('theirs'), sort_order: 0 }])
    expect(order('default')).toEqual([['A', 0]])
  })
})

describe('loading', () => {
  it('applies only the latest of overlapping loads', async () => {
    const other = await categories.createCategory('Other')
    await storeDb.SqliteInsert(other, item('X'))
    await storeDb.SqliteInsert('default', item('A'))
    const first = items.loadCategory(other)
    const second = items.loadCategory('default')
    expect(await second).not.toBeNull()
    expect(await first).toBeNull()
    expect(store.getActiveLibraryKey).toBe('default')
    expect(store.getActiveLibrary.map((r) => r.id)).toEqual(['A'])
  })
})

describe('properties', () => {
  it('takes runas as a boolean from its stored text', () => {
    expect(workingCopy(item('A', { runas: 'true' })).runas).toBe(true)
    expect(workingCopy(item('A', { runas: 'false' })).runas).toBe(false)
  })

  it.each([
    [{ path: '', custom_name: '' }, 'libraryAppModalPathEmptyTip'],
    [{ path: 'C:\\Tools\\my.app.exe', custom_name: '' }, 'libraryAppModalNameEmptyTip'],
    [{ path: 'C:\\nope.exe', custom_name: 'n' }, 'commonInstallPathNoExist'],
    [{ path: '  ', custom_name: 'n' }, 'commonInstallPathNoExist'],
  ])('refuses %j with %s and writes nothing', async (fields, key) => {
    await seed('default', [item('A', { status: 0 })])
    const copy = { ...workingCopy(store.getActiveLibrary[0]), ...fields }
    expect(await saveProperties('default', copy)).toBe(false)
    expect(notify.notifyError.mock.calls).toEqual([[key]])
    expect(rows('SELECT status, path FROM "default"')).toEqual([{ status: 0, path: '' }])
  })

  it('saves, makes the item startable and flips the change signal', async () => {
    await seed('default', [item('A', { status: 0, runas: true, version: '2.0', name: 'Orig' })])
    const copy = { ...workingCopy(store.getActiveLibrary[0]), custom_name: 'Mine', path: 'D:\\Games\\Foo', cmd: '-x', runas: false }
    const signal = store.getlibraryNotify
    expect(await saveProperties('default', copy)).toBe(true)
    expect(rows('SELECT custom_name, name, path, status, cmd, runas, type, version FROM "default"')).toEqual([
      { custom_name: 'Mine', name: 'Orig', path: 'D:\\Games\\Foo', status: 3, cmd: '-x', runas: 'false', type: 'folder', version: '2.0' },
    ])
    expect(rows('SELECT icon FROM "default"')[0].icon).toMatch(/^data:image\/png/)
    expect(store.getlibraryNotify).toBe(!signal)
    expect(notify.notifySuccess.mock.calls).toEqual([['libraryAppModalChangeSuccess']])
  })
})
