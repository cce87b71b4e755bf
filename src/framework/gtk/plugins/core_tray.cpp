// "plugin:tray|<command>": the tray icon, with a menu from "plugin:menu|new".
//
// Under X11 the tray icon is a GtkStatusIcon (the XEmbed system tray): it reports presses and
// releases of every button, which the page needs for "left click shows the window". Elsewhere
// (Wayland sessions) the icon is an AppIndicator: those hosts show the menu on any click and send
// no click events, so only the menu is available there.
#include "base/log.h"
#include "framework/app.h"
#include "framework/gtk/plugins/core_menu.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"
#include "framework/window.h"
#include "platform/display.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::tray";

// A new pixbuf holding a copy of `image`; the caller owns it.
GdkPixbuf* pixbuf_of(const Image& image)
{
    g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct Tray final : Resource {
    App* app = nullptr;
    ResourceTable::Id rid = 0;
    std::string id;
    // The window whose page made it.
    std::string window;
    bool menu_on_left_click = true;
    GtkStatusIcon* status_icon = nullptr;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    std::filesystem::path icon_file;

    ~Tray() override
    {
        if (status_icon) {
            g_signal_handlers_disconnect_by_data(status_icon, this);
            gtk_status_icon_set_visible(status_icon, FALSE);
            g_object_unref(status_icon);
        }
        if (indicator) {
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator);
        }
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        // The icon file is ours alone and lives in a temporary folder: a removal that fails leaves
        // nothing the user sees.
        if (!icon_file.empty())
            (void)platform::file_io::remove_if_present(icon_file);
    }

    void set_menu(GtkWidget* new_menu)
    {
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        menu = new_menu;
        if (indicator && menu)
            app_indicator_set_menu(indicator, GTK_MENU(menu));
    }

    void set_icon(const Image* image)
    {
        if (status_icon) {
            if (image) {
                g_autoptr(GdkPixbuf) pixbuf = pixbuf_of(*image);
                gtk_status_icon_set_from_pixbuf(status_icon, pixbuf);
            } else {
                gtk_status_icon_set_from_icon_name(status_icon, "application-x-executable");
            }
        }
        if (indicator && image) {
            // An indicator takes its icon from a file.
            icon_file = platform::folders::runtime_dir().value_or(platform::folders::temp_dir())
                / ("halvorn-tray-" + std::to_string(platform::process::current_id()) + "-" + std::to_string(rid)
                    + ".png");
            g_autoptr(GdkPixbuf) pixbuf = pixbuf_of(*image);
            if (gdk_pixbuf_save(pixbuf, icon_file.c_str(), "png", nullptr, nullptr))
                app_indicator_set_icon_full(indicator, icon_file.c_str(), "");
        }
    }
};

const char* button_name(guint button)
{
    switch (button) {
    case 1:
        return "Left";
    case 2:
        return "Middle";
    case 3:
        return "Right";
    default:
        return "Other";
    }
}

gboolean on_tray_button(GtkStatusIcon*, GdkEventButton* event, gpointer data)
{
    auto* tray = static_cast<Tray*>(data);
    const char* type = event->type == GDK_2BUTTON_PRESS ? "DoubleClick" : "Click";
    if (event->type == GDK_3BUTTON_PRESS)
        return FALSE;
    bool up = event->type == GDK_BUTTON_RELEASE;
    (void)tray->app->emit("tray://click",
        {
            { "rid", tray->rid },
            { "id", tray->id },
            { "type", type },
            { "button", button_name(event->button) },
            { "buttonState", up ? "Up" : "Down" },
            { "position", { { "x", event->x_root }, { "y", event->y_root } } },
        });
    bool opens_menu = event->button == 3 || (event->button == 1 && tray->menu_on_left_click);
    if (up && opens_menu && tray->menu)
        gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), reinterpret_cast<GdkEvent*>(event));
    return FALSE;
}

G_GNUC_END_IGNORE_DEPRECATIONS

class TrayPlugin final : public Plugin {
public:
    explicit TrayPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "tray"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:tray|" + command, call.payload);
        auto& r = call.responder;
        if (command == "new") {
            auto created = create(app, args, call.window_label);
            return created.ok() ? r.resolve(*created) : r.reject(created.error()), true;
        }
        if (command == "get_by_id" || command == "remove_by_id") {
            auto id = args.text("id");
            if (!id.ok())
                return r.reject(id.error()), true;
            auto it = m_by_id.find(*id);
            std::shared_ptr<Tray> tray = it == m_by_id.end() ? nullptr : m_resources->get<Tray>(it->second);
            if (command == "get_by_id")
                return r.resolve(tray ? nlohmann::json(tray->rid) : nlohmann::json(nullptr)), true;
            if (tray)
                m_resources->close(tray->rid);
            if (it != m_by_id.end())
                m_by_id.erase(it);
            return r.resolve(nullptr), true;
        }

