import { invoke } from './ipc.js'

// Levels on the logging plug-in's scale.
export const LogLevel = Object.freeze({ Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 })

// The location of the caller's caller, as the script engine's stack reports it: "function@file:line:col".
function callerLocation() {
  const stack = new Error().stack?.split('\n') ?? []
  // Frame 0 may be the message line (V8) or this function (WebKit); skip frames of this module.
  const frames = stack.filter((l) => l.trim() && !l.startsWith('Error'))
  const frame = frames[3] ?? frames[frames.length - 1] ?? ''
  return frame.trim().replace(/^at\s+/, '')
}

function send(level, message) {
  return invoke('plugin:log|log', { level, message: String(message), location: callerLocation() })
}

export const trace = (message) => send(LogLevel.Trace, message)
export const debug = (message) => send(LogLevel.Debug, message)
export const info = (message) => send(LogLevel.Info, message)
export const warn = (message) => send(LogLevel.Warn, message)
export const error = (message) => send(LogLevel.Error, message)
