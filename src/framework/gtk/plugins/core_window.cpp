// "plugin:window|<command>": calls on a window addressed by its label (the caller's own window
// when no label is given). Positions and sizes are physical pixels: GTK's logical pixels times
// the window's scale factor.
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

#include <gtk/gtk.h>

#include <tuple>

namespace framework::plugins {

namespace {

int scale_of(GtkWidget* w) { return std::max(1, gtk_widget_get_scale_factor(w)); }

// The outer frame in root coordinates (logical pixels). A window that was never shown has no
// frame yet; its requested position and size stand in, and for one drawing unseen the place
// where it will appear.
GdkRectangle outer_frame(Window& window)
{
    GtkWidget* widget = window.gtk_window();
    GdkRectangle r {};
    if (auto place = window.unseen_place()) {
        std::tie(r.x, r.y) = *place;
        gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
        return r;
    }
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk && gtk_widget_get_realized(widget)) {
        gdk_window_get_frame_extents(gdk, &r);
        return r;
    }
    gtk_window_get_position(GTK_WINDOW(widget), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
    return r;
}

nlohmann::json monitor_json(GdkMonitor* monitor, int index)
{
    GdkRectangle g {};
    gdk_monitor_get_geometry(monitor, &g);
    GdkRectangle work {};
    gdk_monitor_get_workarea(monitor, &work);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    std::string name = model && *model ? model : "monitor-" + std::to_string(index);
    return {
        { "name", name },
        { "position", { { "x", g.x * scale }, { "y", g.y * scale } } },
        { "size", { { "width", g.width * scale }, { "height", g.height * scale } } },
        { "workArea",
            { { "position", { { "x", work.x * scale }, { "y", work.y * scale } } },
                { "size", { { "width", work.width * scale }, { "height", work.height * scale } } } } },
        { "scaleFactor", scale },
    };
}

int monitor_index(GdkDisplay* display, GdkMonitor* monitor)
{
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i)
        if (gdk_display_get_monitor(display, i) == monitor)
            return i;
    return 0;
}

nlohmann::json all_monitors()
{
    nlohmann::json list = nlohmann::json::array();
    GdkDisplay* display = gdk_display_get_default();
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i), i));
    return list;
}

nlohmann::json window_monitor(Window& window)
{
    GtkWidget* widget = window.gtk_window();
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk = gtk_widget_get_window(widget);
        gdk && gtk_widget_get_realized(widget) && !window.unseen_place()) {
        monitor = gdk_display_get_monitor_at_window(display, gdk);
    } else {
        GdkRectangle r = outer_frame(window);
        monitor = gdk_display_get_monitor_at_point(display, r.x + r.width / 2, r.y + r.height / 2);
    }
    if (!monitor)
        return nullptr;
    return monitor_json(monitor, monitor_index(display, monitor));
}

// Hands the pointer's current press to the window manager as a move of the window.
base::Result<void> start_dragging(GtkWidget* widget)
{
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return base::err("no pointer to drag the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(widget), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return {};
}

struct MoveWatch {
    App* app;
    std::string label;
    int x = G_MININT;
    int y = G_MININT;
};

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data)
{
    auto* watch = static_cast<MoveWatch*>(data);
    Window* window = watch->app->window(watch->label);
    // Placed off the screen to draw unseen: the user has seen no move.
    if (!window || window->unseen_place())
        return FALSE;
    GdkRectangle r = outer_frame(*window);
    int scale = scale_of(widget);
    if (r.x * scale != watch->x || r.y * scale != watch->y) {
        bool first = watch->x == G_MININT;
        watch->x = r.x * scale;
        watch->y = r.y * scale;
        if (!first)
            (void)watch->app->emit("window://moved",
                { { "label", watch->label }, { "x", watch->x }, { "y", watch->y } });
    }
    return FALSE;
}

using Answer = base::Result<nlohmann::ordered_json>;

// Calls about the program's windows as a whole.
struct AppCommand {
    std::string_view name;
    Answer (*run)(App&);
};

const AppCommand k_app_commands[] = {
    { "get_all_windows",
        [](App& app) -> Answer {
            nlohmann::ordered_json labels = nlohmann::ordered_json::array();
            for (Window* w : app.windows())
                labels.push_back(w->label());
            return labels;
        } },
    { "available_monitors", [](App&) -> Answer { return nlohmann::ordered_json(all_monitors()); } },
    { "primary_monitor",
        [](App&) -> Answer {
            GdkDisplay* display = gdk_display_get_default();
            GdkMonitor* m = gdk_display_get_primary_monitor(display);
            if (!m && gdk_display_get_n_monitors(display) > 0)
                m = gdk_display_get_monitor(display, 0);
            return nlohmann::ordered_json(m ? monitor_json(m, monitor_index(display, m)) : nlohmann::json(nullptr));
        } },
    { "cursor_position",
        [](App&) -> Answer {
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            int x = 0, y = 0;
            if (GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr)
                gdk_device_get_position(p, nullptr, &x, &y);
            return nlohmann::ordered_json { { "x", x }, { "y", y } };
        } },
};

// One call on one window: the window, its GTK widget, its scale factor and the call's arguments.
struct Target {
    Window& window;
    GtkWidget* widget;
    GtkWindow* gtk;
    int scale;
    const PluginArgs& args;
};

struct WindowCommand {
    std::string_view name;
    Answer (*run)(const Target&);
};

// Commands that act and answer null.
template<void (*act)(const Target&)>
Answer then_null(const Target& t)
{
    act(t);
    return nlohmann::ordered_json(nullptr);
}

