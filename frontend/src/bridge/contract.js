// @ts-check
// The shapes that cross the bridge, as CONTRACT.md words them: for each command the page invokes,
// the argument object it sends and the answer it gets, and for each event the payload. invoke()
// and listen() in ipc.js take their types from here, so a call with a missing key or a value of
// the wrong type fails the lint's type check. This file holds types only; no page script loads it.

/** @typedef {number} Rid A native resource (menu, tray icon, image), valid until plugin:resources|close. */
/** @typedef {Record<string, never>} NoArgs */

/** @typedef {null | number | string} SqlValue What a statement binds and a row holds; a boolean never crosses. */
/** @typedef {{ query: string, values: SqlValue[] }} SqlStatement */
/** @typedef {{ rowsAffected: number, lastInsertId: number }} SqlExecuted */
/** @typedef {Record<string, SqlValue>} SqlRow A row keyed by column name. */

/** @typedef {{ x: number, y: number }} Position Physical pixels. */
/** @typedef {{ width: number, height: number }} Size Physical pixels. */
/** @typedef {{ name: string, position: Position, size: Size, scaleFactor: number }} Monitor */
/** @typedef {{ label: string }} WindowArgs */

/** @typedef {{ id: string, text: string, enabled: boolean }} MenuItem */
/** @typedef {'Left' | 'Right' | 'Middle'} MouseButton */
/** @typedef {'Up' | 'Down'} MouseButtonState */

/** @typedef {[string, string][]} HttpHeaders Name and value pairs, in order. */
/** @typedef {{ status: number, headers: HttpHeaders, body: string }} HttpAnswer */

/** @typedef {1 | 2 | 3 | 4 | 5} LogLevelNumber Trace, Debug, Info, Warn, Error. */

/**
 * One result of appstore_search.
 * @typedef {{ name: string, id: string, version: string, source: string }} SearchItem
 */

/**
 * A package's details as appstore_detail answers them; `id` only when it was asked with a cut id
 * and the report named the whole one.
 * @typedef {{
 *   version: string, publisher: string, author: string, description: string, homepage: string,
 *   purchase_url: string, installer_type: string, sha256: string, release_date: string,
 *   download_url: string, id?: string
 * }} AppInfo
 */

/**
 * Where an installed package lives, as get_install_info answers it.
 * @typedef {{
 *   name: string, id: string, version: string, install_path: string, install_location: string,
 *   uninstall_string: string
 * }} InstallInfo
 */

/**
 * The program's own commands, reached through the wrappers in service/ (get_progress directly).
 * Answers that are JSON text stay text here; the wrappers parse them.
 * @typedef {{
 *   'open_file': [{ operation: string, file: string, params: string }, number],
 *   'to_directory_path': [{ inputPath: string }, string],
 *   'path_exists': [{ pathStr: string }, boolean],
 *   'delete_file': [{ pathStr: string }, boolean],
 *   'get_local_path': [NoArgs, string],
 *   'create_dir': [{ path: string }, boolean],
 *   'get_file_icon': [{ path: string }, string],
 *   'get_install_info': [{ id: string, name: string, version: string }, InstallInfo],
 *   'copy_file': [{ source: string, dest: string }, string],
 *   'unzip_file': [{ source: string, dest: string }, string],
 *   'get_extension': [{ path: string }, string],
 *   'cmd_exec': [{ exePath: string, args: string[], hideWindows: boolean, wait: number }, string],
 *   'appstore_search': [{ softwareName: string }, string],
 *   'appstore_detail': [{ softwareId: string }, string],
 *   'winget_list': [NoArgs, string],
 *   'change_winget_source': [{ source: string }, null],
 *   'update': [{ remoteUriInfo: string, downloadUrl: string, localVersion: string, location: string }, boolean],
 *   'check_sha256': [{ info: string, updateLocation: string }, boolean],
 *   'do_update': [{ updateFile: string, runFile: string }, null],
 *   'appstore_download': [{ softwareUri: string, locationDir: string }, string],
 *   'appstore_download_pause': [{ id: string }, null],
 *   'appstore_download_cancel': [{ id: string }, null],
 *   'appstore_download_clear': [{ id: string }, null],
 *   'get_progress': [{ id: string }, string],
 *   'language_change': [{ language: string }, boolean],
 * }} ProgramCommands
 */

