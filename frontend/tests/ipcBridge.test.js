// The bridge script the program injects into every page, run as the program runs it, with a
// stand-in for the message handler WebKit gives the page.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { bridgeSource, pageWithNativeSide, runBridge } from './support/realBridge.js'
import { currentWindowLabel, invoke, listen } from '../src/bridge/ipc.js'

afterEach(() => {
  delete window.__ipc
  vi.restoreAllMocks()
})

// Follows a promise from now on: state is ['pending'], ['resolved', value] or ['rejected', reason].
function track(promise) {
  const tracked = { state: ['pending'] }
  promise.then(
    (v) => (tracked.state = ['resolved', v]),
    (e) => (tracked.state = ['rejected', e])
  )
  return tracked
}

// A promise's state once the queued work has run.
async function settled(promise) {
  const tracked = track(promise)
  await flushPromises()
  return tracked.state
}

describe('the injected bridge', () => {
  it('holds each name the program fills in exactly once', () => {
    for (const name of ['__IPC_KEY__', '__IPC_WINDOW_LABEL__']) expect(bridgeSource.split(name)).toHaveLength(2)
  })

  it.each([
    ['no arguments', undefined, { args: {} }],
    ['an object', { a: [1, 'x', null] }, { args: { a: [1, 'x', null] } }],
    ['null', null, { args: null }],
    ['an ArrayBuffer', new Uint8Array([0, 7, 255]).buffer, { bytes: [0, 7, 255] }],
    ['a view into part of a buffer', new Uint8Array([1, 2, 3, 4]).subarray(1, 3), { bytes: [2, 3] }],
    ['a DataView', new DataView(new Uint8Array([9, 8, 7]).buffer, 2), { bytes: [7] }],
  ])('posts %s with the key and the call id', async (_, args, carried) => {
    const { win, posted } = pageWithNativeSide()
    runBridge(win, { key: 'k1' })
    win.__ipc.invoke('plugin:x|y', args)
    expect(posted).toEqual([{ key: 'k1', cmd: 'plugin:x|y', id: expect.any(String), ...carried }])
  })

  it('names the command as text, and gives each call of a page its own id', () => {
    const { win, posted } = pageWithNativeSide()
    runBridge(win)
    for (const cmd of ['a', 5, null]) win.__ipc.invoke(cmd, {})
    expect(posted.map((m) => m.cmd)).toEqual(['a', '5', 'null'])
    const ids = posted.map((m) => m.id.split('.'))
    expect(ids.map(([, n]) => n)).toEqual(['1', '2', '3'])
    expect(new Set(ids.map(([page]) => page)).size).toBe(1)
    const next = pageWithNativeSide()
    runBridge(next.win)
    next.win.__ipc.invoke('a', {})
    expect(next.posted[0].id.split('.')[0]).not.toBe(ids[0][0])
  })

  it('rejects a call whose arguments are no JSON, posting nothing', async () => {
    const { win, posted } = pageWithNativeSide()
    runBridge(win)
    const cyclic = {}
    cyclic.self = cyclic
    for (const args of [{ n: 1n }, cyclic]) {
      const [state, reason] = await settled(win.__ipc.invoke('x', args))
      expect(state).toBe('rejected')
      expect(reason).toMatch(/^TypeError: /)
    }
    expect(posted).toEqual([])
  })

  it('settles each call by its own answer, in any order', async () => {
    const { win, posted, answer } = pageWithNativeSide()
    runBridge(win)
    const calls = ['a', 'b', 'c'].map((cmd) => track(win.__ipc.invoke(cmd, {})))
    answer(posted[2].id, { ok: false, error: 'no such thing' })
    answer(posted[0].id, { ok: true, value: { rows: [1, 2] } })
    await flushPromises()
    expect(calls.map((c) => c.state)).toEqual([['resolved', { rows: [1, 2] }], ['pending'], ['rejected', 'no such thing']])
    answer(posted[1].id, { ok: true, value: null })
    await flushPromises()
    expect(calls[1].state).toEqual(['resolved', null])
  })

  it('reads an answer as JSON text, so a "__proto__" key stays data', async () => {
    const { win, posted } = pageWithNativeSide()
    runBridge(win)
    const call = win.__ipc.invoke('a', {})
    win.__ipc.__answer(posted[0].id, '{"ok":true,"value":{"__proto__":{"polluted":true}}}')
    const [, value] = await settled(call)
    expect(Object.keys(value)).toEqual(['__proto__'])
    expect(value.polluted).toBeUndefined()
  })

  it.each([
    ['an unknown id', () => 'nobody.1'],
    ['a second answer to the same call', (ids) => ids[0]],
    ['an id of the page before in the same window', (_ids, before) => before],
  ])('drops %s', async (_, pick) => {
    const before = pageWithNativeSide()
    runBridge(before.win)
    before.win.__ipc.invoke('a', {})
    const { win, posted, answer } = pageWithNativeSide()
    runBridge(win)
    const first = win.__ipc.invoke('a', {})
    const second = win.__ipc.invoke('b', {})
    answer(posted[0].id, { ok: true, value: 1 })
    expect(() =>
      answer(
        pick(
          posted.map((m) => m.id),
          before.posted[0].id
        ),
        { ok: true, value: 'stray' }
      )
    ).not.toThrow()
    answer(posted[1].id, { ok: true, value: 2 })
    expect(await Promise.all([settled(first), settled(second)])).toEqual([
      ['resolved', 1],
      ['resolved', 2],
    ])
  })

  it('throws back an answer that is no JSON and leaves the other calls waiting', async () => {
    const { win, posted, answer } = pageWithNativeSide()
    runBridge(win)
    const broken = win.__ipc.invoke('a', {})
    const other = win.__ipc.invoke('b', {})
    expect(() => win.__ipc.__answer(posted[0].id, '{"ok":')).toThrow(SyntaxError)
    // The call is gone with its answer: a second answer no longer reaches it.
    answer(posted[0].id, { ok: true, value: 'late' })
    expect(await settled(broken)).toEqual(['pending'])
    answer(posted[1].id, { ok: true, value: 'fine' })
    expect(await settled(other)).toEqual(['resolved', 'fine'])
  })

  it.each([
    ['an Error', new Error("IPC is only accepted from the application's own pages"), "IPC is only accepted from the application's own pages"],
    ['an object with a message', { message: 'malformed IPC message: no command name' }, 'malformed IPC message: no command name'],
    ['a bare text', 'refused', 'refused'],
    ['nothing', null, 'null'],
  ])('rejects with the reason of a refused message given as %s, and drops its late answer', async (_, reason, text) => {
    const { win, posted, answer } = pageWithNativeSide({ refuse: () => reason })
    runBridge(win)
    const call = win.__ipc.invoke('a', {})
    expect(await settled(call)).toEqual(['rejected', text])
    expect(() => answer(posted[0].id, { ok: true, value: 1 })).not.toThrow()
  })

  it.each([
    ['no webkit', {}],
    ['no ipc handler', { webkit: { messageHandlers: {} } }],
  ])('rejects every call with %s, and still takes listeners', async (_, win) => {
    runBridge(win)
    expect(await settled(win.__ipc.invoke('a', {}))).toEqual(['rejected', 'IPC bridge is not available'])
    const heard = vi.fn()
    await win.__ipc.listen('e', heard)
    win.__ipc.__emit('e', 1)
    expect(heard).toHaveBeenCalledOnce()
  })

  it('hands each event to the listeners of its name with the listener id', async () => {
    const { win } = pageWithNativeSide()
    runBridge(win)
    const heard = []
    const unlistenA = await win.__ipc.listen('moved', (e) => heard.push(['a', e]))
    await win.__ipc.listen('moved', (e) => heard.push(['b', e]))
    await win.__ipc.listen('other', (e) => heard.push(['c', e]))
    win.__ipc.__emit('moved', { x: 1 })
    win.__ipc.__emit('nobody-listens', 0)
    unlistenA()
    unlistenA()
    win.__ipc.__emit('moved', { x: 2 })
    expect(heard).toEqual([
      ['a', { event: 'moved', id: 1, payload: { x: 1 } }],
      ['b', { event: 'moved', id: 2, payload: { x: 1 } }],
      ['b', { event: 'moved', id: 2, payload: { x: 2 } }],
    ])
  })

  it('goes on to the next listener when one throws, and delivers to the listeners there were when the event came', async () => {
    const { win } = pageWithNativeSide()
    runBridge(win)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failure = new Error('handler failed')
    const heard = []
    let unlistenLast
    await win.__ipc.listen('e', (e) => {
      heard.push(['first', e.payload])
      unlistenLast()
      win.__ipc.listen('e', (later) => heard.push(['added', later.payload]))
      throw failure
    })
    unlistenLast = await win.__ipc.listen('e', (e) => heard.push(['last', e.payload]))
    win.__ipc.__emit('e', 1)
    expect(heard).toEqual([
      ['first', 1],
      ['last', 1],
    ])
    expect(logged).toHaveBeenCalledWith(failure)
  })

  it('is defined once per page and cannot be replaced or changed, nor does it show the key', () => {
    const { win } = pageWithNativeSide()
    const ipc = runBridge(win, { key: 'secret', windowLabel: 'main' })
    expect(runBridge(win, { key: 'other', windowLabel: 'second' })).toBe(ipc)
    expect(ipc.windowLabel).toBe('main')
    expect(Object.keys(ipc).sort()).toEqual(['__answer', '__emit', 'invoke', 'listen', 'windowLabel'])
    expect(Object.getOwnPropertyDescriptor(win, '__ipc')).toMatchObject({ writable: false, configurable: false })
    expect(Object.isFrozen(ipc)).toBe(true)
    expect(JSON.stringify(Object.entries(ipc))).not.toContain('secret')
  })
})

describe('the page module over the injected bridge', () => {
  it('passes arguments, values, error texts and events through unchanged', async () => {
    const { win, posted, answer } = pageWithNativeSide()
    window.__ipc = runBridge(win, { windowLabel: 'main' })
    expect(currentWindowLabel()).toBe('main')
    const ok = invoke('plugin:app|version')
    const refused = invoke('plugin:window|show', { label: 'main' })
    expect(posted.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:app|version', {}],
      ['plugin:window|show', { label: 'main' }],
    ])
    answer(posted[0].id, { ok: true, value: '0.0.1' })
    answer(posted[1].id, { ok: false, error: 'unknown window: main' })
    expect(await Promise.all([settled(ok), settled(refused)])).toEqual([
      ['resolved', '0.0.1'],
      ['rejected', 'unknown window: main'],
    ])
    const heard = vi.fn()
    const unlisten = await listen('language_change', heard)
    win.__ipc.__emit('language_change', 'en')
    unlisten()
    win.__ipc.__emit('language_change', 'zh')
    expect(heard.mock.calls).toEqual([[{ event: 'language_change', id: 1, payload: 'en' }]])
  })
})
