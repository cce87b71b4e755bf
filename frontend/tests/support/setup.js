// Runs around every test file. At the end of a file, unmount what the tests mounted and let the
// animation frames already asked for run while asking for no more, so no widget work lands after
// jsdom's window is gone (vitest reports that as an unhandled error).
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterAll } from 'vitest'

enableAutoUnmount(afterAll)

afterAll(async () => {
  const noFrame = () => 0
  window.requestAnimationFrame = noFrame
  globalThis.requestAnimationFrame = noFrame
  await flushPromises()
  await new Promise((resolve) => setTimeout(resolve, 50))
})
