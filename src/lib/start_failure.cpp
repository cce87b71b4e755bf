#include "lib/start_failure.h"

#include "base/log.h"

#include <gtk/gtk.h>

namespace lib {

namespace {
constexpr std::string_view k_target = "halvorn_lib::lib::run";

// A path's bytes as text to show: a byte that is not UTF-8 becomes a replacement character.
std::string display_name(const std::filesystem::path& path)
{
    gchar* name = g_filename_display_name(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}
}

void report_start_failure(const std::string& reason, const std::filesystem::path& folder)
{
    const std::string where = folder.empty() ? std::string {} : display_name(folder);
    const std::string text = where.empty() ? reason : where + ": " + reason;
    base::log::error(k_target, "HALVORN.KAV cannot start: " + text);
    if (!gtk_init_check(nullptr, nullptr))
        return;
    const std::string heading = where.empty() ? std::string("HALVORN.KAV cannot start")
                                              : "HALVORN.KAV cannot unpack winget into " + where;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
        heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "HALVORN.KAV");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}
