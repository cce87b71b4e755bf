// A stand-in for the program's download table and file commands, as the front end sees them:
// appstore_download registers a task (0 of `size`), get_progress answers its DownloadStatus as
// JSON text, pause / cancel / clear change or remove it. Tests move a task with set(), delay a
// command with hold(), and make the start fail with refuse().
function deferred() {
  let release
  const promise = new Promise((r) => (release = r))
  return { promise, release }
}

const EXTENSIONS = { msi: 'msi', portable: 'exe', exe: 'exe', inno: 'exe', nullsoft: 'exe', 'portable (zip)': 'zip', zip: 'zip' }

export function fakeDownloads({ size = 100, types = {} } = {}) {
  const tasks = new Map()
  const held = new Map()
  const paused = new Set()
  // Folders that unzip_file made; get_extension answers "folder" for them.
  const folders = new Set()
  let refused = null

  async function gate(cmd) {
    const hold = held.get(cmd)
    if (hold) await hold.promise
  }

  const native = {
    tasks,
    paused,
    types,
    // copy_file / unzip_file answers; a function of the arguments.
    copyAnswer: ({ source, dest }) => `${dest}/${source.split('/').pop()}`,
    unzipAnswer: ({ source, dest }) =>
      `${dest}/${source
        .split('/')
        .pop()
        .replace(/\.[^.]*$/, '')}`,

    // Calls of `cmd` wait until the returned function is called.
    hold(cmd) {
      const d = deferred()
      held.set(cmd, d)
      return () => {
        held.delete(cmd)
        d.release()
      }
    },
    refuse(fn) {
      refused = fn
    },
    set(id, patch) {
      Object.assign(tasks.get(id), patch)
    },
    handlers: {
      appstore_download: async ({ softwareUri, locationDir }) => {
        await gate('appstore_download')
        const info = JSON.parse(softwareUri)
        const reason = refused?.(info)
        if (reason) throw reason
        const type = types[info.id] ?? 'exe'
        paused.delete(info.id)
        tasks.set(info.id, {
          id: info.id,
          name: info.name,
          version: info.version,
          progress: [0, size],
          fail_reason: '',
          path: `${locationDir}/${info.id}.${EXTENSIONS[type] ?? 'zip'}`,
          type_file: type,
        })
        return '已开始下载至 ' + locationDir
      },
      get_progress: async ({ id }) => {
        await gate('get_progress')
        const task = tasks.get(id)
        if (!task) throw '未找到下载任务: ' + id
        return JSON.stringify(task)
      },
      appstore_download_pause: ({ id }) => {
        if (tasks.has(id)) paused.add(id)
        return null
      },
      appstore_download_cancel: ({ id }) => {
        tasks.delete(id)
        return null
      },
      appstore_download_clear: async ({ id }) => {
        await gate('appstore_download_clear')
        tasks.delete(id)
        return null
      },
      copy_file: (args) => native.copyAnswer(args),
      unzip_file: (args) => {
        const folder = native.unzipAnswer(args)
        if (folder) folders.add(folder)
        return folder
      },
      get_file_icon: ({ path }) => (path ? 'data:image/png;base64,' + path : ''),
      get_extension: ({ path }) => {
        if (!path) return ''
        if (folders.has(path)) return 'folder'
        const name = path.split('/').pop()
        return name.includes('.') ? name.split('.').pop().toLowerCase() : 'folder'
      },
    },
  }
  return native
}
