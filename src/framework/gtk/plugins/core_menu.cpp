// "plugin:menu|<command>": plain text menus, held as resources until the tray shows them.
#include "framework/gtk/plugins/core_menu.h"

#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"

namespace framework::plugins {

namespace {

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

base::Result<std::vector<MenuItem>> items_from(const PluginArgs& args)
{
    nlohmann::json list = args.value("items");
    if (list.is_null())
        return std::vector<MenuItem> {};
    if (!list.is_array())
        return args.fail("items", "expected a list of {id, text, enabled}");
    std::vector<MenuItem> out;
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("text") || !item["text"].is_string())
            return args.fail("items", "every item needs a text");
        MenuItem m;
        m.text = item["text"].get<std::string>();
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

class MenuPlugin final : public Plugin {
public:
    explicit MenuPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "menu"; }

    bool handle(App&, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:menu|" + command, call.payload);
        auto& r = call.responder;
        if (command == "new") {
            auto items = items_from(args);
            if (!items.ok())
                return r.reject(items.error()), true;
            auto menu = std::make_shared<Menu>();
            menu->items = std::move(*items);
            menu->rid = m_resources->add(menu);
            return r.resolve(menu->rid), true;
        }
        if (command == "items") {
            auto rid = args.integer("rid");
            auto menu = rid.ok() ? m_resources->get<Menu>(static_cast<ResourceTable::Id>(*rid)) : nullptr;
            if (!menu)
                return r.reject(rid.ok() ? "resource id " + std::to_string(*rid) + " is not a menu" : rid.error()),
                       true;
            nlohmann::json list = nlohmann::json::array();
            for (const auto& i : menu->items)
                list.push_back({ { "id", i.id }, { "text", i.text }, { "enabled", i.enabled } });
            return r.resolve(list), true;
        }
        return false;
    }

private:
    std::shared_ptr<ResourceTable> m_resources;
};

}

std::unique_ptr<Plugin> make_menu_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<MenuPlugin>(std::move(resources));
}

}
