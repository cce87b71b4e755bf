#include "platform/display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <cstring>

namespace platform::display {

bool is_x11()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

bool gl_is_software()
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_EXT_device_query"))
        return false;
    auto query_display = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(
        eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto query_device = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_display || !query_device)
        return false;
    GdkDisplay* gdk = gdk_display_get_default();
    EGLDisplay egl = gdk && GDK_IS_X11_DISPLAY(gdk)
        ? eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(gdk_x11_display_get_xdisplay(gdk)))
        : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr))
        return false;
    EGLAttrib device = 0;
    if (!query_display(egl, EGL_DEVICE_EXT, &device) || !device)
        return false;
    // EGL answers the device as an attribute value, a pointer held in an integer.
    auto* handle = reinterpret_cast<EGLDeviceEXT>(device); // NOLINT(performance-no-int-to-ptr): EGL's own form
    const char* extensions = query_device(handle, EGL_EXTENSIONS);
    return extensions && std::strstr(extensions, "EGL_MESA_device_software");
}

namespace {

unsigned long channel(double value, guint32 mask, int shift, int precision)
{
    auto top = static_cast<unsigned long>((1ul << precision) - 1);
    return (static_cast<unsigned long>(std::lround(value * static_cast<double>(top))) << shift) & mask;
}

}

// GDK keeps a background of its own for each window and puts it back on the server whenever it has
// set the server's aside for a moment (around a map, a move or a window manager's reparenting),
// and its default is the root window's background: each background is told to GDK first, so that
// it is this one that comes back.
void set_server_background(GdkWindow* window, const GdkRGBA& colour)
{
    if (!window || !GDK_IS_X11_WINDOW(window))
        return;
    GdkRGBA opaque = colour;
    opaque.alpha = 1.0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(window, &opaque);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkVisual* visual = gdk_window_get_visual(window);
    guint32 mask[3];
    int shift[3], precision[3];
    gdk_visual_get_red_pixel_details(visual, &mask[0], &shift[0], &precision[0]);
    gdk_visual_get_green_pixel_details(visual, &mask[1], &shift[1], &precision[1]);
    gdk_visual_get_blue_pixel_details(visual, &mask[2], &shift[2], &precision[2]);
    unsigned long pixel = channel(colour.red, mask[0], shift[0], precision[0])
        | channel(colour.green, mask[1], shift[1], precision[1])
        | channel(colour.blue, mask[2], shift[2], precision[2]);
    // A visual with an alpha channel: whatever the colour masks leave out is alpha, opaque here.
    if (gdk_visual_get_depth(visual) == 32)
        pixel |= ~static_cast<unsigned long>(mask[0] | mask[1] | mask[2]) & 0xffffffffu;
    XSetWindowBackground(gdk_x11_display_get_xdisplay(gdk_window_get_display(window)), gdk_x11_window_get_xid(window),
        pixel);
}

bool set_server_background_image(GdkWindow* window, cairo_surface_t* image)
{
    if (!window || !GDK_IS_X11_WINDOW(window) || !image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_XLIB
        || cairo_xlib_surface_get_depth(image) != gdk_visual_get_depth(gdk_window_get_visual(window)))
        return false;
    // GDK hands a picture of the display server's, of the window's depth, to the server as the
    // window's background pixmap, and holds it as long as it is the background.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(window, pattern);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_pattern_destroy(pattern);
    return true;
}

}
