// A stand-in for the program behind window.__ipc: the page talks to the real bridge script
// (src/framework/gtk/ipc_bridge.js), whose messages this stand-in answers as the program does, with
// JSON texts. Its SQL commands run on real SQLite (sql.js) and follow the SQL part of
// src/bridge/CONTRACT.md; every other command is answered by the handlers a test gives. Every
// call is recorded in order, as the program received it.
import initSqlJs from 'sql.js'
import { runBridge } from './realBridge.js'

let SQL = null

async function sqlite() {
  SQL ??= await initSqlJs()
  return SQL
}

function checkValues(values) {
  if (!Array.isArray(values)) throw new Error('values must be a list')
  for (const v of values) {
    // The page never sends booleans or objects: booleans travel as their JSON text.
    if (!(v === null || typeof v === 'number' || typeof v === 'string')) {
      throw new Error(`unsupported bind value: ${JSON.stringify(v)}`)
    }
  }
  return values
}

// failOn(query) makes that SQL statement fail; failCommand(cmd, args) answers a command with the
// error text it returns (or runs it normally when it returns nothing).
export async function createFakeBridge({ handlers = {}, files = new Map(), failOn = null, failCommand = null, windowLabel = 'main' } = {}) {
  const Sql = await sqlite()
  const open = new Map()
  const calls = []
  const listenerCounts = new Map()

  function database(name) {
    const db = open.get(name)
    if (!db) throw new Error(`database ${name} is not loaded`)
    return db
  }

  function run(db, query, values) {
    if (failOn?.(query)) throw new Error(`injected failure: ${query}`)
    const stmt = db.prepare(query)
    try {
      stmt.bind(checkValues(values))
      while (stmt.step()) {
        // drain
      }
    } finally {
      stmt.free()
    }
    const rowsAffected = db.getRowsModified()
    const lastInsertId = db.exec('SELECT last_insert_rowid()')[0].values[0][0]
    return { rowsAffected, lastInsertId }
  }

  const sql = {
    'plugin:sql|load': ({ db }) => {
      if (!open.has(db)) open.set(db, files.has(db) ? new Sql.Database(files.get(db)) : new Sql.Database())
      return db
    },
    'plugin:sql|execute': ({ db, query, values }) => run(database(db), query, values),
    'plugin:sql|select': ({ db, query, values }) => {
      if (failOn?.(query)) throw new Error(`injected failure: ${query}`)
      const stmt = database(db).prepare(query)
      const rows = []
      try {
        stmt.bind(checkValues(values))
        while (stmt.step()) rows.push(stmt.getAsObject())
      } finally {
        stmt.free()
      }
      return rows
    },
    'plugin:sql|batch': ({ db, statements }) => {
      const d = database(db)
      d.exec('BEGIN')
      try {
        const results = statements.map(({ query, values }) => run(d, query, values))
        d.exec('COMMIT')
        return results
      } catch (e) {
        d.exec('ROLLBACK')
        throw e
      }
    },
    'plugin:sql|close': ({ db }) => {
      const d = open.get(db)
      if (d) files.set(db, d.export())
      d?.close()
      open.delete(db)
      return true
    },
  }

  // The answer to one message: run at once, delivered as the program delivers it (a JSON text).
  function answerMessage(page, text) {
    const { cmd, id, args, bytes } = JSON.parse(text)
    const payload = bytes ?? args
    calls.push({ cmd, args: payload })
    const deliver = (envelope) => page.__answer(id, JSON.stringify(envelope))
    // The program rejects with its error text, never an Error object.
    const fail = (e) => deliver({ ok: false, error: e instanceof Error ? e.message : e })
    const succeed = (v) => deliver({ ok: true, value: v === undefined ? null : v })
    const injected = failCommand?.(cmd, payload)
    if (injected) return fail(injected)
    const handler = sql[cmd] ?? handlers[cmd]
    if (!handler) return fail(`unknown command: ${cmd}`)
    let value
    try {
      value = handler(payload)
    } catch (e) {
      return fail(e)
    }
    if (value && typeof value.then === 'function') value.then(succeed, fail)
    else succeed(value)
  }

  const host = {
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage(text) {
            answerMessage(page, text)
            return Promise.resolve(null)
          },
        },
      },
    },
  }
  const page = runBridge(host, { windowLabel })

  const bridge = {
    windowLabel: page.windowLabel,
    calls,
    files,
    // The real bridge's own calls, in an object a test may patch.
    invoke: page.invoke,
    listen(event, handler) {
      return page.listen(event, handler).then((unlisten) => {
        listenerCounts.set(event, (listenerCounts.get(event) ?? 0) + 1)
        let listening = true
        return () => {
          if (listening) listenerCounts.set(event, listenerCounts.get(event) - 1)
          listening = false
          unlisten()
        }
      })
    },
    // Sends an event to the page as the program would: its payload as JSON.
    emit(event, payload) {
      page.__emit(event, payload === undefined ? null : JSON.parse(JSON.stringify(payload)))
    },
    listenerCount(event) {
      return listenerCounts.get(event) ?? 0
    },
    // The rows of a query on the open database, for checking what the page wrote.
    query(name, query, values = []) {
      return sql['plugin:sql|select']({ db: name, query, values })
    },
    // Saves every open database into `files`, as a program exit would.
    persist() {
      for (const [name, d] of open) files.set(name, d.export())
    },
    commands() {
      return calls.map((c) => c.cmd)
    },
  }
  return bridge
}

// Installs a fake as window.__ipc for the current test.
export async function installFakeBridge(options) {
  const bridge = await createFakeBridge(options)
  window.__ipc = bridge
  return bridge
}
