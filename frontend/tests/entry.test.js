import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { Modal } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { t } from '../src/i18n/index.js'

let bridge

beforeAll(async () => {
  document.body.innerHTML = '<div id="app"></div>'
  bridge = await installFakeBridge({
    handlers: {
      'plugin:log|log': () => null,
      'plugin:shell|open': () => null,
      'plugin:path|resolve_directory': () => '/home/u/Downloads',
      'plugin:path|join': ({ paths }) => paths.join('/'),
      get_local_path: () => '/opt/halvorn',
      create_dir: () => true,
      'plugin:window|show': () => null,
      language_change: ({ language }) => {
        bridge.emit('language_change', language)
        return true
      },
    },
  })
  await import('../src/main.js')
})

afterAll(() => {
  delete window.__ipc
})

describe('the entry module', () => {
  it('writes its one log record at Debug level', () => {
    const logs = bridge.calls.filter((c) => c.cmd === 'plugin:log|log')
    expect(logs).toHaveLength(1)
    expect(logs[0].args).toMatchObject({ level: 2, message: 'Vue 3 应用已挂载到 #app 元素上' })
    expect(typeof logs[0].args.location).toBe('string')
  })

  it.each([
    [{ key: 'F12' }, true],
    [{ key: 'I', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'i', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'i', ctrlKey: true }, false],
    [{ key: 'a' }, false],
  ])('keydown %o prevented: %s', (init, prevented) => {
    const e = new KeyboardEvent('keydown', { ...init, cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(prevented)
  })

  it.each(['contextmenu', 'dragover', 'drop'])('always prevents %s', (type) => {
    const e = new Event(type, { cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(true)
  })

  it('starts up, applies the stored language and shows the window', async () => {
    await vi.waitFor(() => expect(bridge.commands()).toContain('plugin:window|show'), { timeout: 3000 })
    expect(document.querySelector('.halvorn #warnModalBox')).not.toBeNull()
    // The stored language is sent once the main page has the settings.
    await vi.waitFor(() => expect(bridge.commands()).toContain('language_change'), { timeout: 3000 })
    expect(bridge.calls.filter((c) => c.cmd === 'language_change')).toEqual([{ cmd: 'language_change', args: { language: 'zh' } }])
    // App and Main listen to the language; the settings page adds its own when it is first shown.
    expect(bridge.listenerCount('language_change')).toBe(2)
    expect(document.querySelector('[data-tab=library]').textContent).toContain('库')
    // The stored theme's palette is on the document root, where dialogs and toasts in the body read it.
    expect(document.documentElement.style.getPropertyValue('--main-background-color')).toBe('#FFFFFFFF')
  })

  // The widget library's buttons put a space between two Chinese characters ("确 认"); the
  // program shows every text as its catalogue holds it, in its own dialogs and in the ones the
  // library's static calls create outside the application.
  it.each([
    [
      'a dialog of a page',
      async () => {
        document.querySelector('.library-add-category').click()
        await flushPromises()
        return ['.category-name-ok', '.category-name-cancel']
      },
      ['libraryNewTitleOk', 'libraryNewTitleCancel'],
    ],
    [
      'a confirmation made by a static call',
      async () => {
        Modal.confirm({ okText: t('libraryTabsMenuDeleteOk'), cancelText: t('libraryTabsMenuDeleteCancel'), class: 'spacing-probe' })
        await flushPromises()
        return ['.spacing-probe .ant-btn-primary', '.spacing-probe .ant-btn-default']
      },
      ['libraryTabsMenuDeleteOk', 'libraryTabsMenuDeleteCancel'],
    ],
  ])('shows button texts exactly as the catalogue holds them: %s', async (_, open, keys) => {
    const selectors = await open()
    await vi.waitFor(() => expect(document.querySelector(selectors[0])).not.toBeNull())
    const buttons = selectors.map((css) => document.querySelector(css))
    expect(buttons.map((b) => b.textContent)).toEqual(keys.map((key) => t(key)))
    expect(buttons.map((b) => b.classList.contains('ant-btn-two-chinese-chars'))).toEqual([false, false])
    Modal.destroyAll()
  })
})
