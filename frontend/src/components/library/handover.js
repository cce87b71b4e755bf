// The library page hands downloads to the download scheduler and installs to the install
// monitor. Those operations live in modules of their own; they are found here by their names
// among the front end's modules, so the page keeps working whichever module ends up holding
// them. A missing operation fails the action that needs it with a plain error instead of
// breaking the whole page.
const candidates = import.meta.glob(['../../modules/*.js', '../../service/*.js', '../../store/*.js'], { eager: true })

const NAMES = Object.freeze([
  'queueDownload',
  'scheduleDownloads',
  'cancelDownload',
  'startInstall',
  'dropToBeInstalled',
  'resetLibraryItem',
])

function find(name) {
  for (const mod of Object.values(candidates)) {
    if (typeof mod?.[name] === 'function') return mod[name]
  }
  return null
}

const found = Object.fromEntries(NAMES.map((name) => [name, find(name)]))

function call(name, args) {
  const fn = found[name]
  if (!fn) return Promise.reject(new Error(`${name} is not available`))
  try {
    return Promise.resolve(fn(...args))
  } catch (e) {
    return Promise.reject(e)
  }
}

export const queueDownload = (item) => call('queueDownload', [item])
export const scheduleDownloads = () => call('scheduleDownloads', [])
export const cancelDownload = (id) => call('cancelDownload', [id])
export const startInstall = (entry) => call('startInstall', [entry])
export const dropToBeInstalled = (id) => call('dropToBeInstalled', [id])
export const resetLibraryItem = (id) => call('resetLibraryItem', [id])
