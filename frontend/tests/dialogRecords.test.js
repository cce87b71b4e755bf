// The three dialogs that a page opens with a record of its own (the package details, the item
// properties and the feedback dialog) take it under the record's name, bound both ways: closing
// hands the page its record back with `open` cleared and every other field as it was.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import Antd from 'ant-design-vue'
import { installFakeBridge } from './support/fakeBridge.js'
import { i18n } from '../src/i18n/index.js'
import AppDetailModal from '../src/components/AppDetailModal.vue'
import AppModal from '../src/components/AppModal.vue'
import Feedback from '../src/components/Feedback.vue'
import Header from '../src/components/Header.vue'
import CategoryNameDialog from '../src/components/library/CategoryNameDialog.vue'
import { expectDialog } from './support/dialogs.js'
import { libraryItem } from './support/libraryItem.js'

let pinia

beforeEach(async () => {
  pinia = createPinia()
  setActivePinia(pinia)
  await installFakeBridge({ handlers: { appstore_detail: () => JSON.stringify({ version: '1.0' }) } })
})

afterEach(() => {
  delete window.__ipc
  document.body.innerHTML = ''
})

describe('dialog records', () => {
  const cases = [
    { component: AppDetailModal, name: 'showAppDetailInfo', shown: '.detail-modal-class', record: { open: true, appId: '7zip.7zip' } },
    {
      component: AppModal,
      name: 'showAppInfo',
      shown: '.app-modal-class',
      record: { open: true, currentActiveKey: 'default', library: libraryItem('A', { custom_name: 'Tool' }) },
    },
    { component: Feedback, name: 'showFeedbackInfo', shown: '.feedback', record: { open: true } },
  ]

  it.each(cases)('$name: shown from the record, closed by handing it back with open cleared', async ({ component, name, shown, record }) => {
    const update = vi.fn()
    const wrapper = mount(component, {
      props: { [name]: record, [`onUpdate:${name}`]: update },
      global: { plugins: [pinia, Antd, i18n] },
      attachTo: document.body,
    })
    await flushPromises()
    await expectDialog(shown, true)
    wrapper.find('.ant-modal-close').element.click()
    await flushPromises()
    expect(update).toHaveBeenCalledTimes(1)
    expect(update.mock.calls[0][0]).toEqual({ ...record, open: false })
    // The page's own record is replaced, never written into.
    expect(record.open).toBe(true)
    await wrapper.setProps({ [name]: update.mock.calls[0][0] })
    await expectDialog(shown, false)
  })

  it('the title bar opens the dialog named feedback through its flag, and sees it cleared on close', async () => {
    const wrapper = mount(Header, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
    const dialog = () => wrapper.findComponent({ name: 'feedback' })
    expect(dialog().props('showFeedbackInfo')).toEqual({ open: false })
    await wrapper.find('.help-menu').trigger('click')
    await flushPromises()
    document.querySelectorAll('.ant-dropdown-menu-item')[0].click()
    await flushPromises()
    expect(dialog().props('showFeedbackInfo')).toEqual({ open: true })
    document.querySelector('.feedback .ant-modal-close').click()
    await flushPromises()
    expect(dialog().props('showFeedbackInfo')).toEqual({ open: false })
    await expectDialog('.feedback', false)
  })

  it('the category name dialog keeps its fields in categoryNameDialog and is placed in classificationModalBox', async () => {
    const wrapper = mount(CategoryNameDialog, { global: { plugins: [pinia, Antd, i18n] }, attachTo: document.body })
    const { categoryNameDialog, classificationModalBox } = wrapper.vm
    expect(categoryNameDialog).toEqual({ open: false, operate: 1, title: '', name: '', key: '' })
    wrapper.vm.openRename('cat', 'Tools')
    await flushPromises()
    expect(categoryNameDialog).toEqual({ open: true, operate: 2, title: '编辑分类', name: 'Tools', key: 'cat' })
    await expectDialog('.classification-modal-class', true)
    expect(classificationModalBox.contains(document.querySelector('.classification-modal-class'))).toBe(true)
    wrapper.vm.close()
    expect(categoryNameDialog.open).toBe(false)
    wrapper.unmount()
  })
})
