#include "platform/display.h"

#include <gdk/gdkx.h>

namespace platform::display {

bool is_x11()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

}
