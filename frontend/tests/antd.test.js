import fs from 'node:fs'
import path from 'node:path'
import { createApp } from 'vue'
import { describe, expect, it } from 'vitest'
import { installWidgets } from '../src/antd.js'

function sources(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name)
    if (e.isDirectory()) return sources(p)
    return /\.(vue|js)$/.test(e.name) ? [p] : []
  })
}

describe('widget registration', () => {
  it('registers every ant-design widget tag that a page uses', () => {
    const app = createApp({})
    installWidgets(app)
    const root = path.resolve(__dirname, '../src')
    const tags = new Set()
    for (const file of sources(root)) {
      for (const m of fs.readFileSync(file, 'utf8').matchAll(/<(a-[a-z-]+)/g)) tags.add(m[1])
    }
    expect(tags.size).toBeGreaterThan(10)
    const pascal = (tag) => tag.replace(/(^|-)([a-z])/g, (_, __, c) => c.toUpperCase())
    const missing = [...tags].filter((tag) => !app.component(pascal(tag)))
    expect(missing).toEqual([])
  })
})
