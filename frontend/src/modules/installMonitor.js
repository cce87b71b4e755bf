// @ts-check
// The install path: an installer waiting for installation is opened through the shell, and the
// monitor then asks winget for the installed packages every INSTALL_POLL_MS while installs are
// pending. A pending package that shows up in that list completes its library item; one that
// does not show up within INSTALL_WINDOW_MS of the last opening of its installer is forgotten.
//
// Operations for the pages:
//   installAction(entry)         download page's install button; library card of status 2
//   deleteToBeInstalled(entry)   download page's delete button, after the user confirmed
//   dropToBeInstalled(id)        the install action, when the installer is missing
//   startInstall(entry)          the install action
//   watchInstalls()              start-up, once
//   checkPendingInstalls()       the monitor's timer
//   resetLibraryItem(id)         the library's uninstall, after the uninstall command ran
// (entry: a waiting entry {id, name, path})
import { defineHeldStore } from '../store/held.js'
import { useConfigStore } from '../store/config.js'
import { LibraryItemStatus, SHELL_OK } from '../store/status.js'
import { firstCategoryHolding, flipLibraryNotify, updateFirstCategoryRow } from '../store/libraryItems.js'
import { storeDb } from '../db/storeDb.js'
import { LIBRARY, TO_BE_INSTALLED } from '../db/schema.js'
import { deleteFile, getExtension, getFileIcon, openFile, pathExists, queryInstallInfo, toDirectoryPath, wingetList } from '../service/commandService.js'
import { isCutId, shownPart, wholeId } from '../service/wholeId.js'
import { showMessage } from './downloadMessages.js'
import { t } from '../i18n/index.js'

export const INSTALL_POLL_MS = 5000
export const INSTALL_WINDOW_MS = 10 * 60 * 1000
export const INSTALLER_DELETE_DELAY_MS = 10000

/**
 * @typedef {import('../db/schema.js').WaitingRow} WaitingRow
 * @typedef {import('../db/schema.js').CategoryRow} CategoryRow
 * @typedef {import('../store/config.js').PendingInstall} PendingInstall
 * @typedef {import('../bridge/contract.js').ListedPackage} ListedPackage
 * @typedef {import('../bridge/contract.js').InstallInfo} InstallInfo
 */

/** @param {WaitingRow} entry */
export async function installAction(entry) {
  if (!(await pathExists(entry.path))) {
    showMessage('error', t('commonInstallPathNoExist'))
    await dropToBeInstalled(entry.id)
    return
  }
  await startInstall(entry)
}

// Opens the installer; only an accepted opening records the pending install or moves its limit.
/** @param {WaitingRow} entry */
export async function startInstall(entry) {
  const answer = await openFile('open', entry.path, '')
  if (answer !== SHELL_OK) return
  const store = useConfigStore()
  const pending = store.getInstallInfo
  const item = pending.get(entry.id) ?? { id: entry.id, name: entry.name, path: entry.path, timeout: 0 }
  item.timeout = Date.now() + INSTALL_WINDOW_MS
  pending.set(entry.id, item)
  store.setInstallInfo(pending)
}

/** @param {string} id */
function removeWaiting(id) {
  const store = useConfigStore()
  const list = store.getToBeInstalled
  const index = list.findIndex((w) => w.id === id)
  if (index >= 0) list.splice(index, 1)
  store.setToBeInstalled(list)
}

// The installer is gone: the waiting entry ends and the item can be downloaded again. The file
// is not touched.
/** @param {string} id */
export async function dropToBeInstalled(id) {
  const store = useConfigStore()
  if (store.getToBeInstalled.some((w) => w.id === id)) await storeDb.SqliteDelete(TO_BE_INSTALLED, { id })
  removeWaiting(id)
  await updateFirstCategoryRow(id, { status: LibraryItemStatus.NotDownloaded })
  flipLibraryNotify()
}

// The user deleted a waiting entry: its installer, the entry, and the status of the item in
// every category that holds the package.
/** @param {WaitingRow} entry */
export async function deleteToBeInstalled(entry) {
  await deleteFile(entry.path)
  removeWaiting(entry.id)
  await storeDb.SqliteDelete(TO_BE_INSTALLED, { id: entry.id })
  const categories = /** @type {CategoryRow[]} */ (await storeDb.SqliteQuery(LIBRARY))
  for (const category of categories) {
    await storeDb.SqliteUpdate(category.key, { id: entry.id }, { status: LibraryItemStatus.NotDownloaded })
  }
  showMessage('success', t('downloadTobeInstalledDeleteSuccessContent'))
}

