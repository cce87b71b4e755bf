import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { watch } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { useConfigStore } from '../src/store/config.js'
import { themePalettes } from '../src/theme/palettes.js'
import { site } from '../src/config/site.js'

vi.mock('../src/analytics.js', () => ({ capture: vi.fn(), initAnalytics: vi.fn() }))
vi.mock('../src/modules/selfUpdate.js', () => ({ checkSelfUpdate: vi.fn(async () => {}), showNotice: vi.fn(async () => {}) }))
vi.mock('../src/modules/tray.js', () => ({ createTray: vi.fn(async () => {}), rebuildTrayMenu: vi.fn(async () => {}) }))
vi.mock('../src/modules/snap.js', () => ({ snapToScreenEdge: vi.fn(async () => {}) }))
vi.mock('../src/modules/shortcut.js', () => ({ registerToggleShortcut: vi.fn(async () => {}) }))
vi.mock('../src/modules/installMonitor.js', () => ({ watchInstalls: vi.fn() }))

const { capture, initAnalytics } = await import('../src/analytics.js')
const { checkSelfUpdate, showNotice } = await import('../src/modules/selfUpdate.js')
const { createTray } = await import('../src/modules/tray.js')
const { snapToScreenEdge } = await import('../src/modules/snap.js')
const { registerToggleShortcut } = await import('../src/modules/shortcut.js')
const { watchInstalls } = await import('../src/modules/installMonitor.js')
const { initApp, startUp, mainPageWanted, MAIN_PAGE_AT_THE_LATEST_MS } = await import('../src/startup.js')

let bridge
let createDirAnswer

function handlers() {
  return {
    'plugin:shell|open': () => null,
    'plugin:path|resolve_directory': ({ directory }) => ({ Download: '/home/u/Downloads', AppData: '/home/u/.local/share/HALVORN.KAV' })[directory],
    'plugin:path|join': ({ paths }) => paths.join('/'),
    get_local_path: () => '/opt/halvorn',
    create_dir: () => createDirAnswer,
    'plugin:window|show': () => null,
  }
}

function stored(key) {
  return bridge.query(DB_NAME, 'SELECT value FROM settings WHERE key = ?', [key])[0]?.value
}

// The commands the start-up sent, without the database's own.
function nonSql() {
  return bridge.calls.filter((c) => !c.cmd.startsWith('plugin:sql|'))
}

beforeEach(async () => {
  vi.useFakeTimers()
  vi.clearAllMocks()
  setActivePinia(createPinia())
  createDirAnswer = true
  bridge = await installFakeBridge({ handlers: handlers() })
})

afterEach(() => {
  vi.useRealTimers()
  delete window.__ipc
})

