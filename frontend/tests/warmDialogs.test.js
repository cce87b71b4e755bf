// The first dialog paid ahead: drawn beneath the page, never taking the focus, and gone after.
import { afterEach, describe, expect, it } from 'vitest'
import { warmDialogs } from '../src/modules/warmDialogs.js'

afterEach(() => {
  document.body.innerHTML = ''
})

describe('warmDialogs', () => {
  it('opens one dialog beneath the page without taking the focus, then leaves nothing behind', async () => {
    const field = document.createElement('input')
    document.body.appendChild(field)
    field.focus()
    const done = warmDialogs()
    const host = [...document.body.children].find((e) => e.querySelector('.ant-modal'))
    expect(host).toBeTruthy()
    expect(host.inert).toBe(true)
    expect(host.style.zIndex).toBe('-1')
    expect(host.style.pointerEvents).toBe('none')
    expect(document.activeElement).toBe(field)
    await done
    expect(document.querySelector('.ant-modal')).toBeNull()
    expect([...document.body.children]).toEqual([field])
    expect(document.activeElement).toBe(field)
  })
})
