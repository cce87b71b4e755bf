/*
 * Opens file choosers and message boxes for the page's dialog commands, and turns the page's own
 * alert and confirm into native boxes. A command builds its dialog, moves the responder into a
 * heap record passed as signal data, and returns while the dialog is still open. The response
 * handler takes the record back, destroys the dialog and resolves the responder. Script dialogs
 * follow a separate path, hooked up in window_created, and answer WebKit instead of a responder.
 */
#include "framework/plugins/dialog.h"

#include "framework/app.h"
#include "framework/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace framework::plugins {

namespace {

// Carries a call's state from the opened dialog to its response handler. It is allocated just
// before the signal is connected and freed by the handler, so the handler may run only once for
// each dialog.
struct Pending {
    std::unique_ptr<Responder> responder;
    std::string command;
    bool multiple = false;
};

void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters)
{
    if (!filters.is_array())
        return;
    for (const auto& f : filters) {
        if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array())
            continue;
        // The filter starts with a floating reference that the chooser takes over below, so
        // nothing here releases it.
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name = f.contains("name") && f["name"].is_string() ? f["name"].get<std::string>() : "";
        gtk_file_filter_set_name(filter, name.c_str());
        for (const auto& ext : f["extensions"])
            if (ext.is_string()) {
                std::string e = ext.get<std::string>();
                // Extensions come without their dot: "png" becomes "*.png". A lone "*" stays as it
                // is, since "*.*" would hide names that have no dot.
                gtk_file_filter_add_pattern(filter, e == "*" ? "*" : ("*." + e).c_str());
            }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // Stays null when the user cancels or closes the dialog, which the page can tell from an array
    // or a path.
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (pending->multiple) {
            // One chosen file still gives an array here, so the answer's shape follows the request
            // and not the number of files.
            answer = nlohmann::json::array();
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            for (GSList* it = files; it; it = it->next)
                answer.push_back(static_cast<char*>(it->data));
            g_slist_free_full(files, g_free);
        } else {
            g_autofree gchar* file = gtk_file_chooser_get_filename(chooser);
            if (file)
                answer = file;
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->responder->resolve(answer);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The ask box answers with YES and confirm with OK; No, Cancel and closing the box from its
    // title bar all give false.
    bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    pending->responder->resolve(pending->command == "message" ? nlohmann::json(true) : nlohmann::json(yes));
}

GtkMessageType message_type(const std::string& kind)
{
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// The page's alert() and confirm() as native message boxes; prompt() and the leave-page question
// keep WebKit's own handling.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
{
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    // For a view outside any window this returns the topmost widget, which need not be a window,
    // hence the type check before the cast.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWidget* box = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    // Keeps the script dialog alive after this handler returns; the response callback closes it
    // and drops this reference.
    webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* script = static_cast<WebKitScriptDialog*>(data);
        if (webkit_script_dialog_get_dialog_type(script) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(script, response == GTK_RESPONSE_OK);
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
        gtk_widget_destroy(GTK_WIDGET(d));
    }),
        dialog);
    gtk_widget_show(box);
    return TRUE;
}

}

