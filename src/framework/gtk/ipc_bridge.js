// The page's half of the bridge: defines window.__ipc in the top frame before any page script
// runs. Injected as a classic script; ipc.cpp compiles this file in and, per window, puts JSON
// texts in place of the two upper-case names below (the process's key and the window's label),
// each written once in this file.
;(() => {
  if (window.__ipc) return
  const key = __IPC_KEY__
  const windowLabel = __IPC_WINDOW_LABEL__
  const handlers = window.webkit && window.webkit.messageHandlers
  const channel = handlers && handlers.ipc
  const listeners = new Map()
  let nextId = 1
  // Calls waiting for their answer, by id. The ids of this page never meet those of a page before it
  // in the same window, whose late answers are then dropped.
  const calls = new Map()
  const page = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join('')
  let nextCall = 1

  function message(cmd, args, id) {
    const m = { key, cmd: String(cmd), id }
    if (args instanceof ArrayBuffer) m.bytes = Array.from(new Uint8Array(args))
    else if (ArrayBuffer.isView(args)) m.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength))
    else m.args = args === undefined ? {} : args
    return JSON.stringify(m)
  }

  function invoke(cmd, args) {
    if (!channel) return Promise.reject('IPC bridge is not available')
    const id = page + '.' + nextCall++
    let text
    try {
      text = message(cmd, args, id)
    } catch (e) {
      return Promise.reject(String(e))
    }
    return new Promise((resolve, reject) => {
      calls.set(id, { resolve, reject })
      // The reply only says the message was taken; a refused one rejects with the reason.
      channel.postMessage(text).catch((e) => {
        calls.delete(id)
        reject(e && e.message !== undefined ? e.message : String(e))
      })
    })
  }

  function answer(id, reply) {
    const call = calls.get(id)
    if (!call) return
    calls.delete(id)
    const a = JSON.parse(reply)
    if (a.ok) call.resolve(a.value)
    else call.reject(a.error)
  }

  function listen(event, handler) {
    const id = nextId++
    if (!listeners.has(event)) listeners.set(event, new Map())
    listeners.get(event).set(id, handler)
    return Promise.resolve(() => {
      const set = listeners.get(event)
      if (set) set.delete(id)
    })
  }

  function emit(event, payload) {
    const set = listeners.get(event)
    if (!set) return
    for (const [id, handler] of [...set]) {
      try {
        handler({ event, id, payload })
      } catch (e) {
        console.error(e)
      }
    }
  }

  Object.defineProperty(window, '__ipc', {
    value: Object.freeze({ invoke, listen, windowLabel, __emit: emit, __answer: answer }),
    writable: false,
    configurable: false,
  })
})()
