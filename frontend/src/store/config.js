// The application state shared by every page and module: settings, palette, library, queues,
// pending installs, the selected side tab and the library page's change signal.
import { markRaw } from 'vue'
import { defineStore } from 'pinia'
import { SETTING_KEYS } from '../db/settingDefaults.js'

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
    setConfig(config) {
      this.config = config
    },
    setSettings(settings) {
      this.config.settings = settings
    },
    setAppearance(appearance) {
      this.config.appearance = appearance
    },
    setLibrary(library) {
      this.config.library = library
    },
    setActiveLibrary(activeLibrary) {
      this.config.activeLibrary = activeLibrary
    },
    setActiveLibraryKey(key) {
      this.config.activeLibraryKey = key
    },
    setDownloadInfo(downloadInfo) {
      this.config.downloadInfo = downloadInfo
    },
    setToBeInstalled(toBeInstalled) {
      this.config.toBeInstalled = toBeInstalled
    },
    // Pending installs are kept out of reactivity: changes inside the map notify nobody.
    setInstallInfo(installInfo) {
      this.config.installInfo = installInfo instanceof Object ? markRaw(installInfo) : installInfo
    },
    setSelectTabActive(key) {
      this.config.selectTabActive = key
    },
    setlibraryNotify(value) {
      this.config.libraryNotify = value
    },
  },
})
