// @ts-check
import { invoke } from './ipc.js'

// Levels on the logging plug-in's scale; the page sends Debug only.
const LogLevel = Object.freeze({ Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 })

/**
 * The location of the caller's caller, as the script engine's stack reports it: "function@file:line:col".
 * @returns {string}
 */
function callerLocation() {
  const stack = new Error().stack?.split('\n') ?? []
  // Frame 0 may be the message line (V8) or this function (WebKit); skip frames of this module.
  const frames = stack.filter((l) => l.trim() && !l.startsWith('Error'))
  const frame = frames[3] ?? frames[frames.length - 1] ?? ''
  return frame.trim().replace(/^at\s+/, '')
}

/**
 * @param {import('./contract.js').LogLevelNumber} level
 * @param {unknown} message
 * @returns {Promise<null>}
 */
function send(level, message) {
  return invoke('plugin:log|log', { level, message: String(message), location: callerLocation() })
}

/**
 * @param {unknown} message
 * @returns {Promise<null>}
 */
export const debug = (message) => send(LogLevel.Debug, message)
