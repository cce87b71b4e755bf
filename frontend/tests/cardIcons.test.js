// The library cards' icons: read for the cards in view only, in one read per batch, kept across
// loads for the rows that did not change, bounded, and never taken from a read that a load
// overtook.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge } from './support/fakeBridge.js'
import { storeDb } from '../src/db/storeDb.js'
import { CACHE_LIMIT, cardIcon, fetchCardIcons, forgetCardIcon, hasCardIcon, keepCardIcons, useCardIconsStore } from '../src/domain/library/cardIcons.js'

let bridge

const icon = (id) => `data:image/png;base64,${btoa('icon of ' + id)}`
const ids = (n) => Array.from({ length: n }, (_, i) => `Pub.P${i}`)

function row(id, extra = {}) {
  return { id, source: 'winget', custom_name: id, name: id, status: 0, icon: id.endsWith('9') ? '' : icon(id), ...extra }
}

function iconReads() {
  return bridge.calls.filter((c) => c.cmd === 'plugin:sql|select' && c.args.query.includes('"icon" FROM')).map((c) => c.args.values)
}

async function shownRows() {
  return storeDb.SqliteQueryCards('default')
}

const cachedIconCount = () => useCardIconsStore().held.icons.size

beforeEach(async () => {
  // A fresh state: an empty cache.
  setActivePinia(createPinia())
  bridge = await installFakeBridge()
  await storeDb.initConfig()
  await storeDb.SqliteInsert('default', row('Pub.Lead'))
})

afterEach(() => {
  delete window.__ipc
})

describe('card icons', () => {
  it('reads the missing icons of the cards in view in one batch, and none again while they are kept', async () => {
    for (const id of ids(20)) await storeDb.SqliteInsert('default', row(id))
    const all = await shownRows()
    const inView = all.slice(0, 12)
    // Until its icon is read a card counts as having one (no placeholder that then flips).
    expect(inView.every((r) => hasCardIcon('default', r))).toBe(true)
    await fetchCardIcons('default', inView)
    expect(iconReads()).toEqual([inView.map((r) => r.id)])
    // The rows ending in 9 have none: their cards show the placeholder, and are not asked again.
    const hasOne = (r) => !r.id.endsWith('9')
    expect(inView.map((r) => cardIcon('default', r))).toEqual(inView.map((r) => (hasOne(r) ? icon(r.id) : '')))
    expect(inView.map((r) => hasCardIcon('default', r))).toEqual(inView.map(hasOne))
    await fetchCardIcons('default', all.slice(6, 16))
    expect(iconReads()[1]).toEqual(all.slice(12, 16).map((r) => r.id))
    await fetchCardIcons('default', all.slice(0, 16))
    expect(iconReads()).toHaveLength(2)
  })

  it('keeps the icons of the cards in view and drops the longest unasked ones past the limit', async () => {
    const many = ids(CACHE_LIMIT + 60)
    for (const id of many) await storeDb.SqliteInsert('default', row(id, { icon: icon(id) }))
    const all = (await shownRows()).slice(1)
    await fetchCardIcons('default', all.slice(0, CACHE_LIMIT))
    const inView = all.slice(CACHE_LIMIT - 20)
    await fetchCardIcons('default', inView)
    expect(cachedIconCount()).toBe(CACHE_LIMIT)
    expect(inView.every((r) => cardIcon('default', r) === icon(r.id))).toBe(true)
    // The first ones asked for went first.
    expect(cardIcon('default', all[0])).toBe('')
    expect(cardIcon('default', all[CACHE_LIMIT - 21])).toBe(icon(all[CACHE_LIMIT - 21].id))
  })

  it('drops an answer that a load overtook, and reads the icon written meanwhile', async () => {
    const [lead] = await shownRows()
    const reading = fetchCardIcons('default', [lead])
    // The icon is written with the path it was taken from.
    await storeDb.SqliteUpdate('default', { id: 'Pub.Lead' }, { path: '/opt/new/new.exe', icon: icon('new') })
    const [changed] = await shownRows()
    keepCardIcons('default', [changed])
    await reading
    expect(cardIcon('default', changed)).toBe('')
    await fetchCardIcons('default', [changed])
    expect(cardIcon('default', changed)).toBe(icon('new'))
  })

  it('keeps across a reload the icons of unchanged rows, moved ones included, and reads the changed ones again', async () => {
    for (const id of ids(8)) await storeDb.SqliteInsert('default', row(id, { icon: icon(id) }))
    const before = await shownRows()
    await fetchCardIcons('default', before)
    expect(iconReads()).toHaveLength(1)
    await storeDb.SqliteUpdate('default', { id: 'Pub.P2' }, { status: 3, path: '/opt/p2/p2.exe', icon: icon('p2 installed') })
    await storeDb.SqliteUpdate('default', { id: 'Pub.P3' }, { sort_order: 100 })
    await storeDb.SqliteDelete('default', { id: 'Pub.P4' })
    const after = await shownRows()
    keepCardIcons('default', after)
    const kept = after.filter((r) => r.id !== 'Pub.P2')
    // Drawn at once from the cache: no placeholder, no read.
    expect(kept.map((r) => cardIcon('default', r))).toEqual(kept.map((r) => icon(r.id)))
    const p2 = after.find((r) => r.id === 'Pub.P2')
    expect(cardIcon('default', p2)).toBe('')
    await fetchCardIcons('default', after)
    expect(iconReads().slice(1)).toEqual([['Pub.P2']])
    expect(cardIcon('default', p2)).toBe(icon('p2 installed'))
    // A removed row's icon went with it; another category's rows keep nothing of this one.
    expect(cachedIconCount()).toBe(after.length)
    keepCardIcons('AbCdEfGhIjKlMnOpQrStU', [])
    expect(cachedIconCount()).toBe(0)
  })

  it('reads again the icon of a row whose properties were saved with the same columns', async () => {
    const [lead] = await shownRows()
    await fetchCardIcons('default', [lead])
    await storeDb.SqliteUpdate('default', { id: 'Pub.Lead' }, { icon: icon('same path, new file') })
    forgetCardIcon('default', lead.id)
    keepCardIcons('default', await shownRows())
    await fetchCardIcons('default', [lead])
    expect(cardIcon('default', lead)).toBe(icon('same path, new file'))
  })

  it('takes the icon a row read whole carries, and keys icons by category', async () => {
    const [lead] = await shownRows()
    expect(cardIcon('default', { ...lead, icon: icon('own') })).toBe(icon('own'))
    expect(hasCardIcon('default', { ...lead, icon: '' })).toBe(false)
    await fetchCardIcons('default', [lead])
    expect(cardIcon('default', lead)).toBe(icon('Pub.Lead'))
    expect(cardIcon('AbCdEfGhIjKlMnOpQrStU', lead)).toBe('')
  })
})