Answer position(const Target& t, bool inner)
{
    GdkRectangle f = outer_frame(t.window);
    int x = f.x, y = f.y;
    if (inner && !t.window.unseen_place())
        if (GdkWindow* gdk = gtk_widget_get_window(t.widget))
            gdk_window_get_origin(gdk, &x, &y);
    return nlohmann::ordered_json { { "x", x * t.scale }, { "y", y * t.scale } };
}

Answer set_position(const Target& t)
{
    auto x = t.args.integer("x");
    auto y = x.ok() ? t.args.integer("y") : base::Result<std::int64_t>(base::err(""));
    if (!x.ok() || !y.ok())
        return base::err(!x.ok() ? x.error() : y.error());
    if (std::abs(*x) > 1'000'000 || std::abs(*y) > 1'000'000)
        return base::err("window position out of range");
    t.window.move(static_cast<int>(*x / t.scale), static_cast<int>(*y / t.scale));
    return nlohmann::ordered_json(nullptr);
}

Answer flag(bool value) { return nlohmann::ordered_json(value); }

const WindowCommand k_window_commands[] = {
    { "show", then_null<[](const Target& t) { t.window.show(); }> },
    { "hide", then_null<[](const Target& t) { t.window.hide(); }> },
    { "minimize", then_null<[](const Target& t) { t.window.minimize(); }> },
    { "set_focus", then_null<[](const Target& t) { t.window.set_focus(); }> },
    { "close", then_null<[](const Target& t) { t.window.close(); }> },
    { "is_visible", [](const Target& t) { return flag(t.window.is_visible()); } },
    { "outer_position", [](const Target& t) { return position(t, false); } },
    { "inner_position", [](const Target& t) { return position(t, true); } },
    { "outer_size",
        [](const Target& t) -> Answer {
            GdkRectangle f = outer_frame(t.window);
            return nlohmann::ordered_json { { "width", f.width * t.scale }, { "height", f.height * t.scale } };
        } },
    { "inner_size",
        [](const Target& t) -> Answer {
            int width = 0, height = 0;
            gtk_window_get_size(t.gtk, &width, &height);
            return nlohmann::ordered_json { { "width", width * t.scale }, { "height", height * t.scale } };
        } },
    { "set_position", set_position },
    { "current_monitor", [](const Target& t) -> Answer { return nlohmann::ordered_json(window_monitor(t.window)); } },
    { "scale_factor", [](const Target& t) -> Answer { return nlohmann::ordered_json(t.scale); } },
    { "start_dragging",
        [](const Target& t) -> Answer {
            TRY(start_dragging(t.widget));
            return nlohmann::ordered_json(nullptr);
        } },
    { "title",
        [](const Target& t) -> Answer {
            const char* title = gtk_window_get_title(t.gtk);
            return nlohmann::ordered_json(title ? title : "");
        } },
    { "is_maximized", [](const Target& t) { return flag(gtk_window_is_maximized(t.gtk)); } },
    { "is_minimized",
        [](const Target& t) {
            GdkWindow* gdk = gtk_widget_get_window(t.widget);
            return flag(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED));
        } },
    { "is_focused", [](const Target& t) { return flag(gtk_window_is_active(t.gtk)); } },
    { "is_decorated", [](const Target& t) { return flag(gtk_window_get_decorated(t.gtk)); } },
    { "is_resizable", [](const Target& t) { return flag(gtk_window_get_resizable(t.gtk)); } },
    { "is_maximizable", [](const Target& t) { return flag(gtk_window_get_resizable(t.gtk)); } },
    { "is_minimizable", [](const Target&) { return flag(true); } },
    { "is_enabled", [](const Target&) { return flag(true); } },
    { "is_closable", [](const Target& t) { return flag(gtk_window_get_deletable(t.gtk)); } },
    { "is_always_on_top", [](const Target&) { return flag(false); } },
    { "theme",
        [](const Target&) -> Answer {
            gboolean dark = FALSE;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            return nlohmann::ordered_json(dark ? "dark" : "light");
        } },
    { "internal_toggle_maximize", then_null<[](const Target& t) {
         if (gtk_window_is_maximized(t.gtk))
             gtk_window_unmaximize(t.gtk);
         else
             gtk_window_maximize(t.gtk);
     }> },
};

void answer(Responder& r, Answer answer)
{
    if (answer.ok())
        r.resolve(std::move(answer).value());
    else
        r.reject(answer.error());
}

class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    void window_created(App& app, Window& window) override
    {
        auto* watch = new MoveWatch { &app, window.label() };
        g_signal_connect_data(
            window.gtk_window(), "configure-event", G_CALLBACK(on_configure), watch,
            +[](gpointer data, GClosure*) { delete static_cast<MoveWatch*>(data); }, GConnectFlags(0));
    }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:window|" + command, call.payload);
        auto& r = call.responder;
        for (const auto& c : k_app_commands)
            if (c.name == command)
                return answer(r, c.run(app)), true;

        // The window is looked up before the command, so a call on a missing window is refused as
        // "window not found" whatever command it names, as it always was.
        auto label = args.optional_text("label");
        if (!label.ok())
            return r.reject(label.error()), true;
        std::string name = label->value_or(call.window_label);
        Window* w = app.window(name);
        if (!w || !w->gtk_window())
            return r.reject("window not found: " + name), true;
        for (const auto& c : k_window_commands) {
            if (c.name != command)
                continue;
            GtkWidget* widget = w->gtk_window();
            answer(r, c.run(Target { *w, widget, GTK_WINDOW(widget), scale_of(widget), args }));
            return true;
        }
        return false;
    }
};

}

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}
