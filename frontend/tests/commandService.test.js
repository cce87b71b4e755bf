import { afterEach, describe, expect, it, vi } from 'vitest'
import { createFakeBridge } from './support/fakeBridge.js'
import { commandService } from '../src/service/commandService.js'

afterEach(() => {
  delete window.__ipc
  vi.restoreAllMocks()
})

// wrapper, its parameters, the command, the argument object (key order included), what the
// program answers and what the wrapper hands back.
const NOTHING = Symbol('nothing')
const cases = [
  ['openFile', ['runas', 'C:/a.exe', '-x'], 'open_file', { operation: 'runas', file: 'C:/a.exe', params: '-x' }, 0, 0],
  ['toDirectoryPath', ['/a/b.exe'], 'to_directory_path', { inputPath: '/a/b.exe' }, '/a', '/a'],
  ['pathExists', ['/a'], 'path_exists', { pathStr: '/a' }, true, true],
  ['deleteFile', ['/a'], 'delete_file', { pathStr: '/a' }, false, false],
  ['getLocalPath', [], 'get_local_path', {}, '/opt/h', '/opt/h'],
  ['createDir', ['/opt/h/software'], 'create_dir', { path: '/opt/h/software' }, true, true],
  ['getFileIcon', ['/a'], 'get_file_icon', { path: '/a' }, 'data:image/png;base64,AA==', 'data:image/png;base64,AA=='],
  ['queryInstallInfo', ['Id', 'Name', '1.0'], 'get_install_info', { id: 'Id', name: 'Name', version: '1.0' }, { id: 'Id' }, { id: 'Id' }],
  ['copyFile', ['/d/a.exe', '/s'], 'copy_file', { source: '/d/a.exe', dest: '/s' }, '/s/a.exe', '/s/a.exe'],
  ['unzipFile', ['/d/a.zip', '/s'], 'unzip_file', { source: '/d/a.zip', dest: '/s' }, '/s/a', '/s/a'],
  ['getExtension', ['/d/a.ZIP'], 'get_extension', { path: '/d/a.ZIP' }, 'zip', 'zip'],
  ['cmdExec', ['cmd.exe', ['/C', 'del x'], true, 10], 'cmd_exec', { exePath: 'cmd.exe', args: ['/C', 'del x'], hideWindows: true, wait: 10 }, 'ok', 'ok'],
  [
    'appstoreSearch',
    ['vlc'],
    'appstore_search',
    { softwareName: 'vlc' },
    '[{"name":"VLC","id":"V.V","version":"3","source":"winget"}]',
    [{ name: 'VLC', id: 'V.V', version: '3', source: 'winget' }],
  ],
  ['appstoreSearch', ['none'], 'appstore_search', { softwareName: 'none' }, '[]', []],
  ['appstoreDetail', ['V.V'], 'appstore_detail', { softwareId: 'V.V' }, '{"version":"3"}', { version: '3' }],
  ['wingetList', [], 'winget_list', {}, '[]', '[]'],
  ['changeWingetSource', ['https://x/cache'], 'change_winget_source', { source: 'https://x/cache' }, null, null],
  [
    'fetchUpdate',
    ['https://p/info.txt', 'https://p/n.exe', '0.0.1', '/a/h.exe'],
    'update',
    { remoteUriInfo: 'https://p/info.txt', downloadUrl: 'https://p/n.exe', localVersion: '0.0.1', location: '/a/h.exe' },
    true,
    true,
  ],
  ['checkSha256', ['https://p/info.txt', '/a/h.exe'], 'check_sha256', { info: 'https://p/info.txt', updateLocation: '/a/h.exe' }, false, false],
  ['doUpdate', ['/a/h.exe', '/opt/h.exe'], 'do_update', { updateFile: '/a/h.exe', runFile: '/opt/h.exe' }, 'ignored', NOTHING],
  ['appstoreDownload', ['{"id":"V"}', '/d'], 'appstore_download', { softwareUri: '{"id":"V"}', locationDir: '/d' }, '已开始下载至 /d', NOTHING],
  ['appstoreDownloadPause', ['V'], 'appstore_download_pause', { id: 'V' }, 1, NOTHING],
  ['appstoreDownloadCancel', ['V'], 'appstore_download_cancel', { id: 'V' }, 'x', NOTHING],
  ['appstoreDownloadClear', ['V'], 'appstore_download_clear', { id: 'V' }, true, NOTHING],
  ['languageChange', ['en'], 'language_change', { language: 'en' }, true, true],
]

describe('command wrappers', () => {
  it('cover every wrapper', () => {
    expect(new Set(cases.map((c) => c[0]))).toEqual(new Set(Object.keys(commandService)))
  })

  it.each(cases)('%s sends %s with its exact keys', async (wrapper, params, cmd, args, answer, expected) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const bridge = await createFakeBridge({ handlers: { [cmd]: () => answer } })
    window.__ipc = bridge
    const result = await commandService[wrapper](...params)
    expect(bridge.calls).toHaveLength(1)
    expect(bridge.calls[0].cmd).toBe(cmd)
    expect(bridge.calls[0].args).toStrictEqual(args)
    expect(Object.keys(bridge.calls[0].args)).toEqual(Object.keys(args))
    if (expected === NOTHING) expect(result).toBeUndefined()
    else expect(result).toEqual(expected)
  })

  it.each(cases)('%s passes the error text on unchanged', async (wrapper, params, cmd) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    window.__ipc = await createFakeBridge({
      handlers: {
        [cmd]: () => {
          throw '命令执行超时'
        },
      },
    })
    await expect(commandService[wrapper](...params)).rejects.toBe('命令执行超时')
    if (wrapper === 'checkSha256') expect(error).toHaveBeenCalledWith('check_sha256 调用失败:', '命令执行超时')
    else expect(error).not.toHaveBeenCalled()
  })

  it('hands a JSON parse failure of a search answer to the caller', async () => {
    window.__ipc = await createFakeBridge({ handlers: { appstore_search: () => 'not json' } })
    await expect(commandService.appstoreSearch('x')).rejects.toBeInstanceOf(SyntaxError)
  })

  it('writes download arguments and failures to the console', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    window.__ipc = await createFakeBridge({
      handlers: {
        appstore_download: () => {
          throw 'bad'
        },
      },
    })
    await expect(commandService.appstoreDownload('{"id":"V"}', '/d')).rejects.toBe('bad')
    expect(log.mock.calls).toEqual([['{"id":"V"}', '/d'], ['bad']])
  })
})
