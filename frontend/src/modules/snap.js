// @ts-check
// Window snapping: a main window dropped close to an edge of its monitor glides onto that edge.
// Positions and sizes are physical pixels.
import { availableMonitors, getCurrentWindow } from '../bridge/window.js'

export const SETTLE_DELAY_MS = 100
export const ANIMATION_MS = 200
export const THRESHOLD_FACTOR = 0.02

/**
 * @typedef {import('../bridge/contract.js').Position} Position
 * @typedef {import('../bridge/contract.js').Size} Size
 * @typedef {{ x: number, y: number, width: number, height: number }} Area
 */

// The screen area {x, y, width, height} of the main window's monitor; the page's screen size at
// the origin when the monitor cannot be told.
/** @returns {Promise<Area>} */
export async function currentScreenArea() {
  try {
    const monitor = await getCurrentWindow().currentMonitor()
    if (!monitor) throw '无法获取当前显示器'
    return { x: monitor.position.x, y: monitor.position.y, width: monitor.size.width, height: monitor.size.height }
  } catch (e) {
    console.error('获取屏幕信息失败:', e)
    return { x: 0, y: 0, width: window.screen.width, height: window.screen.height }
  }
}

// 2 % of the monitor's smaller side, halves rounded up. Computed as (side * 2) / 100 so that a
// true half is exact and does not fall either way by floating-point error.
/** @param {Area} area */
export function snapThreshold(area) {
  return Math.round((Math.min(area.width, area.height) * 2) / 100)
}

// Length of the overlap of [a0, a1) and [b0, b1), never negative.
/**
 * @param {number} a0
 * @param {number} a1
 * @param {number} b0
 * @param {number} b1
 */
function overlap(a0, a1, b0, b1) {
  return Math.max(0, Math.min(a1, b1) - Math.max(a0, b0))
}

// Whether the window lies across a border between monitors (overlaps two or more of them).
export async function spansTwoMonitors() {
  try {
    const monitors = await availableMonitors()
    if (monitors.length <= 1) return false
    const win = getCurrentWindow()
    const p = await win.outerPosition()
    const s = await win.outerSize()
    let count = 0
    for (const m of monitors) {
      const w = overlap(p.x, p.x + s.width, m.position.x, m.position.x + m.size.width)
      const h = overlap(p.y, p.y + s.height, m.position.y, m.position.y + m.size.height)
      if (w > 0 && h > 0 && ++count >= 2) return true
    }
    return false
  } catch (e) {
    console.error('检查屏幕交界失败:', e)
    return false
  }
}

// Where a window at `position` with `size` goes on `area` for the threshold `t`. The tests are
// strict; the left edge wins over the right and the top over the bottom.
/**
 * @param {Position} position
 * @param {Size} size
 * @param {Area} area
 * @param {number} t
 * @returns {Position}
 */
export function snapTarget(position, size, area, t) {
  let x = position.x
  if (Math.abs(position.x - area.x) < t) x = area.x
  else if (Math.abs(position.x + size.width - (area.x + area.width)) < t) x = area.x + area.width - size.width
  let y = position.y
  if (Math.abs(position.y - area.y) < t) y = area.y
  else if (Math.abs(position.y + size.height - (area.y + area.height)) < t) y = area.y + area.height - size.height
  return { x, y }
}

/** @param {() => void} callback */
function nextFrame(callback) {
  if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(callback)
  else setTimeout(callback, 16)
}

// Moves the main window linearly to (x, y) over 200 ms, one step per display frame. Resolves
// once the animation has started; the last step puts the window exactly on the target.
/**
 * @param {number} x
 * @param {number} y
 */
export async function animateWindowTo(x, y) {
  const win = getCurrentWindow()
  const start = await win.outerPosition()
  const startTime = performance.now()
  const step = async () => {
    const p = Math.min((performance.now() - startTime) / ANIMATION_MS, 1)
    try {
      await win.setPosition({ x: Math.round(start.x + (x - start.x) * p), y: Math.round(start.y + (y - start.y) * p) })
    } catch (e) {
      console.error(e)
      return
    }
    if (p < 1) nextFrame(step)
  }
  nextFrame(step)
}

// Subscribes to the main window's moves. Each move (re)starts a 100 ms timer; when the window
// has settled, it snaps to an edge within reach unless it lies across two monitors.
export async function snapToScreenEdge() {
  const win = getCurrentWindow()
  let pending = false
  /** @type {number | undefined} */
  let timer

  /**
   * @param {Position} position
   * @param {Size} size
   * @param {Area} area
   * @param {number} t
   */
  const settle = async (position, size, area, t) => {
    if (!pending) return
    try {
      if (await spansTwoMonitors()) return
      const target = snapTarget(position, size, area, t)
      if (target.x !== position.x || target.y !== position.y) await animateWindowTo(target.x, target.y)
    } catch (e) {
      console.error(e)
    } finally {
      pending = false
    }
  }

  return win.onMoved(async () => {
    let position, size
    try {
      position = await win.outerPosition()
      size = await win.outerSize()
    } catch (e) {
      console.error(e)
      return
    }
    const area = await currentScreenArea()
    const t = snapThreshold(area)
    pending = true
    clearTimeout(timer)
    timer = setTimeout(() => settle(position, size, area, t), SETTLE_DELAY_MS)
  })
}
