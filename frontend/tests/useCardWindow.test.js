import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { h, nextTick, ref } from 'vue'
import { useCardWindow } from '../src/components/library/useCardWindow.js'

// A scrolled view 600 px high whose list starts `top` px below the view's top edge, rows of 50 px.
function layout(element, { height, top }) {
  Object.defineProperty(element, 'clientHeight', { configurable: true, value: height })
  element.getBoundingClientRect = () => ({ top: 0, height })
  const list = element.querySelector('.list')
  Object.defineProperty(list, 'clientHeight', { configurable: true, value: 1 })
  list.getBoundingClientRect = () => ({ top, height: 1 })
}

function host(count) {
  let api
  const wrapper = mount({
    setup() {
      const view = ref(null)
      api = useCardWindow({
        view,
        count: () => count.value,
        first: 5,
        place: (element) => {
          const box = element.querySelector('.list')
          return { box, width: 0, spare: 0, card: { width: 1, height: 50, gap: 0 } }
        },
        observed: (element) => [element.querySelector('.panels')],
      })
      return () => h('div', { ref: view }, [h('div', { class: 'panels' }), h('div', { class: 'list' })])
    },
  })
  return { wrapper, api }
}

let observers
let frames

function stubWindow() {
  observers = []
  frames = new Map()
  let next = 1
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback) {
        this.callback = callback
        this.observed = []
        this.disconnect = vi.fn()
        observers.push(this)
      }
      observe(element) {
        this.observed.push(element)
      }
    }
  )
  vi.stubGlobal('requestAnimationFrame', (callback) => {
    frames.set(next, callback)
    return next++
  })
  vi.stubGlobal('cancelAnimationFrame', (id) => frames.delete(id))
}

function runFrames() {
  const pending = [...frames.values()]
  frames.clear()
  for (const callback of pending) callback()
}

afterEach(() => vi.unstubAllGlobals())

describe('useCardWindow', () => {
  it('draws the first items until measured, then the rows in view, measuring once a frame', async () => {
    stubWindow()
    const count = ref(1000)
    const { wrapper, api } = host(count)
    expect(api.range.value).toEqual({ start: 0, end: 5, padTop: 0, padBottom: 0 })
    expect(observers[0].observed.map((e) => e.className || 'view')).toEqual(['view', 'panels'])

    layout(wrapper.element, { height: 600, top: -1000 })
    api.queueMeasure()
    api.queueMeasure()
    expect(frames.size).toBe(1)
    runFrames()
    // Scrolled 1,000 px: rows 20 to 31 are in view.
    expect(api.range.value).toMatchObject({ start: 20, end: 32, padTop: 1000, padBottom: (1000 - 32) * 50 })
    expect(api.padding.value).toEqual({ paddingTop: '1000px', paddingBottom: '48400px' })

    // The same window again replaces nothing, so nothing drawn from it is redrawn.
    const before = api.range.value
    api.measure()
    expect(api.range.value).toBe(before)

    // Fewer items are measured again once they are drawn.
    count.value = 25
    await nextTick()
    await nextTick()
    expect(api.range.value).toMatchObject({ start: 20, end: 25, padBottom: 0 })

    api.reset()
    expect(api.range.value).toEqual({ start: 0, end: 5, padTop: 0, padBottom: 0 })
  })

  it('keeps what is drawn while the view is hidden, and stops watching and measuring when unmounted', () => {
    stubWindow()
    const { wrapper, api } = host(ref(1000))
    layout(wrapper.element, { height: 0, top: -1000 })
    api.measure()
    expect(api.range.value).toEqual({ start: 0, end: 5, padTop: 0, padBottom: 0 })

    api.queueMeasure()
    expect(frames.size).toBe(1)
    wrapper.unmount()
    expect(observers[0].disconnect).toHaveBeenCalled()
    expect(frames.size).toBe(0)
  })
})
