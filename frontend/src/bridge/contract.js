// @ts-check
// The shapes that cross the bridge, as CONTRACT.md words them: for each command the page invokes,
// the argument object it sends and the answer it gets, and for each event the payload. invoke()
// and listen() in ipc.js take their types from here, so a call with a missing key or a value of
// the wrong type fails the lint's type check. The commands the program answers but the page does
// not call are typed here too (UncalledCommands), so that tests/contract.test.js can hold the
// whole of this file against the program's own table (commands.json) in both directions. This
// file holds types only; no page script loads it.

/** @typedef {number} Rid A native resource (menu, tray icon, image), valid until plugin:resources|close. */
/** @typedef {Record<string, never>} NoArgs */
/** @typedef {null | boolean | number | string | Json[] | { [key: string]: Json }} Json Any JSON value. */
/** @typedef {number[] | string} Bytes Byte values from 0 to 255, or a text that stands for its UTF-8 bytes. */

/** @typedef {null | number | string} SqlValue What a statement binds and a row holds; a boolean never crosses. */
/** @typedef {{ query: string, values: SqlValue[] }} SqlStatement */
/** @typedef {{ rowsAffected: number, lastInsertId: number }} SqlExecuted */
/** @typedef {Record<string, SqlValue>} SqlRow A row keyed by column name. */

/** @typedef {{ x: number, y: number }} Position Physical pixels. */
/** @typedef {{ width: number, height: number }} Size Physical pixels. */
/** @typedef {{ name: string, position: Position, size: Size, scaleFactor: number }} Monitor */
/** @typedef {{ label: string }} WindowArgs */

/** @typedef {{ id: string, text: string, enabled: boolean }} MenuItem */
/** @typedef {'Left' | 'Right' | 'Middle' | 'Other'} MouseButton */
/** @typedef {'Up' | 'Down'} MouseButtonState */

/** @typedef {[string, string][]} HttpHeaders Name and value pairs, in order. */
/** @typedef {{ status: number, headers: HttpHeaders, body: string }} HttpAnswer */

/** @typedef {1 | 2 | 3 | 4 | 5} LogLevelNumber Trace, Debug, Info, Warn, Error. */

/**
 * One result of appstore_search.
 * @typedef {{ name: string, id: string, version: string, source: string }} SearchItem
 */

/**
 * One installed package in the JSON text of winget_list.
 * @typedef {{ name: string, id: string, version: string }} ListedPackage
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
 * A download's state as the JSON text of get_progress holds it: bytes done and the size (0 while
 * unknown), the failure text ('' while there is none), the file and its installer type.
 * @typedef {{
 *   id: string, name: string, version: string, progress: [number, number], fail_reason: string, path: string,
 *   type_file: string
 * }} ProgressStatus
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

/** @typedef {{ title?: string | null, message: string, kind?: string | null, okButtonLabel?: string | null, cancelButtonLabel?: string | null }} MessageDialogArgs */
/** @typedef {{ baseDir?: 'AppData' | 'AppConfig', recursive?: boolean, append?: boolean }} FsOptions */
/** @typedef {{ path: string, options?: FsOptions }} FsArgs */
/** @typedef {{ name: string, isDirectory: boolean, isFile: boolean, isSymlink: boolean }} DirEntry */
/** @typedef {{ rid: Rid }} RidArgs */
/** @typedef {{ rid: Rid, key: string }} StoreKeyArgs */

