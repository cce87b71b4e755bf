// The page's contract (src/bridge/contract.js) against the program's command table
// (src/bridge/commands.json), both ways. The page's types are read by the TypeScript checker, so
// typedefs, intersections and Omit<> resolve as the lint's type check resolves them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import fs from 'node:fs'
import path from 'node:path'
import { API, SymbolFlags, TypeFlags } from 'typescript/unstable/sync'

const root = path.resolve(__dirname, '..')
const contractFile = path.join(root, 'src/bridge/contract.js')
const tableFile = path.join(root, 'src/bridge/commands.json')
const fixtureDir = path.join(__dirname, 'fixtures/contract')
const plantedFile = path.join(fixtureDir, 'planted.js')

const RUNS = ['main', 'task', 'blocking']
const TYPES = ['string', 'number', 'boolean', 'string[]', 'bytes', 'json']

/** @returns {Record<string, { runs: string, args: Record<string, string> }>} */
function nativeTable() {
  return JSON.parse(fs.readFileSync(tableFile, 'utf8'))
}

let api
let checker
const tables = new Map()

beforeAll(() => {
  api = new API({ cwd: root })
  const config = path.join(fixtureDir, 'tsconfig.json')
  const project = api.updateSnapshot({ openProjects: [config] }).getProject(config)
  checker = project.checker
})

afterAll(() => {
  api?.close()
})

function unionMembers(type) {
  return type.flags & TypeFlags.Union ? type.getTypes() : [type]
}

// What a page type admits, as the table's words: 'string', 'number', 'boolean', 'any', 'object',
// '<element kinds>[]' for arrays (elements one level deep, so a recursive JSON type ends), and
// whether null or undefined is among its members (an optional property's type holds undefined).
function kindsOf(type, nested = false) {
  const kinds = new Set()
  let nullable = false
  let undefinable = false
  for (const member of unionMembers(type)) {
    const f = member.flags
    if (f & TypeFlags.Null) nullable = true
    else if (f & (TypeFlags.Undefined | TypeFlags.Void)) undefinable = true
    else if (f & TypeFlags.AnyOrUnknown) kinds.add('any')
    else if (f & TypeFlags.StringLike) kinds.add('string')
    else if (f & TypeFlags.NumberLike) kinds.add('number')
    else if (f & TypeFlags.BooleanLike) kinds.add('boolean')
    else if (checker.isArrayType(member)) {
      if (nested) kinds.add('array')
      else {
        const element = kindsOf(checker.getTypeArguments(member)[0], true)
        kinds.add([...element.kinds].sort().join('|') + (element.nullable || element.undefinable ? '|null' : '') + '[]')
      }
    } else kinds.add('object')
  }
  return { kinds, nullable, undefinable }
}

const onlyKind = (kind) => (kinds) => kinds.size === 1 && kinds.has(kind)

// Whether the page's kinds fit the program's type (without its '?').
const FITS = {
  string: onlyKind('string'),
  number: onlyKind('number'),
  boolean: onlyKind('boolean'),
  'string[]': onlyKind('string[]'),
  bytes: (kinds) => kinds.size > 0 && [...kinds].every((k) => k === 'string' || k === 'number[]'),
  json: () => true,
}

// A typedef of a file as { command: { key: { optional, kinds, nullable } } }.
function pageTable(file, name) {
  const id = `${file}#${name}`
  if (tables.has(id)) return tables.get(id)
  const text = fs.readFileSync(file, 'utf8')
  const symbol = checker.resolveName(name, SymbolFlags.Type, { document: file, position: text.indexOf('export {}') })
  if (!symbol) throw new Error(`${name} is not a type of ${file}`)
  const table = {}
  for (const command of checker.getPropertiesOfType(checker.getDeclaredTypeOfSymbol(symbol))) {
    const [argsType] = checker.getTypeArguments(checker.getTypeOfSymbol(command))
    const args = {}
    for (const arg of checker.getPropertiesOfType(argsType)) {
      args[arg.name] = { optional: (arg.flags & SymbolFlags.Optional) !== 0, ...kindsOf(checker.getTypeOfSymbol(arg)) }
    }
    table[command.name] = args
  }
  tables.set(id, table)
  return table
}

function describeKinds({ kinds, nullable, undefinable, optional }) {
  return [...kinds].sort().join(' | ') + (nullable ? ' | null' : '') + (undefinable && !optional ? ' | undefined' : '') + (optional ? ' (optional)' : '')
}

// Every disagreement between the page's table and the program's, one text each, naming the
// command and, where it is one argument's, the key.
function compare(page, native) {
  const findings = []
  for (const command of Object.keys(native)) {
    if (!(command in page)) findings.push(`${command}: the program answers it, contract.js does not type it`)
  }
  for (const [command, args] of Object.entries(page)) {
    if (!(command in native)) {
      findings.push(`${command}: contract.js types it, the program's table has no such command`)
      continue
    }
    const nativeArgs = native[command].args
    for (const key of Object.keys(args)) {
      if (!(key in nativeArgs)) findings.push(`${command} \`${key}\`: contract.js sends it, the program takes no such argument`)
    }
    for (const [key, nativeType] of Object.entries(nativeArgs)) {
      const optional = nativeType.endsWith('?')
      const base = optional ? nativeType.slice(0, -1) : nativeType
      const arg = args[key]
      if (!arg) {
        if (!optional) findings.push(`${command} \`${key}\`: the program requires it, contract.js does not send it`)
        continue
      }
      if (!optional && (arg.optional || arg.nullable || arg.undefinable)) {
        findings.push(`${command} \`${key}\`: the program requires a ${base}, contract.js lets it be ${describeKinds(arg)}`)
      }
      if (!FITS[base](arg.kinds)) findings.push(`${command} \`${key}\`: the program takes ${nativeType}, contract.js has ${describeKinds(arg)}`)
    }
  }
  return findings
}

