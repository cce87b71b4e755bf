// @ts-check
// What the library page hands to the download scheduler and the install monitor.
export { cancelDownload, queueDownload, scheduleDownloads } from '../../store/download.js'
export { dropToBeInstalled, resetLibraryItem, startInstall } from '../../modules/installMonitor.js'
