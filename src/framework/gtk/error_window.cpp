/*
 * Shows a blocking GTK error dialog and turns file paths into displayable text.
 */
#include "framework/error_window.h"

#include <gtk/gtk.h>

namespace framework {

std::string display_name(const std::filesystem::path& path)
{
    gchar* name = g_filename_display_name(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}

bool show_error_window(const std::string& title, const std::string& heading, const std::string& text)
{
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    // Heading and text go through "%s", so a percent sign in them is shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
        heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Runs its own main loop until a response arrives; the dialog still exists afterwards and must
    // be destroyed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return true;
}

}
