// Runs around every test file. At the end of a file, unmount what the tests mounted and let the
// animation frames already asked for run while asking for no more, so no widget work lands after
// jsdom's window is gone (vitest reports that as an unhandled error).
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterAll } from 'vitest'

enableAutoUnmount(afterAll)

// jsdom has neither media queries nor pseudo-element styles; the widgets ask for both and only
// need an answer.
window.matchMedia ??= (query) => ({
  matches: false,
  media: query,
  onchange: null,
  addListener() {},
  removeListener() {},
  addEventListener() {},
  removeEventListener() {},
  dispatchEvent() {
    return false
  },
})
const computedStyle = window.getComputedStyle.bind(window)
window.getComputedStyle = (element) => computedStyle(element)

afterAll(async () => {
  const noFrame = () => 0
  window.requestAnimationFrame = noFrame
  globalThis.requestAnimationFrame = noFrame
  await flushPromises()
  await new Promise((resolve) => setTimeout(resolve, 50))
})
