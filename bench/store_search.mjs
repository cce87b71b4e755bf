// Store page search, from Enter to the rendered rows, in the real program through the carried
// stand-in winget: what the program (front end, bridge, command parsing) adds to the winget run.
//
//   bench/store_search.sh            (starts its own X server; build the program first)
//
// On screen (bench/xframes), in alternated rounds: a real Enter key in the search box to the first
// frame after which the screen stays as it ends, less the stand-in's own run, against the anchor:
// a plain page drawing the same 50 rows (the same markup and styles, in the same window) on the
// same key, without the bridge, the command or the page's framework.
//
// The catalogue is a generated one of 60 packages that all match the query, so every search
// answers more than 50 records and the page renders exactly 50 rows. Inside the page the time
// runs from the Enter key's release to the mutation that completes the 50th row. The command's
// own round trip is timed by wrapping the bridge's invoke where the bridge allows it; the
// program's bridge object is frozen, so there the same command is timed right after the search.
// The stand-in's run alone is timed from here. Target: on screen, the program's share (Enter to
// the settled screen, less the winget run) at most 50 ms beyond the plain page's, at the median;
// the in-page figures (to the next animation frame) are the event-based ones of before.
import { spawnSync } from 'node:child_process'
import path from 'node:path'
import { waitFor } from '../tests/e2e/webdriver.mjs'
import { withCatalogue } from './catalogue.mjs'
import { screenPoint, watchFrames } from './frames.mjs'
import { loadAverage, median, startProgram } from './program.mjs'

const RUNS = Number(process.env.RUNS ?? 20)
const SCREEN_RUNS = Number(process.env.SCREEN_RUNS ?? 10)
const PACKAGES = 60
const QUERY = 'benchpack'

const CATALOGUE = Array.from({ length: PACKAGES }, (_, i) => {
  const n = String(i).padStart(2, '0')
  return { publisher: 'Benchpack', tool: `Tool${n}`, name: `Benchpack Tool ${n}`, version: `1.${i}.0`, description: `Generated package ${n}.` }
})

// Runs in the page: one search from the Enter key to 50 rendered rows.
const ONE_SEARCH = `
  const [query, expected] = a
  const input = document.querySelector('.appstore .search-box input')
  const box = document.getElementById('flexTable')
  const rows = () => box.querySelectorAll('.tableRowClass').length
  const type = (text) => { input.value = text; input.dispatchEvent(new Event('input', { bubbles: true })) }
  const enter = () => input.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter', bubbles: true }))
  // Leave the previous results first: an empty box hides the table.
  type('')
  enter()
  await new Promise((resolve) => { const check = () => (rows() === 0 ? resolve() : requestAnimationFrame(check)); check() })
  type(query)
  await new Promise((resolve) => requestAnimationFrame(resolve))

  let command = null
  const ipc = window.__ipc
  const invoke = ipc.invoke
  ipc.invoke = function (cmd, args) {
    if (cmd !== 'appstore_search') return invoke.call(ipc, cmd, args)
    const start = performance.now()
    return invoke.call(ipc, cmd, args).finally(() => { command = performance.now() - start })
  }
  try {
    const done = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (rows() >= expected) { observer.disconnect(); resolve(performance.now()) }
      })
      observer.observe(box, { childList: true, subtree: true })
    })
    const start = performance.now()
    enter()
    const rendered = await done
    // The next frame: the rows have been laid out and painted.
    const painted = await new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())))
    // Where the bridge object cannot be wrapped, the command is timed on its own right after.
    if (command === null) {
      const again = performance.now()
      await invoke.call(ipc, 'appstore_search', { softwareName: query })
      command = performance.now() - again
    }
    return { total: rendered - start, painted: painted - start, command, rows: rows(), wrapped: ipc.invoke !== invoke }
  } finally {
    ipc.invoke = invoke
  }`

