// Archive extraction through the page's bridge: the real program under Xvfb, archives written here
// byte by byte (node's own zlib compresses), extracted onto a small disk of their own.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import zlib from 'node:zlib'
import { after, before, describe, it } from 'node:test'
import { Session, waitFor } from './webdriver.mjs'

const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b }
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n >>> 0); return b }

// One deflated file, and a central directory with a record for each of `names`, every record
// pointing at that one file's local header.
function zipWithSharedData(content, names) {
  const packed = zlib.deflateRawSync(content)
  const crc = zlib.crc32 ? zlib.crc32(content) : crc32(content)
  const sizes = [u32(crc), u32(packed.length), u32(content.length)]
  const local = Buffer.concat([u32(0x04034b50), u16(20), u16(0), u16(8), u16(0), u16(0), ...sizes,
    u16(Buffer.byteLength(names[0])), u16(0), Buffer.from(names[0]), packed])
  const central = Buffer.concat(names.map((name) => Buffer.concat([u32(0x02014b50), u16(20), u16(20), u16(0), u16(8),
    u16(0), u16(0), ...sizes, u16(Buffer.byteLength(name)), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0), Buffer.from(name)])))
  const end = Buffer.concat([u32(0x06054b50), u16(0), u16(0), u16(names.length), u16(names.length), u32(central.length),
    u32(local.length), u16(0)])
  return Buffer.concat([local, central, end])
}

// A sound archive: each of `files` ({ name, content }) deflated, with its own local header.
function zipOf(files) {
  const locals = []
  const records = []
  let offset = 0
  for (const { name, content } of files) {
    const packed = zlib.deflateRawSync(content)
    const crc = zlib.crc32 ? zlib.crc32(content) : crc32(content)
    const sizes = [u32(crc), u32(packed.length), u32(content.length)]
    const local = Buffer.concat([u32(0x04034b50), u16(20), u16(0), u16(8), u16(0), u16(0), ...sizes,
      u16(Buffer.byteLength(name)), u16(0), Buffer.from(name), packed])
    records.push(Buffer.concat([u32(0x02014b50), u16(20), u16(20), u16(0), u16(8), u16(0), u16(0), ...sizes,
      u16(Buffer.byteLength(name)), u16(0), u16(0), u16(0), u16(0), u32(0), u32(offset), Buffer.from(name)]))
    locals.push(local)
    offset += local.length
  }
  const central = Buffer.concat(records)
  const end = Buffer.concat([u32(0x06054b50), u16(0), u16(0), u16(files.length), u16(files.length), u32(central.length),
    u32(offset), u16(0)])
  return Buffer.concat([...locals, central, end])
}

// Entries stored as they are (method 0): `entries` of { name, content, method?, packed? }, where
// `packed` (with its method) stands for content compressed elsewhere.
function zipStored(entries) {
  const locals = []
  const records = []
  let offset = 0
  for (const { name, content, method = 0, packed = content } of entries) {
    const sizes = [u32(zlib.crc32(content)), u32(packed.length), u32(content.length)]
    const local = Buffer.concat([u32(0x04034b50), u16(46), u16(0), u16(method), u16(0), u16(0), ...sizes,
      u16(Buffer.byteLength(name)), u16(0), Buffer.from(name), packed])
    records.push(Buffer.concat([u32(0x02014b50), u16(46), u16(46), u16(0), u16(method), u16(0), u16(0), ...sizes,
      u16(Buffer.byteLength(name)), u16(0), u16(0), u16(0), u16(0), u32(0), u32(offset), Buffer.from(name)]))
    locals.push(local)
    offset += local.length
  }
  const central = Buffer.concat(records)
  const count = entries.length
  // More than 65,535 entries need the ZIP64 end records.
  const zip64 = count > 0xffff
  const tail = []
  if (zip64) {
    const u64 = (n) => { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(n)); return b }
    const end64At = offset + central.length
    tail.push(Buffer.concat([u32(0x06064b50), u64(44), u16(45), u16(45), u32(0), u32(0), u64(count), u64(count),
      u64(central.length), u64(offset)]))
    tail.push(Buffer.concat([u32(0x07064b50), u32(0), u64(end64At), u32(1)]))
  }
  const end = Buffer.concat([u32(0x06054b50), u16(0), u16(0), u16(zip64 ? 0xffff : count), u16(zip64 ? 0xffff : count),
    u32(central.length), u32(offset), u16(0)])
  return Buffer.concat([...locals, central, ...tail, end])
}

// What the user may still write on the file system holding `folder`: bytes and inodes.
function freeOn(folder) {
  const st = fs.statfsSync(folder)
  return { bytes: st.bavail * st.bsize, inodes: st.ffree }
}

function crc32(bytes) {
  let c = ~0
  for (const b of bytes) {
    c ^= b
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1))
  }
  return ~c >>> 0
}

