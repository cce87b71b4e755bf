// "plugin:tray|<command>": the tray icon, with a menu from "plugin:menu|new".
//
// Under X11 the tray icon is a GtkStatusIcon (the XEmbed system tray): it reports presses and
// releases of every button, which the page needs for "left click shows the window". Elsewhere
// (Wayland sessions) the icon is an AppIndicator: those hosts show the menu on any click and send
// no click events, so only the menu is available there.
#include "base/log.h"
#include "framework/app.h"
#include "framework/gtk/plugins/core_menu.h"
#include "framework/plugins/core.h"
#include "framework/plugins/resource_args.h"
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
    // g_bytes_new copies the pixels and the pixbuf takes its own reference to that copy, so the
    // result stays valid after both `image` and this local are gone.
    g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    // Rows are packed without padding at 4 bytes a pixel, so an image 32 wide has a row stride of
    // 128. `rgba` must hold width * 4 * height bytes.
    return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct Tray final : Resource {
    // Not owned. It must outlive the icon, because button events are emitted through it.
    App* app = nullptr;
    ResourceTable::Id rid = 0;
    std::string id;
    // The window whose page made it.
    std::string window;
    bool menu_on_left_click = true;
    // create sets exactly one of this and `indicator`, and the set one holds a reference that the
    // destructor gives back. Code that uses either must test it for null.
    GtkStatusIcon* status_icon = nullptr;
    AppIndicator* indicator = nullptr;
    // Owned through the one reference build_gtk_menu returns; null when there is no menu.
    GtkWidget* menu = nullptr;
    // Stays empty until an indicator is given an image.
    std::filesystem::path icon_file;

    ~Tray() override
    {
        if (status_icon) {
            // The handlers were connected with a bare pointer to this object. They are cut before
            // the unref because someone else may still hold the status icon, and a late click
            // would then reach a destroyed tray.
            g_signal_handlers_disconnect_by_data(status_icon, this);
            gtk_status_icon_set_visible(status_icon, FALSE);
            g_object_unref(status_icon);
        }
        if (indicator) {
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator);
        }
        if (menu) {
            // Destroying takes the menu and its entries apart even if another reference remains;
            // the unref then gives back our own. The indicator that shows the menu has been
            // released by now.
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        // The icon file is ours alone and lives in a temporary folder: a removal that fails leaves
        // nothing the user sees.
        if (!icon_file.empty())
            (void)platform::file_io::remove_if_present(icon_file);
    }

    // Takes over the caller's reference to `new_menu` and releases the menu held before, so the
    // caller must not unref it.
    void set_menu(GtkWidget* new_menu)
    {
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        menu = new_menu;
        // A status icon needs no such call, since on_tray_button reads `menu` afresh at every
        // click.
        if (indicator && menu)
            app_indicator_set_menu(indicator, GTK_MENU(menu));
    }

    // With a null image a status icon falls back to a stock themed icon, while an indicator keeps
    // what it shows.
    void set_icon(const Image* image)
    {
        if (status_icon) {
            if (image) {
                // The status icon takes its own reference to the pixbuf, so this one can be
                // dropped at the end of the block.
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

// Serves both presses and releases. GDK sends the plain presses of a double click as well as the
// double one, so a page sees Click Down, Click Up, Click Down, DoubleClick Down, Click Up.
gboolean on_tray_button(GtkStatusIcon*, GdkEventButton* event, gpointer data)
{
    auto* tray = static_cast<Tray*>(data);
    const char* type = event->type == GDK_2BUTTON_PRESS ? "DoubleClick" : "Click";
    // A third quick press also arrives as a plain press, which has already been reported.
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
    // The menu opens on the release, after the event has gone out, so one right click gives the
    // page both Down and Up and opens the menu once. A middle click never opens it.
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
        make_commands();
    }
    std::string_view name() const override { return "tray"; }

    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    void make_commands()
    {
        using arg::Flag;
        using arg::OptionalText;
        using arg::Text;
        using TrayPtr = std::shared_ptr<Tray>;
        // A bare pointer is enough here: m_resources shares ownership of the table and is
        // destroyed after m_commands.
        const ResourceTable* table = m_resources.get();
        const OptionalResourceArg<Menu> menu_arg { "menu", table, "a menu" };
        const OptionalResourceArg<Image> icon_arg { "icon", table, "an image" };
        auto& t = m_commands;
        t.push_back(PluginCommand::make("new", Runs::Main,
            takes(OptionalText { "id" }, menu_arg, icon_arg, Flag { "showMenuOnLeftClick", true },
                OptionalText { "tooltip" }),
            [this](PluginCall& call, const std::optional<std::string>& id, const std::shared_ptr<Menu>& menu,
                const std::shared_ptr<Image>& image, bool on_left, const std::optional<std::string>& tooltip) {
                return create(call.app, call.window_label, id, menu, image, on_left, tooltip);
            }));
        t.push_back(PluginCommand::make("get_by_id", Runs::Main, takes(Text { "id" }),
            [this](PluginCall&, const std::string& id) {
                // The map may still name an icon whose resource has been closed. The lookup by
                // number then finds nothing, and the page gets null just as for an id that was
                // never used.
                auto it = m_by_id.find(id);
                std::shared_ptr<Tray> tray = it == m_by_id.end() ? nullptr : m_resources->get<Tray>(it->second);
                return tray ? nlohmann::json(tray->rid) : nlohmann::json(nullptr);
            }));
        t.push_back(PluginCommand::make("remove_by_id", Runs::Main, takes(Text { "id" }),
            [this](PluginCall&, const std::string& id) {
                auto it = m_by_id.find(id);
                // This local pointer keeps the tray alive through the close, so its destructor
                // runs no earlier than the end of the command.
                std::shared_ptr<Tray> tray = it == m_by_id.end() ? nullptr : m_resources->get<Tray>(it->second);
                if (tray)
                    m_resources->close(tray->rid);
                // The entry goes even when its resource was already closed, which clears a stale
                // name. An unknown id is no error.
                if (it != m_by_id.end())
                    m_by_id.erase(it);
            }));
        // The commands on one tray icon name it by its resource id first.
        const ResourceArg<Tray> rid { "rid", table, "a tray icon" };
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        t.push_back(PluginCommand::make("set_menu", Runs::Main, takes(rid, menu_arg),
            [](PluginCall& call, const TrayPtr& tray, const std::shared_ptr<Menu>& menu) {
                // Without a menu argument the tray's present menu is released and none takes its
                // place.
                tray->set_menu(menu ? build_gtk_menu(call.app, *menu) : nullptr);
            }));
        t.push_back(PluginCommand::make("set_icon", Runs::Main, takes(rid, icon_arg),
            [](PluginCall&, const TrayPtr& tray, const std::shared_ptr<Image>& image) {
                tray->set_icon(image.get());
            }));
        t.push_back(PluginCommand::make("set_tooltip", Runs::Main, takes(rid, OptionalText { "tooltip" }),
            [](PluginCall&, const TrayPtr& tray, const std::optional<std::string>& text) {
                // On an indicator the command succeeds and changes nothing.
                if (tray->status_icon)
                    gtk_status_icon_set_tooltip_text(tray->status_icon, text.value_or("").c_str());
            }));
        t.push_back(PluginCommand::make("set_title", Runs::Main, takes(rid, OptionalText { "title" }),
            [](PluginCall&, const TrayPtr& tray, const std::optional<std::string>& text) {
                if (tray->status_icon)
                    gtk_status_icon_set_title(tray->status_icon, text.value_or("").c_str());
                if (tray->indicator)
                    app_indicator_set_title(tray->indicator, text.value_or("").c_str());
            }));
        t.push_back(PluginCommand::make("set_visible", Runs::Main, takes(rid, Flag { "visible", true }),
            [](PluginCall&, const TrayPtr& tray, bool visible) {
                if (tray->status_icon)
                    gtk_status_icon_set_visible(tray->status_icon, visible);
                if (tray->indicator)
                    app_indicator_set_status(tray->indicator,
                        visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
            }));
        // on_tray_button reads this flag at each release, so the change counts from the next
        // click. An indicator has no such handler and is not affected.
        t.push_back(PluginCommand::make("set_show_menu_on_left_click", Runs::Main, takes(rid, Flag { "onLeft", true }),
            [](PluginCall&, const TrayPtr& tray, bool on) { tray->menu_on_left_click = on; }));
        // Nothing to do on this desktop.
        for (const char* nothing : { "set_icon_as_template", "set_temp_dir_path" })
            t.push_back(PluginCommand::make(nothing, Runs::Main, takes(rid), [](PluginCall&, const TrayPtr&) {}));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // A page that comes in place of another (loaded again after its web process died) makes its
    // tray anew; the earlier page's icon would stay beside it, its clicks reaching no page.
    void page_committed(App&, Window& window) override
    {
        // Entries are erased while walking, so the iterator moves on either by ++ for an icon that
        // is kept or by what erase returns. With icons from windows "main" and "side", a new page
        // in "main" closes only the first.
        for (auto it = m_by_id.begin(); it != m_by_id.end();) {
            auto tray = m_resources->get<Tray>(it->second);
            if (tray && tray->window != window.label()) {
                ++it;
                continue;
            }
            // An entry whose resource is already gone skips the close and is just dropped from the
            // map.
            if (tray) {
                base::log::debug(k_target, "the tray icon " + tray->id + " of an earlier page is removed");
                m_resources->close(tray->rid);
            }
            it = m_by_id.erase(it);
        }
    }

    // Builds the icon in a fixed order: the resource number first, since the default id, the
    // indicator's id and the icon file's name come from it; then the native icon; then image and
    // menu, which are applied to whichever handle exists.
    ResourceTable::Id create(App& app, const std::string& window, const std::optional<std::string>& id,
        const std::shared_ptr<Menu>& menu, const std::shared_ptr<Image>& image, bool on_left,
        const std::optional<std::string>& tooltip)
    {
        auto tray = std::make_shared<Tray>();
        tray->app = &app;
        tray->window = window;
        tray->menu_on_left_click = on_left;
        tray->rid = m_resources->add(tray);
        // Without an id from the page the number serves as text, so tray 7 can be found by id "7".
        tray->id = id.value_or(std::to_string(tray->rid));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (platform::display::is_x11()) {
            tray->status_icon = gtk_status_icon_new();
            // The handlers get a bare pointer and hold no reference, so they do not keep the tray
            // alive; ~Tray disconnects them.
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
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_tray_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<TrayPlugin>(std::move(resources));
}

}
