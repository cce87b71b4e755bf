// @ts-check
// The download scheduler: the queue of packages to download, of which exactly one at a time is
// handed to the program (its id is the setting downloadingId), the progress poll of that one and
// what a finished download becomes (a moved or extracted portable package, or an installer
// waiting for installation).
//
// Operations for the pages:
//   queueDownload(item)            library card's download button (item: id, name, source, version)
//   scheduleDownloads()            after the library page has shown a category's rows
//   toggleDownload(entry, action)  DownloadAction.Start / Pause / Restart
//   cancelDownload(id)             download page's cancel; the library's removal of an item
//   startProgressPoll()            main page, at mount: pollDownloadProgress every POLL_INTERVAL_MS
//   pollDownloadProgress()         one poll
//   applyDownloadProgress(report)  the poll's report
//   setLibraryItemStatus(id, s)    marks a row of the shown category
//
// One download at a time rests on three rules here:
// - a scheduler run records its choice in downloadingId before it waits for anything, so no
//   other run can choose meanwhile;
// - every start, pause, cancel, failure and completion begins a new "turn"; a progress answer
//   is applied only in the turn whose poll asked for it, so an answer that arrives after a pause
//   or a cancel cannot fail, complete or restart anything;
// - the program's earlier task of an id (a failed or paused one) is cleared before the new
//   download is requested, and no poll runs in between, so its old failure text never comes back.
import { defineHeldStore } from './held.js'
import { useConfigStore } from './config.js'
import { setSetting } from './setting.js'
import { DownloadQueueStatus, LibraryItemStatus } from './status.js'
import { firstCategoryHolding, flipLibraryNotify, updateFirstCategoryRow } from './libraryItems.js'
import { storeDb } from '../db/storeDb.js'
import { DOWNLOAD_INFO, TO_BE_INSTALLED } from '../db/schema.js'
import { invoke } from '../bridge/ipc.js'
import {
  appstoreDownload,
  appstoreDownloadCancel,
  appstoreDownloadClear,
  appstoreDownloadPause,
  copyFile,
  getExtension,
  getFileIcon,
  unzipFile,
} from '../service/commandService.js'
import { errorText, logFailure } from '../failures.js'

/**
 * @typedef {import('./config.js').QueueEntry} QueueEntry
 * @typedef {import('../bridge/contract.js').ProgressStatus} ProgressStatus
 * @typedef {{ id: string, name: string, source: string, version: string }} Package What a library row hands to the queue.
 * @typedef {{
 *   id: string, name: string, progress: number, failReaseon: string, path: string, type: string, version: string
 * }} DownloadReport What the poll makes of a progress answer.
 * @typedef {{ token: number, id: string, ready: boolean }} Turn
 */

export const POLL_INTERVAL_MS = 1000

export const DownloadAction = Object.freeze({ Start: 0, Pause: 1, Restart: 2 })

// Installer types that are not installed but moved or extracted into the install folder.
export const PORTABLE = 'portable'
export const PORTABLE_ZIP = 'portable (zip)'

// The scheduler's own state. turn: the current turn, whose `ready` turns true once the program's
// earlier task of the id has been cleared (polls wait for it); applying: a report is being
// applied; pollTimer: the progress poll's timer, stopped with the state. Kept out of reactivity:
// nothing draws it.
export const useSchedulerStore = defineHeldStore(
  'downloadScheduler',
  () =>
    /** @type {{ turnCounter: number, turn: Turn, applying: boolean, pollTimer: number | null }} */ ({
      turnCounter: 0,
      turn: { token: 0, id: '', ready: false },
      applying: false,
      pollTimer: null,
    }),
  (held) => clearInterval(held.pollTimer ?? undefined)
)

function held() {
  return useSchedulerStore().held
}

function currentTurn() {
  return held().turn
}

/** @param {string} id */
function beginTurn(id) {
  const state = held()
  state.turn = { token: ++state.turnCounter, id, ready: false }
  setSetting('downloadingId', id).catch(logFailure)
  return state.turn.token
}

function endTurn() {
  const state = held()
  state.turn = { token: ++state.turnCounter, id: '', ready: false }
  setSetting('downloadingId', '').catch(logFailure)
}

function downloadingId() {
  return useConfigStore().getSettings.downloadingId ?? ''
}

/**
 * @param {number} token
 * @param {string} id
 */
function isCurrent(token, id) {
  const turn = currentTurn()
  return turn.token === token && turn.id === id && downloadingId() === id
}

