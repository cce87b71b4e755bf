import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { Modal } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { setLanguage } from '../src/i18n/index.js'
import { site } from '../src/config/site.js'
import { checkSelfUpdate, showNotice } from '../src/modules/selfUpdate.js'
import { installWidgets } from '../src/antd.js'

const APP_DATA = '/home/u/.local/share/HALVORN.KAV'
const DOWNLOAD_PATH = `${APP_DATA}/halvorn_kav.exe`
const RUN_PATH = '/opt/halvorn/halvorn_kav.exe'
const OWN_VERSION = '1.2.0'

// The program's side of the check, kept to what the front end relies on: files by path, a
// version file on the product site, the version comparison of `update` (numeric parts, the
// shorter padded with zeros), and a digest that is a function of a file's content.
let bridge
let files
let site_
let localPath

const digest = (content) => `d-${content}`.toUpperCase()

function versionGreater(remote, local) {
  const a = remote.split('.').map(Number)
  const b = local.split('.').map(Number)
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0)
  }
  return false
}

function readVersionFile() {
  if (!site_.reachable) throw '获取版本信息失败: Could not resolve host'
  return site_.versionFile
}

function handlers() {
  return {
    'plugin:app|version': () => OWN_VERSION,
    'plugin:path|resolve_directory': ({ directory }) => ({ AppData: APP_DATA })[directory],
    'plugin:path|join': ({ paths }) => paths.join('/'),
    path_exists: ({ pathStr }) => files.has(pathStr),
    check_sha256: ({ info, updateLocation }) => {
      expect(info).toBe(site.versionFileUrl)
      const { sha256 } = readVersionFile()
      if (!files.has(updateLocation)) throw `无法打开文件: ${updateLocation}`
      return site_.shaAnswer ?? digest(files.get(updateLocation)).toLowerCase() === sha256.toLowerCase()
    },
    delete_file: ({ pathStr }) => files.delete(pathStr) || true,
    get_local_path: () => localPath,
    do_update: () => null,
    update: ({ remoteUriInfo, downloadUrl, localVersion, location }) => {
      expect([remoteUriInfo, downloadUrl]).toEqual([site.versionFileUrl, site.newBuildUrl])
      const { version } = readVersionFile()
      if (!versionGreater(version, localVersion)) return false
      files.set(location, site_.build)
      return true
    },
  }
}

// The maker publishes a build: its content and a version file naming its version and digest.
function publish(version, build) {
  site_.build = build
  site_.versionFile = { version, sha256: digest(build) }
}

function sent(cmd) {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
}

beforeEach(async () => {
  files = new Map()
  site_ = { reachable: true, shaAnswer: undefined }
  localPath = '/opt/halvorn'
  publish('1.3.0', 'build-1.3.0')
  bridge = await installFakeBridge({ handlers: handlers() })
})

