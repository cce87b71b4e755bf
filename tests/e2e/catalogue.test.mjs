// The catalogue commands through the real road: the carried archive unpacked at start, the stand-in
// winget run by the program, its text parsed.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { Session, waitFor } from './webdriver.mjs'

describe('catalogue commands', () => {
  let s
  before(async () => {
    s = await Session.start()
    await waitFor(() => s.run('return !!window.__ipc'), { what: 'the bridge' })
  })
  after(async () => s && (await s.stop()))

  it('unpacked the carried winget into the app data folder', () => {
    const exe = path.join(s.user.env.XDG_DATA_HOME, 'HALVORN.KAV', 'winget', 'winget.exe')
    const st = fs.statSync(exe)
    assert.ok(st.isFile())
    assert.ok(st.mode & 0o100, 'winget.exe is executable')
  })

  it('searches the catalogue', async () => {
    const r = await s.invoke('appstore_search', { softwareName: '  7zip ' })
    assert.equal(r.ok, true, r.error)
    const items = JSON.parse(r.value)
    assert.ok(items.some((i) => i.id === '7zip.7zip' && i.name === '7-Zip'), r.value)
    assert.deepEqual(Object.keys(items[0]), ['name', 'id', 'version', 'source'])
  })

  it('answers an empty list for no match and the fixed text for a blank name', async () => {
    assert.deepEqual(await s.invoke('appstore_search', { softwareName: 'no-such-package-anywhere' }), { ok: true, value: '[]' })
    assert.deepEqual(await s.invoke('appstore_search', { softwareName: ' \t ' }), { ok: false, error: '输入不能为空或仅包含空白字符' })
  })

  it('answers package details', async () => {
    const r = await s.invoke('appstore_detail', { softwareId: '7zip.7zip' })
    assert.equal(r.ok, true, r.error)
    const info = JSON.parse(r.value)
    assert.deepEqual(Object.keys(info), ['version', 'publisher', 'author', 'description', 'homepage', 'purchase_url',
      'installer_type', 'sha256', 'release_date', 'download_url'])
    assert.match(info.sha256, /^[0-9A-Fa-f]{64}$/)
    assert.match(info.download_url, /^https:\/\//)
  })

  it('answers install info as an object with its keys in order', async () => {
    // Read the keys inside the page: WebDriver's own transport does not keep key order.
    const r = await s.run(`
      const info = await window.__ipc.invoke('get_install_info', { id: 'Some.Package', name: 'No Such Program', version: '1.0' })
      return { keys: Object.keys(info), id: info.id, version: info.version }`)
    assert.deepEqual(r, { keys: ['name', 'id', 'version', 'install_path', 'install_location', 'uninstall_string'], id: 'Some.Package', version: '1.0' })
  })

  it('lists installed packages', async () => {
    const r = await s.invoke('winget_list', {})
    assert.equal(r.ok, true, r.error)
    assert.ok(Array.isArray(JSON.parse(r.value)))
  })
})