// percent = floor(done / total * 100). A size the program did not learn (total 0) shows 0, and
// a count beyond the size is a complete file.
/**
 * @param {unknown} progress
 * @returns {number}
 */
export function toPercent(progress) {
  if (!Array.isArray(progress) || progress.length !== 2) throw new Error(`无效的下载进度: ${JSON.stringify(progress)}`)
  const [done, total] = progress
  const percent = Math.floor((done / total) * 100)
  if (!Number.isFinite(percent)) return 0
  return Math.min(100, Math.max(0, percent))
}

// What the poll makes of a get_progress answer for the download `id`.
/**
 * @param {string} id
 * @param {ProgressStatus} status
 * @returns {DownloadReport}
 */
export function toDownloadReport(id, status) {
  return {
    id,
    name: status.name,
    progress: toPercent(status.progress),
    failReaseon: status.fail_reason,
    path: status.path,
    type: status.type_file,
    version: status.version,
  }
}

// Only the table's columns of a queue entry (never failReaseon or sort_order).
/**
 * @param {Package} item
 * @param {string} path
 * @returns {QueueEntry}
 */
function queueRow(item, path) {
  return {
    id: item.id,
    name: item.name,
    source: item.source,
    version: item.version,
    path,
    progress: 0,
    status: DownloadQueueStatus.Queued,
    fail_reason: '',
  }
}

/** @param {Package} item */
export async function queueDownload(item) {
  const store = useConfigStore()
  // A package is queued once: a second entry of the same id would outlive its twin's completion
  // and download the package again.
  if (!store.getDownloadInfo.some((e) => e.id === item.id)) {
    const row = queueRow(item, store.getSettings.downloadFolder ?? '')
    await storeDb.SqliteInsert(DOWNLOAD_INFO, row)
    const queue = store.getDownloadInfo
    if (!queue.some((e) => e.id === item.id)) {
      queue.push(row)
      store.setDownloadInfo(queue)
    }
  }
  await scheduleDownloads()
}

/**
 * @param {string} id
 * @param {number} status a LibraryItemStatus
 */
export async function setLibraryItemStatus(id, status) {
  const store = useConfigStore()
  const row = store.getActiveLibrary.find((r) => r.id === id)
  // The marking runs at every scheduler run; a row that already has the status is not written.
  if (row && row.status !== status) {
    row.status = status
    await storeDb.SqliteUpdate(store.getActiveLibraryKey, { id }, { status })
  }
  // The rows shown now: while the write ran, the page may have loaded another category or taken
  // a row out, and the list read before it would bring the old rows back.
  store.setActiveLibrary(store.getActiveLibrary)
}

// Gives the first `count` entries of the queue their position as sort_order, in one transaction:
// only positions change, no row is deleted and re-inserted, so an interrupted reorder loses none.
/**
 * @param {QueueEntry[]} queue
 * @param {number} count
 */
async function writeQueueOrder(queue, count) {
  await storeDb.SqliteSetOrder(
    DOWNLOAD_INFO,
    'id',
    queue.slice(0, count).map((e) => e.id)
  )
}

export async function scheduleDownloads() {
  const store = useConfigStore()
  const queue = store.getDownloadInfo
  for (const entry of [...queue]) setLibraryItemStatus(entry.id, LibraryItemStatus.Downloading).catch(logFailure)
  for (const waiting of [...store.getToBeInstalled]) {
    setLibraryItemStatus(waiting.id, LibraryItemStatus.ToBeInstalled).catch(logFailure)
  }

  if (downloadingId() === '') {
    const index = queue.findIndex((e) => e.status === DownloadQueueStatus.Queued)
    if (index >= 0) {
      const entry = queue[index]
      const token = beginTurn(entry.id)
      if (index > 0) {
        queue.splice(index, 1)
        queue.unshift(entry)
      }
      store.setDownloadInfo(queue)
      startDownload(entry, token).catch(logFailure)
      if (index > 0) await writeQueueOrder(queue, index + 1)
    }
  }
  store.setDownloadInfo(queue)
}

// Hands the entry to the program. Not awaited by the scheduler.
/**
 * @param {QueueEntry} entry
 * @param {number} token
 */
async function startDownload(entry, token) {
  const { id, name, version, source, path } = entry
  const softwareUri = JSON.stringify({ id, name, version, source })
  try {
    await appstoreDownloadClear(id)
  } catch (e) {
    // Nothing to clear (no task yet): the new download replaces whatever is left.
    console.log(e)
  }
  if (!isCurrent(token, id)) return
  currentTurn().ready = true
  try {
    await appstoreDownload(softwareUri, path)
  } catch (e) {
    // The program could not start the download (details unreadable, an id it refuses): that is
    // a failed download, not one that runs forever at its last percent.
    if (isCurrent(token, id)) await failDownload(id, errorText(e), null)
    return
  }
  if (!isCurrent(token, id)) settleAbandonedStart(id)
}