describe('archive extraction', () => {
  let s, disk
  before(async () => {
    s = await Session.start()
    await waitFor(() => s.run('return !!window.__ipc'), { what: 'the bridge' })
    disk = path.join(s.user.root, 'disk')
    fs.mkdirSync(disk)
    // A small disk of its own, so a bomb that got through could not fill the machine's.
    spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=16m', 'tmpfs', disk])
  })
  after(async () => {
    spawnSync('umount', ['-l', disk])
    if (s) await s.stop()
  })

  it('refuses an archive whose directory records share one entry, writing nothing', async () => {
    const names = Array.from({ length: 100 }, (_, i) => `copy${i}.bin`)
    const bomb = zipWithSharedData(Buffer.alloc(1 << 20), names)
    assert.ok(bomb.length < 8 * 1024, `${bomb.length} bytes`)
    const source = path.join(disk, 'bomb.zip')
    fs.writeFileSync(source, bomb)
    const r = await s.invoke('unzip_file', { source, dest: disk })
    assert.deepEqual(r, { ok: true, value: '' })
    assert.deepEqual(fs.readdirSync(path.join(disk, 'bomb')), [])
    assert.ok(fs.existsSync(source))

    // The same bytes with one record form a sound archive, which extracts and is deleted.
    const single = path.join(disk, 'single.zip')
    fs.writeFileSync(single, zipWithSharedData(Buffer.alloc(1 << 20), ['one.bin']))
    assert.deepEqual(await s.invoke('unzip_file', { source: single, dest: disk }), { ok: true, value: path.join(disk, 'single') })
    assert.equal(fs.statSync(path.join(disk, 'single', 'one.bin')).size, 1 << 20)
    assert.equal(fs.existsSync(single), false)
  })

  it('refuses an archive of honest entries larger than the free space, writing nothing', async () => {
    // Eight entries of 4 MiB of zeros each, apart from one another: 32 MiB from a few KB.
    const files = Array.from({ length: 8 }, (_, i) => ({ name: `zeros${i}.bin`, content: Buffer.alloc(4 << 20) }))
    const bomb = zipOf(files)
    assert.ok(bomb.length < 64 * 1024, `${bomb.length} bytes`)
    const source = path.join(disk, 'honest.zip')
    fs.writeFileSync(source, bomb)
    assert.deepEqual(await s.invoke('unzip_file', { source, dest: disk }), { ok: true, value: '' })
    assert.deepEqual(fs.readdirSync(path.join(disk, 'honest')), [])
    assert.ok(fs.existsSync(source))

    // Two of them fit, and are extracted.
    const fits = path.join(disk, 'fits.zip')
    fs.writeFileSync(fits, zipOf(files.slice(0, 2)))
    assert.deepEqual(await s.invoke('unzip_file', { source: fits, dest: disk }), { ok: true, value: path.join(disk, 'fits') })
    assert.deepEqual(fs.readdirSync(path.join(disk, 'fits')).sort(), ['zeros0.bin', 'zeros1.bin'])
    fs.rmSync(path.join(disk, 'fits'), { recursive: true })
  })

  it('keeps a reserve of free space: an archive that would leave 256 KiB of a 64 MiB disk is refused', async () => {
    const big = path.join(s.user.root, 'big')
    fs.mkdirSync(big)
    spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64m', 'tmpfs', big])
    try {
      const free = freeOn(big).bytes
      const content = Buffer.alloc(free - 256 * 1024)
      const packed = spawnSync('bzip2', ['-c', '-9'], { input: content, maxBuffer: 1 << 20 }).stdout
      // A bzip2 member inside a zip entry is the whole stream, header included.
      const archive = zipStored([{ name: 'zeros.bin', content, method: 12, packed }])
      assert.ok(archive.length < 4096, `${archive.length} bytes`)
      const source = path.join(s.user.root, 'brim.zip')
      fs.writeFileSync(source, archive)
      assert.deepEqual(await s.invoke('unzip_file', { source, dest: big }), { ok: true, value: '' })
      assert.deepEqual(fs.readdirSync(path.join(big, 'brim')), [])
      assert.equal(freeOn(big).bytes, free)
      assert.ok(fs.existsSync(source))
    } finally {
      spawnSync('umount', ['-l', big])
    }
  })

  it('counts entries against free inodes: 200,000 files or 100,000 folders on a 20,000-inode disk make nothing', async () => {
    const few = path.join(s.user.root, 'few')
    fs.mkdirSync(few)
    spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64m,nr_inodes=20000', 'tmpfs', few])
    try {
      const empty = Buffer.alloc(0)
      for (const [what, names] of [
        ['files', Array.from({ length: 200000 }, (_, i) => `f${i}`)],
        ['folders', Array.from({ length: 100000 }, (_, i) => `d${i}/`)],
      ]) {
        const source = path.join(s.user.root, `${what}.zip`)
        fs.writeFileSync(source, zipStored(names.map((name) => ({ name, content: empty }))))
        const before = freeOn(few).inodes
        assert.deepEqual(await s.invoke('unzip_file', { source, dest: few }), { ok: true, value: '' }, what)
        assert.deepEqual(fs.readdirSync(path.join(few, what)), [], what)
        // The output folder is the one inode it keeps.
        assert.equal(freeOn(few).inodes, before - 1, what)
      }
    } finally {
      spawnSync('umount', ['-l', few])
    }
  })
})
