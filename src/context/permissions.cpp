/*
 * Builds the front end's permission set from two constant tables. front_end_permissions first
 * makes an entry for every listed command, then adds the scoped grants, then gives an unscoped
 * grant to each command not marked as scoped-only. Last come the denials and the path and URL
 * patterns behind the scope numbers. Each call returns a fresh set.
 */
#include "context/permissions.h"

#include "context/product_site.h"

#include <initializer_list>

namespace context {

namespace {

// The initializer_list does not own its elements; their arrays live as long as k_allowed because
// its rows are brace-initialised in place.
struct Namespace {
    const char* name;
    std::initializer_list<const char*> commands;
};

// What the front end may call, namespace by namespace; every grant applies to the window "main"
// and to the embedded front end only.
const Namespace k_allowed[] = {
    { "app", { "app_hide", "app_show", "default_window_icon", "identifier", "name", "version", "framework_version" } },
    { "autostart", { "disable", "enable", "is_enabled" } },
    { "dialog", { "ask", "confirm", "message", "open", "save" } },
    { "event", { "emit", "emit_to", "listen", "unlisten" } },
    { "fs",
        { "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
            "read_text_file_lines_next", "write", "write_file" } },
    { "global-shortcut", { "is_registered", "register", "unregister" } },
    { "http", { "fetch", "fetch_cancel", "fetch_read_body", "fetch_send" } },
    { "image", { "from_bytes", "from_path", "new", "rgba", "size" } },
    { "log", { "log" } },
    { "menu",
        { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
            "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
            "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
            "text" } },
    { "path",
        { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" } },
    { "process", { "exit", "restart" } },
    { "resources", { "close" } },
    { "shell", { "open" } },
    // "batch" runs several statements in one transaction, so a multi-statement change of the
    // front end's database is all or nothing.
    { "sql", { "batch", "close", "execute", "load", "select" } },
    { "store",
        { "clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
            "set", "values" } },
    { "tray",
        { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
            "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible" } },
    { "webview",
        { "create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_close", "webview_position",
            "webview_size" } },
    { "window",
        { "available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows", "hide",
            "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
            "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
            "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
            "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_focus", "set_fullscreen",
            "set_position", "show", "theme", "title",
            // Dragging the frameless window by its own title bar.
            "start_dragging" } },
};

// Commands that hold a scoped grant besides (or instead of) their unscoped one.
struct ScopedGrant {
    // Must match the "plugin:namespace|command" form built from k_allowed. A key that differs
    // would become an allowed entry of its own.
    const char* key;
    // Key into the set's scopes, which front_end_permissions fills at its end; a new number here
    // needs patterns there.
    int scope;
    // A single row with false withholds the unscoped grant from its command, whatever other rows
    // for the same key say.
    bool also_unscoped;
};

const ScopedGrant k_scoped[] = {
    { "plugin:fs|exists", 2, true },
    { "plugin:fs|mkdir", 1, true },
    { "plugin:fs|open", 4, false },
    { "plugin:fs|write", 3, false },
    { "plugin:fs|write", 4, false },
    { "plugin:fs|write_file", 4, false },
    { "plugin:http|fetch", 5, true },
    { "plugin:http|fetch_cancel", 6, true },
    { "plugin:http|fetch_read_body", 7, true },
    { "plugin:http|fetch_send", 8, true },
};

// Called without an argument it leaves the scope empty, which makes the unscoped grant.
framework::Grant main_grant(std::optional<int> scope = std::nullopt)
{
    return framework::Grant { { "main" }, true, scope };
}

}

framework::PermissionSet front_end_permissions()
{
    framework::PermissionSet set;
    for (const Namespace& ns : k_allowed)
        for (const char* cmd : ns.commands)
            set.allowed["plugin:" + std::string(ns.name) + "|" + cmd];

    // A command with several rows collects one grant per row: "plugin:fs|write" ends with scopes 3
    // and 4 and nothing else, while "plugin:fs|exists" gets scope 2 here and its unscoped grant in
    // the next loop.
    for (const ScopedGrant& g : k_scoped)
        set.allowed[g.key].push_back(main_grant(g.scope));
    for (auto& [key, grants] : set.allowed) {
        bool scoped_only = false;
        for (const ScopedGrant& g : k_scoped)
            if (key == g.key && !g.also_unscoped)
                scoped_only = true;
        if (!scoped_only)
            grants.push_back(main_grant());
    }

    // Both commands are also in k_allowed, so their keys stand in both maps, with the same window
    // and no scope.
    set.denied["plugin:window|is_fullscreen"].push_back(main_grant());
    set.denied["plugin:window|set_fullscreen"].push_back(main_grant());

    // The doubled braces make a JSON object with the key "path"; a single pair would give an array
    // of two strings.
    const nlohmann::json app_data = { { "path", "$APPDATA" } };
    const nlohmann::json app_data_entries = { { "path", "$APPDATA/*" } };
    // Scope 1, which mkdir uses, holds only the directory pattern; scopes 2 to 4 also hold the one
    // for its entries.
    set.scopes[1] = { app_data };
    for (int key : { 2, 3, 4 })
        set.scopes[key] = { app_data, app_data_entries };
    // The four fetch commands have separate scope numbers but the same single URL pattern, so a
    // change of site in product_site reaches them all.
    for (int key : { 5, 6, 7, 8 })
        set.scopes[key] = { nlohmann::json { { "url", std::string(product_site()) + "/*" } } };
    return set;
}

}