describe('initApp', () => {
  it.each([
    { created: true, installFolder: '/opt/halvorn/software' },
    { created: false, installFolder: '/opt/halvorn' },
  ])('fills an empty database and both folders (software folder created: $created)', async ({ created, installFolder }) => {
    createDirAnswer = created
    await initApp()
    const store = useConfigStore()
    expect(capture.mock.calls).toEqual([['ShowAds']])
    expect(watchInstalls).toHaveBeenCalledOnce()
    expect(nonSql().map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:shell|open', { path: site.adsUrl }],
      ['plugin:path|resolve_directory', { directory: 'Download' }],
      ['get_local_path', {}],
      ['plugin:path|join', { paths: ['/opt/halvorn', 'software'] }],
      ['create_dir', { path: '/opt/halvorn/software' }],
    ])
    expect(store.getSettings.installFolder).toBe(installFolder)

    // The window appears 500 ms after the folder step, not before.
    await vi.advanceTimersByTimeAsync(499)
    expect(bridge.commands()).not.toContain('plugin:window|show')
    await vi.advanceTimersByTimeAsync(1)
    expect(nonSql().at(-1)).toEqual({ cmd: 'plugin:window|show', args: { label: 'main' } })

    expect(store.getSettings).toMatchObject({ theme: 'light', language: 'zh', downloadingId: '', downloadFolder: '/home/u/Downloads', installFolder })
    expect(store.getAppearance).toEqual(themePalettes.light)
    expect(store.getLibrary).toEqual([{ key: 'default', title: '默认', sort_order: 0 }])
    expect(stored('downloadFolder')).toBe('/home/u/Downloads')
    expect(stored('installFolder')).toBe(installFolder)
  })

  it('loads the usage-event client only once the window has been shown and the page has drawn a frame', async () => {
    await initApp()
    // Events of the start are recorded before the client is there; they are kept for it.
    expect(capture).toHaveBeenCalledWith('ShowAds')
    await vi.advanceTimersByTimeAsync(499)
    expect(initAnalytics).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(bridge.commands()).toContain('plugin:window|show')
    expect(initAnalytics).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(50)
    expect(initAnalytics).toHaveBeenCalledOnce()
  })

  it('restores a previous start and resets the running download', async () => {
    await storeDb.initConfig()
    for (const [key, value] of [
      ['theme', 'dark'],
      ['downloadingId', 'Stale.Id'],
      ['downloadFolder', '/dl'],
      ['installFolder', '/sw'],
    ]) {
      await storeDb.SqliteUpdate('settings', { key }, { value })
    }
    await storeDb.SqliteInsert('download_info', { id: 'Q', name: 'q', source: 'winget', version: '1', path: '/dl', progress: 5, status: 0, fail_reason: '' })
    await storeDb.SqliteInsert('to_be_installed', { id: 'W', name: 'w', path: '/dl/W.exe' })
    bridge.calls.length = 0

    await initApp()
    const store = useConfigStore()
    expect(nonSql().map((c) => c.cmd)).toEqual(['plugin:shell|open'])
    expect(store.getSettings).toMatchObject({ theme: 'dark', downloadingId: '', downloadFolder: '/dl', installFolder: '/sw' })
    expect(store.getAppearance).toEqual(themePalettes.dark)
    expect(store.getDownloadInfo.map((r) => r.id)).toEqual(['Q'])
    expect(store.getToBeInstalled).toEqual([{ id: 'W', name: 'w', path: '/dl/W.exe' }])
    await vi.advanceTimersByTimeAsync(500)
    expect(stored('downloadingId')).toBe('')
    expect(bridge.commands().at(-1)).toBe('plugin:window|show')
  })

  // A database that cannot be used must not leave the window hidden for good, nor show an
  // uncoloured page without a word: the window comes up with a message naming the file and the
  // reason, and nothing touches the file.
  it.each([
    {
      name: 'the file cannot be opened',
      fail: {
        failCommand: (cmd) => (cmd === 'plugin:sql|load' ? 'cannot open /home/u/.local/share/HALVORN.KAV/store.db: unable to open database file' : null),
      },
      reason: 'cannot open /home/u/.local/share/HALVORN.KAV/store.db: unable to open database file',
    },
    {
      name: 'the file is not a database',
      fail: {
        failCommand: (cmd, args) => (/^plugin:sql\|(execute|batch)$/.test(cmd) && /CREATE TABLE/.test(JSON.stringify(args)) ? 'file is not a database' : null),
      },
      reason: 'file is not a database',
    },
    {
      name: 'a table cannot be read',
      fail: { failOn: (q) => q.startsWith('SELECT * FROM "library"') },
      reason: 'injected failure: SELECT * FROM "library" ORDER BY "sort_order"',
    },
  ])('shows the window with the file and the reason when $name', async ({ fail, reason }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    document.body.innerHTML = '<div id="warnModalBox"></div>'
    bridge = await installFakeBridge({ handlers: handlers(), ...fail })
    await initApp()
    await vi.advanceTimersByTimeAsync(1000)
    expect(bridge.commands()).toContain('plugin:window|show')
    const dialog = document.querySelector('#warnModalBox .database-failure')
    expect(dialog.querySelector('.ant-modal-confirm-title').textContent).toBe('无法打开数据库')
    expect(dialog.querySelector('.database-failure-file').textContent).toBe('/home/u/.local/share/HALVORN.KAV/store.db')
    expect(dialog.querySelector('.database-failure-reason').textContent).toBe(reason)
    // Coloured by the default theme, since no stored one could be read.
    expect(useConfigStore().getAppearance).toEqual(themePalettes.light)
    // Nothing writes to, deletes or replaces the file after the failure.
    expect(bridge.commands().filter((c) => ['delete_file', 'copy_file', 'plugin:sql|close'].includes(c))).toEqual([])
    document.body.innerHTML = ''
  })
})