// The monitor's own state. timer: the monitor's timer, stopped with the state; passRunning: a pass
// runs; wholeIds: whole ids found for cut list ids ("Contoso.LongProdu…"), or null where winget
// named no single package: each cut id is asked about once while the program runs, not at every
// pass. Kept out of reactivity: nothing draws it.
export const useInstallMonitorStore = defineHeldStore(
  'installMonitor',
  () =>
    /** @type {{ timer: number | null, passRunning: boolean, wholeIds: Map<string, string | null> }} */ ({
      timer: null,
      passRunning: false,
      wholeIds: new Map(),
    }),
  (held) => clearInterval(held.timer ?? undefined)
)

function held() {
  return useInstallMonitorStore().held
}

// Starts the monitor's timer once; the first pass comes INSTALL_POLL_MS after the start.
export function watchInstalls() {
  const state = held()
  if (state.timer !== null) return
  state.timer = setInterval(() => {
    checkPendingInstalls().catch((e) => console.error(e))
  }, INSTALL_POLL_MS)
}

// One pass. A pass that comes while the previous one still runs (the list command may take up to
// 15 seconds) is skipped: the next tick asks again with the same pending installs.
export async function checkPendingInstalls() {
  const store = useConfigStore()
  const pending = store.getInstallInfo
  const state = held()
  if (state.passRunning || !pending || pending.size === 0) return
  state.passRunning = true
  try {
    await runPass(pending)
  } finally {
    state.passRunning = false
    store.setInstallInfo(pending)
    flipLibraryNotify()
  }
}

/** @param {Map<string, PendingInstall>} pending */
async function runPass(pending) {
  const now = Date.now()
  for (const [id, item] of [...pending]) {
    if (item.timeout < now) pending.delete(id)
  }
  const listed = JSON.parse(await wingetList())
  if (!Array.isArray(listed)) throw new Error(`无效的已安装列表: ${JSON.stringify(listed)}`)
  /** @type {ListedPackage[]} */
  const rows = listed
  /** @type {Map<string, ListedPackage>} */
  const installed = new Map()
  for (const row of rows) installed.set(row.id, row)

  for (const [id, item] of [...pending]) {
    const row = installed.get(item.id) ?? (await cutRowOf(item.id, rows))
    if (!row) continue
    await takeWaitingEntry(id)
    const info = await queryInstallInfo(item.id, row.name, row.version)
    await completeLibraryItem(info)
    pending.delete(id)
  }
}

/**
 * @param {string} cut
 * @returns {Promise<string | null | undefined>}
 */
async function wholeIdOf(cut) {
  const { wholeIds } = held()
  if (!wholeIds.has(cut)) wholeIds.set(cut, await wholeId(cut).catch(() => null))
  return wholeIds.get(cut)
}

// The list row whose id winget cut and which is the package `id`: only rows whose shown part
// begins the id are asked about, and only the whole id decides (another package may share the
// beginning). The last such row counts, as for whole ids.
/**
 * @param {string} id
 * @param {ListedPackage[]} rows
 * @returns {Promise<ListedPackage | null>}
 */
async function cutRowOf(id, rows) {
  let found = null
  for (const row of rows) {
    if (!isCutId(row.id) || !id.startsWith(shownPart(row.id))) continue
    if ((await wholeIdOf(row.id)) === id) found = row
  }
  return found
}

// The package is installed: its waiting entry ends and the installer goes 10 seconds later
// (while the installer still runs from it, the deletion fails and the file stays).
/** @param {string} id */
async function takeWaitingEntry(id) {
  const waiting = useConfigStore().getToBeInstalled.find((w) => w.id === id)
  if (!waiting) return
  const path = waiting.path
  await storeDb.SqliteDelete(TO_BE_INSTALLED, { id })
  setTimeout(() => {
    deleteFile(path).catch(() => {})
  }, INSTALLER_DELETE_DELAY_MS)
  removeWaiting(id)
}

/** @param {InstallInfo} info */
async function completeLibraryItem(info) {
  const key = await firstCategoryHolding(info.id)
  if (key === null) return
  const icon = await getFileIcon(info.install_path)
  const folder = info.install_location ? info.install_location : await toDirectoryPath(info.install_path)
  const type = await getExtension(info.install_path)
  await storeDb.SqliteUpdate(
    key,
    { id: info.id },
    {
      path: info.install_path,
      uninstall: info.uninstall_string,
      install_location: folder,
      status: LibraryItemStatus.Installed,
      type,
      icon,
      version: info.version,
    }
  )
}

// After an uninstall the item can be downloaded again; its name, folder, installer type and
// start options stay.
/** @param {string} id */
export async function resetLibraryItem(id) {
  if (!id) return
  await updateFirstCategoryRow(id, { path: '', uninstall: '', status: LibraryItemStatus.NotDownloaded, type: '', icon: '', version: '', cmd: '' })
  flipLibraryNotify()
}
