import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from './support/fakeBridge.js'
import { ANIMATION_MS, SETTLE_DELAY_MS, currentScreenArea, snapTarget, snapThreshold, snapToScreenEdge, spansTwoMonitors } from '../src/modules/snap.js'

const FULL_HD = { x: 0, y: 0, width: 1920, height: 1080 }
const SECOND = { x: 1920, y: 0, width: 1920, height: 1080 }
const monitor = (a) => ({ name: 'm', position: { x: a.x, y: a.y }, size: { width: a.width, height: a.height }, scaleFactor: 1 })

let bridge
let win
let monitors
let positions

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] })
  win = { x: 100, y: 100, width: 1000, height: 700 }
  monitors = [FULL_HD]
  positions = []
  bridge = await installFakeBridge({
    handlers: {
      'plugin:window|outer_position': () => ({ x: win.x, y: win.y }),
      'plugin:window|outer_size': () => ({ width: win.width, height: win.height }),
      // The monitor that holds the window's top-left corner, as the window system tells it.
      'plugin:window|current_monitor': () => {
        const m = monitors.find((a) => win.x >= a.x && win.x < a.x + a.width) ?? monitors[0]
        return m ? monitor(m) : null
      },
      'plugin:window|available_monitors': () => monitors.map(monitor),
      // Every move is reported back as the program does.
      'plugin:window|set_position': ({ x, y }) => {
        win.x = x
        win.y = y
        positions.push([x, y])
        queueMicrotask(() => bridge.emit('window://moved', { label: 'main', x, y }))
        return null
      },
    },
  })
})

afterEach(() => {
  vi.useRealTimers()
  delete window.__ipc
  vi.restoreAllMocks()
})

// The user drops the window at (x, y): one move event, then the window settles.
async function drop(x, y) {
  win.x = x
  win.y = y
  bridge.emit('window://moved', { label: 'main', x, y })
  await vi.advanceTimersByTimeAsync(SETTLE_DELAY_MS + ANIMATION_MS + 200)
}

describe('snapping geometry', () => {
  it.each([
    [1920, 1080, 22],
    [1366, 768, 15],
    [2560, 1440, 29],
    [1075, 2000, 22], // 21.5 exactly: halves go up
    [1025, 1025, 21], // 20.5
  ])('a %i x %i monitor has the threshold %i', (width, height, t) => {
    expect(snapThreshold({ x: 0, y: 0, width, height })).toBe(t)
  })

  it.each([
    { name: '10 px from the left edge', p: [10, 300], s: [1000, 700], a: FULL_HD, to: [0, 300] },
    { name: '25 px from the left edge stays', p: [25, 300], s: [1000, 700], a: FULL_HD, to: [25, 300] },
    { name: 'exactly the threshold away stays', p: [22, 300], s: [1000, 700], a: FULL_HD, to: [22, 300] },
    { name: '21 px from the left edge', p: [21, 300], s: [1000, 700], a: FULL_HD, to: [0, 300] },
    { name: 'past the left edge', p: [-15, 300], s: [1000, 700], a: FULL_HD, to: [0, 300] },
    { name: 'near the right edge', p: [910, 300], s: [1000, 700], a: FULL_HD, to: [920, 300] },
    { name: 'near the top and bottom: top wins', p: [300, 5], s: [1000, 1070], a: FULL_HD, to: [300, 0] },
    { name: 'near the bottom', p: [300, 390], s: [1000, 700], a: FULL_HD, to: [300, 380] },
    { name: 'a corner', p: [-5, 385], s: [1000, 700], a: FULL_HD, to: [0, 380] },
    { name: 'wider than the monitor less twice the threshold: left wins', p: [10, 300], s: [1890, 700], a: FULL_HD, to: [0, 300] },
    { name: 'second monitor, near its right edge', p: [2830, 300], s: [1000, 700], a: SECOND, to: [2840, 300] },
    { name: 'second monitor, near its left edge', p: [1930, 300], s: [1000, 700], a: SECOND, to: [1920, 300] },
  ])('$name', ({ p, s, a, to }) => {
    const target = snapTarget({ x: p[0], y: p[1] }, { width: s[0], height: s[1] }, a, snapThreshold(a))
    expect([target.x, target.y]).toEqual(to)
  })

  it.each([
    { name: 'one monitor', monitors: [FULL_HD], at: [1500, 0], spans: false },
    { name: 'wholly on the first of two', monitors: [FULL_HD, SECOND], at: [900, 0], spans: false },
    { name: 'touching the border only', monitors: [FULL_HD, SECOND], at: [920, 0], spans: false },
    { name: 'across the border', monitors: [FULL_HD, SECOND], at: [1500, 0], spans: true },
    { name: 'wholly on the second', monitors: [FULL_HD, SECOND], at: [2000, 0], spans: false },
  ])('a window $name lies across two monitors: $spans', async ({ monitors: list, at, spans }) => {
    monitors = list
    win.x = at[0]
    win.y = at[1]
    expect(await spansTwoMonitors()).toBe(spans)
  })

  it('falls back to the page\'s screen at the origin when the monitor is unknown, and to "no border" when the list fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    monitors = []
    expect(await currentScreenArea()).toEqual({ x: 0, y: 0, width: window.screen.width, height: window.screen.height })
    expect(error).toHaveBeenCalledWith('获取屏幕信息失败:', '无法获取当前显示器')
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === 'plugin:window|available_monitors' ? Promise.reject('no screens') : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    expect(await spansTwoMonitors()).toBe(false)
    expect(error).toHaveBeenCalledWith('检查屏幕交界失败:', 'no screens')
  })
})