/**
 * The SQL plug-in.
 * @typedef {{
 *   'plugin:sql|load': [{ db: string }, string],
 *   'plugin:sql|execute': [{ db: string, query: string, values: SqlValue[] }, SqlExecuted],
 *   'plugin:sql|select': [{ db: string, query: string, values: SqlValue[] }, SqlRow[]],
 *   'plugin:sql|batch': [{ db: string, statements: SqlStatement[] }, SqlExecuted[]],
 * }} SqlCommands
 */

/**
 * The window plug-in; every call names the window by its label.
 * @typedef {{
 *   'plugin:window|show': [WindowArgs, null],
 *   'plugin:window|hide': [WindowArgs, null],
 *   'plugin:window|minimize': [WindowArgs, null],
 *   'plugin:window|close': [WindowArgs, null],
 *   'plugin:window|set_focus': [WindowArgs, null],
 *   'plugin:window|is_visible': [WindowArgs, boolean],
 *   'plugin:window|outer_position': [WindowArgs, Position],
 *   'plugin:window|outer_size': [WindowArgs, Size],
 *   'plugin:window|set_position': [WindowArgs & Position, null],
 *   'plugin:window|start_dragging': [WindowArgs, null],
 *   'plugin:window|current_monitor': [WindowArgs, Monitor | null],
 *   'plugin:window|available_monitors': [NoArgs, Monitor[]],
 *   'plugin:window|get_all_windows': [NoArgs, string[]],
 * }} WindowCommands
 */

/**
 * Application, path, log, shell, dialog, start at login, HTTP and global shortcut.
 * @typedef {{
 *   'plugin:app|version': [NoArgs, string],
 *   'plugin:app|default_window_icon': [NoArgs, Rid | null],
 *   'plugin:path|resolve_directory': [{ directory: 'AppData' | 'Download' }, string],
 *   'plugin:path|join': [{ paths: string[] }, string],
 *   'plugin:log|log': [{ level: LogLevelNumber, message: string, location: string }, null],
 *   'plugin:shell|open': [{ path: string }, null],
 *   'plugin:dialog|open': [
 *     { directory: boolean, multiple: boolean, title: string | null, defaultPath: string | null },
 *     string | string[] | null
 *   ],
 *   'plugin:autostart|enable': [NoArgs, null],
 *   'plugin:autostart|disable': [NoArgs, null],
 *   'plugin:autostart|is_enabled': [NoArgs, boolean],
 *   'plugin:http|fetch': [{ method: string, url: string, headers: HttpHeaders }, HttpAnswer],
 *   'plugin:global-shortcut|register': [{ shortcut: string }, null],
 * }} AppCommands
 */

/**
 * Menus, tray icons and the release of any native resource.
 * @typedef {{
 *   'plugin:menu|new': [{ items: MenuItem[] }, Rid],
 *   'plugin:tray|new': [{ id: string | null, icon: Rid | null, menu: Rid | null, showMenuOnLeftClick: boolean }, Rid],
 *   'plugin:tray|set_menu': [{ rid: Rid, menu: Rid | null }, null],
 *   'plugin:resources|close': [{ rid: Rid }, null],
 * }} ResourceCommands
 */

/**
 * Every command the page invokes, as [argument object, answer]; plug-in commands are named
 * "plugin:<namespace>|<command>".
 * @typedef {ProgramCommands & SqlCommands & WindowCommands & AppCommands & ResourceCommands} Commands
 */

/** @typedef {keyof Commands} CommandName */

/**
 * The argument object of a command.
 * @template {CommandName} C
 * @typedef {Commands[C][0]} CommandArgs
 */

/**
 * The answer of a command, decoded from JSON.
 * @template {CommandName} C
 * @typedef {Commands[C][1]} CommandAnswer
 */

/**
 * Every event the page listens to, with its payload.
 * @typedef {{
 *   'language_change': string,
 *   'window://moved': { label: string, x: number, y: number },
 *   'menu://click': { menu: Rid, id: string },
 *   'tray://click': { rid: Rid, id: string | null, button: MouseButton, buttonState: MouseButtonState },
 *   'global-shortcut://event': { shortcut: string, state: 'Pressed' | 'Released' },
 * }} Events
 */

/** @typedef {keyof Events} EventName */

/**
 * What a listener receives.
 * @template {EventName} E
 * @typedef {{ event: E, payload: Events[E] }} BridgeEvent
 */

/**
 * What the program injects as window.__ipc before any page script runs.
 * @typedef {{
 *   invoke: (cmd: string, args: object) => Promise<unknown>,
 *   listen: (event: string, handler: (e: { event: string, payload: unknown }) => void) => Promise<() => void>,
 *   windowLabel?: string,
 * }} NativeBridge
 */

export {}
