// @ts-check
// What the application root does once it is mounted: the self-update check, then the rest of
// the start-up without waiting for one another.
import { ref } from 'vue'
import { useConfigStore } from './store/config.js'
import { setSetting } from './store/setting.js'
import { storeDb } from './db/storeDb.js'
import { DOWNLOAD_INFO, LIBRARY, SETTINGS, TO_BE_INSTALLED } from './db/schema.js'
import { capture, initAnalytics } from './analytics.js'
import { site } from './config/site.js'
import { open as shellOpen } from './bridge/shell.js'
import { downloadDir, join } from './bridge/path.js'
import { getCurrentWindow } from './bridge/window.js'
import { createDir, getLocalPath } from './service/commandService.js'
import { watchInstalls } from './modules/installMonitor.js'
import { createTray } from './modules/tray.js'
import { checkSelfUpdate, showNotice } from './modules/selfUpdate.js'
import { snapToScreenEdge } from './modules/snap.js'
import { registerToggleShortcut } from './modules/shortcut.js'
import { showDatabaseFailure } from './modules/databaseFailure.js'
import { logFailure } from './failures.js'

export const SHOW_WINDOW_DELAY_MS = 500

// The main page is mounted once the start-up's data is in the store (or could not be read), just
// before the wait that precedes showing the window: its first render and layout then fall inside
// that wait instead of holding up every step of the start-up on the page's one script thread (and
// a large library is drawn once, with its rows). Should the database never answer, the page
// mounts this long after the self-update check anyway, since the tray and the shortcut can show
// the window from then on.
export const MAIN_PAGE_AT_THE_LATEST_MS = 1500
export const mainPageWanted = ref(false)

function wantMainPage() {
  mainPageWanted.value = true
}

// The program's folder that holds installed portable packages, created when missing; the
// program's folder itself when it cannot be created.
async function defaultInstallFolder() {
  const local = await getLocalPath()
  if (!local) return ''
  const software = await join(local, 'software')
  return (await createDir(software)) ? software : local
}

// The usage-event client is a large module that nothing on the window's first frame needs: it is
// loaded once the window has been asked to show and the page has drawn a frame after that (the
// events of the start are kept for it meanwhile).
function loadAnalyticsAfterShow() {
  requestAnimationFrame(() =>
    setTimeout(
      () =>
        Promise.resolve()
          .then(() => initAnalytics())
          .catch(logFailure),
      0
    )
  )
}

function showWindowSoon() {
  const win = getCurrentWindow()
  setTimeout(() => {
    win.show().catch(logFailure).finally(loadAnalyticsAfterShow)
  }, SHOW_WINDOW_DELAY_MS)
}

// Loads the database into the state, fills empty folders and shows the window 500 ms later.
// When the database cannot be opened or read, the window still comes up, with a message naming
// the file and the reason; the file is left as it is.
export async function initApp() {
  capture('ShowAds')
  shellOpen(site.adsUrl).catch(logFailure)
  watchInstalls()
  try {
    await loadDatabase()
  } catch (e) {
    logFailure(e)
    wantMainPage()
    await showDatabaseFailure(e).catch(logFailure)
    showWindowSoon()
    return
  }
  await fillFolders()
  wantMainPage()
  showWindowSoon()
}

// Steps that need the database: tables, settings, theme, library and queues.
async function loadDatabase() {
  const store = useConfigStore()
  await storeDb.initConfig()

  const rows = /** @type {import('./db/schema.js').SettingRow[]} */ (await storeDb.SqliteQuery(SETTINGS))
  store.setSettings(Object.fromEntries(rows.map((row) => [row.key, row.value])))
  // No download of an earlier run goes on; reset before any wait, so that no scheduler run can
  // take the stored id for a running download.
  setSetting('downloadingId', '').catch(logFailure)
  setSetting('theme', store.getSettings.theme).catch(logFailure)

  store.setLibrary(/** @type {import('./db/schema.js').CategoryRow[]} */ (await storeDb.SqliteQuery(LIBRARY)))
  store.setDownloadInfo(/** @type {import('./db/schema.js').DownloadRow[]} */ (await storeDb.SqliteQuery(DOWNLOAD_INFO)))
  store.setToBeInstalled(/** @type {import('./db/schema.js').WaitingRow[]} */ (await storeDb.SqliteQuery(TO_BE_INSTALLED)))
}

// An empty download folder becomes the user's Downloads folder (not awaited); an empty install
// folder the "software" folder beside the program.
async function fillFolders() {
  const store = useConfigStore()
  if (!store.getSettings.downloadFolder) {
    downloadDir()
      .then((folder) => setSetting('downloadFolder', folder))
      .catch(logFailure)
  }
  if (!store.getSettings.installFolder) {
    const folder = await defaultInstallFolder()
    if (folder) {
      store.getSettings.installFolder = folder
      setSetting('installFolder', folder).catch(logFailure)
    }
  }
}

// The application root's mount handler.
export async function startUp() {
  try {
    await checkSelfUpdate()
  } catch (e) {
    // The rest of the start-up uses nothing the check produces; a failed check must not keep
    // the window hidden.
    logFailure(e)
  }
  setTimeout(wantMainPage, MAIN_PAGE_AT_THE_LATEST_MS)
  initApp().catch(logFailure)
  createTray().catch(logFailure)
  showNotice().catch(logFailure)
  snapToScreenEdge().catch(logFailure)
  registerToggleShortcut().catch(logFailure)
}
