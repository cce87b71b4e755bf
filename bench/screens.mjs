// Screenshots of every page in both themes, for comparing how the pages look before and after a
// change of the styling (ImageMagick: compare -metric AE a.png b.png null:).
//
//   bench/xvfb.sh bench/screens.mjs <folder>
//
// The user has a few programs, a few queued downloads and a store search with results, so that
// cards, list rows, the table and the progress bars all show; the library's "new category" dialog
// and a store row's hover are taken too.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { makeUser, waitFor } from '../tests/e2e/webdriver.mjs'
import { withCatalogue } from './catalogue.mjs'
import { fillStore } from './fill_store.mjs'
import { startProgram } from './program.mjs'

const out = process.argv[2]
if (!out) {
  console.error('usage: bench/xvfb.sh bench/screens.mjs <folder>')
  process.exit(2)
}
fs.mkdirSync(out, { recursive: true })

// Six packages of which a search for "shot" finds all.
const PACKAGES = Array.from({ length: 6 }, (_, i) => ({
  publisher: 'Shot',
  tool: `Tool${i}`,
  name: `Shot Tool ${i}`,
  version: `1.${i}.0`,
  description: `Package number ${i}.`,
}))

// Two frames after the last change: laid out and painted; transitions given time to end.
async function settle(s) {
  await new Promise((r) => setTimeout(r, 700))
  await s.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
}

async function tab(s, key) {
  await s.run(`document.querySelector('[data-tab=${key}]').click()`)
  await settle(s)
}

// The pointer rests in a corner outside the window, so no hover state shows.
execFileSync('xdotool', ['mousemove', '1279', '799'])

await withCatalogue(PACKAGES, async (catalogue) => {
  for (const theme of ['light', 'dark']) {
    const user = makeUser()
    const db = path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'store.db')
    fillStore(db, { items: 7, downloads: 4, settings: { theme } })
    // Cards of every status (download, downloading, waiting, start, update) and one without icon.
    execFileSync('sqlite3', [db, `UPDATE "default" SET status = CAST(substr(id, -1) AS INTEGER) % 5; UPDATE "default" SET icon = '' WHERE id LIKE '%6'`])
    const s = await startProgram({ user, extraEnv: { HALVORN_WINGET_CATALOGUE: catalogue } })
    try {
      await waitFor(() => s.run(`return document.querySelectorAll('.library-card').length === 7`), { what: 'the cards' })
      await settle(s)
      await s.screenshot(path.join(out, `${theme}-library.png`))

      await s.run(`document.querySelector('.library-add-category').click()`)
      await settle(s)
      await s.screenshot(path.join(out, `${theme}-library-dialog.png`))
      await s.run(`document.querySelector('.category-name-cancel').click()`)
      await settle(s)

      await tab(s, 'appstore')
      await s.screenshot(path.join(out, `${theme}-store.png`))
      await s.run(`
        const input = document.querySelector('.appstore .search-box input')
        input.value = 'shot'
        input.dispatchEvent(new Event('input', { bubbles: true }))
        input.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter', bubbles: true }))
        input.blur()`)
      await waitFor(() => s.run(`return document.querySelectorAll('#flexTable .tableRowClass').length === 6`), { what: 'the results' })
      await settle(s)
      await s.screenshot(path.join(out, `${theme}-store-results.png`))

      await tab(s, 'download')
      await s.screenshot(path.join(out, `${theme}-download.png`))
      await tab(s, 'setting')
      await s.screenshot(path.join(out, `${theme}-setting.png`))
    } finally {
      await s.stop()
    }
  }
})