        auto rid = args.integer("rid");
        auto tray = rid.ok() ? m_resources->get<Tray>(static_cast<ResourceTable::Id>(*rid)) : nullptr;
        if (!tray)
            return r.reject(rid.ok() ? "resource id " + std::to_string(*rid) + " is not a tray icon" : rid.error()),
                   true;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (command == "set_menu") {
            auto menu = menu_of(args);
            if (!menu.ok())
                return r.reject(menu.error()), true;
            tray->set_menu(*menu ? build_gtk_menu(app, **menu) : nullptr);
        } else if (command == "set_icon") {
            auto image = image_of(args, "icon");
            if (!image.ok())
                return r.reject(image.error()), true;
            tray->set_icon(image->get());
        } else if (command == "set_tooltip") {
            auto text = args.optional_text("tooltip");
            if (!text.ok())
                return r.reject(text.error()), true;
            if (tray->status_icon)
                gtk_status_icon_set_tooltip_text(tray->status_icon, text->value_or("").c_str());
        } else if (command == "set_title") {
            auto text = args.optional_text("title");
            if (!text.ok())
                return r.reject(text.error()), true;
            if (tray->status_icon)
                gtk_status_icon_set_title(tray->status_icon, text->value_or("").c_str());
            if (tray->indicator)
                app_indicator_set_title(tray->indicator, text->value_or("").c_str());
        } else if (command == "set_visible") {
            auto visible = args.boolean("visible", true);
            if (!visible.ok())
                return r.reject(visible.error()), true;
            if (tray->status_icon)
                gtk_status_icon_set_visible(tray->status_icon, *visible);
            if (tray->indicator)
                app_indicator_set_status(tray->indicator,
                    *visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
        } else if (command == "set_show_menu_on_left_click") {
            auto on = args.boolean("onLeft", true);
            if (!on.ok())
                return r.reject(on.error()), true;
            tray->menu_on_left_click = *on;
        } else if (command == "set_icon_as_template" || command == "set_temp_dir_path") {
            // Nothing to do on this desktop.
        } else {
            return false;
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        r.resolve(nullptr);
        return true;
    }

private:
    base::Result<std::shared_ptr<Menu>> menu_of(const PluginArgs& args)
    {
        auto rid = TRY(args.optional_integer("menu"));
        if (!rid)
            return std::shared_ptr<Menu>();
        auto menu = m_resources->get<Menu>(static_cast<ResourceTable::Id>(*rid));
        if (!menu)
            return base::err("resource id " + std::to_string(*rid) + " is not a menu");
        return menu;
    }

    base::Result<std::shared_ptr<Image>> image_of(const PluginArgs& args, const char* key)
    {
        auto rid = TRY(args.optional_integer(key));
        if (!rid)
            return std::shared_ptr<Image>();
        auto image = m_resources->get<Image>(static_cast<ResourceTable::Id>(*rid));
        if (!image)
            return base::err("resource id " + std::to_string(*rid) + " is not an image");
        return image;
    }

    // A page that comes in place of another (loaded again after its web process died) makes its
    // tray anew; the earlier page's icon would stay beside it, its clicks reaching no page.
    void page_committed(App&, Window& window) override
    {
        for (auto it = m_by_id.begin(); it != m_by_id.end();) {
            auto tray = m_resources->get<Tray>(it->second);
            if (tray && tray->window != window.label()) {
                ++it;
                continue;
            }
            if (tray) {
                base::log::debug(k_target, "the tray icon " + tray->id + " of an earlier page is removed");
                m_resources->close(tray->rid);
            }
            it = m_by_id.erase(it);
        }
    }

    base::Result<ResourceTable::Id> create(App& app, const PluginArgs& args, const std::string& window)
    {
        auto id = TRY(args.optional_text("id"));
        auto menu = TRY(menu_of(args));
        auto image = TRY(image_of(args, "icon"));
        bool on_left = TRY(args.boolean("showMenuOnLeftClick", true));
        auto tooltip = TRY(args.optional_text("tooltip"));

        auto tray = std::make_shared<Tray>();
        tray->app = &app;
        tray->window = window;
        tray->menu_on_left_click = on_left;
        tray->rid = m_resources->add(tray);
        tray->id = id.value_or(std::to_string(tray->rid));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (platform::display::is_x11()) {
            tray->status_icon = gtk_status_icon_new();
            g_signal_connect(tray->status_icon, "button-press-event", G_CALLBACK(on_tray_button), tray.get());
            g_signal_connect(tray->status_icon, "button-release-event", G_CALLBACK(on_tray_button), tray.get());
            if (tooltip)
                gtk_status_icon_set_tooltip_text(tray->status_icon, tooltip->c_str());
            gtk_status_icon_set_title(tray->status_icon, app.context().config.product_name.c_str());
        } else {
            std::string indicator_id = app.context().config.identifier + "-" + tray->id;
            tray->indicator = app_indicator_new(indicator_id.c_str(), "application-x-executable",
                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
            app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
            base::log::info(k_target, "no X11 display: the tray icon is an indicator and reports no clicks");
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        tray->set_icon(image.get());
        tray->set_menu(menu ? build_gtk_menu(app, *menu) : nullptr);
        if (tray->indicator && !tray->menu)
            tray->set_menu(build_gtk_menu(app, Menu {})); // an indicator shows only with a menu
        m_by_id[tray->id] = tray->rid;
        return tray->rid;
    }

    std::shared_ptr<ResourceTable> m_resources;
    std::map<std::string, ResourceTable::Id> m_by_id;
};

}

std::unique_ptr<Plugin> make_tray_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<TrayPlugin>(std::move(resources));
}

}