describe('snapping the window', () => {
  it('glides a window dropped 10 px from the left edge onto it within the animation, in steps', async () => {
    await snapToScreenEdge()
    win.x = 10
    win.y = 300
    bridge.emit('window://moved', { label: 'main', x: 10, y: 300 })
    await vi.advanceTimersByTimeAsync(SETTLE_DELAY_MS - 1)
    expect(positions).toEqual([])
    await vi.advanceTimersByTimeAsync(ANIMATION_MS + 50)
    expect(positions.at(-1)).toEqual([0, 300])
    expect(positions.length).toBeGreaterThan(3)
    // Linear and monotonic, never past the target.
    const xs = positions.map((p) => p[0])
    expect(xs).toEqual([...xs].sort((a, b) => b - a))
    expect(Math.min(...xs)).toBe(0)
    // The animation's own moves settle once more and leave the window on the edge.
    const count = positions.length
    await vi.advanceTimersByTimeAsync(1000)
    expect(positions.length).toBe(count)
  })

  it.each([
    { name: 'out of reach', monitors: [FULL_HD], at: [25, 300], moves: false },
    { name: 'across two monitors', monitors: [FULL_HD, SECOND], at: [1910, 5], moves: false },
    { name: 'near the right edge of the second monitor', monitors: [FULL_HD, SECOND], at: [2830, 300], moves: true, to: [2840, 300] },
  ])('a window dropped $name', async ({ monitors: list, at, moves, to }) => {
    monitors = list
    await snapToScreenEdge()
    await drop(...at)
    if (moves) expect(positions.at(-1)).toEqual(to)
    else expect(positions).toEqual([])
  })

  it('waits for the window to settle: only the last of quick moves counts', async () => {
    await snapToScreenEdge()
    for (const x of [400, 200, 50, 8]) {
      win.x = x
      win.y = 300
      bridge.emit('window://moved', { label: 'main', x, y: 300 })
      await vi.advanceTimersByTimeAsync(SETTLE_DELAY_MS / 2)
    }
    expect(positions).toEqual([])
    await vi.advanceTimersByTimeAsync(1000)
    expect(positions.at(-1)).toEqual([0, 300])
  })

  it('skips a move whose position cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await snapToScreenEdge()
    window.__ipc.invoke = ((invoke) => (cmd, args) => (cmd === 'plugin:window|outer_size' ? Promise.reject('gone') : invoke(cmd, args)))(
      window.__ipc.invoke.bind(window.__ipc)
    )
    await drop(10, 300)
    expect(positions).toEqual([])
    expect(error).toHaveBeenCalledWith('gone')
  })
})
