// Runs the bridge script the program injects (src/framework/gtk/ipc_bridge.js) as the program does:
// its two names filled with JSON texts, the script run whole. Each run gets the window object it
// is given, so a test can start a fresh page without a fresh jsdom.
import fs from 'node:fs'
import path from 'node:path'

export const bridgeSource = fs.readFileSync(path.resolve(__dirname, '../../../src/framework/gtk/ipc_bridge.js'), 'utf8')

export function runBridge(win, { key = 'the-key', windowLabel = 'main' } = {}) {
  const text = bridgeSource.replace('__IPC_KEY__', () => JSON.stringify(key)).replace('__IPC_WINDOW_LABEL__', () => JSON.stringify(windowLabel))
  new Function('window', text)(win)
  return win.__ipc
}

// A window whose native side records each posted message and takes it (or refuses it, when
// refuse(message) returns a reason). answer() delivers an envelope as ipc.cpp does: JSON text.
export function pageWithNativeSide({ refuse = () => undefined } = {}) {
  const posted = []
  const win = {
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage(text) {
            const message = JSON.parse(text)
            posted.push(message)
            const reason = refuse(message)
            return reason === undefined ? Promise.resolve(null) : Promise.reject(reason)
          },
        },
      },
    },
  }
  return {
    win,
    posted,
    answer: (id, envelope) => win.__ipc.__answer(id, JSON.stringify(envelope)),
  }
}
