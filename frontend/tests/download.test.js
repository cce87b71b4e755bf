import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge } from './support/fakeBridge.js'
import { fakeDownloads } from './support/fakeDownloads.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { DOWNLOAD_INFO, LIBRARY, SETTINGS, TO_BE_INSTALLED } from '../src/db/schema.js'
import { useConfigStore } from '../src/store/config.js'
import { setSetting } from '../src/store/setting.js'
import {
  DownloadAction,
  cancelDownload,
  pollDownloadProgress,
  queueDownload,
  scheduleDownloads,
  setLibraryItemStatus,
  startProgressPoll,
  toPercent,
  toggleDownload,
} from '../src/store/download.js'
import { removeItem } from '../src/domain/library/items.js'

let bridge
let native
let store

// Lets every chain of answered commands run to its end (the fake answers at once).
async function settle() {
  for (let i = 0; i < 200; i++) await Promise.resolve()
}

const PACKAGES = {
  A: { id: 'Pub.A', name: 'Alpha', source: 'winget', version: '1.0' },
  B: { id: 'Pub.B', name: 'Beta', source: 'winget', version: '2.0' },
  C: { id: 'Pub.C', name: 'Gamma', source: 'winget', version: '3.0' },
}

function libraryRow(pkg, status = 0) {
  return {
    id: pkg.id,
    source: pkg.source,
    custom_name: pkg.name,
    name: pkg.name,
    add_time: '1',
    version: '',
    type: '',
    uninstall: '',
    status,
    icon: '',
    path: '',
    install_location: '',
    install_type: '',
    cmd: '',
    runas: 'false',
  }
}

function sql(query, values = []) {
  return bridge.query(DB_NAME, query, values)
}

function queueTable() {
  return sql('SELECT id, status, progress, sort_order FROM download_info ORDER BY sort_order')
}

function libraryItem(id, table = 'default') {
  return sql(`SELECT * FROM "${table}" WHERE id = ?`, [id])[0]
}

function calls(cmd) {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
}

// A database with the default category holding A, B and C, shown in the library page, and the
// two folders set.
async function setUp({ types = {}, size = 100, failOn = null } = {}) {
  native = fakeDownloads({ types, size })
  bridge = await installFakeBridge({ handlers: native.handlers, failOn })
  await storeDb.initConfig()
  store = useConfigStore()
  store.setSettings(Object.fromEntries((await storeDb.SqliteQuery(SETTINGS)).map((r) => [r.key, r.value])))
  await setSetting('downloadFolder', '/dl')
  await setSetting('installFolder', '/sw')
  for (const pkg of Object.values(PACKAGES)) await storeDb.SqliteInsert('default', libraryRow(pkg))
  store.setLibrary(await storeDb.SqliteQuery(LIBRARY))
  store.setActiveLibraryKey('default')
  store.setActiveLibrary(await storeDb.SqliteQuery('default'))
}

// Puts rows into the queue table and the state as a start-up would load them.
async function loadQueue(entries) {
  for (const [pkg, status] of entries) {
    await storeDb.SqliteInsert(DOWNLOAD_INFO, { ...PACKAGES[pkg], path: '/dl', progress: 0, status, fail_reason: '' })
  }
  store.setDownloadInfo(await storeDb.SqliteQuery(DOWNLOAD_INFO))
}

function entry(id) {
  return store.getDownloadInfo.find((e) => e.id === id)
}

function running() {
  return store.getSettings.downloadingId
}

beforeEach(() => {
  // A fresh state: no turn, no poll, nothing being applied.
  setActivePinia(createPinia())
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  vi.restoreAllMocks()
  delete window.__ipc
})

describe('toPercent', () => {
  it.each([
    [[0, 0], 0],
    [[1, 3], 33],
    [[2, 3], 66],
    [[3, 3], 100],
    [[29, 100], 28],
    [[57, 100], 56],
    [[5, 0], 0],
    [[101, 100], 100],
  ])('%j gives %i', (pair, percent) => {
    expect(toPercent(pair)).toBe(percent)
  })

  it('refuses a progress that is not a pair', () => {
    expect(() => toPercent(undefined)).toThrow()
    expect(() => toPercent([1])).toThrow()
  })
})

