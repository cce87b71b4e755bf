// Start-up with a database file that cannot be used: the window still comes up, with a message
// that names the file and the reason, and the file is left exactly as it was.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'
import { atRest } from './page.mjs'
import { Session, buildDir, makeUser, waitFor } from './webdriver.mjs'

const shots = path.join(buildDir, 'e2e')

// A file that is no SQLite database: the start of a PNG image and some text.
const NOT_A_DATABASE = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('my library, damaged '.repeat(300))])

// What a test can compare before and after: the kind, the bytes or entries, and the times.
function snapshot(file) {
  const st = fs.statSync(file)
  return {
    directory: st.isDirectory(),
    content: st.isDirectory() ? fs.readdirSync(file).sort() : fs.readFileSync(file).toString('base64'),
    mtimeMs: st.mtimeMs,
  }
}

const cases = [
  {
    name: 'a folder where the file should be',
    make: (file) => {
      fs.mkdirSync(file)
      fs.writeFileSync(path.join(file, 'keep.txt'), 'mine')
    },
    shot: 'database-folder',
  },
  {
    name: 'a file that is not a database',
    make: (file) => fs.writeFileSync(file, NOT_A_DATABASE),
    reason: /not a database/,
    shot: 'database-damaged',
  },
]

describe('a database that cannot be used at start', () => {
  for (const { name, make, reason, shot } of cases) {
    it(`shows the window with the file and the reason: ${name}`, async () => {
      const user = makeUser()
      const folder = path.join(user.env.XDG_DATA_HOME, 'HALVORN.KAV')
      const file = path.join(folder, 'store.db')
      fs.mkdirSync(folder, { recursive: true })
      make(file)
      const before = snapshot(file)
      const s = await Session.start({ user })
      try {
        await waitFor(async () => (await s.invoke('plugin:window|is_visible', { label: 'main' })).value === true, {
          what: 'the main window to be shown',
        })
        const shown = await waitFor(() => s.run(`
          const box = document.querySelector('#warnModalBox .database-failure')
          if (!box || getComputedStyle(box).opacity !== '1') return null
          return {
            title: box.querySelector('.ant-modal-confirm-title').textContent,
            file: box.querySelector('.database-failure-file').textContent,
            reason: box.querySelector('.database-failure-reason').textContent,
            text: box.innerText,
            background: getComputedStyle(document.querySelector('.main-content')).backgroundColor,
          }`), { what: 'the database message' })
        assert.equal(shown.title, '无法打开数据库')
        assert.equal(shown.file, file)
        assert.notEqual(shown.reason, '')
        if (reason) assert.match(shown.reason, reason)
        // The page is coloured by the default (light) theme.
        assert.equal(shown.background, 'rgb(255, 255, 255)')
        await s.screenshot(path.join(shots, `${shot}-light.png`))

        // The theme can still be switched for this run; the message follows it.
        await s.run(`document.querySelector('[data-tab="setting"]').click()`)
        await waitFor(() => s.run(`return !!document.querySelector('.setting-page')?.offsetParent`), { what: 'the settings page' })
        await s.run(`document.querySelector('.setting-theme-dark input').click()`)
        await waitFor(async () => (await s.run(`return getComputedStyle(document.querySelector('.database-failure .ant-modal-content')).backgroundColor`)) === 'rgb(43, 43, 43)',
          { what: 'the dark message' })
        await waitFor(async () => (await s.run(`return getComputedStyle(document.querySelector('.setting-page')).backgroundColor`)) === 'rgb(43, 43, 43)',
          { what: 'the dark page' })
        // The widgets' own colour transitions end before the screenshot.
        await atRest(s)
        await s.screenshot(path.join(shots, `${shot}-dark.png`))

        assert.deepEqual(snapshot(file), before)
        assert.deepEqual(fs.readdirSync(folder).filter((f) => f.startsWith('store.db')), ['store.db'])
      } finally {
        await s.stop()
      }
    })
  }
})
