import { invoke } from './ipc.js'

// Handle of one window, addressed by its label.
export class Window {
  constructor(label) {
    this.label = label
  }

  show() {
    return invoke('plugin:window|show', { label: this.label })
  }

  hide() {
    return invoke('plugin:window|hide', { label: this.label })
  }
}

export function getCurrentWindow() {
  return new Window(window.__ipc?.windowLabel ?? 'main')
}
