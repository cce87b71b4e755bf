import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { libraryItem } from './support/libraryItem.js'
import { createPinia, setActivePinia } from 'pinia'
import { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { SETTINGS, TO_BE_INSTALLED } from '../src/db/schema.js'
import { useConfigStore } from '../src/store/config.js'
import {
  INSTALL_POLL_MS,
  checkPendingInstalls,
  deleteToBeInstalled,
  installAction,
  resetLibraryItem,
  startInstall,
  useInstallMonitorStore,
  watchInstalls,
} from '../src/modules/installMonitor.js'

const SECOND_CATEGORY = 'Secondcategorykeyxxxx'

let bridge
let store
let installed
let existing
let openAnswer
let listFails
let listHold

async function settle() {
  for (let i = 0; i < 200; i++) await Promise.resolve()
}

function handlers() {
  return {
    path_exists: ({ pathStr }) => existing.has(pathStr),
    open_file: () => openAnswer,
    delete_file: () => true,
    winget_list: async () => {
      if (listHold) await listHold
      if (listFails) throw '命令执行超时'
      return JSON.stringify(installed)
    },
    get_install_info: ({ id, name, version }) => infoFor(id, name, version),
    appstore_detail: ({ softwareId }) => JSON.stringify(detailOf(softwareId)),
    get_file_icon: ({ path }) => (path ? 'icon:' + path : ''),
    get_extension: ({ path }) => (path ? path.split('.').pop() : ''),
    to_directory_path: ({ inputPath }) => inputPath.split('\\').slice(0, -1).join('\\'),
  }
}

const defaultInfo = (id, name, version) => ({
  name,
  id,
  version,
  install_path: 'C:\\Apps\\Alpha\\alpha.exe',
  install_location: 'C:\\Apps\\Alpha',
  uninstall_string: '"C:\\Apps\\Alpha\\uninst.exe"',
})
let infoFor = defaultInfo
// The details command: for a cut id it names the whole one.
let detailOf = () => {
  throw 'No package found matching input criteria.'
}

function row(id, status) {
  return libraryItem(id, { status, install_location: 'keep', install_type: 'exe', cmd: '-x', runas: 'true' })
}

function item(id, table = 'default') {
  return bridge.query(DB_NAME, `SELECT * FROM "${table}" WHERE id = ?`, [id])[0]
}

function calls(cmd) {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
}

const ALPHA = { id: 'Pub.A', name: 'Alpha', path: '/dl/Pub.A.exe' }
const BETA = { id: 'Pub.B', name: 'Beta', path: '/dl/Pub.B.msi' }

// Two categories (SECOND first in tab order), both holding Alpha; Alpha and Beta waiting.
beforeEach(async () => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2026-05-01T12:00:00Z'))
  vi.spyOn(console, 'error').mockImplementation(() => {})
  // A fresh state: no timer, no pass running, no whole ids known.
  setActivePinia(createPinia())
  installed = []
  infoFor = defaultInfo
  detailOf = () => {
    throw 'No package found matching input criteria.'
  }
  existing = new Set([ALPHA.path, BETA.path])
  openAnswer = 0
  listFails = false
  listHold = null
  bridge = await installFakeBridge({ handlers: handlers() })
  await storeDb.initConfig()
  await storeDb.SqliteLibraryInit(SECOND_CATEGORY, 'Two')
  await storeDb.SqliteInsert(SECOND_CATEGORY, row('Pub.A', 2))
  await storeDb.SqliteInsert('default', row('Pub.A', 2))
  await storeDb.SqliteInsert('default', row('Pub.B', 2))
  for (const w of [ALPHA, BETA]) await storeDb.SqliteInsert(TO_BE_INSTALLED, w)
  store = useConfigStore()
  store.setSettings(Object.fromEntries((await storeDb.SqliteQuery(SETTINGS)).map((r) => [r.key, r.value])))
  store.setLibrary([
    { key: SECOND_CATEGORY, title: 'Two' },
    { key: 'default', title: '默认' },
  ])
  store.setToBeInstalled(await storeDb.SqliteQuery(TO_BE_INSTALLED))
})

afterEach(() => {
  // The monitor's timer goes with its state.
  useInstallMonitorStore().$dispose()
  message.destroy()
  vi.useRealTimers()
  vi.restoreAllMocks()
  delete window.__ipc
  document.body.innerHTML = ''
})