afterEach(() => {
  Modal.destroyAll()
  setLanguage('zh')
  delete window.__ipc
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

describe('the self-update check', () => {
  it.each([
    { name: 'no file, newer version published: downloads it for the next start', remote: '1.3.0', downloaded: true },
    { name: 'no file, the same version published: nothing', remote: '1.2.0', downloaded: false },
    { name: 'no file, the same version with fewer parts: nothing', remote: '1.2', downloaded: false },
    { name: 'no file, an older version published: nothing', remote: '1.1.9', downloaded: false },
    { name: 'no file, 1.2.10 beats 1.2.9-like parts numerically', remote: '1.2.10', downloaded: true },
  ])('$name', async ({ remote, downloaded }) => {
    publish(remote, `build-${remote}`)
    await checkSelfUpdate()
    await flushPromises()
    expect(sent('check_sha256')).toEqual([])
    expect(sent('update')).toEqual([{ remoteUriInfo: site.versionFileUrl, downloadUrl: site.newBuildUrl, localVersion: OWN_VERSION, location: DOWNLOAD_PATH }])
    expect(files.has(DOWNLOAD_PATH)).toBe(downloaded)
    expect(sent('do_update')).toEqual([])
  })

  it('hands a downloaded build that matches the version file to do_update, and checks no version', async () => {
    files.set(DOWNLOAD_PATH, 'build-1.3.0')
    await checkSelfUpdate()
    expect(sent('check_sha256')).toEqual([{ info: site.versionFileUrl, updateLocation: DOWNLOAD_PATH }])
    expect(sent('do_update')).toEqual([{ updateFile: DOWNLOAD_PATH, runFile: RUN_PATH }])
    expect(sent('update')).toEqual([])
    expect(sent('delete_file')).toEqual([])
    expect(files.has(DOWNLOAD_PATH)).toBe(true)
  })

  it.each([
    { name: 'a partly downloaded build', content: 'build-1.' },
    { name: 'a build the version file no longer names', content: 'build-1.2.5' },
  ])('deletes $name and downloads again, never handing it over', async ({ content }) => {
    files.set(DOWNLOAD_PATH, content)
    await checkSelfUpdate()
    await flushPromises()
    expect(sent('delete_file')).toEqual([{ pathStr: DOWNLOAD_PATH }])
    expect(sent('do_update')).toEqual([])
    expect(sent('update')).toHaveLength(1)
    expect(files.get(DOWNLOAD_PATH)).toBe('build-1.3.0')
  })

  it.each([
    { name: 'a text "true"', answer: 'true' },
    { name: 'the number 1', answer: 1 },
  ])('counts only a plain true as a match, not $name', async ({ answer }) => {
    files.set(DOWNLOAD_PATH, 'tampered')
    site_.shaAnswer = answer
    await checkSelfUpdate()
    expect(sent('do_update')).toEqual([])
    expect(sent('delete_file')).toEqual([{ pathStr: DOWNLOAD_PATH }])
  })

  it('fails without touching the file when the version file cannot be read for the check', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    files.set(DOWNLOAD_PATH, 'build-1.3.0')
    site_.reachable = false
    await expect(checkSelfUpdate()).rejects.toBe('获取版本信息失败: Could not resolve host')
    expect(error).toHaveBeenCalledWith('check_sha256 调用失败:', '获取版本信息失败: Could not resolve host')
    expect(sent('do_update')).toEqual([])
    expect(sent('delete_file')).toEqual([])
    expect(sent('update')).toEqual([])
  })

  it("does not hand a build over when the program's own folder is unknown", async () => {
    files.set(DOWNLOAD_PATH, 'build-1.3.0')
    localPath = ''
    await checkSelfUpdate()
    expect(sent('do_update')).toEqual([])
    expect(files.has(DOWNLOAD_PATH)).toBe(true)
  })

  it('returns before the background download has answered, whose failure stays on the console', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    let fail
    window.__ipc.invoke = ((invoke) => (cmd, args) =>
      cmd === 'update' ? (bridge.calls.push({ cmd, args }), new Promise((_, reject) => (fail = reject))) : invoke(cmd, args))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    await expect(checkSelfUpdate()).resolves.toBeUndefined()
    expect(sent('update')).toHaveLength(1)
    fail('下载失败: Connection reset')
    await flushPromises()
    expect(log).toHaveBeenCalledWith('下载失败: Connection reset')
  })

  it('over three starts: downloads, hands over at every later start, and starts again when a newer build appears', async () => {
    await checkSelfUpdate()
    await flushPromises()
    expect(files.get(DOWNLOAD_PATH)).toBe('build-1.3.0')

    for (let start = 0; start < 2; start++) {
      bridge.calls.length = 0
      await checkSelfUpdate()
      expect(sent('do_update')).toEqual([{ updateFile: DOWNLOAD_PATH, runFile: RUN_PATH }])
      expect(sent('update')).toEqual([])
    }

    publish('1.4.0', 'build-1.4.0')
    bridge.calls.length = 0
    await checkSelfUpdate()
    await flushPromises()
    expect(sent('do_update')).toEqual([])
    expect(files.get(DOWNLOAD_PATH)).toBe('build-1.4.0')
  })
})

