// The only module that touches window.__ipc, the bridge the program injects into the page.
// Native error texts pass through unchanged as the rejection reason.

function bridge() {
  const ipc = window.__ipc
  if (!ipc) throw new Error('IPC bridge is not available')
  return ipc
}

// Calls a program command by name, or a plug-in command as "plugin:<namespace>|<command>".
export function invoke(cmd, args = {}) {
  try {
    return Promise.resolve(bridge().invoke(cmd, args))
  } catch (e) {
    return Promise.reject(e)
  }
}

// Resolves to a function that removes the listener. The handler receives {event, payload}.
export function listen(event, handler) {
  try {
    return Promise.resolve(bridge().listen(event, handler))
  } catch (e) {
    return Promise.reject(e)
  }
}

// The label of the window this page lives in. The program creates a single window, "main".
export function currentWindowLabel() {
  return window.__ipc?.windowLabel ?? 'main'
}
