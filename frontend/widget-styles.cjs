// The widget library's styles as one static sheet, made at build time: `node widget-styles.cjs`
// prints it, and vite.config.js serves that as the module "virtual:widget-styles.css".
//
// The library otherwise builds every widget's CSS in the page the first time the widget is
// drawn. Here each widget the pages register (src/antdWidgets.js), and the toast and dialog
// panels the pages open through the library's functions, is rendered once on the server side;
// the sheet carries their CSS and the library's map of styles already present, so at run time
// it finds every widget's style there and builds none.
//
// Left out of the sheet: the rules keyed by class-prefix attribute selectors
// ([class^="ant-x"], [class*=" ant-x"]) that the library puts at the head of every widget.
// Selectors that end in an attribute test are checked against every element at every style
// recalculation; with some two thousand of them a page of a few hundred rows took eight times as
// long to restyle. What they did is kept: box-sizing the reset sheet already sets on every
// element, and the font family and size of the library's elements now come from one rule on the
// class the library gives each of them (its hash class), at the head of the sheet with the same
// weight, so that every widget's own rules still override it.
process.env.NODE_ENV = 'production'
const fs = require('node:fs')
const path = require('node:path')
const { createVNode, Fragment } = require('vue')
const { renderToString } = require('vue/server-renderer')
const antd = require('ant-design-vue/lib/components')
const { createCache, extractStyle, StyleProvider } = require('ant-design-vue/lib/_util/cssinjs')
const MessagePanel = require('ant-design-vue/lib/message/PurePanel').default

const PREFIX_ATTRIBUTE = /\[class[\^*]="\s?ant-[^"]*"\]/

// Drops every rule whose selector tests a class-name prefix (nested rules go with their
// parent) and keeps the font the widgets' root rules among them set.
function prefixRuleRemover() {
  const font = {}
  return {
    font,
    visit(style) {
      const kept = {}
      for (const [key, value] of Object.entries(style)) {
        if (typeof value === 'object' && value !== null && PREFIX_ATTRIBUTE.test(key)) {
          if (value.fontFamily !== undefined) font.fontFamily = value.fontFamily
          if (value.fontSize !== undefined) font.fontSize = value.fontSize
          continue
        }
        kept[key] = value
      }
      return kept
    },
  }
}

function registeredWidgets() {
  const source = fs.readFileSync(path.join(__dirname, 'src', 'antdWidgets.js'), 'utf8')
  const list = source.slice(source.indexOf('export {') + 'export {'.length, source.indexOf('}'))
  return list
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean)
}

// Props a widget needs to render at all; children for widgets drawn through their parts.
const needs = {
  Dropdown: { props: { menu: { items: [] } }, children: () => [createVNode('div')] },
  Tabs: { children: () => [createVNode(antd.TabPane, { key: 'a', tab: 'a' })] },
  Collapse: { children: () => [createVNode(antd.CollapsePanel, { key: 'a', header: 'a' })] },
  Menu: { children: () => [createVNode(antd.MenuItem, { key: 'a' })] },
  Radio: { children: () => [createVNode(antd.RadioGroup, null, () => [createVNode(antd.RadioButton, { value: 'a' })])] },
  Layout: { children: () => [createVNode(antd.LayoutHeader), createVNode(antd.LayoutContent)] },
  Table: { props: { columns: [{ title: 'a', dataIndex: 'a' }], dataSource: [{ key: 1, a: 1 }] } },
}

function widgetTree() {
  const nodes = registeredWidgets().map((name) => {
    const widget = antd[name]
    if (!widget) throw new Error(`widget-styles: the library has no widget ${name}`)
    const { props = {}, children } = needs[name] ?? {}
    return createVNode(widget, { key: name, ...props }, children ? { default: children } : null)
  })
  // Drawn by the pages through functions (toasts, confirmations) or by other widgets' parts.
  nodes.push(createVNode(MessagePanel, { key: 'message', type: 'success', content: 'a' }))
  nodes.push(createVNode(antd.Pagination, { key: 'pagination', total: 100 }))
  nodes.push(createVNode(antd.Compact, { key: 'compact' }, { default: () => [createVNode(antd.Button)] }))
  return createVNode(Fragment, null, nodes)
}

async function widgetStyles() {
  const cache = createCache()
  const remover = prefixRuleRemover()
  await renderToString(createVNode(StyleProvider, { cache, transformers: [remover] }, { default: () => [widgetTree()] }))
  const sheet = extractStyle(cache, true)
  const hashes = new Set(Array.from(sheet.matchAll(/:where\(\.(css-[A-Za-z0-9_-]+)\)/g), (m) => m[1]))
  if (hashes.size !== 1) throw new Error(`widget-styles: expected one hash class, found ${[...hashes].join(' ')}`)
  const { fontFamily, fontSize } = remover.font
  if (fontFamily === undefined || fontSize === undefined) throw new Error('widget-styles: the widgets set no font')
  const size = typeof fontSize === 'number' ? `${fontSize}px` : fontSize
  return `.${[...hashes][0]}{font-family:${fontFamily};font-size:${size};}` + sheet
}

widgetStyles().then((css) => process.stdout.write(css))