describe('the notice', () => {
  let notice

  // The dialog is made by the widget library's static call, which takes the settings the entry
  // module gives the library.
  beforeAll(() => installWidgets(createApp({})))

  beforeEach(() => {
    const box = document.createElement('div')
    box.id = 'warnModalBox'
    document.body.append(box)
    notice = { status: 200, body: 'hello' }
    bridge.invoke = ((invoke) => (cmd, args) => {
      if (cmd !== 'plugin:http|fetch') return invoke(cmd, args)
      bridge.calls.push({ cmd, args })
      if (notice.error) return Promise.reject(notice.error)
      return Promise.resolve({ status: notice.status, headers: [], body: notice.body })
    })(bridge.invoke.bind(bridge))
  })

  const dialog = () => document.querySelector('#warnModalBox .ant-modal-confirm')

  it.each([
    { name: 'a published text', status: 200, body: '服务器维护\n今晚 22:00', shown: true },
    { name: 'only blanks and line breaks', status: 200, body: '  \n\n ', shown: true },
    { name: 'an empty text', status: 200, body: '', shown: false },
    { name: 'a missing file (404)', status: 404, body: 'Not Found', shown: false },
    { name: 'a redirect', status: 301, body: 'moved', shown: false },
  ])('$name: shown $shown', async ({ status, body, shown }) => {
    notice = { status, body }
    await showNotice()
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:http|fetch').map((c) => c.args)).toEqual([{ method: 'GET', url: site.noticeUrl, headers: [] }])
    expect(!!dialog()).toBe(shown)
    if (shown) {
      expect(document.querySelector('#warnModalBox .notice-text').textContent).toBe(body)
      expect(dialog().querySelector('.ant-modal-confirm-title').textContent).toBe('重要提示')
      expect(dialog().querySelector('.ant-btn-primary').textContent).toBe('确认')
    }
  })

  // The notice usually opens before the stored language has been applied at start; its texts
  // then follow the language like every other text.
  it.each([
    ['en', 'Important Tips', 'Confirm'],
    ['tran', '重要提示', '確認'],
    ['zh', '重要提示', '确认'],
  ])('follows a later switch to %s in its title and button', async (language, title, ok) => {
    await showNotice()
    await flushPromises()
    setLanguage(language)
    await flushPromises()
    expect([dialog().querySelector('.ant-modal-confirm-title').textContent, dialog().querySelector('.ant-btn-primary').textContent]).toEqual([title, ok])
  })

  it('shows nothing when the request fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    notice = { error: 'url not allowed on the configured scope' }
    await expect(showNotice()).resolves.toBeUndefined()
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(error).toHaveBeenCalledWith('url not allowed on the configured scope')
  })

  it("is a themed warning in the page's box, showing markup as text, closed by its button", async () => {
    setLanguage('en')
    notice = { status: 200, body: '<img src=x onerror="window.__hit=1"> <b>bold</b>' }
    await showNotice()
    await flushPromises()
    const box = dialog()
    expect(box.closest('.ant-modal-wrap').classList).toContain('warn-modal-class')
    expect(box.classList).toContain('warn-modal-class')
    expect(box.querySelector('.ant-modal-confirm-title').textContent).toBe('Important Tips')
    expect(box.querySelector('.anticon-exclamation-circle')).not.toBeNull()
    expect(box.querySelector('.ant-modal-close')).not.toBeNull()
    expect(box.querySelector('.notice-text').textContent).toBe(notice.body)
    expect(box.querySelector('img')).toBeNull()
    const ok = box.querySelector('.ant-btn-primary')
    expect(ok.textContent).toBe('Confirm')
    // A click on the mask does not close it; the button does.
    box.closest('.ant-modal-wrap').click()
    await flushPromises()
    expect(box.closest('.ant-modal-wrap').style.display).not.toBe('none')
    ok.click()
    await vi.waitFor(() => expect(dialog()).toBeNull())
  })
})
