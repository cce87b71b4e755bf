// @ts-check
// What the library page does with the items of a category: loading, local files and folders,
// starting, folders, uninstalling, removing, moving and reordering. Everything that touches
// the machine goes through the command wrappers; downloads and installs are handed over.
import { useConfigStore } from '../../store/config.js'
import { storeDb } from '../../db/storeDb.js'
import { newLocalItemId } from '../../db/keys.js'
import { LibraryItemStatus, SHELL_OK } from '../../store/status.js'
import { cmdExec, getExtension, getFileIcon, openFile, pathExists, toDirectoryPath } from '../../service/commandService.js'
import { notifyError } from './notify.js'
import { cancelDownload, dropToBeInstalled, queueDownload, resetLibraryItem, startInstall } from './handover.js'
import { keepCardIcons } from './cardIcons.js'

/** @typedef {import('../../db/schema.js').LibraryRow} LibraryRow */

const PORTABLE_TYPES = Object.freeze(['portable', 'portable (zip)'])

let latestLoad = 0

// Reads a category's rows into the state. Loads may overlap (quick tab changes, a change signal
// during a load): only the latest one started is applied, so the state always ends with the rows
// of the category asked for last. Answers the rows, or null when a newer load took over. Rows come
// without their icons; the cards in view fetch theirs (cardIcons.js), kept across loads for rows
// that did not change.
/**
 * @param {string} key
 * @returns {Promise<LibraryRow[] | null>}
 */
export async function loadCategory(key) {
  const ticket = ++latestLoad
  const rows = /** @type {LibraryRow[]} */ (await storeDb.SqliteQueryCards(key))
  if (ticket !== latestLoad) return null
  const store = useConfigStore()
  keepCardIcons(key, rows)
  store.setActiveLibrary(rows)
  store.setActiveLibraryKey(key)
  return rows
}

// The name of a local file or folder: its last path component without a final extension. The
// extension is kept when dropping it would leave nothing (".profile").
/** @param {string} path */
export function localItemName(path) {
  const last =
    String(path)
      .split(/[\\/]/)
      .filter((part) => part !== '')
      .pop() ?? ''
  const dot = last.lastIndexOf('.')
  if (dot <= 0) return last
  return last.slice(0, dot)
}

// Builds the row of a local file ("file") or folder ("folder") and appends it to the category.
// Answers the row.
/**
 * @param {string} categoryKey
 * @param {string} path
 * @param {'file' | 'folder'} kind
 */
export async function addLocalItem(categoryKey, path, kind) {
  const name = localItemName(path)
  const isFolder = kind === 'folder'
  const row = {
    id: newLocalItemId(),
    source: 'local',
    custom_name: name,
    name,
    add_time: String(Date.now()),
    version: '',
    type: isFolder ? 'folder' : await getExtension(path),
    install_location: isFolder ? path : await toDirectoryPath(path),
    uninstall: '',
    status: LibraryItemStatus.Installed,
    icon: await getFileIcon(path),
    path,
    cmd: '',
    // The SQL bridge stores a boolean as its JSON text; it reads back as "false".
    runas: false,
    install_type: 'local',
  }
  await storeDb.SqliteInsert(categoryKey, row)
  return row
}

// Starts a program, optionally as administrator, with the stored command line as parameters.
/**
 * @param {LibraryRow} item
 * @param {'open' | 'runas'} operation
 */
async function launch(item, operation) {
  if (!(await pathExists(item.path))) {
    notifyError('commonOpenPathNoExist')
    return
  }
  const code = await openFile(operation, item.path, item.cmd ?? '')
  if (code !== SHELL_OK) notifyError('libraryOpenFileError', ':' + code)
}

/** @param {LibraryRow} item */
export function startItem(item) {
  return launch(item, item.runas === 'true' ? 'runas' : 'open')
}

/** @param {LibraryRow} item */
export function openAsAdmin(item) {
  return launch(item, 'runas')
}

// Opens the folder of an item's path (the path itself when it is a folder).
/** @param {LibraryRow} item */
export async function openItemDirectory(item) {
  if (!(await pathExists(item.path))) {
    notifyError('commonPathNoExist')
    return
  }
  const folder = await toDirectoryPath(item.path)
  if (!folder) {
    notifyError('commonDirPathFailed')
    return
  }
  openFile('open', folder, '').catch((e) => console.error(e))
}

// Installs the waiting installer of an item; a missing installer sends the item back to
// "not downloaded". Without a waiting entry nothing happens.
/** @param {{ id: string }} item */
export async function installItem(item) {
  const entry = useConfigStore().getToBeInstalled.find((e) => e.id === item.id)
  if (!entry) return
  if (!(await pathExists(entry.path))) {
    notifyError('commonInstallPathNoExist')
    await dropToBeInstalled(entry.id)
    return
  }
  await startInstall(entry)
}

// The card's button.
/** @param {LibraryRow} item */
export async function cardAction(item) {
  switch (item.status) {
    case LibraryItemStatus.NotDownloaded:
      await queueDownload(item)
      break
    case LibraryItemStatus.ToBeInstalled:
      await installItem(item)
      break
    case LibraryItemStatus.Installed:
      await startItem(item)
      break
    default:
      break
  }
}