describe('scheduleDownloads', () => {
  it('moves the first queued entry to the front and starts it with its package and folder', async () => {
    await setUp()
    await loadQueue([
      ['A', 0],
      ['B', 1],
      ['C', 1],
    ])
    await scheduleDownloads()
    await settle()

    expect(store.getDownloadInfo.map((e) => e.id)).toEqual(['Pub.B', 'Pub.A', 'Pub.C'])
    expect(queueTable().map((r) => [r.id, r.sort_order])).toEqual([
      ['Pub.B', 0],
      ['Pub.A', 1],
      ['Pub.C', 2],
    ])
    expect(running()).toBe('Pub.B')
    expect(sql('SELECT value FROM settings WHERE key = ?', ['downloadingId'])[0].value).toBe('Pub.B')
    const [start] = calls('appstore_download')
    expect(start.softwareUri).toBe('{"id":"Pub.B","name":"Beta","version":"2.0","source":"winget"}')
    expect(start.locationDir).toBe('/dl')
    // The program's earlier task of the id goes first, so its old state never shows.
    expect(
      bridge
        .commands()
        .filter((c) => c.startsWith('appstore_'))
        .slice(0, 2)
    ).toEqual(['appstore_download_clear', 'appstore_download'])
    // Every queued package is marked downloading in the shown category.
    expect(['Pub.A', 'Pub.B', 'Pub.C'].map((id) => libraryItem(id).status)).toEqual([1, 1, 1])
  })

  it('never starts a second download, however the runs meet', async () => {
    await setUp()
    await loadQueue([
      ['A', 1],
      ['B', 1],
    ])
    await Promise.all([scheduleDownloads(), scheduleDownloads(), queueDownload(PACKAGES.C), queueDownload(PACKAGES.C)])
    await settle()
    expect(calls('appstore_download').map((a) => JSON.parse(a.softwareUri).id)).toEqual(['Pub.A'])
    // The package queued twice is queued once.
    expect(store.getDownloadInfo.map((e) => e.id)).toEqual(['Pub.A', 'Pub.B', 'Pub.C'])
    expect(queueTable().map((r) => r.id)).toEqual(['Pub.A', 'Pub.B', 'Pub.C'])
  })

  it('reorders without deleting rows, so a failing write loses none', async () => {
    const queries = []
    let failing = false
    await setUp({
      failOn: (q) => {
        if (!failing) return false
        queries.push(q)
        return q.includes('"sort_order" = ?') && queries.filter((x) => x.includes('"sort_order" = ?')).length === 2
      },
    })
    await loadQueue([
      ['A', 0],
      ['B', 0],
      ['C', 1],
    ])
    failing = true
    await expect(scheduleDownloads()).rejects.toMatch(/injected failure/)
    failing = false
    expect(queries.some((q) => q.startsWith('DELETE'))).toBe(false)
    expect(
      queueTable()
        .map((r) => r.id)
        .sort()
    ).toEqual(['Pub.A', 'Pub.B', 'Pub.C'])
    expect(running()).toBe('Pub.C')
  })
})

describe('the queue order after a move to the front', () => {
  // A long queue of paused entries whose last one is started: every entry gets a new position.
  async function longQueue(n, failOn) {
    await setUp({ failOn })
    for (let i = 0; i < n; i++) {
      await storeDb.SqliteInsert(DOWNLOAD_INFO, {
        id: `Pub.Q${i}`,
        name: `Q${i}`,
        source: 'winget',
        version: '1',
        path: '/dl',
        progress: 0,
        status: i === n - 1 ? 1 : 0,
        fail_reason: '',
      })
    }
    store.setDownloadInfo(await storeDb.SqliteQuery(DOWNLOAD_INFO))
    bridge.calls.length = 0
  }
  const writes = () => bridge.calls.filter((c) => c.cmd === 'plugin:sql|execute' || c.cmd === 'plugin:sql|batch')
  const positions = () => queueTable().map((r) => r.id)

  it('is written in one transaction however long the queue is', async () => {
    await longQueue(60)
    await scheduleDownloads()
    await settle()
    expect(positions()).toEqual(['Pub.Q59', ...Array.from({ length: 59 }, (_, i) => `Pub.Q${i}`)])
    expect(queueTable().map((r) => r.sort_order)).toEqual(Array.from({ length: 60 }, (_, i) => i))
    const order = writes().filter((c) => JSON.stringify(c.args).includes('sort_order'))
    expect(order.map((c) => c.cmd)).toEqual(['plugin:sql|batch'])
  })

  it('keeps the stored order whole when a write of it fails', async () => {
    let armed = false
    await longQueue(20, (q) => armed && q.includes('"sort_order" = ?'))
    const before = positions()
    armed = true
    await expect(scheduleDownloads()).rejects.toMatch(/injected failure/)
    armed = false
    expect(positions()).toEqual(before)
    expect(queueTable().map((r) => r.sort_order)).toEqual(Array.from({ length: 20 }, (_, i) => i))
  })
})

