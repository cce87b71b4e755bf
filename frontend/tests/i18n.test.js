import { afterEach, describe, expect, it } from 'vitest'
import { messages, i18n, setLanguage, t, onLanguageChange } from '../src/i18n/index.js'
import { installFakeBridge } from './support/fakeBridge.js'

const { zh, en, tran } = messages

afterEach(() => {
  setLanguage('zh')
  delete window.__ipc
})

describe('catalogues', () => {
  it('hold the same 140 keys in the same order, each a non-empty plain text', () => {
    const keys = Object.keys(zh)
    expect(keys).toHaveLength(140)
    expect(Object.keys(en)).toEqual(keys)
    expect(Object.keys(tran)).toEqual(keys)
    for (const catalogue of [zh, en, tran]) {
      for (const text of Object.values(catalogue)) {
        expect(typeof text).toBe('string')
        expect(text).not.toBe('')
        // No placeholders, plurals or linked messages: these characters would be message syntax.
        expect(text).not.toMatch(/[{}@|$]/)
      }
    }
  })

  it('have the families of keys with their sizes', () => {
    const families = { main: 13, feedback: 1, feddback: 1, about: 3, setting: 23, download: 23, appstore: 13, appDetail: 10, library: 48, common: 4, tray: 1 }
    const counts = {}
    for (const key of Object.keys(zh)) {
      const family = Object.keys(families)
        .sort((a, b) => b.length - a.length)
        .find((f) => key.startsWith(f))
      counts[family] = (counts[family] ?? 0) + 1
    }
    expect(counts).toEqual(families)
  })

  it('read the recurring texts alike', () => {
    for (const key of Object.keys(zh)) {
      if (key.endsWith('Ok')) expect([zh[key], en[key], tran[key]]).toEqual(['确认', 'Confirm', '確認'])
      if (key.endsWith('Cancel')) expect([zh[key], en[key], tran[key]]).toEqual(['取消', 'Cancel', '取消'])
    }
    for (const key of ['downloadDeleteTitle', 'downloadTobeInstalledTitle']) expect(en[key]).toBe('Prompt')
    for (const key of ['libraryTabsMenuDeleteTitle', 'libraryResourceDeleteTitle', 'libraryResourceUninstallTitle']) {
      expect([zh[key], en[key], tran[key]]).toEqual(['提示', 'Tips', '提示'])
    }
  })

  it.each([
    ['mainTopMenuFeedback', '问题反馈', 'Problem Feedback', '建议反馈'],
    ['feddbackForum', '论坛', 'Forum', '論壇'],
    ['settingInstallPath', '安装路径', 'Installation path', '安装路径'],
    ['settingLanguageTran', '繁体中文', 'traditional Chinese', '繁體中文'],
    ['libraryOpenFileError', '启动失败', 'Startup failed', '啟動失敗'],
    ['libraryUninstallFailed', '卸载失败', 'Uninstall failed', '卸載失敗'],
    [
      'downloadTobeInstalledContent',
      '确认删除待安装任务及安装包: ',
      'Confirm to delete the pending installation task and installation package: ',
      '確認刪除待安裝任務及安裝套件: ',
    ],
    ['trayMenuQuit', '退出', 'Quit', '退出'],
    ['appstoreMessageInvalidId', '无效的软件 ID', 'Invalid software ID', '無效的軟體 ID'],
  ])('%s reads as written', (key, zhText, enText, tranText) => {
    expect([zh[key], en[key], tran[key]]).toEqual([zhText, enText, tranText])
  })

  it('share 34 texts between zh and tran', () => {
    expect(Object.keys(zh).filter((k) => zh[k] === tran[k])).toHaveLength(34)
  })
})

describe('current language', () => {
  it.each([
    ['en', 'Forum'],
    ['tran', '論壇'],
    ['zh', '论坛'],
    ['', '论坛'],
    ['fr', '论坛'],
  ])('under %j the forum card reads %s', (code, text) => {
    setLanguage(code)
    expect(i18n.global.locale.value).toBe(code)
    expect(t('feddbackForum')).toBe(text)
  })

  it('shows a key that no catalogue holds as the key itself', () => {
    expect(t('noSuchKey')).toBe('noSuchKey')
  })

  it('follows the language_change event', async () => {
    const bridge = await installFakeBridge()
    await onLanguageChange(setLanguage)
    bridge.emit('language_change', 'en')
    expect(t('mainSiderLibrary')).toBe('Library')
    bridge.emit('language_change', 'tran')
    expect(t('mainTopMenuFeedback')).toBe('建议反馈')
  })
})
