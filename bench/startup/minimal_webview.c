/* The start-up anchor: the least a GTK3 + WebKitGTK program does before its page can talk to it.
 * One shown window with one web view whose page sends one script message at once; the program
 * prints the wall-clock time of that message in microseconds and quits, or with --stay keeps its
 * window (a line of text on the page, on a background of its own, ANCHOR_COLOUR) until it is
 * ended, for watching its first painted frame.
 * It draws as the program does: without a GPU (EGL's device a software rasteriser) on the CPU and
 * without a compositor, unless the environment names either setting. */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <webkit2/webkit2.h>

static gboolean stay;

#define ANCHOR_COLOUR "#fcfbf0"

static gboolean gl_is_software(void)
{
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !strstr(client, "EGL_EXT_device_query"))
        return FALSE;
    PFNEGLQUERYDISPLAYATTRIBEXTPROC query_display = (PFNEGLQUERYDISPLAYATTRIBEXTPROC)eglGetProcAddress("eglQueryDisplayAttribEXT");
    PFNEGLQUERYDEVICESTRINGEXTPROC query_device = (PFNEGLQUERYDEVICESTRINGEXTPROC)eglGetProcAddress("eglQueryDeviceStringEXT");
    GdkDisplay *gdk = gdk_display_get_default();
    if (!query_display || !query_device || !gdk || !GDK_IS_X11_DISPLAY(gdk))
        return FALSE;
    EGLDisplay egl = eglGetDisplay((EGLNativeDisplayType)gdk_x11_display_get_xdisplay(gdk));
    EGLAttrib device = 0;
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, NULL, NULL) || !query_display(egl, EGL_DEVICE_EXT, &device) || !device)
        return FALSE;
    const char *extensions = query_device((EGLDeviceEXT)device, EGL_EXTENSIONS);
    return extensions && strstr(extensions, "EGL_MESA_device_software");
}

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
    gboolean cpu = !g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") && !g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") && gl_is_software();
    if (cpu)
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", TRUE);
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::ready", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "ready");
    GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
    if (cpu)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
        "<!doctype html><html style='background: " ANCHOR_COLOUR "'><body><div id=app>HALVORN.KAV</div>"
        "<script>window.webkit.messageHandlers.ready.postMessage('up')</script></body></html>",
        "file:///");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