await withCatalogue(CATALOGUE, async (catalogue) => {
  const s = await startProgram({ extraEnv: { HALVORN_WINGET_CATALOGUE: catalogue } })
  try {
    await s.run(`document.querySelector('[data-tab=appstore]').click()`)
    await waitFor(() => s.run(`return !!document.querySelector('.appstore .search-box input')`), { what: 'the store page' })

    const warm = await s.run(ONE_SEARCH, QUERY, 50)
    if (warm.rows !== 50) throw new Error(`expected 50 rows, got ${warm.rows}`)
    const runs = []
    for (let i = 0; i < RUNS; i++) runs.push(await s.run(ONE_SEARCH, QUERY, 50))

    // The winget run alone: the unpacked stand-in started as the command starts it.
    const winget = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'winget', 'winget.exe')
    const processRuns = []
    for (let i = 0; i < RUNS; i++) {
      const start = process.hrtime.bigint()
      const r = spawnSync(winget, ['search', QUERY, '-s', 'winget'], {
        env: { ...process.env, ...s.user.env, HALVORN_WINGET_CATALOGUE: catalogue },
        encoding: 'utf8',
      })
      processRuns.push(Number(process.hrtime.bigint() - start) / 1e6)
      if (r.status !== 0) throw new Error(`winget stand-in failed: ${r.stderr}`)
    }
    const processTime = median(processRuns)

    // On screen. The plain page is a sibling of the table's box holding a copy of its 50 rows,
    // drawn by an Enter listener that keeps the key from the program.
    await s.run(`
      const box = document.getElementById('flexTable')
      const plain = box.cloneNode(false)
      plain.id = 'plainTable'
      plain.style.display = 'none'
      box.after(plain)
      window.__plainRows = box.innerHTML
      document.querySelector('.appstore .search-box input').addEventListener('keyup', (e) => {
        if (e.key !== 'Enter' || plain.style.display === 'none') return
        e.stopImmediatePropagation()
        plain.innerHTML = window.__plainRows
      }, true)`)
    const screen = await watchFrames()
    const onScreen = { program: [], plain: [] }
    try {
      await screen.click(await screenPoint(s, '.appstore .search-box input'))
      for (let i = 0; i < SCREEN_RUNS; i++) {
        for (const way of i % 2 ? ['plain', 'program'] : ['program', 'plain']) {
          if (way === 'program') {
            await s.run(`document.getElementById('plainTable').style.display = 'none'; document.getElementById('flexTable').style.display = ''`)
            await s.run(`const input = document.querySelector('.appstore .search-box input'); input.value = ''; input.dispatchEvent(new Event('input', { bubbles: true })); input.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter', bubbles: true }))`)
            await waitFor(() => s.run(`return document.querySelectorAll('#flexTable .tableRowClass').length === 0`), { what: 'the rows to go' })
            await s.run(`const input = document.querySelector('.appstore .search-box input'); input.value = a[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`, QUERY)
          } else {
            await s.run(`const plain = document.getElementById('plainTable'); plain.innerHTML = ''; plain.style.display = ''; document.getElementById('flexTable').style.display = 'none'`)
          }
          await screen.act('mark')
          const r = await screen.key('Return')
          onScreen[way].push(r.settled)
        }
      }
    } finally {
      screen.close()
    }
    const plainShown = median(onScreen.plain)
    const programShown = median(onScreen.program)

    const total = median(runs.map((r) => r.total))
    const painted = median(runs.map((r) => r.painted))
    const command = median(runs.map((r) => r.command))
    const added = median(runs.map((r) => r.total - r.command))
    const fmt = (v) => v.toFixed(1).padStart(7) + ' ms'
    console.log(`store search, ${RUNS} runs, 50 of ${PACKAGES} results rendered (medians)`)
    console.log(`  Enter to 50 rows in the DOM     ${fmt(total)}`)
    console.log(`  Enter to the next frame         ${fmt(painted)}`)
    console.log(`  appstore_search round trip      ${fmt(command)}   (winget run, parsing, bridge)`)
    console.log(`  winget stand-in process alone   ${fmt(processTime)}`)
    console.log(`  outside the command             ${fmt(added)}   (page: search state, table, rendering)`)
    const program = total - processTime
    console.log(`  outside the winget process      ${fmt(program)}   (${((100 * program) / total).toFixed(0)}% of the total, to the rows in the DOM)`)
    const shown = painted - processTime
    console.log(`  the same, to the next frame     ${fmt(shown)}   (the event-based figure of before)`)
    console.log(`on screen, Enter to the settled screen, ${SCREEN_RUNS} alternated runs each, load average ${loadAverage()}`)
    console.log(`  the program                     ${fmt(programShown)}`)
    console.log(`  the program less the winget run ${fmt(programShown - processTime)}`)
    console.log(`  plain page, the same rows       ${fmt(plainShown)}   (anchor)`)
    const beyond = programShown - processTime - plainShown
    console.log(`  beyond the anchor               ${fmt(beyond)}   (target <= 50 ms)`)
    console.log(beyond <= 50 ? 'target met' : 'TARGET MISSED')
  } finally {
    await s.stop()
  }
})
