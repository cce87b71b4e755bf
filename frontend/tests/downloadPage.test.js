import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd, { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { fakeDownloads } from './support/fakeDownloads.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { storeDb } from '../src/db/storeDb.js'
import { DOWNLOAD_INFO, SETTINGS, TO_BE_INSTALLED } from '../src/db/schema.js'
import { useConfigStore } from '../src/store/config.js'
import { setSetting } from '../src/store/setting.js'
import { queueDownload, startProgressPoll, toggleDownload, DownloadAction } from '../src/store/download.js'
import Download from '../src/components/Download.vue'
import { accessibleName, findAllByRole, findByRole } from './support/queries.js'

// A row's icon button, named by its icon as a screen reader names it.
function button(row, icon) {
  return findByRole(row, 'button', { name: icon })
}

let bridge
let native
let pinia
let store
let wrapper
let existing
let folderOf

async function settle() {
  for (let i = 0; i < 200; i++) await Promise.resolve()
}

const ALPHA = { id: 'Pub.A', name: 'Alpha', source: 'winget', version: '1.0' }
const BETA = { id: 'Pub.B', name: 'Beta', source: 'winget', version: '2.0' }
const GAMMA = { id: 'Pub.C', name: 'Gamma', source: 'winget', version: '3.0' }
const WAITING = { id: 'Pub.W', name: 'Waiting One', path: '/dl/Pub.W.exe' }

beforeEach(async () => {
  vi.useFakeTimers()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  pinia = createPinia()
  setActivePinia(pinia)
  existing = new Set([WAITING.path])
  folderOf = (p) => p.slice(0, p.lastIndexOf('/'))
  native = fakeDownloads()
  bridge = await installFakeBridge({
    handlers: {
      ...native.handlers,
      path_exists: ({ pathStr }) => existing.has(pathStr),
      to_directory_path: ({ inputPath }) => folderOf(inputPath),
      open_file: () => 0,
      delete_file: () => true,
    },
  })
  await storeDb.initConfig()
  store = useConfigStore()
  store.setSettings(Object.fromEntries((await storeDb.SqliteQuery(SETTINGS)).map((r) => [r.key, r.value])))
  await setSetting('downloadFolder', '/dl')
  await storeDb.SqliteInsert(TO_BE_INSTALLED, WAITING)
  store.setToBeInstalled(await storeDb.SqliteQuery(TO_BE_INSTALLED))
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  message.destroy()
  setLanguage('zh')
  vi.useRealTimers()
  vi.restoreAllMocks()
  delete window.__ipc
  document.body.innerHTML = ''
})

async function mountPage() {
  wrapper = mount(Download, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
  await settle()
  return wrapper
}

function queueItems() {
  return wrapper.findAll('.queue-item').map((li) => ({
    id: li.attributes('data-id'),
    // Each button named by its icon, as a screen reader names it.
    buttons: findAllByRole(li, 'button').map((b) => accessibleName(b.element)),
    failed: li.find('.queue-failed').exists() ? li.find('.queue-failed').text() : null,
  }))
}

function openPanel(key) {
  return wrapper.find(`[data-panel=${key}] .ant-collapse-header`).trigger('click')
}

// Alpha runs, Beta is paused, Gamma failed.
async function threeEntries() {
  await queueDownload(ALPHA)
  await queueDownload(BETA)
  await queueDownload(GAMMA)
  await settle()
  await toggleDownload(
    store.getDownloadInfo.find((e) => e.id === 'Pub.B'),
    DownloadAction.Pause
  )
  const gamma = store.getDownloadInfo.find((e) => e.id === 'Pub.C')
  gamma.status = 2
  gamma.failReaseon = '下载超时'
}

describe('Download', () => {
  it('shows the empty texts, with only the download panel open', async () => {
    store.setToBeInstalled([])
    await mountPage()
    expect(wrapper.find('[data-panel=Downloading] .ant-collapse-content-active').exists()).toBe(true)
    expect(wrapper.find('[data-panel=ToBeInstalled] .ant-collapse-content-active').exists()).toBe(false)
    expect(wrapper.text()).toContain('暂无下载任务')
    await openPanel('ToBeInstalled')
    expect(wrapper.text()).toContain('暂无待安装包')
  })

  it('offers start, pause or restart by status, and cancel always', async () => {
    await threeEntries()
    await mountPage()
    expect(queueItems()).toEqual([
      { id: 'Pub.A', buttons: ['pause', 'close'], failed: null },
      { id: 'Pub.B', buttons: ['caret-right', 'close'], failed: null },
      { id: 'Pub.C', buttons: ['redo', 'close'], failed: '下载失败 : 下载超时' },
    ])
  })

  it('shows the percent of the running download as the main page polls it every second', async () => {
    await queueDownload(ALPHA)
    await settle()
    native.set('Pub.A', { progress: [40, 100] })
    startProgressPoll()
    await mountPage()
    expect(bridge.calls.filter((c) => c.cmd === 'get_progress')).toHaveLength(1)
    expect(wrapper.find('.queue-item .ant-progress-text').text()).toBe('40%')
    native.set('Pub.A', { progress: [57, 100] })
    await vi.advanceTimersByTimeAsync(1000)
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'get_progress')).toHaveLength(2)
    expect(wrapper.find('.queue-item .ant-progress-text').text()).toBe('56%')
    expect(bridge.query('sqlite:store.db', 'SELECT progress FROM download_info')).toEqual([{ progress: 56 }])
  })

  it('pauses from the pause button and starts the next entry', async () => {
    await queueDownload(ALPHA)
    await queueDownload(BETA)
    await settle()
    await mountPage()
    await button(wrapper.find('[data-id="Pub.A"]'), 'pause').trigger('click')
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'appstore_download_pause').map((c) => c.args)).toEqual([{ id: 'Pub.A' }])
    expect(store.getSettings.downloadingId).toBe('Pub.B')
    // The running download always stands first.
    expect(queueItems().map((i) => [i.id, i.buttons[0]])).toEqual([
      ['Pub.B', 'pause'],
      ['Pub.A', 'caret-right'],
    ])
  })

  it('cancels after confirmation and then reports success', async () => {
    await queueDownload(ALPHA)
    await settle()
    await mountPage()
    await button(wrapper.find('[data-id="Pub.A"]'), 'close').trigger('click')
    await settle()
    const box = wrapper.find('.delete-modal-box')
    expect(box.find('.delete-modal-class').exists()).toBe(true)
    expect(box.text()).toContain('确认取消下载任务：Alpha?')
    findByRole(box, 'button', { name: '确认' }).element.click()
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'appstore_download_cancel').map((c) => c.args)).toEqual([{ id: 'Pub.A' }])
    expect(bridge.query('sqlite:store.db', 'SELECT COUNT(*) AS n FROM download_info')).toEqual([{ n: 0 }])
    expect(document.querySelector('.light-success-message')?.textContent).toContain('删除下载任务成功')
    expect(wrapper.text()).toContain('暂无下载任务')
  })

  it('reports a failed cancellation as an error, not as success', async () => {
    await queueDownload(ALPHA)
    await settle()
    await mountPage()
    // The queue row cannot be deleted.
    const original = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args) =>
      cmd === 'plugin:sql|batch' && args.statements[0].query.startsWith(`DELETE FROM "${DOWNLOAD_INFO}"`)
        ? Promise.reject('database is locked')
        : original(cmd, args)
    await button(wrapper.find('[data-id="Pub.A"]'), 'close').trigger('click')
    await settle()
    findByRole(wrapper.find('.delete-modal-box'), 'button', { name: '确认' }).element.click()
    await settle()
    expect(document.querySelector('.light-success-message')).toBeNull()
    expect(document.querySelector('.light-error-message')?.textContent).toContain('database is locked')
  })

  it.each([
    { what: 'a missing installer', setup: () => existing.clear(), text: '指定路径不存在，请检测确认' },
    { what: 'no folder', setup: () => (folderOf = () => ''), text: '获取指定路径失败，请检测确认' },
  ])('opens no folder for $what', async ({ setup, text }) => {
    setup()
    await mountPage()
    await openPanel('ToBeInstalled')
    await button(wrapper.find('[data-id="Pub.W"]'), 'folder-open').trigger('click')
    await settle()
    expect(document.querySelector('.light-error-message')?.textContent).toContain(text)
    expect(bridge.calls.filter((c) => c.cmd === 'open_file')).toEqual([])
  })

  it('opens the folder of a waiting installer', async () => {
    await mountPage()
    await openPanel('ToBeInstalled')
    await button(wrapper.find('[data-id="Pub.W"]'), 'folder-open').trigger('click')
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: 'open', file: '/dl', params: '' }])
  })

  it('installs a waiting installer and deletes one after confirmation', async () => {
    await mountPage()
    await openPanel('ToBeInstalled')
    expect(wrapper.find('.waiting-name').text()).toBe('Waiting One')
    await button(wrapper.find('[data-id="Pub.W"]'), 'tool').trigger('click')
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'open_file').map((c) => c.args)).toEqual([{ operation: 'open', file: WAITING.path, params: '' }])
    expect([...store.getInstallInfo.keys()]).toEqual(['Pub.W'])

    await button(wrapper.find('[data-id="Pub.W"]'), 'delete').trigger('click')
    await settle()
    expect(wrapper.find('.delete-modal-box').text()).toContain('确认删除待安装任务及安装包: Waiting One?')
    findByRole(wrapper.find('.delete-modal-box'), 'button', { name: '确认' }).element.click()
    await settle()
    expect(bridge.calls.filter((c) => c.cmd === 'delete_file').map((c) => c.args)).toEqual([{ pathStr: WAITING.path }])
    expect(wrapper.find('.waiting-item').exists()).toBe(false)
    expect(document.querySelector('.light-success-message')?.textContent).toContain('删除待安装任务成功')
  })

  it('speaks the chosen language', async () => {
    await threeEntries()
    setLanguage('en')
    await mountPage()
    expect(wrapper.text()).toContain('Downloading')
    expect(wrapper.text()).toContain('To be installed')
    expect(queueItems()[2].failed).toBe('Download failed : 下载超时')
  })

  describe('with a long queue', () => {
    const ROW = 50
    const VIEW = 300
    const LIST_TOP = 40
    const ENTRIES = 200
    const idOf = (i) => 'Long.' + String(i).padStart(3, '0')
    let scrolled

    // 200 paused entries, the 120th failed; rows 50 px high in a 300 px view whose queue list
    // starts 40 px below the view's top edge. jsdom lays nothing out, so the geometry the page
    // reads is given here.
    async function longQueue() {
      scrolled = 0
      const rows = Array.from({ length: ENTRIES }, (_, i) => {
        const failed = i === 120
        return {
          id: idOf(i),
          name: 'Entry ' + i,
          source: 'winget',
          version: '1',
          path: '/dl',
          progress: i % 100,
          status: failed ? 2 : 0,
          fail_reason: failed ? 'timeout' : '',
          sort_order: i,
        }
      })
      const columns = Object.keys(rows[0])
      await bridge.invoke('plugin:sql|execute', {
        db: 'sqlite:store.db',
        query: `INSERT INTO ${DOWNLOAD_INFO} (${columns.join(', ')}) VALUES ` + rows.map(() => `(${columns.map(() => '?').join(', ')})`).join(', '),
        values: rows.flatMap((r) => columns.map((c) => r[c])),
      })
      store.setDownloadInfo(rows.map((r) => ({ ...r, failReaseon: r.fail_reason })))
      vi.stubGlobal('requestAnimationFrame', (callback) => callback())
      vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function () {
        if (this.classList.contains('queue-list')) return { top: LIST_TOP - scrolled, height: ENTRIES * ROW }
        if (this.classList.contains('queue-item')) return { top: 0, height: ROW }
        return { top: 0, height: VIEW }
      })
      vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function () {
        if (this.classList.contains('download-page')) return VIEW
        return this.classList.contains('queue-list') ? ENTRIES * ROW : 0
      })
      await mountPage()
    }

    async function scrollTo(y) {
      scrolled = y
      await wrapper.find('.download-page').trigger('scroll')
      await settle()
    }

    afterEach(() => vi.unstubAllGlobals())

    const shownIds = () => queueItems().map((i) => i.id)

    it('has only the rows near the view in the document, and draws others as they scroll in', async () => {
      await longQueue()
      // Rows 0-5 are in view, four more below are kept ready.
      expect(shownIds()).toEqual(Array.from({ length: 10 }, (_, i) => idOf(i)))
      // The padding stands for the rows left out, so the list keeps its full height.
      expect(wrapper.find('.queue-list').element.style.paddingBottom).toBe((ENTRIES - 10) * ROW + 'px')

      // Row 100 at the view's top edge: rows 99-105 are in view (the list starts 40 px down).
      await scrollTo(100 * ROW)
      expect(shownIds()).toEqual(Array.from({ length: 15 }, (_, i) => idOf(95 + i)))
      expect(wrapper.find('.queue-list').element.style.paddingTop).toBe(95 * ROW + 'px')
      expect(wrapper.find('[data-id="Long.000"]').exists()).toBe(false)
      // A row drawn late shows its entry's current state.
      expect(wrapper.find('[data-id="Long.100"] .ant-progress-text').text()).toBe('0%')
      expect(wrapper.find('[data-id="Long.099"] .ant-progress-text').text()).toBe('99%')

      await scrollTo((ENTRIES - 1) * ROW)
      expect(shownIds().at(-1)).toBe(idOf(ENTRIES - 1))
      expect(wrapper.find('.queue-list').element.style.paddingBottom).toBe('0px')
    })

    it.each([
      { what: 'starts a paused entry', row: 105, icon: 'caret-right', status: 1 },
      { what: 'restarts a failed entry', row: 120, icon: 'redo', status: 1 },
    ])('$what that has scrolled into view', async ({ row, icon, status }) => {
      await longQueue()
      await scrollTo(row * ROW)
      await button(wrapper.find(`[data-id="${idOf(row)}"]`), icon).trigger('click')
      await settle()
      expect(bridge.query('sqlite:store.db', 'SELECT status FROM download_info WHERE id = ?', [idOf(row)])).toEqual([{ status }])
      // The started entry runs and so stands first: back at the top it is drawn with a pause button.
      await scrollTo(0)
      expect(queueItems()[0]).toMatchObject({ id: idOf(row), buttons: ['pause', 'close'] })
    })

    it('cancels an entry that has scrolled into view, and the next row takes its place', async () => {
      await longQueue()
      await scrollTo(150 * ROW)
      await button(wrapper.find(`[data-id="${idOf(150)}"]`), 'close').trigger('click')
      await settle()
      expect(wrapper.find('.delete-modal-box').text()).toContain('Entry 150?')
      findByRole(wrapper.find('.delete-modal-box'), 'button', { name: '确认' }).element.click()
      await settle()
      expect(bridge.query('sqlite:store.db', 'SELECT COUNT(*) AS n FROM download_info WHERE id = ?', [idOf(150)])).toEqual([{ n: 0 }])
      expect(shownIds()).not.toContain(idOf(150))
      expect(shownIds()).toContain(idOf(151))
    })
  })
})
