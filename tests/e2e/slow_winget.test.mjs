// A winget that takes longer than WebKit keeps its message context (ten idle seconds): every long
// command answers late, some after their time limit, many at once, and the program outlives them.
// Each phase ends with a quiet spell with no call from the page, long enough for WebKit to drop and
// rebuild that context, since that is when a late answer brought the program down.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { click, programPid, rowButton, running, searchFor, xpath } from './page.mjs'
import { Session, waitFor } from './webdriver.mjs'

// Longer than WebKit's idle spell, shorter than the search's limit (20 s), longer than the limit of
// details, list and the download's details (15 s): the search answers late, the others time out.
const DELAY_MS = 16000
const TIMED_OUT = '命令执行超时'
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Watches the process for `ms` without a call through the bridge, so WebKit sees no message.
async function quietly(pid, ms) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    assert.ok(running(pid), 'the program ended during a quiet spell')
    await sleep(250)
  }
}

describe('a slow winget', () => {
  let s
  let pid
  before(async () => {
    s = await Session.start({ extraEnv: { HALVORN_WINGET_DELAY_MS: String(DELAY_MS) } })
    await waitFor(async () => (await s.invoke('plugin:window|is_visible', {})).value === true, { what: 'the main window' })
    pid = programPid(s)
    assert.ok(pid, 'the program process')
  })
  after(async () => s && (await s.stop()))

  it('lives through a late search and a details call that times out, as a user meets them', async () => {
    await searchFor(s, 'vim', 'Neovim.Neovim')
    await click(s, await xpath(s, rowButton('Neovim.Neovim', 2), 'the details button'))
    await waitFor(
      () => s.run(`return [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes(${JSON.stringify(TIMED_OUT)}))`),
      { what: 'the time-out toast', timeoutMs: 30000 }
    )
    await quietly(pid, 12000)
    assert.equal((await s.invoke('plugin:window|is_visible', {})).value, true)
  })

  it('lives through many overlapping long commands, some answering late and some timing out', async () => {
    // Every long command at once, with short calls running between them the whole time.
    // Started in the page and watched from here: the run is longer than one driver call may wait.
    await s.run(`
      const ipc = window.__ipc
      const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
      const long = []
      for (let i = 0; i < 6; i++) {
        long.push(settle(ipc.invoke('appstore_search', { softwareName: i % 2 ? 'vim' : '7zip' })).then((r) => ['search', r]))
        long.push(settle(ipc.invoke('appstore_detail', { softwareId: 'Neovim.Neovim' })).then((r) => ['detail', r]))
      }
      for (let i = 0; i < 3; i++) long.push(settle(ipc.invoke('winget_list', {})).then((r) => ['list', r]))
      const dir = await ipc.invoke('get_local_path', {})
      for (let i = 0; i < 2; i++) {
        const softwareUri = JSON.stringify({ id: '7zip.7zip', name: '7-Zip', version: '26.06', source: 'winget' })
        long.push(settle(ipc.invoke('appstore_download', { softwareUri, locationDir: dir })).then((r) => ['download', r]))
      }
      let done = false
      let short = 0
      const ticker = (async () => {
        while (!done) {
          await ipc.invoke('plugin:window|is_visible', {})
          short++
          await new Promise((r) => setTimeout(r, 100))
        }
      })()
      window.__stress = null
      Promise.all(long).then(async (all) => {
        done = true
        await ticker
        window.__stress = { all, short }
      })
      return true`)
    const results = await waitFor(() => s.run('return window.__stress'), { what: 'every long command to answer', timeoutMs: 90000 })
    assert.ok(results.short > 50, `short calls were served meanwhile (${results.short})`)
    const by = (kind) => results.all.filter(([k]) => k === kind).map(([, r]) => r)
    for (const r of by('search')) assert.equal(r.ok, true, JSON.stringify(r))
    for (const kind of ['detail', 'list', 'download']) {
      for (const r of by(kind)) assert.deepEqual([r.ok, r.error], [false, TIMED_OUT], `${kind}: ${JSON.stringify(r)}`)
    }
    await quietly(pid, 12000)
    // After the quiet spell WebKit builds a new context for the next message; answer in it once more.
    const late = await s.invoke('appstore_search', { softwareName: 'vim' })
    assert.equal(late.ok, true, JSON.stringify(late))
    await quietly(pid, 12000)
    assert.equal((await s.invoke('plugin:window|is_visible', {})).value, true)
  })
})
