// A library row as the database stores it: every column with a neutral value, changed by `extra`.
export function libraryItem(id, extra = {}) {
  return {
    id,
    source: 'winget',
    custom_name: id,
    name: id,
    add_time: '1',
    version: '1.0',
    type: '',
    uninstall: '',
    status: 0,
    icon: '',
    path: '',
    install_location: '',
    install_type: '',
    cmd: '',
    runas: false,
    ...extra,
  }
}