describe('the program table', () => {
  it('is in the agreed form: known threads and types, keys sorted, 2-space indent', () => {
    const text = fs.readFileSync(tableFile, 'utf8')
    const table = JSON.parse(text)
    const sorted = (value) =>
      value && typeof value === 'object' && !Array.isArray(value)
        ? Object.fromEntries(
            Object.keys(value)
              .sort()
              .map((k) => [k, sorted(value[k])])
          )
        : value
    expect(text).toBe(JSON.stringify(sorted(table), null, 2) + '\n')
    const wrong = []
    for (const [command, { runs, args }] of Object.entries(table)) {
      if (!RUNS.includes(runs)) wrong.push(`${command}: runs ${runs}`)
      for (const [key, type] of Object.entries(args)) if (!TYPES.includes(type.replace(/\?$/, ''))) wrong.push(`${command} \`${key}\`: ${type}`)
    }
    expect(wrong).toEqual([])
  })
})

describe('the page contract', () => {
  it('agrees with the program table both ways', () => {
    expect(compare(pageTable(contractFile, 'ProgramTable'), nativeTable())).toEqual([])
  })

  it('keeps the commands the page does not call apart from the ones it calls', () => {
    const called = pageTable(contractFile, 'Commands')
    const uncalled = pageTable(contractFile, 'UncalledCommands')
    expect(Object.keys(uncalled).filter((c) => c in called)).toEqual([])
    expect(Object.keys(called).length).toBeGreaterThan(50)
    expect(uncalled).toHaveProperty(['appstore_download_resume'])
    expect(uncalled).toHaveProperty(['plugin:sql|close'])
  })

  // The page's typedef (in fixtures/contract/planted.js), a change to the program's table, and the
  // findings expected; no finding where the two still agree.
  const cases = [
    ['a command typed by the page only', 'ExtraCommand', null, ['plugin:extra|ping: contract.js types it']],
    [
      'a command in the program table only',
      'ProgramTable',
      (t) => (t['plugin:extra|ping'] = { runs: 'main', args: {} }),
      ['plugin:extra|ping: the program answers it'],
    ],
    ['an uncalled command left out of the page', 'MissingCommand', null, ['appstore_download_resume: the program answers it']],
    ['a wrong type on the page', 'WrongType', null, ['get_progress `id`: the program takes string, contract.js has number']],
    [
      'a wrong type in the program table',
      'ProgramTable',
      (t) => (t.cmd_exec.args.wait = 'string'),
      ['cmd_exec `wait`: the program takes string, contract.js has number'],
    ],
    ['a list of the wrong element type', 'WrongList', null, ['cmd_exec `args`: the program takes string[], contract.js has number[]']],
    [
      'a union of a text and a number where a text is taken',
      'MixedUnion',
      null,
      ['path_exists `pathStr`: the program takes string, contract.js has number | string'],
    ],
    ['an argument the page sends and the program does not take', 'ExtraKey', null, ['cmd_exec `cwd`: contract.js sends it']],
    ['a required argument the page does not send', 'ProgramTable', (t) => (t.open_file.args.cwd = 'string'), ['open_file `cwd`: the program requires it']],
    ['an optional argument the page does not send', 'ProgramTable', (t) => (t.open_file.args.cwd = 'string?'), []],
    [
      'a required argument the page leaves optional',
      'OptionalRequired',
      null,
      ['delete_file `pathStr`: the program requires a string, contract.js lets it be string (optional)'],
    ],
    [
      'a required argument the page lets be null',
      'ProgramTable',
      (t) => (t['plugin:tray|new'].args.id = 'string'),
      ['plugin:tray|new `id`: the program requires a string'],
    ],
    ['an optional argument the page sends always', 'ProgramTable', (t) => (t.get_progress.args.id = 'string?'), []],
    ['a list of numbers the page sends where bytes are taken', 'ProgramTable', (t) => (t['plugin:image|new'].args.rgba = 'bytes'), []],
    ['a union of texts where a text is taken', 'ProgramTable', (t) => (t['plugin:path|resolve_directory'].args.directory = 'string'), []],
    [
      'a list of byte values where a number is taken',
      'ProgramTable',
      (t) => (t['plugin:image|new'].args.rgba = 'number'),
      ['plugin:image|new `rgba`: the program takes number, contract.js has number[]'],
    ],
  ]

  it.each(cases)('finds %s', (_, typedef, change, expected) => {
    const native = nativeTable()
    change?.(native)
    const findings = compare(pageTable(plantedFile, typedef), native)
    expect(findings).toHaveLength(expected.length)
    expected.forEach((start, i) => expect(findings[i]).toContain(start))
  })
})