void DialogPlugin::window_created(App& app, Window& window)
{
    // Automated sessions skip the hook, so alert and confirm stay with WebKit's own handling
    // there.
    if (!app.options().automation)
        g_signal_connect(window.web_view(), "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

namespace {

// Gives null for an unknown label or a window whose GTK widget is gone; the dialog then opens
// without a parent.
GtkWindow* parent_of(App& app, const std::string& label)
{
    Window* caller = app.window(label);
    return caller && caller->gtk_window() ? GTK_WINDOW(caller->gtk_window()) : nullptr;
}

void open_chooser(PluginCall& call, Responder& r, const std::string& command, const std::optional<std::string>& title,
    bool directory, bool multiple, const std::optional<std::string>& default_path, const nlohmann::json& filters)
{
    bool save = command == "save";
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
        : directory                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string heading = title.value_or(save ? "Save" : directory ? "Select Folder" : "Open");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(heading.c_str(), parent_of(call.app, call.window_label), action,
        "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, !save && multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    add_filters(chooser, filters);
    if (default_path && !default_path->empty()) {
        g_autoptr(GFile) file = g_file_new_for_path(default_path->c_str());
        // An existing folder becomes the starting folder for open and save alike. A path that does
        // not exist yet is not a directory, so a save to "/tmp/out/new.txt" starts in "/tmp/out"
        // with "new.txt" filled in as the name; open instead preselects the file.
        if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY)
            gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
        else if (save) {
            g_autoptr(GFile) dir = g_file_get_parent(file);
            g_autofree gchar* folder = dir ? g_file_get_path(dir) : nullptr;
            if (folder)
                gtk_file_chooser_set_current_folder(chooser, folder);
            g_autofree gchar* base = g_file_get_basename(file);
            gtk_file_chooser_set_current_name(chooser, base);
        } else {
            gtk_file_chooser_set_filename(chooser, default_path->c_str());
        }
    }
    // The responder is moved out of the caller's hands, so from here on only the response handler
    // can answer.
    auto* pending = new Pending { std::make_unique<Responder>(std::move(r)), command, !save && multiple };
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_widget_show(dialog);
}

void show_message(PluginCall& call, Responder& r, const std::string& command, const std::optional<std::string>& title,
    const std::string& message, const std::optional<std::string>& kind, const std::optional<std::string>& ok_label,
    const std::optional<std::string>& cancel_label)
{
    // The message goes through "%s" so that a percent sign in it is not read as a format. Buttons
    // are left out here because their labels and response ids depend on the command.
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(call.app, call.window_label), GTK_DIALOG_MODAL,
        message_type(kind.value_or("info")), GTK_BUTTONS_NONE, "%s", message.c_str());
    if (title)
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    // The response ids must match what on_message_response counts as yes. An underscore in a label
    // marks its mnemonic, in labels from the page too.
    if (command == "ask") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.value_or("_No").c_str(), GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.value_or("_Yes").c_str(), GTK_RESPONSE_YES);
    } else if (command == "confirm") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.value_or("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
    }
    auto* pending = new Pending { std::make_unique<Responder>(std::move(r)), command, false };
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
}

}

// In each entry the arguments listed in takes and the handler's parameters after the responder
// stand in the same order and must be changed together. Runs::Main is needed because GTK may be
// used only from the main thread.
DialogPlugin::DialogPlugin()
{
    using arg::Flag;
    using arg::Json;
    using arg::OptionalPath;
    using arg::OptionalText;
    using arg::Text;
    // Every dialog answers when the user closes it.
    for (const char* command : { "open", "save" })
        m_commands.push_back(PluginCommand::make(command, Runs::Main,
            takes(OptionalText { "title" }, Flag { "directory", false }, Flag { "multiple", false },
                OptionalPath { "defaultPath" }, Json { "filters" }),
            [command](PluginCall& call, Responder& r, const std::optional<std::string>& title, bool directory,
                bool multiple, const std::optional<std::string>& default_path, const nlohmann::json& filters) {
                open_chooser(call, r, command, title, directory, multiple, default_path, filters);
            }));
    for (const char* command : { "message", "ask", "confirm" })
        m_commands.push_back(PluginCommand::make(command, Runs::Main,
            takes(OptionalText { "title" }, Text { "message" }, OptionalText { "kind" },
                OptionalText { "okButtonLabel" }, OptionalText { "cancelButtonLabel" }),
            [command](PluginCall& call, Responder& r, const std::optional<std::string>& title,
                const std::string& message, const std::optional<std::string>& kind,
                const std::optional<std::string>& ok_label, const std::optional<std::string>& cancel_label) {
                show_message(call, r, command, title, message, kind, ok_label, cancel_label);
            }));
}

}