describe('startUp', () => {
  it('awaits the self-update check, then starts the rest in order without waiting', async () => {
    const order = []
    let finishCheck
    checkSelfUpdate.mockImplementationOnce(() => new Promise((resolve) => (finishCheck = resolve)))
    for (const [fn, name] of [
      [createTray, 'tray'],
      [showNotice, 'notice'],
      [snapToScreenEdge, 'snap'],
      [registerToggleShortcut, 'shortcut'],
    ]) {
      fn.mockImplementationOnce(async () => order.push(name))
    }
    capture.mockImplementationOnce((name) => order.push(name))

    const done = startUp()
    await vi.advanceTimersByTimeAsync(0)
    expect(order).toEqual([])
    finishCheck()
    await done
    expect(order).toEqual(['ShowAds', 'tray', 'notice', 'snap', 'shortcut'])
    await vi.advanceTimersByTimeAsync(500)
    expect(bridge.commands()).toContain('plugin:window|show')
  })

  it('goes on when the self-update check fails, and the rest still runs when the database fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    checkSelfUpdate.mockRejectedValueOnce('获取版本信息失败: timeout')
    await startUp()
    await vi.advanceTimersByTimeAsync(500)
    expect(bridge.commands()).toContain('plugin:window|show')
    expect(error).toHaveBeenCalledWith('获取版本信息失败: timeout')

    setActivePinia(createPinia())
    bridge = await installFakeBridge({
      handlers: handlers(),
      failCommand: (cmd) => (cmd === 'plugin:sql|load' ? 'unable to open database file' : null),
    })
    vi.clearAllMocks()
    await startUp()
    await vi.advanceTimersByTimeAsync(1000)
    expect(error).toHaveBeenCalledWith('unable to open database file')
    expect(bridge.commands()).toContain('plugin:window|show')
    for (const fn of [createTray, showNotice, snapToScreenEdge, registerToggleShortcut]) expect(fn).toHaveBeenCalledOnce()
    error.mockRestore()
  })

  it('has the main page mounted once the data is in the store, before the wait, or at the latest when the database never answers', async () => {
    const cases = [
      { name: 'database answers', hang: false, seen: [{ categories: 1, shown: false }], after: 500 },
      { name: 'database never answers', hang: true, seen: [{ categories: 0, shown: false }], after: MAIN_PAGE_AT_THE_LATEST_MS },
    ]
    for (const c of cases) {
      vi.clearAllTimers()
      mainPageWanted.value = false
      setActivePinia(createPinia())
      bridge = await installFakeBridge({ handlers: handlers() })
      if (c.hang) {
        const invoke = bridge.invoke.bind(bridge)
        bridge.invoke = (cmd, args) => (cmd === 'plugin:sql|load' ? new Promise(() => {}) : invoke(cmd, args))
      }
      const store = useConfigStore()
      const seen = []
      const stop = watch(mainPageWanted, () => seen.push({ categories: store.getLibrary.length, shown: bridge.commands().includes('plugin:window|show') }), {
        flush: 'sync',
      })
      await startUp()
      await vi.advanceTimersByTimeAsync(c.after - 1)
      expect(mainPageWanted.value, c.name).toBe(!c.hang)
      await vi.advanceTimersByTimeAsync(1)
      expect(seen, c.name).toEqual(c.seen)
      expect(bridge.commands().includes('plugin:window|show'), c.name).toBe(!c.hang)
      stop()
    }
  })
})
