// Wrappers of the download controls. None hands an answer back: progress is followed through
// get_progress.
import { invoke } from '../bridge/ipc.js'

export async function appstoreDownload(softwareUri, locationDir) {
  console.log(softwareUri, locationDir)
  try {
    await invoke('appstore_download', { softwareUri, locationDir })
  } catch (e) {
    console.log(e)
    throw e
  }
}

export async function appstoreDownloadPause(id) {
  console.log(id)
  try {
    await invoke('appstore_download_pause', { id })
  } catch (e) {
    console.log(e)
    throw e
  }
}

export async function appstoreDownloadCancel(id) {
  await invoke('appstore_download_cancel', { id })
}

export async function appstoreDownloadClear(id) {
  await invoke('appstore_download_clear', { id })
}