describe('queueDownload', () => {
  it('queues with the download folder of the moment and starts at once when nothing runs', async () => {
    await setUp()
    await queueDownload(PACKAGES.A)
    await setSetting('downloadFolder', '/later')
    await queueDownload(PACKAGES.B)
    await settle()
    expect(sql('SELECT id, name, source, version, path, progress, status, fail_reason FROM download_info ORDER BY sort_order')).toEqual([
      { ...PACKAGES.A, path: '/dl', progress: 0, status: 1, fail_reason: '' },
      { ...PACKAGES.B, path: '/later', progress: 0, status: 1, fail_reason: '' },
    ])
    expect(running()).toBe('Pub.A')
    expect(calls('appstore_download')).toHaveLength(1)
  })
})

describe('progress, failure and completion', () => {
  async function startA(options) {
    await setUp(options)
    await queueDownload(PACKAGES.A)
    await queueDownload(PACKAGES.B)
    await settle()
    expect(running()).toBe('Pub.A')
  }

  it('polls by itself once started, every second, and a second start adds no poll', async () => {
    await startA()
    vi.useFakeTimers()
    try {
      native.set('Pub.A', { progress: [20, 100] })
      startProgressPoll()
      startProgressPoll()
      await settle()
      expect(calls('get_progress')).toHaveLength(1)
      native.set('Pub.A', { progress: [100, 100], status: 'completed' })
      await vi.advanceTimersByTimeAsync(1000)
      await settle()
      expect(calls('get_progress')).toHaveLength(2)
      // The completed download ends and the next one starts, with no page involved.
      expect(running()).toBe('Pub.B')
    } finally {
      vi.useRealTimers()
    }
  })

  it('writes the percent of a running download', async () => {
    await startA()
    native.set('Pub.A', { progress: [57, 100] })
    await pollDownloadProgress()
    expect(entry('Pub.A').progress).toBe(56)
    expect(queueTable()[0]).toMatchObject({ id: 'Pub.A', progress: 56, status: 1 })
  })

  it.each([
    { what: 'a failure text', patch: { progress: [30, 100], fail_reason: '下载超时' }, progress: 30 },
    { what: 'a failure text with 100 %', patch: { progress: [100, 100], fail_reason: 'HTTP 错误 22: HTTP response code said error' }, progress: 100 },
  ])('marks the entry failed on $what and starts the next', async ({ patch, progress }) => {
    await startA()
    native.set('Pub.A', patch)
    await pollDownloadProgress()
    await settle()
    expect(entry('Pub.A')).toMatchObject({ status: 2, failReaseon: patch.fail_reason, progress })
    // The table keeps the entry queued, so the next start of the program downloads it again.
    expect(queueTable().find((r) => r.id === 'Pub.A').status).toBe(1)
    expect(sql('SELECT COUNT(*) AS n FROM to_be_installed')[0].n).toBe(0)
    expect(running()).toBe('Pub.B')
  })

  it('fails the entry when the program refuses to start it, and goes on', async () => {
    await setUp()
    native.refuse((info) => info.id === 'Pub.A' && '解析失败: unexpected end')
    await queueDownload(PACKAGES.A)
    await queueDownload(PACKAGES.B)
    await settle()
    expect(entry('Pub.A')).toMatchObject({ status: 2, failReaseon: '解析失败: unexpected end' })
    expect(running()).toBe('Pub.B')
  })

  it.each([
    {
      type: 'exe',
      label: '',
      check: () => {
        expect(store.getToBeInstalled).toEqual([{ id: 'Pub.A', name: 'Alpha', path: '/dl/Pub.A.exe' }])
        expect(sql('SELECT * FROM to_be_installed')).toEqual([{ id: 'Pub.A', name: 'Alpha', path: '/dl/Pub.A.exe' }])
        expect(libraryItem('Pub.A')).toMatchObject({ status: 2, install_type: 'exe' })
      },
    },
    {
      type: 'msi',
      label: '',
      check: () => {
        expect(store.getToBeInstalled.map((w) => w.path)).toEqual(['/dl/Pub.A.msi'])
        expect(libraryItem('Pub.A')).toMatchObject({ status: 2, install_type: 'msi' })
      },
    },
    {
      type: 'portable',
      label: '',
      check: () => {
        expect(calls('copy_file')).toEqual([{ source: '/dl/Pub.A.exe', dest: '/sw' }])
        expect(libraryItem('Pub.A')).toMatchObject({
          path: '/sw/Pub.A.exe',
          uninstall: 'del /f /q "/sw/Pub.A.exe"',
          status: 3,
          install_type: 'portable',
          type: 'exe',
          icon: 'data:image/png;base64,/sw/Pub.A.exe',
          version: '1.0',
        })
        expect(store.getToBeInstalled).toEqual([])
      },
    },
    {
      type: 'portable',
      label: 'whose move failed',
      copy: '',
      check: () => {
        // The move failed: the program stays startable where it was downloaded.
        expect(libraryItem('Pub.A')).toMatchObject({ path: '/dl/Pub.A.exe', uninstall: 'del /f /q "/dl/Pub.A.exe"', status: 3 })
      },
    },
    {
      type: 'portable (zip)',
      label: '',
      check: () => {
        expect(calls('unzip_file')).toEqual([{ source: '/dl/Pub.A.zip', dest: '/sw' }])
        expect(libraryItem('Pub.A')).toMatchObject({
          path: '/sw/Pub.A',
          uninstall: 'rmdir /s /q "/sw/Pub.A"',
          status: 3,
          install_type: 'portable (zip)',
          type: 'folder',
        })
      },
    },
    {
      type: 'portable (zip)',
      label: 'whose extraction failed',
      unzip: '',
      check: () => {
        expect(libraryItem('Pub.A')).toMatchObject({ status: 0, path: '', install_type: '' })
      },
    },
  ])('completes a $type download $label', async ({ type, copy, unzip, check }) => {
    await startA({ types: { 'Pub.A': type } })
    if (copy !== undefined) native.copyAnswer = () => copy
    if (unzip !== undefined) native.unzipAnswer = () => unzip
    const notify = store.getlibraryNotify
    native.set('Pub.A', { progress: [100, 100] })
    await pollDownloadProgress()
    await settle()

    expect(store.getDownloadInfo.map((e) => e.id)).toEqual(['Pub.B'])
    expect(queueTable().map((r) => [r.id, r.sort_order])).toEqual([['Pub.B', 0]])
    expect(calls('appstore_download_clear').map((a) => a.id)).toContain('Pub.A')
    expect(native.tasks.has('Pub.A')).toBe(false)
    expect(running()).toBe('Pub.B')
    expect(store.getlibraryNotify).toBe(!notify)
    check()
  })

  it('replaces a waiting entry of a package downloaded again instead of stopping', async () => {
    await startA()
    await storeDb.SqliteInsert(TO_BE_INSTALLED, { id: 'Pub.A', name: 'Alpha', path: '/old/Pub.A.exe' })
    store.setToBeInstalled([{ id: 'Pub.A', name: 'Alpha', path: '/old/Pub.A.exe' }])
    native.set('Pub.A', { progress: [100, 100] })
    await pollDownloadProgress()
    await settle()
    expect(sql('SELECT * FROM to_be_installed')).toEqual([{ id: 'Pub.A', name: 'Alpha', path: '/dl/Pub.A.exe' }])
    expect(store.getToBeInstalled).toEqual([{ id: 'Pub.A', name: 'Alpha', path: '/dl/Pub.A.exe' }])
    expect(running()).toBe('Pub.B')
  })

  it('applies a completion once when two answers meet', async () => {
    await startA()
    native.set('Pub.A', { progress: [100, 100] })
    await Promise.all([pollDownloadProgress(), pollDownloadProgress()])
    await settle()
    expect(calls('appstore_download_clear').filter((a) => a.id === 'Pub.A')).toHaveLength(2) // one before the start, one at the end
    expect(store.getToBeInstalled).toHaveLength(1)
  })
})

