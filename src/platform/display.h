// What kind of display GTK opened, for the features that only one kind offers (the XEmbed tray,
// key grabs).
#pragma once

namespace platform::display {

// Whether GTK's default display is an X11 display (false when none is open). Main thread only.
bool is_x11();

}