describe('the install action', () => {
  it('opens the installer and records a pending install for ten minutes', async () => {
    await installAction(ALPHA)
    expect(calls('open_file')).toEqual([{ operation: 'open', file: ALPHA.path, params: '' }])
    expect([...store.getInstallInfo.values()]).toEqual([{ ...ALPHA, timeout: Date.parse('2026-05-01T12:10:00Z') }])
  })

  it('moves the limit when opened again, keeping the order of first opening', async () => {
    await startInstall(ALPHA)
    await startInstall(BETA)
    vi.setSystemTime(new Date('2026-05-01T12:05:00Z'))
    await startInstall(ALPHA)
    expect([...store.getInstallInfo.keys()]).toEqual(['Pub.A', 'Pub.B'])
    expect(store.getInstallInfo.get('Pub.A').timeout).toBe(Date.parse('2026-05-01T12:15:00Z'))
  })

  it('records nothing when the shell refuses the installer', async () => {
    openAnswer = 31
    await installAction(ALPHA)
    expect(store.getInstallInfo.size).toBe(0)
    expect(store.getToBeInstalled).toHaveLength(2)
  })

  it('drops the waiting entry of a missing installer and offers the download again', async () => {
    existing.delete(ALPHA.path)
    const notify = store.getlibraryNotify
    await installAction(ALPHA)
    expect(calls('open_file')).toEqual([])
    expect(document.body.querySelector('.light-error-message')?.textContent).toContain('安装包不存在，请重新下载')
    expect(store.getToBeInstalled.map((w) => w.id)).toEqual(['Pub.B'])
    expect(bridge.query(DB_NAME, 'SELECT id FROM to_be_installed')).toEqual([{ id: 'Pub.B' }])
    // First category in tab order only.
    expect(item('Pub.A', SECOND_CATEGORY).status).toBe(0)
    expect(item('Pub.A').status).toBe(2)
    expect(store.getlibraryNotify).toBe(!notify)
  })
})

describe('deleteToBeInstalled', () => {
  it('deletes the installer and entry and resets the item in every category', async () => {
    await deleteToBeInstalled(ALPHA)
    expect(calls('delete_file')).toEqual([{ pathStr: ALPHA.path }])
    expect(store.getToBeInstalled.map((w) => w.id)).toEqual(['Pub.B'])
    expect(bridge.query(DB_NAME, 'SELECT id FROM to_be_installed')).toEqual([{ id: 'Pub.B' }])
    expect([item('Pub.A', SECOND_CATEGORY).status, item('Pub.A').status, item('Pub.B').status]).toEqual([0, 0, 2])
    expect(document.body.querySelector('.light-success-message')?.textContent).toContain('删除待安装任务成功')
  })
})

