// @ts-check
// Wrappers of the program's commands shared by start-up, the pages and the install monitor.
// Each sends its parameters under the command's own argument keys and passes a failure on
// unchanged (the program's error text).
import { invoke } from '../bridge/ipc.js'

/**
 * @typedef {import('../bridge/contract.js').InstallInfo} InstallInfo
 * @typedef {import('../bridge/contract.js').SearchItem} SearchItem
 * @typedef {import('../bridge/contract.js').AppInfo} AppInfo
 */

/**
 * @param {string} operation "open" or "runas"
 * @param {string} file
 * @param {string} params
 * @returns {Promise<number>} 0 when the shell accepted the request
 */
export function openFile(operation, file, params) {
  return invoke('open_file', { operation, file, params })
}

/**
 * @param {string} inputPath
 * @returns {Promise<string>}
 */
export function toDirectoryPath(inputPath) {
  return invoke('to_directory_path', { inputPath })
}

/**
 * @param {string} pathStr
 * @returns {Promise<boolean>}
 */
export function pathExists(pathStr) {
  return invoke('path_exists', { pathStr })
}

/**
 * @param {string} pathStr
 * @returns {Promise<boolean>}
 */
export function deleteFile(pathStr) {
  return invoke('delete_file', { pathStr })
}

/**
 * @returns {Promise<string>}
 */
export function getLocalPath() {
  return invoke('get_local_path', {})
}

/**
 * @param {string} path
 * @returns {Promise<boolean>}
 */
export function createDir(path) {
  return invoke('create_dir', { path })
}

/**
 * @param {string} path
 * @returns {Promise<string>} a PNG data URL
 */
export function getFileIcon(path) {
  return invoke('get_file_icon', { path })
}

/**
 * @param {string} id
 * @param {string} name
 * @param {string} version
 * @returns {Promise<InstallInfo>}
 */
export function queryInstallInfo(id, name, version) {
  return invoke('get_install_info', { id, name, version })
}

/**
 * @param {string} source
 * @param {string} dest
 * @returns {Promise<string>}
 */
export function copyFile(source, dest) {
  return invoke('copy_file', { source, dest })
}

/**
 * @param {string} source
 * @param {string} dest
 * @returns {Promise<string>}
 */
export function unzipFile(source, dest) {
  return invoke('unzip_file', { source, dest })
}

/**
 * @param {string} path
 * @returns {Promise<string>}
 */
export function getExtension(path) {
  return invoke('get_extension', { path })
}

/**
 * @param {string} exePath
 * @param {string[]} args
 * @param {boolean} hideWindows
 * @param {number} wait whole seconds
 * @returns {Promise<string>}
 */
export function cmdExec(exePath, args, hideWindows, wait) {
  return invoke('cmd_exec', { exePath, args, hideWindows, wait })
}

/**
 * The answer is JSON text: the list of search results.
 * @param {string} softwareName
 * @returns {Promise<SearchItem[]>}
 */
export async function appstoreSearch(softwareName) {
  const answer = await invoke('appstore_search', { softwareName })
  return JSON.parse(answer)
}

/**
 * The answer is JSON text: the package's details.
 * @param {string} softwareId
 * @returns {Promise<AppInfo>}
 */
export async function appstoreDetail(softwareId) {
  const answer = await invoke('appstore_detail', { softwareId })
  return JSON.parse(answer)
}

/**
 * The answer stays JSON text; the install monitor parses it.
 * @returns {Promise<string>}
 */
export function wingetList() {
  return invoke('winget_list', {})
}

/**
 * @param {string} source
 * @returns {Promise<null>}
 */
export function changeWingetSource(source) {
  return invoke('change_winget_source', { source })
}

/**
 * @param {string} remoteUriInfo
 * @param {string} downloadUrl
 * @param {string} localVersion
 * @param {string} location
 * @returns {Promise<boolean>}
 */
export async function fetchUpdate(remoteUriInfo, downloadUrl, localVersion, location) {
  try {
    return await invoke('update', { remoteUriInfo, downloadUrl, localVersion, location })
  } catch (e) {
    console.log(e)
    throw e
  }
}

/**
 * @param {string} info
 * @param {string} updateLocation
 * @returns {Promise<boolean>}
 */
export async function checkSha256(info, updateLocation) {
  try {
    return await invoke('check_sha256', { info, updateLocation })
  } catch (e) {
    console.error('check_sha256 调用失败:', e)
    throw e
  }
}

/**
 * @param {string} updateFile
 * @param {string} runFile
 * @returns {Promise<void>}
 */
export async function doUpdate(updateFile, runFile) {
  try {
    await invoke('do_update', { updateFile, runFile })
  } catch (e) {
    console.log(e)
    throw e
  }
}
