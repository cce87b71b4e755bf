// The only module that touches window.__ipc, the bridge the program injects into the page.
// Native error texts pass through unchanged as the rejection reason.

function bridge() {
  const ipc = window.__ipc
  if (!ipc) throw new Error('IPC bridge is not available')
  return ipc
}

export function invoke(cmd, args = {}) {
  try {
    return bridge().invoke(cmd, args)
  } catch (e) {
    return Promise.reject(e)
  }
}

// Resolves to a function that removes the listener.
export function listen(event, handler) {
  try {
    return bridge().listen(event, handler)
  } catch (e) {
    return Promise.reject(e)
  }
}