describe('the monitor', () => {
  it('asks nothing while no install is pending, and the first pass comes after 5 s', async () => {
    watchInstalls()
    await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS * 3)
    expect(calls('winget_list')).toEqual([])
    await startInstall(ALPHA)
    await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS - 1)
    expect(calls('winget_list')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(calls('winget_list')).toEqual([{}])
  })

  it('completes an installed package and deletes its installer 10 s later', async () => {
    await startInstall(ALPHA)
    await startInstall(BETA)
    installed = [
      { name: 'Alpha', id: 'Pub.A', version: '1.0' },
      { name: 'Other', id: 'pub.b', version: '9' },
      { name: 'Alpha', id: 'Pub.A', version: '1.1' },
    ]
    const notify = store.getlibraryNotify
    await checkPendingInstalls()

    // The later row of the same id counts; ids compare exactly, so "pub.b" is not Beta.
    expect(calls('get_install_info')).toEqual([{ id: 'Pub.A', name: 'Alpha', version: '1.1' }])
    expect(item('Pub.A', SECOND_CATEGORY)).toMatchObject({
      path: 'C:\\Apps\\Alpha\\alpha.exe',
      uninstall: '"C:\\Apps\\Alpha\\uninst.exe"',
      install_location: 'C:\\Apps\\Alpha',
      status: 3,
      type: 'exe',
      icon: 'icon:C:\\Apps\\Alpha\\alpha.exe',
      version: '1.1',
      install_type: 'exe',
      cmd: '-x',
      runas: 'true',
    })
    expect(item('Pub.A').status).toBe(2)
    expect([...store.getInstallInfo.keys()]).toEqual(['Pub.B'])
    expect(store.getToBeInstalled.map((w) => w.id)).toEqual(['Pub.B'])
    expect(bridge.query(DB_NAME, 'SELECT id FROM to_be_installed')).toEqual([{ id: 'Pub.B' }])
    expect(store.getlibraryNotify).toBe(!notify)

    await vi.advanceTimersByTimeAsync(9999)
    expect(calls('delete_file')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(calls('delete_file')).toEqual([{ pathStr: ALPHA.path }])
  })

  it('takes the folder of the program when the lookup gives none, and completes an unknown program anyway', async () => {
    infoFor = (id, name, version) => ({
      name: '',
      id,
      version,
      install_path: id === 'Pub.A' ? 'C:\\Apps\\Alpha\\alpha.exe' : '',
      install_location: '',
      uninstall_string: '',
    })
    await startInstall(ALPHA)
    await startInstall(BETA)
    installed = [
      { name: 'Alpha', id: 'Pub.A', version: '1.0' },
      { name: 'Beta', id: 'Pub.B', version: '2.0' },
    ]
    await checkPendingInstalls()
    expect(item('Pub.A', SECOND_CATEGORY)).toMatchObject({ install_location: 'C:\\Apps\\Alpha', status: 3 })
    expect(item('Pub.B')).toMatchObject({ path: '', install_location: '', type: '', icon: '', uninstall: '', status: 3, version: '2.0' })
  })

  it('forgets an install after ten minutes, before asking winget', async () => {
    await startInstall(ALPHA)
    vi.setSystemTime(new Date('2026-05-01T12:10:00.001Z'))
    installed = [{ name: 'Alpha', id: 'Pub.A', version: '1.0' }]
    await checkPendingInstalls()
    expect(store.getInstallInfo.size).toBe(0)
    expect(calls('get_install_info')).toEqual([])
    expect(store.getToBeInstalled).toHaveLength(2)
  })

  it('keeps pending installs when winget fails, and finds them at the next pass', async () => {
    await startInstall(ALPHA)
    listFails = true
    await expect(checkPendingInstalls()).rejects.toBe('命令执行超时')
    expect(store.getInstallInfo.size).toBe(1)
    listFails = false
    installed = [{ name: 'Alpha', id: 'Pub.A', version: '1.0' }]
    await checkPendingInstalls()
    expect(store.getInstallInfo.size).toBe(0)
    expect(item('Pub.A', SECOND_CATEGORY).status).toBe(3)
  })

  it('matches a cut list id by the whole id it stands for, asking winget once per cut id', async () => {
    detailOf = (id) => ({ 'Pub.…': { version: '1', id: 'Pub.A' }, 'Pub.Bet…': { version: '1', id: 'Pub.Beta' } })[id] ?? {}
    await startInstall(ALPHA)
    await startInstall(BETA)
    // "Pub.…" begins both pending ids but is Alpha only; "Pub.Bet…" begins neither; "Pub.A…"
    // names no single package.
    installed = [
      { name: 'Alpha', id: 'Pub.…', version: '1.2' },
      { name: 'Beta 2', id: 'Pub.Bet…', version: '2' },
      { name: 'Other', id: 'Pub.B…', version: '3' },
    ]
    await checkPendingInstalls()
    expect(calls('get_install_info')).toEqual([{ id: 'Pub.A', name: 'Alpha', version: '1.2' }])
    expect(item('Pub.A', SECOND_CATEGORY)).toMatchObject({ status: 3, version: '1.2' })
    expect([...store.getInstallInfo.keys()]).toEqual(['Pub.B'])

    await checkPendingInstalls()
    expect(item('Pub.B').status).toBe(2)
    expect(calls('appstore_detail').map((a) => a.softwareId)).toEqual(['Pub.…', 'Pub.B…'])
  })

  it('lets a slow pass end before the next one runs', async () => {
    await startInstall(ALPHA)
    let release
    listHold = new Promise((r) => (release = r))
    installed = [{ name: 'Alpha', id: 'Pub.A', version: '1.0' }]
    watchInstalls()
    await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS * 3)
    expect(calls('winget_list')).toHaveLength(1)
    listHold = null
    release()
    await settle()
    expect(calls('get_install_info')).toHaveLength(1)
    expect(store.getInstallInfo.size).toBe(0)
  })
})

describe('resetLibraryItem', () => {
  it("clears what the install wrote in the first category and keeps the user's settings", async () => {
    await resetLibraryItem('Pub.A')
    expect(item('Pub.A', SECOND_CATEGORY)).toMatchObject({
      path: '',
      uninstall: '',
      status: 0,
      type: '',
      icon: '',
      version: '',
      cmd: '',
      custom_name: 'Pub.A',
      install_location: 'keep',
      install_type: 'exe',
      runas: 'true',
    })
    expect(item('Pub.A').cmd).toBe('-x')
  })

  it('does nothing for an empty id', async () => {
    const notify = store.getlibraryNotify
    await resetLibraryItem('')
    expect(store.getlibraryNotify).toBe(notify)
  })
})
