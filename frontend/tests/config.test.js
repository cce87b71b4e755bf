import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { isReactive, watch, nextTick } from 'vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { useConfigStore } from '../src/store/config.js'
import { setSetting } from '../src/store/setting.js'
import { settingDefaults } from '../src/db/settingDefaults.js'
import { themePalettes } from '../src/theme/palettes.js'

let bridge

function storedSetting(key) {
  return bridge.query(DB_NAME, 'SELECT value FROM settings WHERE key = ?', [key])[0]?.value
}

beforeEach(async () => {
  setActivePinia(createPinia())
  bridge = await installFakeBridge()
  await storeDb.initConfig()
})

afterEach(() => {
  delete window.__ipc
})

describe('the config store', () => {
  it('starts with empty settings and no palette', () => {
    const store = useConfigStore()
    expect(store.getSettings).toEqual(Object.fromEntries(Object.keys(settingDefaults).map((k) => [k, ''])))
    expect(store.getAppearance).toEqual({})
    expect(store.getlibraryNotify).toBe(true)
    expect(store.getSelectTabActive).toBe('')
    expect(store.getInstallInfo).toBeInstanceOf(Map)
  })

  it('answers live fields, so an in-place change handed back is seen by watchers', async () => {
    const store = useConfigStore()
    const seen = []
    watch(
      () => store.getDownloadInfo,
      (v) => seen.push(v.length),
      { deep: false }
    )
    const list = store.getDownloadInfo
    expect(store.getConfig.downloadInfo).toBe(list)
    list.push({ id: 'a' })
    store.setDownloadInfo(list)
    store.setDownloadInfo([{ id: 'a' }, { id: 'b' }])
    await nextTick()
    expect(seen.at(-1)).toBe(2)
    store.setlibraryNotify(!store.getlibraryNotify)
    expect(store.getlibraryNotify).toBe(false)
  })

  it('keeps pending installs out of reactivity', () => {
    const store = useConfigStore()
    store.setInstallInfo(new Map([['A', { id: 'A' }]]))
    expect(isReactive(store.getInstallInfo)).toBe(false)
    expect(store.getInstallInfo.get('A')).toEqual({ id: 'A' })
  })
})

describe('setSetting', () => {
  const cases = [
    { key: 'theme', value: 'dark', stored: 'dark', palette: 'dark' },
    { key: 'theme', value: 'light', stored: 'light', palette: 'light' },
    { key: 'theme', value: 'solarized', stored: 'light', palette: 'light' },
    { key: 'theme', value: undefined, stored: 'light', palette: 'light' },
    { key: 'language', value: 'en', stored: 'en', palette: null },
    { key: 'autoStart', value: 'true', stored: 'true', palette: null },
    { key: 'downloadingId', value: '', stored: '', palette: null },
  ]

  it.each(cases)('$key = $value', async ({ key, value, stored, palette }) => {
    const store = useConfigStore()
    const settings = store.getSettings
    const result = await setSetting(key, value)
    expect(result.rowsAffected).toBe(1)
    expect(store.getSettings).toBe(settings)
    expect(store.getSettings[key]).toBe(stored)
    expect(storedSetting(key)).toBe(stored)
    expect(store.getAppearance).toEqual(palette ? themePalettes[palette] : {})
  })

  it('changes the state at once, before the table write completes', () => {
    const store = useConfigStore()
    const pending = setSetting('theme', 'dark')
    expect(store.getSettings.theme).toBe('dark')
    expect(store.getAppearance.mainBackgroundColor).toBe('#2B2B2BFF')
    return pending
  })

  it('inserts a setting whose row is missing instead of losing it', async () => {
    await storeDb.SqliteDelete('settings', { key: 'installFolder' })
    await setSetting('installFolder', '/opt/software')
    expect(storedSetting('installFolder')).toBe('/opt/software')
    await setSetting('installFolder', '/srv/software')
    expect(storedSetting('installFolder')).toBe('/srv/software')
  })

  it('passes a failed write on and keeps the new value in the state', async () => {
    const store = useConfigStore()
    bridge = await installFakeBridge({ failOn: (q) => q.includes('ON CONFLICT') })
    await storeDb.initConfig()
    await expect(setSetting('language', 'tran')).rejects.toMatch(/injected failure/)
    expect(store.getSettings.language).toBe('tran')
    expect(storedSetting('language')).toBe('zh')
  })
})

describe('palettes', () => {
  it('hold the same 15 entries of #RRGGBBFF colours in both themes', () => {
    const keys = Object.keys(themePalettes.light)
    expect(keys).toHaveLength(15)
    expect(Object.keys(themePalettes.dark)).toEqual(keys)
    for (const palette of Object.values(themePalettes)) {
      for (const colour of Object.values(palette)) expect(colour).toMatch(/^#[0-9A-F]{6}FF$/)
    }
    expect(themePalettes.light.mainBackgroundColor).toBe('#FFFFFFFF')
    expect(themePalettes.dark.mainFontColor).toBe('#D4D4D4FF')
  })

  it('are handed to the state as copies, so a change there cannot alter a theme', async () => {
    const store = useConfigStore()
    await setSetting('theme', 'dark')
    store.getAppearance.mainBackgroundColor = '#000000FF'
    expect(themePalettes.dark.mainBackgroundColor).toBe('#2B2B2BFF')
  })
})
