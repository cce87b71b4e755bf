// The shared guards of the pages: the double-click guard and the text a failure is shown with.
import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { useBusy } from '../src/composables/useBusy.js'
import { errorText } from '../src/failures.js'

function withBusy() {
  let busy
  mount(
    defineComponent({
      setup() {
        busy = useBusy()
        return () => h('div')
      },
    })
  )
  return { busy }
}

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

describe('useBusy', () => {
  it('ignores a second start of a key while it runs, lets other keys run, and frees the key after a failure', async () => {
    const { busy } = withBusy()
    const first = deferred()
    let runs = 0
    const a = busy.run('a', () => (runs++, first.promise))
    expect(await busy.run('a', () => runs++)).toBeUndefined()
    expect(busy.isBusy('a')).toBe(true)
    expect(await busy.run('b', async () => (runs++, 'b done'))).toBe('b done')
    first.reject(new Error('refused'))
    await expect(a).rejects.toThrow('refused')
    expect(busy.isBusy('a')).toBe(false)
    expect(await busy.run('a', async () => (runs++, 'again'))).toBe('again')
    expect(runs).toBe(3)
  })
})

describe('errorText', () => {
  it.each([
    ['the program’s own text', '下载超时', '下载超时'],
    ['an error', new Error('no module'), 'no module'],
    ['anything with a message', { message: 'denied' }, 'denied'],
    ['anything else', 42, '42'],
    ['nothing', undefined, 'undefined'],
  ])('shows %s', (_what, rejection, shown) => {
    expect(errorText(rejection)).toBe(shown)
  })
})