describe('toggleDownload and cancelDownload', () => {
  async function queueAB() {
    await setUp()
    await queueDownload(PACKAGES.A)
    await queueDownload(PACKAGES.B)
    await settle()
  }

  it('pauses the running download and starts the next', async () => {
    await queueAB()
    await toggleDownload(entry('Pub.A'), DownloadAction.Pause)
    await settle()
    expect(calls('appstore_download_pause')).toEqual([{ id: 'Pub.A' }])
    expect(entry('Pub.A').status).toBe(0)
    expect(queueTable().find((r) => r.id === 'Pub.A').status).toBe(0)
    expect(running()).toBe('Pub.B')
  })

  it('pauses a queued entry without a command', async () => {
    await queueAB()
    await toggleDownload(entry('Pub.B'), DownloadAction.Pause)
    await settle()
    expect(calls('appstore_download_pause')).toEqual([])
    expect(entry('Pub.B').status).toBe(0)
    expect(running()).toBe('Pub.A')
  })

  it('starts a paused entry again through a new download after the running one', async () => {
    await queueAB()
    await toggleDownload(entry('Pub.A'), DownloadAction.Pause)
    await toggleDownload(entry('Pub.A'), DownloadAction.Start)
    await settle()
    expect(entry('Pub.A').status).toBe(1)
    expect(running()).toBe('Pub.B')
    native.set('Pub.B', { progress: [100, 100] })
    await pollDownloadProgress()
    await settle()
    expect(running()).toBe('Pub.A')
    expect(calls('appstore_download').map((a) => JSON.parse(a.softwareUri).id)).toEqual(['Pub.A', 'Pub.B', 'Pub.A'])
  })

  it('restarts a failed download without its old failure coming back', async () => {
    await queueAB()
    await toggleDownload(entry('Pub.B'), DownloadAction.Pause)
    native.set('Pub.A', { progress: [30, 100], fail_reason: '任务中断' })
    await pollDownloadProgress()
    await settle()
    expect(entry('Pub.A').status).toBe(2)

    // The program answers slowly: no poll may read the failed task meanwhile.
    const release = native.hold('appstore_download_clear')
    await toggleDownload(entry('Pub.A'), DownloadAction.Restart)
    await pollDownloadProgress()
    expect(calls('get_progress')).toHaveLength(1)
    release()
    await settle()
    await pollDownloadProgress()
    await settle()
    expect(entry('Pub.A')).toMatchObject({ status: 1, progress: 0 })
    expect(running()).toBe('Pub.A')
  })

  it('drops an answer that arrives after a pause', async () => {
    await queueAB()
    const release = native.hold('get_progress')
    native.set('Pub.A', { progress: [100, 100], fail_reason: '任务中断' })
    const poll = pollDownloadProgress()
    await toggleDownload(entry('Pub.A'), DownloadAction.Pause)
    release()
    await poll
    await settle()
    expect(entry('Pub.A')).toMatchObject({ status: 0, progress: 0 })
    expect(running()).toBe('Pub.B')
    expect(calls('appstore_download')).toHaveLength(2)
  })

  it('drops an answer that arrives after a cancel', async () => {
    await queueAB()
    const release = native.hold('get_progress')
    native.set('Pub.A', { progress: [100, 100] })
    const poll = pollDownloadProgress()
    await cancelDownload('Pub.A')
    release()
    await poll
    await settle()
    expect(store.getToBeInstalled).toEqual([])
    expect(running()).toBe('Pub.B')
  })

  it('pauses a download that the program was still starting when the user paused it', async () => {
    await setUp()
    const release = native.hold('appstore_download')
    await queueDownload(PACKAGES.A)
    await queueDownload(PACKAGES.B)
    await settle()
    await toggleDownload(entry('Pub.A'), DownloadAction.Pause)
    release()
    await settle()
    // A's task appeared after the pause; it is paused at once, so only B transfers.
    expect(native.paused.has('Pub.A')).toBe(true)
    expect(running()).toBe('Pub.B')
  })

  it.each([
    { what: 'the running download', id: 'Pub.A', next: 'Pub.B' },
    { what: 'a paused entry', id: 'Pub.B', pause: true, next: 'Pub.A' },
  ])('cancels $what with the command, its row and its item status', async ({ id, pause, next }) => {
    await queueAB()
    if (pause) await toggleDownload(entry(id), DownloadAction.Pause)
    await cancelDownload(id)
    await settle()
    expect(calls('appstore_download_cancel')).toEqual([{ id }])
    expect(store.getDownloadInfo.map((e) => e.id)).not.toContain(id)
    expect(queueTable().map((r) => r.id)).not.toContain(id)
    expect(libraryItem(id).status).toBe(0)
    expect(running()).toBe(next)
  })

  it('runs the scheduler for an id that is not queued, changing nothing else', async () => {
    await setUp()
    await loadQueue([['A', 1]])
    await cancelDownload('Pub.Z')
    await settle()
    expect(calls('appstore_download_cancel')).toEqual([])
    expect(running()).toBe('Pub.A')
  })
})

