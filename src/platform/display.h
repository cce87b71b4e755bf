// What kind of display GTK opened, for the features that only one kind offers (the XEmbed tray,
// key grabs), and how it draws.
#pragma once

typedef struct _GdkWindow GdkWindow;
typedef struct _GdkRGBA GdkRGBA;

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

}