// The download was paused or cancelled while the program was still starting it, so the pause or
// cancel found no task to stop. Stop the task now, unless a newer start of the id owns it.
/** @param {string} id */
function settleAbandonedStart(id) {
  if (downloadingId() === id) return
  const entry = useConfigStore().getDownloadInfo.find((e) => e.id === id)
  if (entry) appstoreDownloadPause(id).catch(logFailure)
  else appstoreDownloadCancel(id).catch(logFailure)
}

/**
 * @param {string} id
 * @param {string} reason
 * @param {number | null} percent
 */
async function failDownload(id, reason, percent) {
  const store = useConfigStore()
  const queue = store.getDownloadInfo
  const entry = queue.find((e) => e.id === id)
  if (entry) {
    entry.failReaseon = reason
    if (percent !== null) entry.progress = percent
    entry.status = DownloadQueueStatus.Failed
  }
  endTurn()
  store.setDownloadInfo(queue)
  await scheduleDownloads()
}

export async function pollDownloadProgress() {
  const id = downloadingId()
  if (!id) return
  const turn = currentTurn()
  if (turn.id !== id || !turn.ready) return
  const token = turn.token
  let report
  try {
    const answer = await invoke('get_progress', { id })
    report = toDownloadReport(id, JSON.parse(answer))
  } catch (e) {
    console.log('调用失败:', e)
    return
  }
  if (!isCurrent(token, id)) return
  await applyDownloadProgress(report)
}

// Applies one report; one that arrives while another is being applied is dropped (the next poll
// reports again), so a completion is applied once.
/** @param {DownloadReport} report */
export async function applyDownloadProgress(report) {
  const state = held()
  if (state.applying) return
  state.applying = true
  try {
    await applyReport(report)
  } finally {
    state.applying = false
  }
}

/** @param {DownloadReport} report */
async function applyReport(report) {
  const store = useConfigStore()
  const queue = store.getDownloadInfo
  if (queue.length === 0) return
  const entry = queue.find((e) => e.id === report.id)
  if (!entry) return
  // Only the running download reports; anything else is an answer from before a pause or cancel.
  if (report.id !== downloadingId()) return

  if (report.failReaseon) {
    await failDownload(report.id, report.failReaseon, report.progress)
    return
  }
  if (report.progress === 100) {
    await completeDownload(entry, report)
  } else if (entry.progress !== report.progress) {
    entry.progress = report.progress
    await storeDb.SqliteUpdate(DOWNLOAD_INFO, { id: entry.id }, { progress: report.progress })
  }
  store.setDownloadInfo(store.getDownloadInfo)
  store.setToBeInstalled(store.getToBeInstalled)
  await scheduleDownloads()
}

/**
 * @param {QueueEntry} entry
 * @param {DownloadReport} report
 */
async function completeDownload(entry, report) {
  const store = useConfigStore()
  // The entry shows its full bar while its row goes; the table row is deleted, not updated.
  entry.progress = 100
  await storeDb.SqliteDelete(DOWNLOAD_INFO, { id: entry.id })
  const queue = store.getDownloadInfo
  const index = queue.findIndex((e) => e.id === entry.id)
  if (index >= 0) queue.splice(index, 1)
  store.setDownloadInfo(queue)
  // From here the entry is gone from the queue: whatever the hand-over below meets, the download
  // must end, or the queue would wait for a report that nobody applies any more.
  try {
    if (report.type === PORTABLE) {
      installPortable(report).catch(logFailure)
    } else if (report.type === PORTABLE_ZIP) {
      extractPortable(report).catch(logFailure)
    } else {
      await addToBeInstalled(report)
    }
  } finally {
    try {
      await appstoreDownloadClear(report.id)
    } catch (e) {
      logFailure(e)
    }
    endTurn()
  }
}

// Command texts that remove an installed portable package; the path is quoted so that a folder
// with blanks (Program Files) names one path and not several.
/** @param {string} path */
export function deleteFileCommand(path) {
  return `del /f /q "${path}"`
}

/** @param {string} path */
export function removeFolderCommand(path) {
  return `rmdir /s /q "${path}"`
}