// A stored uninstall command of a portable item, checked before cmd runs it: only the two forms
// the download scheduler writes, with a path that cannot end the command early or expand
// variables. The path is quoted so that blanks in it cannot make cmd delete other files.
const UNINSTALL_FORMS = Object.freeze(['del /f /q ', 'rmdir /s /q '])
const UNSAFE_IN_PATH = /["%\r\n\0]/

// The command to run and the path it deletes, or null for a command that is not one of the two.
// Separators at the end are dropped: "<folder>/link/" names what the link leads to, and the
// command must only ever remove the link itself.
/**
 * @param {unknown} stored
 * @returns {{ command: string, target: string } | null}
 */
function parseUninstallCommand(stored) {
  const text = String(stored ?? '')
  const verb = UNINSTALL_FORMS.find((form) => text.startsWith(form))
  if (!verb) return null
  let target = text.slice(verb.length).trim()
  if (target.length > 1 && target.startsWith('"') && target.endsWith('"')) target = target.slice(1, -1)
  target = target.replace(/[\\/]+$/, '')
  if (target === '' || UNSAFE_IN_PATH.test(target)) return null
  return { command: `${verb}"${target}"`, target }
}

/** @param {unknown} stored */
export function portableUninstallCommand(stored) {
  return parseUninstallCommand(stored)?.command ?? null
}

// cmd answers a silent success with this rejection of cmd_exec: both outputs were empty.
const NO_OUTPUT = '命令无任何输出'

/** @param {LibraryRow} item */
export function canUninstall(item) {
  return Boolean(item.path) && item.source !== 'local'
}

/**
 * @param {unknown} answer
 * @returns {string}
 */
function answerText(answer) {
  return (typeof answer === 'string' ? answer : String(/** @type {{ message?: unknown } | null | undefined} */ (answer)?.message ?? answer)).trim()
}

// Shows why an uninstall failed and rejects with that text, so the confirmation stays open.
/** @param {string} detail */
function uninstallFailed(detail) {
  notifyError('libraryUninstallFailed', ':' + detail)
  return detail
}

// Runs a portable item's delete command. del and rmdir print nothing when they succeed, and cmd
// passes on what they print when they do not, as a normal answer of cmd_exec: so an answer with
// text, or silence, only says the command ran, and whether the files are gone says whether it
// worked. A rejection for any other reason (cmd missing, the time-out) is a failure as it is.
/** @param {LibraryRow} item */
async function runPortableUninstall(item) {
  const parsed = parseUninstallCommand(item.uninstall)
  if (!parsed) {
    uninstallFailed(String(item.uninstall ?? ''))
    throw new Error(`refused uninstall command: ${item.uninstall}`)
  }
  let said
  try {
    said = answerText(await cmdExec('cmd.exe', ['/C', parsed.command], true, 10))
  } catch (e) {
    if (e !== NO_OUTPUT) throw uninstallFailed(answerText(e))
    said = ''
  }
  let remains
  try {
    remains = await pathExists(parsed.target)
  } catch (e) {
    throw uninstallFailed(answerText(e))
  }
  if (remains) throw uninstallFailed(said || parsed.target)
}

// Uninstalls an item: a portable one by its stored delete command, an installed one by opening
// the system's list of installed programs; then the item is reset to "not downloaded".
/** @param {LibraryRow} item */
export async function uninstallItem(item) {
  if (PORTABLE_TYPES.includes(item.install_type)) {
    await runPortableUninstall(item)
  } else if (item.install_type !== 'local') {
    // The user uninstalls in the list of installed programs; when it could not be opened, nothing
    // was uninstalled and the item must stay as it is.
    const answer = await openFile('open', 'control.exe', 'appwiz.cpl')
    if (answer !== SHELL_OK) throw new Error(uninstallFailed(String(answer)))
  }
  await resetLibraryItem(item.id)
}

// Removes an item from the shown category; files, the installed program and a waiting
// installer stay. A queued or running download of it is cancelled. The card leaves the shown
// rows before the cancel starts: the cancel marks the item "not downloaded" in the shown rows,
// and a row still there would come back as a card that downloads the package again.
/**
 * @param {string} categoryKey
 * @param {{ id: string }} item
 */
export async function removeItem(categoryKey, item) {
  const store = useConfigStore()
  store.setActiveLibrary(store.getActiveLibrary.filter((row) => row.id !== item.id))
  cancelDownload(item.id).catch((e) => console.error(e))
  await storeDb.SqliteDelete(categoryKey, { id: item.id })
}

// Moves an item to the end of another category. The stored row is copied there and leaves the
// shown category in one transaction (the shown rows lack their icons, so they are never written
// back); a target that holds the id already keeps its own row and the moved one leaves the shown
// category.
/**
 * @param {string} fromKey
 * @param {string} targetKey
 * @param {string} id
 */
export async function moveLibraryItem(fromKey, targetKey, id) {
  const store = useConfigStore()
  const row = store.getActiveLibrary.find((r) => r.id === id)
  if (!row || fromKey === targetKey) return
  await storeDb.SqliteMoveRow(fromKey, targetKey, id)
  store.setActiveLibrary(store.getActiveLibrary.filter((r) => r.id !== id))
}

// Moves the card at oldIndex to newIndex, in the state at once and then in the table, where only
// the positions change. A failed write changes nothing stored and is passed on (the caller
// reloads the category).
/**
 * @param {string} categoryKey
 * @param {number} oldIndex
 * @param {number} newIndex
 * @returns {Promise<boolean>}
 */
export async function reorderItem(categoryKey, oldIndex, newIndex) {
  const store = useConfigStore()
  const rows = store.getActiveLibrary
  if (oldIndex === newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= rows.length || newIndex >= rows.length) {
    return false
  }
  const [row] = rows.splice(oldIndex, 1)
  rows.splice(newIndex, 0, row)
  store.setActiveLibrary(rows)
  await storeDb.SqliteMoveTo(categoryKey, 'id', row.id, newIndex)
  return true
}
