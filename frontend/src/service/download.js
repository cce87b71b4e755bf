// @ts-check
// Wrappers of the download controls. None hands an answer back: progress is followed through
// get_progress.
import { invoke } from '../bridge/ipc.js'

/**
 * @param {string} softwareUri the JSON text of {id, name, version, source}
 * @param {string} locationDir
 * @returns {Promise<void>}
 */
export async function appstoreDownload(softwareUri, locationDir) {
  console.log(softwareUri, locationDir)
  try {
    await invoke('appstore_download', { softwareUri, locationDir })
  } catch (e) {
    console.log(e)
    throw e
  }
}

/**
 * @param {string} id
 * @returns {Promise<void>}
 */
export async function appstoreDownloadPause(id) {
  console.log(id)
  try {
    await invoke('appstore_download_pause', { id })
  } catch (e) {
    console.log(e)
    throw e
  }
}

/**
 * @param {string} id
 * @returns {Promise<void>}
 */
export async function appstoreDownloadCancel(id) {
  await invoke('appstore_download_cancel', { id })
}

/**
 * @param {string} id
 * @returns {Promise<void>}
 */
export async function appstoreDownloadClear(id) {
  await invoke('appstore_download_clear', { id })
}
