import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd, { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { rootPalette } from '../src/theme/rootPalette.js'
import { storeDb, DB_NAME } from '../src/db/storeDb.js'
import { useConfigStore } from '../src/store/config.js'
import { themePalettes } from '../src/theme/palettes.js'
import { site } from '../src/config/site.js'
import { settingDefaults } from '../src/db/settingDefaults.js'
import Setting from '../src/components/Setting.vue'

let bridge
let pinia
let native

function stored(key) {
  return bridge.query(DB_NAME, 'SELECT value FROM settings WHERE key = ?', [key])[0]?.value
}

function callsOf(cmd) {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
}

// The toasts shown since the test began, as [class, text].
function toasts() {
  return [...document.querySelectorAll('.ant-message-notice')].map((n) => [[...n.classList].find((c) => c.endsWith('-message')), n.textContent.trim()])
}

beforeEach(async () => {
  pinia = createPinia()
  setActivePinia(pinia)
  // What the program answers; each test changes what it needs.
  native = {
    autostartOn: false,
    enableWorks: true,
    disableWorks: true,
    folder: '/home/u/picked',
    sourceError: null,
  }
  bridge = await installFakeBridge({
    handlers: {
      language_change: ({ language }) => {
        bridge.emit('language_change', language)
        return true
      },
      'plugin:autostart|enable': () => {
        if (native.enableWorks) native.autostartOn = true
        return null
      },
      'plugin:autostart|disable': () => {
        if (native.disableWorks) native.autostartOn = false
        return null
      },
      'plugin:autostart|is_enabled': () => native.autostartOn,
      'plugin:dialog|open': () => native.folder,
      change_winget_source: () => {
        if (native.sourceError) throw native.sourceError
        return null
      },
    },
  })
  await storeDb.initConfig()
  const rows = await storeDb.SqliteQuery('settings')
  useConfigStore().setSettings(Object.fromEntries(rows.map((r) => [r.key, r.value])))
  useConfigStore().setAppearance({ ...themePalettes.light })
})

afterEach(() => {
  message.destroy()
  setLanguage('zh')
  delete window.__ipc
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

async function mountSetting() {
  const wrapper = mount(Setting, { global: { plugins: [pinia, Antd, i18n, rootPalette] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

// One of the page's drop-down lists, as the widget was given it: what it shows and what it offers.
function selectOf(wrapper, css) {
  return wrapper.findAllComponents({ name: 'ASelect' }).find((c) => c.classes().includes(css))
}

// The settings as the page shows them: the box, the chosen entries, the folder fields.
function shown(wrapper) {
  return {
    autoStart: wrapper.find('.setting-autostart input[type=checkbox]').element.checked,
    language: selectOf(wrapper, 'setting-language-select').props('value'),
    theme: wrapper.find('.setting-theme-group .ant-radio-button-wrapper-checked input').element.value,
    downloadFolder: wrapper.find('.setting-download-path input').element.value,
    installFolder: wrapper.find('.setting-install-path input').element.value,
    wingetSource: selectOf(wrapper, 'setting-source-select').props('value'),
  }
}

function offered(wrapper, css) {
  return selectOf(wrapper, css).props('options')
}

// Picks an entry of one of the page's drop-down lists, as the list does when the user clicks it.
async function pick(wrapper, css, value) {
  const select = selectOf(wrapper, css)
  select.vm.$emit('update:value', value)
  select.vm.$emit('select', value, {})
  await flushPromises()
}

// The user leaves the settings tab and comes back.
async function reselectTab() {
  const store = useConfigStore()
  store.setSelectTabActive('library')
  await flushPromises()
  store.setSelectTabActive('setting')
  await flushPromises()
}

async function toggleAutoStart(wrapper, checked) {
  await wrapper.find('.setting-autostart input[type=checkbox]').setValue(checked)
  await flushPromises()
}

describe('the settings page', () => {
  it('shows the stored settings and reloads them each time its tab is selected', async () => {
    const store = useConfigStore()
    store.setSettings({ ...store.getSettings, autoStart: 'true', downloadFolder: '/d', installFolder: '/i', language: 'en' })
    const wrapper = await mountSetting()
    expect(shown(wrapper)).toEqual({
      autoStart: true,
      language: 'en',
      theme: 'light',
      downloadFolder: '/d',
      installFolder: '/i',
      wingetSource: settingDefaults.wingetSource,
    })

    // A folder typed by hand is only shown, never stored, and the stored one comes back.
    await wrapper.find('.setting-download-path input').setValue('/typed')
    expect(shown(wrapper).downloadFolder).toBe('/typed')
    expect(stored('downloadFolder')).toBe('')
    await reselectTab()
    expect(wrapper.find('.setting-download-path input').element.value).toBe('/d')
    // "true" is the only text that means on.
    store.setSettings({ ...store.getSettings, autoStart: 'TRUE' })
    await reselectTab()
    expect(shown(wrapper).autoStart).toBe(false)
  })

  it.each([
    { name: 'enable that takes', checked: true, works: true, storedAfter: 'true', toast: ['light-success-message', '设置开机自启动成功'] },
    { name: 'enable that does not take', checked: true, works: false, storedAfter: 'false', toast: ['light-error-message', '设置开机自启动失败'] },
    { name: 'disable that takes', checked: false, works: true, storedAfter: 'false', toast: ['light-success-message', '关闭开机自启动成功'] },
    { name: 'disable that does not take', checked: false, works: false, storedAfter: 'true', toast: ['light-error-message', '关闭开机自启动失败'] },
  ])('start at login: $name', async ({ checked, works, storedAfter, toast }) => {
    const store = useConfigStore()
    const before = checked ? 'false' : 'true'
    native.autostartOn = !checked
    native.enableWorks = works
    native.disableWorks = works
    await storeDb.SqliteUpsert('settings', { key: 'autoStart', value: before })
    store.setSettings({ ...store.getSettings, autoStart: before })
    const wrapper = await mountSetting()
    await toggleAutoStart(wrapper, checked)

    expect(bridge.commands().filter((c) => c.startsWith('plugin:autostart|'))).toEqual([
      checked ? 'plugin:autostart|enable' : 'plugin:autostart|disable',
      'plugin:autostart|is_enabled',
    ])
    // Stored as text, never as a boolean.
    expect(stored('autoStart')).toBe(storedAfter)
    expect(store.getSettings.autoStart).toBe(storedAfter)
    expect(toasts()).toEqual([toast])

    // The box keeps what the user set, also when the change did not take; the next load of the
    // fields shows what is stored.
    expect(wrapper.find('.setting-autostart input[type=checkbox]').element.checked).toBe(checked)
    await reselectTab()
    expect(shown(wrapper).autoStart).toBe(storedAfter === 'true')
  })

  it.each([
    { name: 'enable is refused', checked: true, refused: 'plugin:autostart|enable', toast: '设置开机自启动失败: cannot create /c/autostart: Not a directory' },
    {
      name: 'the check after enable is refused',
      checked: true,
      refused: 'plugin:autostart|is_enabled',
      toast: '设置开机自启动失败: cannot create /c/autostart: Not a directory',
    },
    {
      name: 'disable is refused',
      checked: false,
      refused: 'plugin:autostart|disable',
      toast: '关闭开机自启动失败: cannot create /c/autostart: Not a directory',
    },
  ])('start at login: when $name the refusal is shown with its text and nothing changes', async ({ checked, refused, toast }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = useConfigStore()
    const before = checked ? 'false' : 'true'
    native.autostartOn = !checked
    await storeDb.SqliteUpsert('settings', { key: 'autoStart', value: before })
    store.setSettings({ ...store.getSettings, autoStart: before })
    const wrapper = await mountSetting()
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === refused ? Promise.reject('cannot create /c/autostart: Not a directory') : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    await toggleAutoStart(wrapper, checked)
    expect(toasts()).toEqual([['light-error-message', toast]])
    expect(stored('autoStart')).toBe(before)
    expect(wrapper.find('.setting-autostart input[type=checkbox]').element.checked).toBe(!checked)
  })

  it('switches the language through the program and stores it once the program answered', async () => {
    const wrapper = await mountSetting()
    const labels = () => offered(wrapper, 'setting-language-select').map((o) => o.label)
    expect(labels()).toEqual(['英文', '简体中文', '繁体中文'])
    await pick(wrapper, 'setting-language-select', 'en')
    expect(callsOf('language_change')).toEqual([{ language: 'en' }])
    expect(stored('language')).toBe('en')
    expect(labels()).toEqual(['English', 'Simplified Chinese', 'traditional Chinese'])
    expect(offered(wrapper, 'setting-source-select').map((o) => o.label)).toEqual(['China', 'Default'])
    expect(wrapper.find('.setting-language .ant-card-head-title').text()).toBe('Language')

    await pick(wrapper, 'setting-language-select', 'tran')
    expect(stored('language')).toBe('tran')
    expect(wrapper.find('.setting-theme-light').text()).toBe('淺色')
  })

  it('gives the lists and their shown choice no title, which WebKitGTK would draw over the open list', async () => {
    const wrapper = await mountSetting()
    for (const css of ['.setting-language-select', '.setting-source-select']) {
      await wrapper.find(`${css} .ant-select-selector`).trigger('mousedown')
      await flushPromises()
    }
    const options = [...document.querySelectorAll('.ant-select-item-option')]
    expect(options.map((o) => o.textContent)).toEqual(['英文', '简体中文', '繁体中文', '中国', '默认'])
    expect(wrapper.find('.setting-language-select .ant-select-selection-item').text()).toBe('简体中文')
    const titled = [...document.querySelectorAll('.ant-select [title], .ant-select-dropdown [title]')].filter((e) => e.title !== '')
    expect(titled.map((e) => e.outerHTML)).toEqual([])
  })

  it('keeps the stored language when the program refuses the switch', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = await mountSetting()
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === 'language_change' ? Promise.reject('event not sent') : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    await pick(wrapper, 'setting-language-select', 'en')
    expect(error).toHaveBeenCalledWith('notify_language_change failed:', 'event not sent')
    expect(stored('language')).toBe('zh')
    // The list keeps the pick until the page next loads its fields; the stored language decides then.
    expect(shown(wrapper).language).toBe('en')
    expect(offered(wrapper, 'setting-language-select')[0].label).toBe('英文')
    await reselectTab()
    expect(shown(wrapper).language).toBe('zh')
  })

  it("switches the theme, its palette and the toasts' class at once", async () => {
    const wrapper = await mountSetting()
    await wrapper.find('.setting-theme-dark input').setValue(true)
    await flushPromises()
    const store = useConfigStore()
    expect(stored('theme')).toBe('dark')
    expect(store.getAppearance).toEqual(themePalettes.dark)
    expect(document.documentElement.style.getPropertyValue('--main-background-color')).toBe(themePalettes.dark.mainBackgroundColor)

    await pick(wrapper, 'setting-source-select', site.wingetMirrorSource)
    expect(toasts()).toEqual([['dark-success-message', '修改Winget源成功']])
  })

  it.each([
    { key: 'downloadFolder', css: '.setting-download-path' },
    { key: 'installFolder', css: '.setting-install-path' },
  ])('picks the $key through the folder dialog, and a cancel changes nothing', async ({ key, css }) => {
    const wrapper = await mountSetting()
    await wrapper.find(`${css} .setting-folder-button`).trigger('click')
    await flushPromises()
    expect(callsOf('plugin:dialog|open')).toEqual([{ directory: true, multiple: false, title: null, defaultPath: null }])
    expect(stored(key)).toBe('/home/u/picked')
    expect(wrapper.find(`${css} input`).element.value).toBe('/home/u/picked')

    native.folder = null
    await wrapper.find(`${css} .setting-folder-button`).trigger('click')
    await flushPromises()
    expect(stored(key)).toBe('/home/u/picked')
    expect(wrapper.find(`${css} input`).element.value).toBe('/home/u/picked')
  })

  it('ignores a second press of a folder button while its dialog is open', async () => {
    let answer
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === 'plugin:dialog|open' ? new Promise((r) => (answer = r)) : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    const wrapper = await mountSetting()
    const button = wrapper.find('.setting-install-path .setting-folder-button')
    await button.trigger('click')
    await button.trigger('click')
    answer('/x')
    await flushPromises()
    expect(stored('installFolder')).toBe('/x')
  })

  it('offers the two sources the program recognises', async () => {
    const wrapper = await mountSetting()
    expect(offered(wrapper, 'setting-source-select').map(({ value, label }) => ({ value, label }))).toEqual([
      { value: 'https://mirrors.ustc.edu.cn/winget-source', label: '中国' },
      { value: 'https://cdn.winget.microsoft.com/cache', label: '默认' },
    ])
    expect(settingDefaults.wingetSource).toBe(site.wingetDefaultSource)
  })

  it.each([
    {
      name: 'started: stored, success toast',
      error: null,
      storedAfter: 'https://mirrors.ustc.edu.cn/winget-source',
      toast: ['light-success-message', '修改Winget源成功'],
    },
    {
      name: 'PowerShell could not start: field restored, error toast',
      error: 'Failed to change winget source with admin rights: No such file or directory',
      storedAfter: 'https://cdn.winget.microsoft.com/cache',
      toast: ['light-error-message', '修改Winget源失败'],
    },
  ])('source switch $name', async ({ error, storedAfter, toast }) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    native.sourceError = error
    const wrapper = await mountSetting()
    await pick(wrapper, 'setting-source-select', site.wingetMirrorSource)
    expect(callsOf('change_winget_source')).toEqual([{ source: site.wingetMirrorSource }])
    expect(stored('wingetSource')).toBe(storedAfter)
    expect(shown(wrapper).wingetSource).toBe(storedAfter)
    expect(toasts()).toEqual([toast])
    if (error) expect(log).toHaveBeenCalledWith('ChangeSource failed:', error)
    else expect(log).not.toHaveBeenCalled()
  })
})
