// @ts-check
// Status of a library item (a row of a category table).
export const LibraryItemStatus = Object.freeze({
  NotDownloaded: 0,
  Downloading: 1,
  ToBeInstalled: 2,
  Installed: 3,
  Update: 4,
})

// Status of a download queue entry; held in memory only.
export const DownloadQueueStatus = Object.freeze({
  Paused: 0,
  Queued: 1,
  Failed: 2,
})

// open_file's answer when the shell accepted the request; any other number is the shell's refusal.
export const SHELL_OK = 0
