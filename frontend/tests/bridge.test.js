import { afterEach, describe, expect, it, vi } from 'vitest'
import fs from 'node:fs'
import path from 'node:path'
import { installFakeBridge } from './support/fakeBridge.js'
import * as app from '../src/bridge/app.js'
import * as pathApi from '../src/bridge/path.js'
import * as log from '../src/bridge/log.js'
import * as shell from '../src/bridge/shell.js'
import * as dialog from '../src/bridge/dialog.js'
import * as autostart from '../src/bridge/autostart.js'
import * as http from '../src/bridge/http.js'
import * as globalShortcut from '../src/bridge/globalShortcut.js'
import { Menu } from '../src/bridge/menu.js'
import { TrayIcon } from '../src/bridge/tray.js'
import { Window, getAllWindows, getCurrentWindow } from '../src/bridge/window.js'
import Database from '../src/bridge/sql.js'

const srcDir = path.resolve(__dirname, '../src')

function sourceFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name)
    return e.isDirectory() ? sourceFiles(p) : /\.(js|vue)$/.test(e.name) ? [p] : []
  })
}

afterEach(() => {
  delete window.__ipc
})

describe('the bridge', () => {
  it('is touched by src/bridge/ only', () => {
    const outside = sourceFiles(srcDir).filter((f) => !f.includes(`${path.sep}bridge${path.sep}`) && fs.readFileSync(f, 'utf8').includes('__ipc'))
    expect(outside).toEqual([])
  })

  // tsconfig.json checks a file only when it says so; a new file without the mark would leave
  // its calls unchecked. The folders that hold the calls are checked whole, and so is any other
  // script that imports the bridge or the command wrappers.
  it('has every script of the folders that call the bridge, and every other script that imports it, type-checked', () => {
    const folders = ['bridge', 'service', 'db', 'store', 'modules', 'composables', 'domain'].flatMap((d) => sourceFiles(path.join(srcDir, d)))
    const importers = sourceFiles(srcDir).filter((f) => /from '(\.\.?\/)+(bridge|service)\//.test(fs.readFileSync(f, 'utf8')))
    expect(importers.length).toBeGreaterThan(15)
    const unchecked = [...new Set([...folders, ...importers])]
      .filter((f) => f.endsWith('.js'))
      .filter((f) => !fs.readFileSync(f, 'utf8').startsWith('// @ts-check\n'))
      .map((f) => path.relative(srcDir, f))
    expect(unchecked).toEqual([])
  })

  // contract.js is left out: it types every command the program answers, called or not.
  it('calls only plug-in commands that CONTRACT.md lists', () => {
    const contract = fs.readFileSync(path.join(srcDir, 'bridge/CONTRACT.md'), 'utf8').replace(/\\\|/g, '|')
    const used = new Set()
    for (const f of sourceFiles(path.join(srcDir, 'bridge')).filter((f) => path.basename(f) !== 'contract.js')) {
      const text = fs.readFileSync(f, 'utf8')
      for (const m of text.matchAll(/'plugin:([a-z-]+)\|([a-z_]+)'/g)) used.add(`plugin:${m[1]}|${m[2]}`)
    }
    expect(used.size).toBeGreaterThan(30)
    for (const key of used) expect(contract, key).toContain('`' + key + '`')
  })

  const cases = [
    ['app version', () => app.getVersion(), 'plugin:app|version', {}, '0.0.1'],
    ['app icon', () => app.defaultWindowIcon(), 'plugin:app|default_window_icon', {}, 7],
    ['downloads', () => pathApi.downloadDir(), 'plugin:path|resolve_directory', { directory: 'Download' }, '/dl'],
    ['app data', () => pathApi.appDataDir(), 'plugin:path|resolve_directory', { directory: 'AppData' }, '/ad'],
    ['join', () => pathApi.join('/a', 'b.exe'), 'plugin:path|join', { paths: ['/a', 'b.exe'] }, '/a/b.exe'],
    ['shell open', () => shell.open('https://x'), 'plugin:shell|open', { path: 'https://x' }, null],
    ['dialog', () => dialog.open({ directory: true }), 'plugin:dialog|open', { directory: true, multiple: false, title: null, defaultPath: null }, '/d'],
    ['autostart on', () => autostart.enable(), 'plugin:autostart|enable', {}, null],
    ['autostart off', () => autostart.disable(), 'plugin:autostart|disable', {}, null],
    ['autostart state', () => autostart.isEnabled(), 'plugin:autostart|is_enabled', {}, true],
    ['set position', () => new Window('main').setPosition({ x: 10.4, y: -3.6 }), 'plugin:window|set_position', { label: 'main', x: 10, y: -4 }, null],
    ['outer size', () => getCurrentWindow().outerSize(), 'plugin:window|outer_size', { label: 'main' }, { width: 1000, height: 650 }],
    ['sql load', () => Database.load('sqlite:x.db'), 'plugin:sql|load', { db: 'sqlite:x.db' }, 'sqlite:x.db'],
  ]

  it.each(cases)('%s', async (_, call, cmd, args, answer) => {
    const bridge = await installFakeBridge({ handlers: { [cmd]: () => answer } })
    await call()
    expect(bridge.calls.filter((c) => c.cmd === cmd)).toEqual([{ cmd, args }])
  })

  it('sends one log record with the caller as location', async () => {
    const bridge = await installFakeBridge({ handlers: { 'plugin:log|log': () => null } })
    function someCaller() {
      return log.debug('hello')
    }
    await someCaller()
    const [{ args }] = bridge.calls
    expect(args).toMatchObject({ level: 2, message: 'hello' })
    expect(args.location).toContain('someCaller')
  })

  it('reads an HTTP answer as text', async () => {
    const bridge = await installFakeBridge({
      handlers: { 'plugin:http|fetch': () => ({ status: 200, headers: [['content-type', 'text/plain']], body: ' \n' }) },
    })
    const res = await http.fetch('https://p/msg.txt')
    expect(bridge.calls[0].args).toEqual({ method: 'GET', url: 'https://p/msg.txt', headers: [] })
    expect([res.status, res.ok, await res.text()]).toEqual([200, true, ' \n'])
  })

  it('routes shortcut, menu, tray and move events to their own handlers', async () => {
    const bridge = await installFakeBridge({
      handlers: {
        'plugin:global-shortcut|register': () => null,
        'plugin:menu|new': () => 11,
        'plugin:tray|new': () => 12,
        'plugin:tray|set_menu': () => null,
        'plugin:resources|close': () => null,
      },
    })
    const pressed = vi.fn()
    await globalShortcut.register('Control+`', pressed)
    bridge.emit('global-shortcut://event', { shortcut: 'Control+Q', state: 'Pressed' })
    bridge.emit('global-shortcut://event', { shortcut: 'Control+`', state: 'Pressed' })
    expect(pressed.mock.calls).toEqual([[{ shortcut: 'Control+`', state: 'Pressed' }]])

    const quit = vi.fn()
    const menu = await Menu.new({ items: [{ id: 'quit', text: '退出', action: quit }] })
    expect(bridge.calls.find((c) => c.cmd === 'plugin:menu|new').args).toEqual({ items: [{ id: 'quit', text: '退出', enabled: true }] })
    bridge.emit('menu://click', { menu: 99, id: 'quit' })
    bridge.emit('menu://click', { menu: 11, id: 'quit' })
    expect(quit).toHaveBeenCalledOnce()

    const click = vi.fn()
    const tray = await TrayIcon.new({ menu, showMenuOnLeftClick: false, action: click })
    expect(bridge.calls.find((c) => c.cmd === 'plugin:tray|new').args).toEqual({ id: null, icon: null, menu: 11, showMenuOnLeftClick: false })
    bridge.emit('tray://click', { rid: 12, id: null, button: 'Left', buttonState: 'Up' })
    expect(click).toHaveBeenCalledWith({ rid: 12, id: null, button: 'Left', buttonState: 'Up' })
    await tray.setMenu(menu)
    await menu.close()
    expect(bridge.calls.slice(-2)).toEqual([
      { cmd: 'plugin:tray|set_menu', args: { rid: 12, menu: 11 } },
      { cmd: 'plugin:resources|close', args: { rid: 11 } },
    ])
    bridge.emit('menu://click', { menu: 11, id: 'quit' })
    expect(quit).toHaveBeenCalledOnce()

    const moved = vi.fn()
    await new Window('main').onMoved(moved)
    bridge.emit('window://moved', { label: 'other', x: 1, y: 2 })
    bridge.emit('window://moved', { label: 'main', x: 5, y: 6 })
    expect(moved.mock.calls).toEqual([[{ event: 'window://moved', payload: { x: 5, y: 6 } }]])
  })

  it('rejects with the program error text, and without a bridge at all', async () => {
    await installFakeBridge({ handlers: { 'plugin:window|get_all_windows': () => ['main'] } })
    expect((await getAllWindows()).map((w) => w.label)).toEqual(['main'])
    await expect(getCurrentWindow().show()).rejects.toBe('unknown command: plugin:window|show')
    delete window.__ipc
    await expect(getCurrentWindow().show()).rejects.toThrow('IPC bridge is not available')
  })
})
