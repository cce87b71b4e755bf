import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd, { message } from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n, setLanguage } from '../src/i18n/index.js'
import { useConfigStore } from '../src/store/config.js'
import { themePalettes } from '../src/theme/palettes.js'
import AppStore from '../src/components/AppStore.vue'
import { webAddress } from '../src/domain/appstoreHelpers.js'
import { expectDialog } from './support/dialogs.js'
import { findAllByRole, findByRole } from './support/queries.js'

const SEVEN_ZIP = {
  version: '24.09',
  publisher: 'Igor Pavlov',
  author: 'Igor Pavlov',
  description: 'Free and open source file archiver with a high compression ratio.',
  homepage: 'https://www.7-zip.org/',
  purchase_url: '',
  installer_type: 'exe',
  sha256: '26CB6E9F56333682122FAFE79DBCDFD51E9F47CC7217DCCD29AC6FC33B5598CD',
  release_date: '2024-11-29',
  download_url: 'https://www.7-zip.org/a/7z2409-x64.exe',
}

const LABELS = ['版本', '发布者', '描述', '主页', '购买链接', '安装包类型', 'SHA256', '发布日期']

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

let bridge
let pinia
let detail
let wrapper

beforeEach(async () => {
  pinia = createPinia()
  setActivePinia(pinia)
  detail = () => JSON.stringify(SEVEN_ZIP)
  bridge = await installFakeBridge({
    handlers: {
      appstore_search: () =>
        JSON.stringify([
          { name: '7-Zip', id: '7zip.7zip', version: '24.09', source: 'winget' },
          { name: 'Other', id: 'Maker.Other', version: '1.0', source: 'winget' },
        ]),
      appstore_detail: (args) => detail(args),
      'plugin:shell|open': () => null,
    },
  })
  const store = useConfigStore()
  store.setSettings({ ...store.getSettings, theme: 'dark' })
  store.setAppearance({ ...themePalettes.dark })
  wrapper = mount(AppStore, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
  await findByRole(wrapper, 'textbox').setValue('7zip')
  await findByRole(wrapper, 'textbox').trigger('keyup', { key: 'Enter' })
  await flushPromises()
})

afterEach(async () => {
  wrapper.unmount()
  message.destroy()
  setLanguage('zh')
  await flushPromises()
  delete window.__ipc
  document.body.innerHTML = ''
})

async function openDetails(row = 0) {
  await findAllByRole(wrapper, 'button', { name: '详情' })[row].trigger('click')
  await flushPromises()
}

async function closeDetails() {
  document.querySelector('.detail-modal-class .ant-modal-close').click()
  await flushPromises()
}

function items() {
  return [...document.querySelectorAll('.detail-modal-class .ant-descriptions-row')].map((row) => [
    row.querySelector('.ant-descriptions-item-label').textContent,
    row.querySelector('.ant-descriptions-item-content').textContent,
  ])
}

function detailCalls() {
  return bridge.calls.filter((c) => c.cmd === 'appstore_detail').map((c) => c.args)
}

function opened() {
  return bridge.calls.filter((c) => c.cmd === 'plugin:shell|open').map((c) => c.args.path)
}

function boxMessages() {
  return [...document.querySelectorAll('#notificationBox .ant-message-notice')]
}

describe('details', () => {
  it('loads at every opening, shows the eight items and opens the homepage through the shell', async () => {
    const slow = deferred()
    detail = () => slow.promise
    await openDetails()
    const modal = document.querySelector('.detail-modal-class')
    expect(modal).not.toBeNull()
    expect(modal.closest('.app-detail')).not.toBeNull()
    expect(document.querySelector('.descriptions-class .ant-descriptions-title').textContent).toBe('详情')
    expect(items()).toEqual(LABELS.map((label) => [label, '']))
    expect(modal.querySelector('.ant-spin-spinning')).not.toBeNull()

    slow.resolve(JSON.stringify(SEVEN_ZIP))
    await flushPromises()
    // The spinner settles on a timer of its own.
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(items()).toEqual([
      ['版本', '24.09'],
      ['发布者', 'Igor Pavlov'],
      ['描述', SEVEN_ZIP.description],
      ['主页', 'https://www.7-zip.org/'],
      ['购买链接', ''],
      ['安装包类型', 'exe'],
      ['SHA256', SEVEN_ZIP.sha256],
      ['发布日期', '2024-11-29'],
    ])
    expect(document.querySelector('.detail-modal-class .ant-spin-spinning')).toBeNull()
    const link = document.querySelector('.homepage-link')
    expect(link.hasAttribute('href')).toBe(false)
    expect(document.querySelector('.purchase-link')).toBeNull()
    link.click()
    await flushPromises()
    expect(opened()).toEqual(['https://www.7-zip.org/'])

    // Closing writes back into the page's request; reopening the same package fetches again.
    await closeDetails()
    await expectDialog('.detail-modal-class', false)
    await openDetails()
    expect(detailCalls()).toEqual([{ softwareId: '7zip.7zip' }, { softwareId: '7zip.7zip' }])
    expect(items()[0]).toEqual(['版本', '24.09'])
  })

  it('opens the purchase link, and shows a package winget does not know as empty items', async () => {
    detail = () => JSON.stringify({ ...SEVEN_ZIP, purchase_url: 'http://shop.example.com/buy?a=1&b=2' })
    await openDetails()
    document.querySelector('.purchase-link').click()
    await flushPromises()
    expect(opened()).toEqual(['http://shop.example.com/buy?a=1&b=2'])

    await closeDetails()
    detail = () => JSON.stringify(Object.fromEntries(Object.keys(SEVEN_ZIP).map((k) => [k, ''])))
    await openDetails(1)
    expect(items()).toEqual(LABELS.map((label) => [label, '']))
    expect(boxMessages()).toHaveLength(0)
  })

  it('shows a refusal unchanged in the page, without a theme class, and stays open and empty', async () => {
    detail = () => {
      throw '命令执行超时'
    }
    await openDetails()
    const shown = boxMessages()
    expect(shown.map((n) => n.textContent)).toEqual(['命令执行超时'])
    expect([...shown[0].classList].filter((c) => c.endsWith('-message'))).toEqual([])
    await expectDialog('.detail-modal-class', true)
    expect(document.querySelector('.detail-modal-class')).not.toBeNull()
    expect(items()).toEqual(LABELS.map((label) => [label, '']))
  })

  it('shows only the answer to the latest opening', async () => {
    const first = deferred()
    const second = deferred()
    const answers = [first, second]
    detail = () => answers.shift().promise
    await openDetails(0)
    await closeDetails()
    await openDetails(1)
    second.resolve(JSON.stringify({ ...SEVEN_ZIP, version: 'other' }))
    await flushPromises()
    first.reject('命令执行超时')
    await flushPromises()
    expect(items()[0]).toEqual(['版本', 'other'])
    expect(boxMessages()).toHaveLength(0)
    expect(detailCalls()).toEqual([{ softwareId: '7zip.7zip' }, { softwareId: 'Maker.Other' }])
  })

  it.each([
    ['javascript:alert(1)'],
    ['file:///etc/passwd'],
    ['C:\\Windows\\System32\\calc.exe'],
    ['/usr/bin/xterm'],
    ['ms-settings:windowsupdate'],
    ['https://'],
  ])('never hands %s to the shell, and shows it as text', async (address) => {
    detail = () => JSON.stringify({ ...SEVEN_ZIP, homepage: address, purchase_url: address })
    await openDetails()
    expect(document.querySelector('.homepage-link')).toBeNull()
    expect(document.querySelector('.purchase-link')).toBeNull()
    expect(document.querySelector('.homepage-text').textContent).toBe(address)
    document.querySelector('.homepage-text').click()
    await flushPromises()
    expect(opened()).toEqual([])
  })

  it('shows markup in the details as text', async () => {
    const description = '<img src=x onerror="window.__hit=1"><script>window.__hit=2</script>説明 "quoted"'
    detail = () => JSON.stringify({ ...SEVEN_ZIP, description, publisher: 'A & B <b>' })
    await openDetails()
    const content = items()
    expect(content[2]).toEqual(['描述', description])
    expect(content[1]).toEqual(['发布者', 'A & B <b>'])
    expect(document.querySelector('.detail-modal-class img')).toBeNull()
    expect(document.querySelector('.detail-modal-class script')).toBeNull()
    expect(window.__hit).toBeUndefined()
  })

  it('follows the language in its labels', async () => {
    await openDetails()
    setLanguage('en')
    await flushPromises()
    expect(items().map(([label]) => label)).toEqual([
      'version',
      'Publisher',
      'Description',
      'Homepage',
      'Purchase link',
      'Installation package type',
      'SHA256',
      'Release date',
    ])
  })
})

describe('webAddress', () => {
  it.each([
    ['https://www.7-zip.org/', 'https://www.7-zip.org/'],
    ['  http://example.com/a b  ', 'http://example.com/a%20b'],
    ['HTTPS://EXAMPLE.COM', 'https://example.com/'],
    ['', null],
    ['   ', null],
    ['www.7-zip.org', null],
    ['ftp://example.com/', null],
    ['javascript:alert(1)', null],
    ['file:///C:/x.exe', null],
    [null, null],
    [42, null],
  ])('%j gives %j', (input, expected) => {
    expect(webAddress(input)).toBe(expected)
  })
})
