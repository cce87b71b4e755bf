// @ts-check
// The application state shared by every page and module: settings, palette, library, queues,
// pending installs, the selected side tab and the library page's change signal.
import { markRaw } from 'vue'
import { defineStore } from 'pinia'
import { SETTING_KEYS } from '../db/settingDefaults.js'

/**
 * @typedef {import('../db/schema.js').CategoryRow} CategoryRow
 * @typedef {import('../db/schema.js').LibraryRow} LibraryRow
 * @typedef {import('../db/schema.js').DownloadRow} DownloadRow
 * @typedef {import('../db/schema.js').WaitingRow} WaitingRow
 * @typedef {Record<string, string>} Settings Every setting by key, as text.
 * @typedef {Record<string, string>} Appearance The palette of the current theme, colour by name.
 * @typedef {DownloadRow & { failReaseon?: string }} QueueEntry A queue entry with its failure text, held in memory only.
 * @typedef {{ id: string, name: string, path: string, timeout: number }} PendingInstall An opened installer the install monitor waits for; timeout in ms since the epoch.
 * @typedef {{
 *   settings: Settings, appearance: Appearance, library: CategoryRow[], activeLibraryKey: string,
 *   activeLibrary: LibraryRow[], downloadInfo: QueueEntry[], toBeInstalled: WaitingRow[],
 *   installInfo: Map<string, PendingInstall>, selectTabActive: string, libraryNotify: boolean
 * }} Config
 */

/** @returns {Config} */
function initialConfig() {
  return {
    settings: Object.fromEntries(SETTING_KEYS.map((k) => [k, ''])),
    appearance: {},
    library: [],
    activeLibraryKey: '',
    activeLibrary: [],
    downloadInfo: [],
    toBeInstalled: [],
    installInfo: markRaw(new Map()),
    selectTabActive: '',
    libraryNotify: true,
  }
}

export const useConfigStore = defineStore('config', {
  state: () => ({ config: initialConfig() }),
  getters: {
    getConfig: (state) => state.config,
    getSettings: (state) => state.config.settings,
    getAppearance: (state) => state.config.appearance,
    getLibrary: (state) => state.config.library,
    getActiveLibrary: (state) => state.config.activeLibrary,
    getActiveLibraryKey: (state) => state.config.activeLibraryKey,
    getDownloadInfo: (state) => state.config.downloadInfo,
    getToBeInstalled: (state) => state.config.toBeInstalled,
    getInstallInfo: (state) => state.config.installInfo,
    getSelectTabActive: (state) => state.config.selectTabActive,
    getlibraryNotify: (state) => state.config.libraryNotify,
  },
  actions: {
    /** @param {Config} config */
    setConfig(config) {
      this.config = config
    },
    /** @param {Settings} settings */
    setSettings(settings) {
      this.config.settings = settings
    },
    /** @param {Appearance} appearance */
    setAppearance(appearance) {
      this.config.appearance = appearance
    },
    /** @param {CategoryRow[]} library */
    setLibrary(library) {
      this.config.library = library
    },
    /** @param {LibraryRow[]} activeLibrary */
    setActiveLibrary(activeLibrary) {
      this.config.activeLibrary = activeLibrary
    },
    /** @param {string} key */
    setActiveLibraryKey(key) {
      this.config.activeLibraryKey = key
    },
    /** @param {QueueEntry[]} downloadInfo */
    setDownloadInfo(downloadInfo) {
      this.config.downloadInfo = downloadInfo
    },
    /** @param {WaitingRow[]} toBeInstalled */
    setToBeInstalled(toBeInstalled) {
      this.config.toBeInstalled = toBeInstalled
    },
    // Pending installs are kept out of reactivity: changes inside the map notify nobody.
    /** @param {Map<string, PendingInstall>} installInfo */
    setInstallInfo(installInfo) {
      this.config.installInfo = installInfo instanceof Object ? markRaw(installInfo) : installInfo
    },
    /** @param {string} key */
    setSelectTabActive(key) {
      this.config.selectTabActive = key
    },
    /** @param {boolean} value */
    setlibraryNotify(value) {
      this.config.libraryNotify = value
    },
  },
})
