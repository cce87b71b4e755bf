// What the page benchmarks see of the screen: bench/xframes (built here once) acting on the
// display with real pointer clicks and keys, and answering, for each action, when the screen
// settled: the first frame after which it stays as it ends.
import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'

const here = path.dirname(new URL(import.meta.url).pathname)

function build() {
  const out = path.join(os.tmpdir(), `halvorn-xframes-${process.pid}`)
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'x11', 'xext', 'xdamage', 'xtst'], { encoding: 'utf8' })
  execFileSync('sh', ['-c', `cc -O2 -o "${out}" "${path.join(here, 'xframes/xframes.c')}" ${flags}`])
  process.on('exit', () => fs.rmSync(out, { force: true }))
  return out
}

let binary = null

// Starts the watcher on the current DISPLAY. quietMs: how long the screen must stay unchanged to
// count as settled.
export async function watchFrames({ quietMs = 1000, frames = false } = {}) {
  binary ??= build()
  const args = ['--quiet', String(quietMs), '--commands']
  if (frames) args.unshift('--frames')
  const child = spawn(binary, args, { stdio: ['pipe', 'pipe', 'inherit'] })
  const lines = readline.createInterface({ input: child.stdout })
  const queue = []
  const waiting = []
  lines.on('line', (line) => (waiting.length ? waiting.shift()(line) : queue.push(line)))
  const next = () => new Promise((resolve) => (queue.length ? resolve(queue.shift()) : waiting.push(resolve)))
  if ((await next()) !== 'ready') throw new Error('xframes did not start')

  // One action ("click x y", "key Return", "mark"): { first, settled, frames, list } in ms from it.
  async function act(line) {
    child.stdin.write(line + '\n')
    const r = { list: [] }
    for (;;) {
      const [key, value, colour, final] = (await next()).split(' ')
      if (key === 'end') return r
      if (key === 'frame') r.list.push({ ms: Number(value), colour, final: final === 'final' })
      else r[key] = Number(value)
    }
  }
  return {
    act,
    click: (point) => act(`click ${Math.round(point.x)} ${Math.round(point.y)}`),
    key: (name) => act(`key ${name}`),
    close() {
      child.stdin.end('quit\n')
      child.kill()
    },
  }
}

// The screen position of the centre of the first element matching `selector` in the session's
// window.
export async function screenPoint(s, selector) {
  const rect = await s.run(
    `const e = document.querySelector(a[0]); if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }`,
    selector
  )
  if (!rect) throw new Error(`nothing on the page matches ${selector}`)
  const origin = (await s.invoke('plugin:window|inner_position', { label: 'main' })).value
  const scale = (await s.invoke('plugin:window|scale_factor', { label: 'main' })).value || 1
  return { x: origin.x + rect.x * scale, y: origin.y + rect.y * scale }
}