/**
 * NOT CALLED by the page: the commands the program answers that no page code invokes. They are
 * typed so that the contract test holds them against the program's table like the others; invoke()
 * does not take them, so a page call of one fails the type check until it moves into Commands.
 * @typedef {{
 *   'appstore_download_resume': [{ id: string }, null],
 *   'plugin:app|name': [NoArgs, string],
 *   'plugin:app|identifier': [NoArgs, string],
 *   'plugin:app|framework_version': [NoArgs, string],
 *   'plugin:app|app_show': [NoArgs, null],
 *   'plugin:app|app_hide': [NoArgs, null],
 *   'plugin:webview|get_all_webviews': [NoArgs, { label: string, windowLabel: string }[]],
 *   'plugin:event|listen': [NoArgs, number],
 *   'plugin:event|unlisten': [NoArgs, null],
 *   'plugin:event|emit': [{ event: string, payload?: Json }, null],
 *   'plugin:event|emit_to': [{ event: string, payload?: Json, target?: string | { label: string } }, null],
 *   'plugin:path|resolve': [{ paths: string[] }, string],
 *   'plugin:path|normalize': [{ path: string }, string],
 *   'plugin:path|dirname': [{ path: string }, string],
 *   'plugin:path|basename': [{ path: string, ext?: string | null }, string],
 *   'plugin:path|extname': [{ path: string }, string],
 *   'plugin:path|is_absolute': [{ path: string }, boolean],
 *   'plugin:menu|items': [RidArgs, MenuItem[]],
 *   'plugin:tray|get_by_id': [{ id: string }, Rid | null],
 *   'plugin:tray|remove_by_id': [{ id: string }, null],
 *   'plugin:tray|set_icon': [{ rid: Rid, icon?: Rid | null }, null],
 *   'plugin:tray|set_tooltip': [{ rid: Rid, tooltip?: string | null }, null],
 *   'plugin:tray|set_title': [{ rid: Rid, title?: string | null }, null],
 *   'plugin:tray|set_visible': [{ rid: Rid, visible?: boolean | null }, null],
 *   'plugin:tray|set_show_menu_on_left_click': [{ rid: Rid, onLeft?: boolean | null }, null],
 *   'plugin:tray|set_icon_as_template': [RidArgs, null],
 *   'plugin:tray|set_temp_dir_path': [RidArgs, null],
 *   'plugin:image|new': [{ rgba: number[], width: number, height: number }, Rid],
 *   'plugin:image|from_bytes': [{ bytes: number[] }, Rid],
 *   'plugin:image|from_path': [{ path: string }, Rid],
 *   'plugin:image|rgba': [RidArgs, number[]],
 *   'plugin:image|size': [RidArgs, Size],
 *   'plugin:window|primary_monitor': [NoArgs, Monitor | null],
 *   'plugin:window|cursor_position': [NoArgs, Position],
 *   'plugin:window|inner_position': [WindowArgs, Position],
 *   'plugin:window|inner_size': [WindowArgs, Size],
 *   'plugin:window|scale_factor': [WindowArgs, number],
 *   'plugin:window|title': [WindowArgs, string],
 *   'plugin:window|is_maximized': [WindowArgs, boolean],
 *   'plugin:window|is_minimized': [WindowArgs, boolean],
 *   'plugin:window|is_focused': [WindowArgs, boolean],
 *   'plugin:window|is_decorated': [WindowArgs, boolean],
 *   'plugin:window|is_resizable': [WindowArgs, boolean],
 *   'plugin:window|is_maximizable': [WindowArgs, boolean],
 *   'plugin:window|is_minimizable': [WindowArgs, boolean],
 *   'plugin:window|is_enabled': [WindowArgs, boolean],
 *   'plugin:window|is_closable': [WindowArgs, boolean],
 *   'plugin:window|is_always_on_top': [WindowArgs, boolean],
 *   'plugin:window|theme': [WindowArgs, 'light' | 'dark'],
 *   'plugin:window|internal_toggle_maximize': [WindowArgs, null],
 *   'plugin:dialog|save': [{ title?: string | null, defaultPath?: string | null, filters?: Json }, string | null],
 *   'plugin:dialog|message': [MessageDialogArgs, boolean],
 *   'plugin:dialog|ask': [MessageDialogArgs, boolean],
 *   'plugin:dialog|confirm': [MessageDialogArgs, boolean],
 *   'plugin:fs|exists': [FsArgs, boolean],
 *   'plugin:fs|mkdir': [FsArgs, null],
 *   'plugin:fs|read_dir': [FsArgs, DirEntry[]],
 *   'plugin:fs|read_file': [FsArgs, number[]],
 *   'plugin:fs|read_text_file': [FsArgs, string],
 *   'plugin:fs|write_file': [FsArgs & { data: Bytes }, null],
 *   'plugin:fs|write': [FsArgs & { data: Bytes }, null],
 *   'plugin:sql|close': [{ db?: string | null }, boolean],
 *   'plugin:store|load': [{ path: string }, Rid],
 *   'plugin:store|get_store': [{ path: string }, Rid | null],
 *   'plugin:store|get': [StoreKeyArgs, [Json, boolean]],
 *   'plugin:store|has': [StoreKeyArgs, boolean],
 *   'plugin:store|set': [StoreKeyArgs & { value?: Json }, null],
 *   'plugin:store|delete': [StoreKeyArgs, boolean],
 *   'plugin:store|clear': [RidArgs, null],
 *   'plugin:store|reset': [RidArgs, null],
 *   'plugin:store|keys': [RidArgs, string[]],
 *   'plugin:store|values': [RidArgs, Json[]],
 *   'plugin:store|entries': [RidArgs, [string, Json][]],
 *   'plugin:store|length': [RidArgs, number],
 *   'plugin:store|save': [RidArgs, null],
 *   'plugin:store|reload': [RidArgs, null],
 *   'plugin:global-shortcut|unregister': [{ shortcut: string }, null],
 *   'plugin:global-shortcut|is_registered': [{ shortcut: string }, boolean],
 *   'plugin:process|exit': [{ code?: number | null }, null],
 *   'plugin:process|restart': [NoArgs, null],
 * }} UncalledCommands
 */

/**
 * Every command the program answers: the page's own and the ones it does not call. This is what
 * the program's table (commands.json) must agree with.
 * @typedef {Commands & UncalledCommands} ProgramTable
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
 *   'tray://click': {
 *     rid: Rid, id: string | null, type: 'Click' | 'DoubleClick', button: MouseButton, buttonState: MouseButtonState,
 *     position: Position
 *   },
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
