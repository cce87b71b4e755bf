/* The start-up anchor: the least a GTK3 + WebKitGTK program does before its page can talk to it.
 * One shown window with one web view whose page sends one script message at once; the program
 * prints the wall-clock time of that message in microseconds and quits, or with --stay keeps its
 * window (a line of text on the page) until it is ended, for watching its first painted frame. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/time.h>
#include <webkit2/webkit2.h>

static gboolean stay;

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data)
{
    (void)manager;
    (void)result;
    (void)data;
    if (stay)
        return;
    struct timeval tv;
    gettimeofday(&tv, NULL);
    printf("%lld\n", (long long)tv.tv_sec * 1000000 + tv.tv_usec);
    fflush(stdout);
    gtk_main_quit();
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    stay = argc > 1 && g_str_equal(argv[1], "--stay");
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::ready", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "ready");
    GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
        "<!doctype html><html><body><div id=app>HALVORN.KAV</div>"
        "<script>window.webkit.messageHandlers.ready.postMessage('up')</script></body></html>",
        "file:///");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
