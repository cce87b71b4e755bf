// "plugin:menu|<command>": plain text menus, held as resources until the tray shows them.
#include "framework/gtk/plugins/core_menu.h"

#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/plugins/resource_args.h"

namespace framework::plugins {

namespace {

// Turns a list of items sent by a page into a stored menu and, when asked, into a GTK menu. The
// "new" command decodes the items and puts them in the shared resource table; build_gtk_menu later
// copies what it needs out of such a menu, so the widgets do not depend on the stored one. Each
// entry carries its own small click record, from which a choice goes out as an event naming the
// menu and the item.
struct ItemClick {
    App* app;
    ResourceTable::Id menu;
    std::string id;
};

}

GtkWidget* build_gtk_menu(App& app, const Menu& menu)
{
    GtkWidget* gtk_menu = gtk_menu_new();
    for (const auto& item : menu.items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        // The closure's destroy notify frees the click record when the handler goes, so nothing
        // else may delete it. `app` is kept as a bare pointer and must outlive the GTK menu.
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* click = static_cast<ItemClick*>(data);
                (void)click->app->emit("menu://click", { { "menu", click->menu }, { "id", click->id } });
            }),
            new ItemClick { &app, menu.rid, item.id },
            +[](gpointer data, GClosure*) { delete static_cast<ItemClick*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), entry);
        gtk_widget_show(entry);
    }
    g_object_ref_sink(gtk_menu);
    return gtk_menu;
}

namespace {

// A menu's items: a list of {id, text, enabled}; absent or null is no item.
struct Items {
    const char* key;
    static constexpr const char* type = "json?";
    base::Result<std::vector<MenuItem>> decode(const PluginArgs& args) const
    {
        nlohmann::json list = args.value(key);
        if (list.is_null())
            return std::vector<MenuItem> {};
        if (!list.is_array())
            return args.fail(key, "expected a list of {id, text, enabled}");
        std::vector<MenuItem> out;
        for (const auto& item : list) {
            // One bad item refuses the whole list. The presence test comes first because reading a
            // missing key from a const JSON object is undefined.
            if (!item.is_object() || !item.contains("text") || !item["text"].is_string())
                return args.fail(key, "every item needs a text");
            MenuItem m;
            m.text = item["text"].get<std::string>();
            // Without a string id the text stands in: {"text": "Quit"} and {"id": 5, "text":
            // "Quit"} both get the id "Quit".
            if (auto id = item.find("id"); id != item.end() && id->is_string())
                m.id = id->get<std::string>();
            else
                m.id = m.text;
            if (auto en = item.find("enabled"); en != item.end() && en->is_boolean())
                m.enabled = en->get<bool>();
            out.push_back(std::move(m));
        }
        return out;
    }
};

class MenuPlugin final : public Plugin {
public:
    explicit MenuPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
        m_commands.push_back(PluginCommand::make("new", Runs::Main, takes(Items { "items" }),
            [this](PluginCall&, std::vector<MenuItem> items) {
                auto menu = std::make_shared<Menu>();
                menu->items = std::move(items);
                // The table hands out the id, so the menu learns its own only after it is added.
                // Clicks report this number.
                menu->rid = m_resources->add(menu);
                return menu->rid;
            }));
        // The table comes from the member because the constructor's parameter has been moved from.
        // m_resources is declared before m_commands, so it is destroyed after the commands that
        // hold this bare pointer.
        m_commands.push_back(
            PluginCommand::make("items", Runs::Main, takes(ResourceArg<Menu> { "rid", m_resources.get(), "a menu" }),
                [](PluginCall&, const std::shared_ptr<Menu>& menu) {
                    nlohmann::json list = nlohmann::json::array();
                    for (const auto& i : menu->items)
                        list.push_back({ { "id", i.id }, { "text", i.text }, { "enabled", i.enabled } });
                    return list;
                }));
    }
    std::string_view name() const override { return "menu"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::shared_ptr<ResourceTable> m_resources;
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_menu_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<MenuPlugin>(std::move(resources));
}

}
