// A small W3C WebDriver client and the harness that starts the real program under
// WebKitWebDriver with its own temporary home, so every suite starts from a clean user.
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'

export const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..')
export const buildDir = process.env.HALVORN_BUILD_DIR ?? path.join(repo, 'build')
export const binary = path.join(buildDir, 'halvorn_kav')

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer()
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => resolve(port))
    })
    srv.on('error', reject)
  })
}

async function waitFor(check, { timeoutMs = 15000, intervalMs = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs
  let last
  while (Date.now() < end) {
    try {
      const v = await check()
      if (v) return v
    } catch (e) {
      last = e
    }
    await new Promise((r) => setTimeout(r, intervalMs))
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ''}`)
}
export { waitFor }

// Sleeps without giving the event loop a turn: the user's clean-up is synchronous.
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms)

// The running processes of a temporary user: every process the program starts (WebKit's web and
// network processes, winget, a second start) inherits its environment, which names the user's
// home, also when it leaves the program's process group or outlives its parent. A zombie holds no
// file any more and does not count.
export function processesOf(home) {
  const found = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue
    try {
      const env = '\0' + fs.readFileSync(`/proc/${entry}/environ`, 'latin1')
      if (!env.includes(`\0HOME=${home}\0`)) continue
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1')
      if (stat[stat.lastIndexOf(')') + 2] === 'Z') continue
      found.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) })
    } catch {}
  }
  return found
}

// Kills every process of the user and waits until none is left, so nothing writes into its
// folders while they are removed.
function endProcessesOf(home) {
  const end = Date.now() + 30000
  for (;;) {
    const left = processesOf(home)
    if (left.length === 0) return
    if (Date.now() > end) throw new Error(`processes of the test user did not end: ${JSON.stringify(left)}`)
    for (const { pid } of left) {
      try {
        process.kill(pid, 'SIGKILL')
      } catch {}
    }
    pause(20)
  }
}

// A temporary user: home, data, config and runtime folders that nothing else shares.
export function makeUser() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'halvorn-e2e-'))
  const env = {
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_RUNTIME_DIR: path.join(root, 'run'),
  }
  for (const dir of Object.values(env)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 })
  installUrlRecorder(root, env)
  return {
    root,
    env,
    // Web addresses the program opened in the "default browser", in order.
    openedUrls: () => {
      const file = path.join(root, 'opened-urls')
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []
    },
    // Its processes end first: one still running (a web process writing its shader cache) would
    // write into the folders while they are removed.
    cleanup: () => {
      endProcessesOf(env.HOME)
      fs.rmSync(root, { recursive: true, force: true })
    },
  }
}

// The user's default handler of http and https addresses is a script that writes the address
// to a file: a test sees what would have been opened, and no browser reaches the internet.
function installUrlRecorder(root, env) {
  const script = path.join(root, 'record-url')
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${path.join(root, 'opened-urls')}'\n`, { mode: 0o755 })
  const apps = path.join(env.XDG_DATA_HOME, 'applications')
  fs.mkdirSync(apps, { recursive: true })
  fs.writeFileSync(path.join(apps, 'halvorn-e2e-url.desktop'), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=URL recorder',
    `Exec=${script} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
    'NoDisplay=true',
    '',
  ].join('\n'))
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'mimeapps.list'), [
    '[Default Applications]',
    'x-scheme-handler/http=halvorn-e2e-url.desktop',
    'x-scheme-handler/https=halvorn-e2e-url.desktop',
    '',
  ].join('\n'))
}

// The program asks the maker's sites at every start (version file, notice). Under test its
// HTTP(S) requests go to a proxy address on loopback where nothing listens, so they fail at
// once and never leave the machine; loopback servers of a test are reached directly. A suite
// may pass its own proxy in extraEnv.
export const OFFLINE_ENV = Object.freeze({
  http_proxy: 'http://127.0.0.1:9',
  https_proxy: 'http://127.0.0.1:9',
  HTTPS_PROXY: 'http://127.0.0.1:9',
  no_proxy: '127.0.0.1,localhost',
  NO_PROXY: '127.0.0.1,localhost',
})

// How long one driver call may take; benchmarks of slow pages raise it.
const CALL_TIMEOUT_MS = Number(process.env.HALVORN_DRIVER_TIMEOUT_MS ?? 30000)

export class Session {
  constructor(base, id, driver, user, driverLog) {
    this.base = base
    this.id = id
    this.driver = driver
    this.user = user
    // What the driver and the program it started wrote to standard error.
    this.driverLog = driverLog
  }

  // The ends of the driver's output and of the program's log: what tells why a session was lost
  // (the program ended or crashed, the driver lost it) when the suite's own output cannot.
  lostSessionReport() {
    const tail = (text) => text.split('\n').slice(-40).join('\n')
    const logFile = path.join(this.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'logs', 'halvorn.log')
    let log = '(no log file)'
    try {
      log = tail(fs.readFileSync(logFile, 'utf8'))
    } catch {}
    const alive = this.driver.exitCode === null ? 'running' : `ended with ${this.driver.exitCode ?? this.driver.signalCode}`
    return `\n-- driver (${alive}), standard error:\n${tail(this.driverLog.text)}\n-- program log:\n${log}`
  }

  // The program and every command it runs (the stand-in winget it unpacks among them) inherit this
  // environment: the runner's own, the offline proxy, the temporary user, then `extraEnv`. So
  // `extraEnv: { HALVORN_WINGET_LANG: 'zh-CN' }` makes winget answer in Chinese for one session, and
  // `HALVORN_WINGET_LANG=zh-CN tests/e2e/run` for every suite that does not choose its own.
  static async start({ user = makeUser(), extraEnv = {} } = {}) {
    const port = await freePort()
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...OFFLINE_ENV, ...user.env, ...extraEnv },
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    })
    const driverLog = { text: '' }
    driver.stderr.on('data', (d) => (driverLog.text += d))
    const base = `http://127.0.0.1:${port}`
    // However the session fails to come up (an error answer, no answer in time), the driver and
    // the program it started go: a driver left behind would keep the suite's process from ending.
    let body
    try {
      await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' })
      const res = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          capabilities: {
            alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } },
          },
        }),
        signal: AbortSignal.timeout(30000),
      })
      body = await res.json()
      if (!res.ok) throw new Error(JSON.stringify(body))
    } catch (e) {
      try {
        process.kill(-driver.pid, 'SIGKILL')
      } catch {}
      throw new Error(`session not created: ${e.message ?? e}\n-- driver, standard error:\n${driverLog.text.split('\n').slice(-40).join('\n')}`)
    }
    return new Session(base, body.value.sessionId, driver, user, driverLog)
  }

  async command(method, suffix, payload) {
    const res = await fetch(`${this.base}/session/${this.id}${suffix}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: payload === undefined ? undefined : JSON.stringify(payload),
      signal: AbortSignal.timeout(CALL_TIMEOUT_MS),
    })
    const body = await res.json()
    if (!res.ok) {
      const lost = body.value?.error === 'invalid session id' ? this.lostSessionReport() : ''
      throw new Error(`${suffix}: ${JSON.stringify(body.value)}${lost}`)
    }
    return body.value
  }

  // Runs `body` as an async function in the page with `args`; answers what it returns.
  async run(body, ...args) {
    return this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1))
          .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: typeof e === 'string' ? e : String(e && e.message || e) }));`,
      args,
    }).then((r) => {
      if (!r.ok) throw new Error(r.e)
      return r.v
    })
  }

  // invoke() through the page's bridge; answers {ok, value} or {ok: false, error}.
  async invoke(cmd, args) {
    return this.command('POST', '/execute/async', {
      script: `const done = arguments[2];
        window.__ipc.invoke(arguments[0], arguments[1]).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      args: [cmd, args],
    })
  }

  // The first element matching a CSS selector, waiting for it to appear.
  async find(css, { timeoutMs = 10000 } = {}) {
    const el = await waitFor(async () => {
      const found = await this.command('POST', '/elements', { using: 'css selector', value: css })
      return found[0]
    }, { timeoutMs, what: `an element ${css}` })
    return Object.values(el)[0]
  }

  // Clicks as a user does, once nothing lies over the element: a menu, toast or dialog of the
  // step before may still be fading out over it.
  async click(css, { timeoutMs = 10000 } = {}) {
    const id = await this.find(css)
    const end = Date.now() + timeoutMs
    for (;;) {
      try {
        return await this.command('POST', `/element/${id}/click`, {})
      } catch (e) {
        if (!/element click intercepted/.test(e.message)) throw e
        if (Date.now() > end) {
          const over = await this.run(`const r = document.querySelector(a[0]).getBoundingClientRect()
            const el = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)
            return el ? el.outerHTML.slice(0, 200) : 'nothing'`, css).catch((err) => String(err))
          throw new Error(`${e.message}; over ${css} lies ${over}`)
        }
      }
      await new Promise((r) => setTimeout(r, 100))
    }
  }

  async text(css) {
    const id = await this.find(css)
    return this.command('GET', `/element/${id}/text`)
  }

  async type(css, text) {
    const id = await this.find(css)
    await this.command('POST', `/element/${id}/value`, { text })
  }

  async screenshot(file) {
    const png = await this.command('GET', '/screenshot')
    fs.mkdirSync(path.dirname(file), { recursive: true })
    fs.writeFileSync(file, Buffer.from(png, 'base64'))
  }

  async stop() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) })
    } catch {}
    try {
      process.kill(-this.driver.pid, 'SIGKILL')
    } catch {}
    // A user kept for a later session (its cleanup does nothing) is left with no process either.
    endProcessesOf(this.user.env.HOME)
    this.user.cleanup()
  }
}
