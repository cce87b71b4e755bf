import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import Antd from 'ant-design-vue'
import ActionTip from '../src/components/download/ActionTip.vue'

let wrapper

function tipOpen() {
  return wrapper.findComponent({ name: 'ATooltip' }).props('open')
}

async function rest(ms) {
  await vi.advanceTimersByTimeAsync(ms)
  await nextTick()
}

beforeEach(() => {
  vi.useFakeTimers()
  wrapper = mount(ActionTip, {
    props: { title: '安装' },
    slots: { default: () => h('button', { class: 'action' }, 'x') },
    global: { plugins: [Antd] },
    attachTo: document.body,
  })
})

afterEach(() => {
  wrapper.unmount()
  vi.useRealTimers()
})

describe('the tooltip of a row action', () => {
  it('shows after the pointer rests a second and goes when it leaves', async () => {
    await wrapper.find('.action-tip').trigger('mouseenter')
    await rest(500)
    expect(tipOpen()).toBe(false)
    await rest(600)
    expect(tipOpen()).toBe(true)
    await wrapper.find('.action-tip').trigger('mouseleave')
    expect(tipOpen()).toBe(false)
  })

  it('goes with a press and stays shut, even when its delay ends after the press, until the pointer leaves', async () => {
    await wrapper.find('.action-tip').trigger('mouseenter')
    await rest(1100)
    expect(tipOpen()).toBe(true)
    await wrapper.find('.action').trigger('pointerdown')
    expect(tipOpen()).toBe(false)

    // A press before the delay ends: the delay's opening is refused.
    await wrapper.find('.action-tip').trigger('mouseleave')
    await wrapper.find('.action-tip').trigger('mouseenter')
    await rest(300)
    await wrapper.find('.action').trigger('click')
    await rest(1000)
    expect(tipOpen()).toBe(false)

    await wrapper.find('.action-tip').trigger('mouseleave')
    await wrapper.find('.action-tip').trigger('mouseenter')
    await rest(1100)
    expect(tipOpen()).toBe(true)
  })
})
