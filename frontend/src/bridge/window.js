import { invoke, listen, currentWindowLabel } from './ipc.js'

// Handle of one window, addressed by its label. Positions and sizes are physical pixels.
export class Window {
  constructor(label) {
    this.label = label
  }

  #call(command, extra = {}) {
    return invoke(`plugin:window|${command}`, { label: this.label, ...extra })
  }

  show() {
    return this.#call('show')
  }

  hide() {
    return this.#call('hide')
  }

  minimize() {
    return this.#call('minimize')
  }

  close() {
    return this.#call('close')
  }

  setFocus() {
    return this.#call('set_focus')
  }

  isVisible() {
    return this.#call('is_visible')
  }

  // {x, y} of the window's outer frame.
  outerPosition() {
    return this.#call('outer_position')
  }

  // {width, height} of the window's outer frame.
  outerSize() {
    return this.#call('outer_size')
  }

  setPosition({ x, y }) {
    return this.#call('set_position', { x: Math.round(x), y: Math.round(y) })
  }

  // Hands the current mouse press to the window manager as a window move.
  startDragging() {
    return this.#call('start_dragging')
  }

  // The monitor the window is on: {name, position: {x, y}, size: {width, height}, scaleFactor},
  // or null when it cannot be told.
  currentMonitor() {
    return this.#call('current_monitor')
  }

  // Calls the handler with {payload: {x, y}} each time the window has moved.
  onMoved(handler) {
    return listen('window://moved', (e) => {
      if (e.payload?.label === this.label) handler({ event: e.event, payload: { x: e.payload.x, y: e.payload.y } })
    })
  }
}

export function getCurrentWindow() {
  return new Window(currentWindowLabel())
}

// Every window of the program, in creation order.
export async function getAllWindows() {
  const labels = await invoke('plugin:window|get_all_windows', {})
  return labels.map((label) => new Window(label))
}

export function availableMonitors() {
  return invoke('plugin:window|available_monitors', {})
}

// A frameless window is dragged by its own title bar: a press of the main button on an element
// inside [data-drag-region] (and not inside [data-no-drag]) starts a native window move.
// Returns a function that removes the handler.
export function installDragRegions(target = document) {
  const onMouseDown = (e) => {
    if (e.button !== 0 || e.detail > 1) return
    const el = e.target instanceof Element ? e.target : null
    if (!el?.closest('[data-drag-region]') || el.closest('[data-no-drag]')) return
    e.preventDefault()
    getCurrentWindow()
      .startDragging()
      .catch((err) => console.error(err))
  }
  target.addEventListener('mousedown', onMouseDown)
  return () => target.removeEventListener('mousedown', onMouseDown)
}
