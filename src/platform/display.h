// What kind of display GTK opened, for the features that only one kind offers (the XEmbed tray,
// key grabs), and how it draws.
#pragma once

typedef struct _GdkWindow GdkWindow;
typedef struct _GdkRGBA GdkRGBA;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::display {

// Whether GTK's default display is an X11 display (false when none is open). Main thread only.
bool is_x11();

// Whether OpenGL on GTK's default display is drawn by a software rasteriser (no GPU), as EGL's
// device reports it; false when that cannot be told, so a machine with a GPU keeps it. Main
// thread only; the display stays initialised for the web engine, which opens it anyway.
bool gl_is_software();

// The colour the display server fills a realised window with when it is mapped, before the
// program has drawn anything into it (X11; elsewhere nothing is done). Main thread only.
void set_server_background(GdkWindow* window, const GdkRGBA& colour);

// The same with a picture the size of the window: `image` a surface made for the window by
// gdk_window_create_similar_surface, whose drawing has been flushed. The window holds the picture
// until its background changes again, so the caller's reference may go at once. False where the
// picture cannot be the window's background (not X11, not a picture of the display server's,
// another depth than the window's).
bool set_server_background_image(GdkWindow* window, cairo_surface_t* image);

}
