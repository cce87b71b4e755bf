// Wrappers of the program's commands shared by start-up, the pages and the install monitor.
// Each sends its parameters under the command's own argument keys and passes a failure on
// unchanged (the program's error text).
import { invoke } from '../bridge/ipc.js'

export function openFile(operation, file, params) {
  return invoke('open_file', { operation, file, params })
}

export function toDirectoryPath(inputPath) {
  return invoke('to_directory_path', { inputPath })
}

export function pathExists(pathStr) {
  return invoke('path_exists', { pathStr })
}

export function deleteFile(pathStr) {
  return invoke('delete_file', { pathStr })
}

export function getLocalPath() {
  return invoke('get_local_path', {})
}

export function createDir(path) {
  return invoke('create_dir', { path })
}

export function getFileIcon(path) {
  return invoke('get_file_icon', { path })
}

export function queryInstallInfo(id, name, version) {
  return invoke('get_install_info', { id, name, version })
}

export function copyFile(source, dest) {
  return invoke('copy_file', { source, dest })
}

export function unzipFile(source, dest) {
  return invoke('unzip_file', { source, dest })
}

export function getExtension(path) {
  return invoke('get_extension', { path })
}

export function cmdExec(exePath, args, hideWindows, wait) {
  return invoke('cmd_exec', { exePath, args, hideWindows, wait })
}

// The answer is JSON text: the list of search results.
export async function appstoreSearch(softwareName) {
  const answer = await invoke('appstore_search', { softwareName })
  return JSON.parse(answer)
}

// The answer is JSON text: the package's details.
export async function appstoreDetail(softwareId) {
  const answer = await invoke('appstore_detail', { softwareId })
  return JSON.parse(answer)
}

// The answer stays JSON text; the install monitor parses it.
export function wingetList() {
  return invoke('winget_list', {})
}

export function changeWingetSource(source) {
  return invoke('change_winget_source', { source })
}

export async function fetchUpdate(remoteUriInfo, downloadUrl, localVersion, location) {
  try {
    return await invoke('update', { remoteUriInfo, downloadUrl, localVersion, location })
  } catch (e) {
    console.log(e)
    throw e
  }
}

export async function checkSha256(info, updateLocation) {
  try {
    return await invoke('check_sha256', { info, updateLocation })
  } catch (e) {
    console.error('check_sha256 调用失败:', e)
    throw e
  }
}

export async function doUpdate(updateFile, runFile) {
  try {
    await invoke('do_update', { updateFile, runFile })
  } catch (e) {
    console.log(e)
    throw e
  }
}