/** @param {DownloadReport} report */
async function installPortable(report) {
  const store = useConfigStore()
  const moved = await copyFile(report.path, store.getSettings.installFolder ?? '')
  const path = moved || report.path
  const key = await firstCategoryHolding(report.id)
  if (key === null) return
  const icon = await getFileIcon(path)
  const type = await getExtension(path)
  await storeDb.SqliteUpdate(
    key,
    { id: report.id },
    {
      path,
      uninstall: deleteFileCommand(path),
      status: LibraryItemStatus.Installed,
      install_type: PORTABLE,
      type,
      icon,
      version: report.version,
    }
  )
  flipLibraryNotify()
}

/** @param {DownloadReport} report */
async function extractPortable(report) {
  const store = useConfigStore()
  const folder = await unzipFile(report.path, store.getSettings.installFolder ?? '')
  const key = await firstCategoryHolding(report.id)
  if (key === null) return
  if (!folder) {
    await storeDb.SqliteUpdate(key, { id: report.id }, { status: LibraryItemStatus.NotDownloaded })
  } else {
    const icon = await getFileIcon(folder)
    const type = await getExtension(folder)
    await storeDb.SqliteUpdate(
      key,
      { id: report.id },
      {
        path: folder,
        uninstall: removeFolderCommand(folder),
        status: LibraryItemStatus.Installed,
        install_type: PORTABLE_ZIP,
        type,
        icon,
        version: report.version,
      }
    )
  }
  flipLibraryNotify()
}

// The installer waits for installation. A package downloaded again replaces its earlier waiting
// entry (same id, same file) instead of failing on the table's key.
/** @param {DownloadReport} report */
async function addToBeInstalled(report) {
  const store = useConfigStore()
  const waiting = { id: report.id, name: report.name, path: report.path }
  const list = store.getToBeInstalled
  const index = list.findIndex((w) => w.id === waiting.id)
  if (index >= 0) list.splice(index, 1, waiting)
  else list.push(waiting)
  store.setToBeInstalled(list)
  await storeDb.SqliteUpsert(TO_BE_INSTALLED, waiting)
  await updateFirstCategoryRow(report.id, { status: LibraryItemStatus.ToBeInstalled, install_type: report.type })
  flipLibraryNotify()
}

/**
 * @param {QueueEntry} entry
 * @param {number} status a DownloadQueueStatus
 */
async function setQueueStatus(entry, status) {
  entry.status = status
  await storeDb.SqliteUpdate(DOWNLOAD_INFO, { id: entry.id }, { status })
}

/**
 * @param {{ id: string }} entry
 * @param {number} action a DownloadAction
 */
export async function toggleDownload(entry, action) {
  const store = useConfigStore()
  const queue = store.getDownloadInfo
  const target = queue.find((e) => e.id === entry.id)
  if (target) {
    if (action === DownloadAction.Start || action === DownloadAction.Restart) {
      target.failReaseon = ''
      await setQueueStatus(target, DownloadQueueStatus.Queued)
    } else if (action === DownloadAction.Pause) {
      if (downloadingId() === target.id) {
        appstoreDownloadPause(target.id).catch(logFailure)
        endTurn()
      }
      await setQueueStatus(target, DownloadQueueStatus.Paused)
    }
  }
  store.setDownloadInfo(queue)
  await scheduleDownloads()
}

/** @param {string} id */
export async function cancelDownload(id) {
  const store = useConfigStore()
  const queue = store.getDownloadInfo
  const index = queue.findIndex((e) => e.id === id)
  if (index >= 0) {
    if (downloadingId() === id) endTurn()
    appstoreDownloadCancel(id).catch(logFailure)
    queue.splice(index, 1)
    store.setDownloadInfo(queue)
    await storeDb.SqliteDelete(DOWNLOAD_INFO, { id })
    setLibraryItemStatus(id, LibraryItemStatus.NotDownloaded).catch(logFailure)
    await updateFirstCategoryRow(id, { status: LibraryItemStatus.NotDownloaded })
  }
  store.setDownloadInfo(queue)
  await scheduleDownloads()
}

// The progress poll of the running download: once now and then every POLL_INTERVAL_MS for the
// life of the page, whatever page is shown, so a download advances and ends (and the next one
// starts) without the download page ever being opened. Starting it again changes nothing.
export function startProgressPoll() {
  const state = held()
  if (state.pollTimer !== null) return
  const poll = () => pollDownloadProgress().catch(logFailure)
  poll()
  state.pollTimer = setInterval(poll, POLL_INTERVAL_MS)
}
