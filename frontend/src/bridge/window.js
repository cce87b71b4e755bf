// @ts-check
import { invoke, listen, currentWindowLabel } from './ipc.js'

/**
 * @typedef {import('./contract.js').Position} Position
 * @typedef {import('./contract.js').Size} Size
 * @typedef {import('./contract.js').Monitor} Monitor
 */

// Handle of one window, addressed by its label. Positions and sizes are physical pixels.
export class Window {
  /** @param {string} label */
  constructor(label) {
    this.label = label
  }

  /** @returns {Promise<null>} */
  show() {
    return invoke('plugin:window|show', { label: this.label })
  }

  /** @returns {Promise<null>} */
  hide() {
    return invoke('plugin:window|hide', { label: this.label })
  }

  /** @returns {Promise<null>} */
  minimize() {
    return invoke('plugin:window|minimize', { label: this.label })
  }

  /** @returns {Promise<null>} */
  close() {
    return invoke('plugin:window|close', { label: this.label })
  }

  /** @returns {Promise<null>} */
  setFocus() {
    return invoke('plugin:window|set_focus', { label: this.label })
  }

  /** @returns {Promise<boolean>} */
  isVisible() {
    return invoke('plugin:window|is_visible', { label: this.label })
  }

  /**
   * {x, y} of the window's outer frame.
   * @returns {Promise<Position>}
   */
  outerPosition() {
    return invoke('plugin:window|outer_position', { label: this.label })
  }

  /**
   * {width, height} of the window's outer frame.
   * @returns {Promise<Size>}
   */
  outerSize() {
    return invoke('plugin:window|outer_size', { label: this.label })
  }

  /**
   * @param {Position} position rounded to whole pixels on the way
   * @returns {Promise<null>}
   */
  setPosition({ x, y }) {
    return invoke('plugin:window|set_position', { label: this.label, x: Math.round(x), y: Math.round(y) })
  }

  /**
   * Hands the current mouse press to the window manager as a window move.
   * @returns {Promise<null>}
   */
  startDragging() {
    return invoke('plugin:window|start_dragging', { label: this.label })
  }

  /**
   * The monitor the window is on, or null when it cannot be told.
   * @returns {Promise<Monitor | null>}
   */
  currentMonitor() {
    return invoke('plugin:window|current_monitor', { label: this.label })
  }

  /**
   * Calls the handler with {payload: {x, y}} each time the window has moved.
   * @param {(e: { event: string, payload: Position }) => void} handler
   * @returns {Promise<() => void>}
   */
  onMoved(handler) {
    return listen('window://moved', (e) => {
      if (e.payload?.label === this.label) handler({ event: e.event, payload: { x: e.payload.x, y: e.payload.y } })
    })
  }
}

/** @returns {Window} */
export function getCurrentWindow() {
  return new Window(currentWindowLabel())
}

/**
 * Every window of the program, in creation order.
 * @returns {Promise<Window[]>}
 */
export async function getAllWindows() {
  const labels = await invoke('plugin:window|get_all_windows', {})
  return labels.map((label) => new Window(label))
}

/** @returns {Promise<Monitor[]>} */
export function availableMonitors() {
  return invoke('plugin:window|available_monitors', {})
}

/**
 * A frameless window is dragged by its own title bar: a press of the main button on an element
 * inside [data-drag-region] (and not inside [data-no-drag]) starts a native window move.
 * Returns a function that removes the handler.
 * @param {Document | HTMLElement} [target]
 * @returns {() => void}
 */
export function installDragRegions(target = document) {
  /** @param {Event} event */
  const onMouseDown = (event) => {
    const e = /** @type {MouseEvent} */ (event)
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