describe('first category wins', () => {
  it('completes the item in the first category that holds it, not the shown one', async () => {
    await setUp({ types: { 'Pub.A': 'exe' } })
    await storeDb.SqliteLibraryInit('Secondcategorykeyxxxx', 'Two')
    await storeDb.SqliteInsert('Secondcategorykeyxxxx', libraryRow(PACKAGES.A))
    // "Two" comes first in tab order.
    store.setLibrary([
      { key: 'Secondcategorykeyxxxx', title: 'Two' },
      { key: 'default', title: '默认' },
    ])
    await queueDownload(PACKAGES.A)
    await settle()
    native.set('Pub.A', { progress: [100, 100] })
    await pollDownloadProgress()
    await settle()
    expect(libraryItem('Pub.A', 'Secondcategorykeyxxxx')).toMatchObject({ status: 2, install_type: 'exe' })
    // The shown category only gets the scheduler's marking of waiting packages.
    expect(libraryItem('Pub.A', 'default')).toMatchObject({ status: 2, install_type: '' })
  })
})

describe('removing a library item whose package is in the queue', () => {
  // The library page's removal, with the real scheduler behind it.
  async function removeFromLibrary(id) {
    await removeItem(
      'default',
      store.getActiveLibrary.find((r) => r.id === id)
    )
    await settle()
  }

  it.each([
    { what: 'running', id: 'Pub.A', next: 'Pub.B' },
    { what: 'queued behind another', id: 'Pub.B', next: 'Pub.A' },
  ])('takes the card of a $what item away for good and downloads nothing for it', async ({ id, next }) => {
    await setUp()
    await queueDownload(PACKAGES.A)
    await queueDownload(PACKAGES.B)
    await settle()
    expect(store.getActiveLibrary.find((r) => r.id === id).status).toBe(1)

    await removeFromLibrary(id)
    expect(store.getActiveLibrary.map((r) => r.id)).not.toContain(id)
    expect(libraryItem(id)).toBeUndefined()
    expect(store.getDownloadInfo.map((e) => e.id)).not.toContain(id)
    expect(calls('appstore_download_cancel')).toEqual([{ id }])
    expect(running()).toBe(next)

    // Later scheduler runs (every reload of the page, every poll) do not bring it back.
    native.set(next, { progress: [100, 100] })
    await pollDownloadProgress()
    await settle()
    await scheduleDownloads()
    await settle()
    expect(store.getActiveLibrary.map((r) => r.id)).not.toContain(id)
    expect(calls('appstore_download').filter((a) => JSON.parse(a.softwareUri).id === id)).toHaveLength(id === 'Pub.A' ? 1 : 0)
  })

  it('does not hand back an older list after a status write that was under way', async () => {
    await setUp()
    // The table write of the marking waits until the page has shown another list.
    const invoke = bridge.invoke.bind(bridge)
    let release
    const held = new Promise((r) => (release = r))
    bridge.invoke = (cmd, args) =>
      cmd === 'plugin:sql|execute' && args.query.startsWith('UPDATE "default"') ? held.then(() => invoke(cmd, args)) : invoke(cmd, args)
    const marking = setLibraryItemStatus('Pub.A', 1)
    const shown = store.getActiveLibrary.filter((r) => r.id !== 'Pub.C')
    store.setActiveLibrary(shown)
    release()
    await marking
    expect(store.getActiveLibrary.map((r) => r.id)).toEqual(['Pub.A', 'Pub.B'])
  })
})
