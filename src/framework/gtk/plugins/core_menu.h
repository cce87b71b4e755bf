// The plain text menu: the resource "plugin:menu|new" makes, which the tray shows.
#pragma once

#include "framework/plugins/resources.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace framework {
class App;
}

namespace framework::plugins {

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

struct Menu final : Resource {
    ResourceTable::Id rid = 0;
    std::vector<MenuItem> items;
};

// A GtkMenu of `menu`'s items, whose choice emits "menu://click" with the menu's id and the item's.
// The caller owns the one reference (already sunk).
GtkWidget* build_gtk_menu(App& app, const Menu& menu);

}
