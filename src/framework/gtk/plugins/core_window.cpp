// "plugin:window|<command>": calls on a window addressed by its label (the caller's own window
// when no label is given). Positions and sizes are physical pixels: GTK's logical pixels times
// the window's scale factor.
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

#include <gtk/gtk.h>

#include <cstdlib>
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
    // Asked first because a window being drawn unseen may already have a real GdkWindow, whose
    // frame would give the place off the screen.
    if (auto place = window.unseen_place()) {
        std::tie(r.x, r.y) = *place;
        gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
        return r;
    }
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk && gtk_widget_get_realized(widget)) {
        // These extents include the title bar and borders the window manager adds.
        // gtk_window_get_size leaves those out, so the size can grow once a window is realized.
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
    // The monitor's own scale applies, to its position as well as its size: one at x 1920, 1920 by
    // 1080 logical, with scale 2 is reported at x 3840 and as 3840 by 2160.
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    // The model can be null or empty; the monitor at index 1 is then called "monitor-1".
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

// Finds a monitor by comparing pointers. The index only feeds the fallback name in monitor_json,
// and all_monitors counts the same way, so a nameless monitor has the same name in every answer.
// One that is not found counts as 0.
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

// A realized window that is not being drawn unseen is looked up by its GdkWindow. Otherwise the
// centre of its expected frame decides: at x 1900 and 800 wide the centre is 2300, which lies on
// the second of two monitors 1920 wide. The answer is JSON null when GDK names no monitor.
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
    // The pointer position is already in the logical root coordinates GTK expects, so no scale is
    // applied. The time is that of the event being handled, or GDK_CURRENT_TIME when there is
    // none. The call returns at once and does not wait for the drag to end.
    gtk_window_begin_move_drag(GTK_WINDOW(widget), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return {};
}

// What on_configure remembers for one window. It keeps the label and not a Window pointer, so a
// window that is gone is found missing at the next event instead of being used.
struct MoveWatch {
    App* app;
    std::string label;
    // G_MININT means that no position has been seen yet.
    int x = G_MININT;
    int y = G_MININT;
};

// Also runs when only the size changes, so the position is compared with the last one. At scale 2,
// a first event at x 100 stores 200 silently; a later one at x 110 stores 220 and emits. Positions
// are compared after scaling, so a new scale alone can count as a move.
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
        // The first position is where the window appeared, not a move.
        if (!first)
            (void)watch->app->emit("window://moved",
                { { "label", watch->label }, { "x", watch->x }, { "y", watch->y } });
    }
    // FALSE lets GTK's own configure handling run; stopping the event here would keep the window
    // from taking up its new size.
    return FALSE;
}

nlohmann::ordered_json primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // Some displays name no primary monitor; the first one then stands in, and with no monitors at
    // all the answer is null.
    if (!m && gdk_display_get_n_monitors(display) > 0)
        m = gdk_display_get_monitor(display, 0);
    return nlohmann::ordered_json(m ? monitor_json(m, monitor_index(display, m)) : nlohmann::json(nullptr));
}

nlohmann::ordered_json cursor_position()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // With no seat or no pointer the answer stays 0, 0.
    int x = 0, y = 0;
    if (GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr)
        gdk_device_get_position(p, nullptr, &x, &y);
    return nlohmann::ordered_json { { "x", x }, { "y", y } };
}

// One call on one window: the window, its GTK widget and its scale factor.
struct Target {
    Window& window;
    GtkWidget* widget;
    GtkWindow* gtk;
    int scale;
};

// The window a call is on: the one its "label" names, or the caller's own. A call on a missing
// window is refused as "window not found" before its other arguments are read.
struct TargetWindow {
    const char* key;
    static constexpr const char* type = "string?";
    base::Result<Target> decode(const PluginArgs& args, const PluginCall& call) const
    {
        std::string name = TRY(args.optional_text(key)).value_or(call.window_label);
        Window* w = call.app.window(name);
        // A window without its GTK widget is refused just like an unknown label, so the commands
        // can use `widget` and `gtk` without testing them.
        if (!w || !w->gtk_window())
            return base::err("window not found: " + name);
        GtkWidget* widget = w->gtk_window();
        return Target { *w, widget, GTK_WINDOW(widget), scale_of(widget) };
    }
};

// The inner position is the origin of the content, without the window manager's decorations. With
// the frame at 100, 50, a title bar 30 high and scale 2, outer gives 200, 100 and inner gives 200,
// 160.
nlohmann::ordered_json position(const Target& t, bool inner)
{
    GdkRectangle f = outer_frame(t.window);
    int x = f.x, y = f.y;
    // An unseen window's real origin is off the screen, and an unrealized one has no GdkWindow; in
    // both cases the inner position equals the outer one.
    if (inner && !t.window.unseen_place())
        if (GdkWindow* gdk = gtk_widget_get_window(t.widget))
            gdk_window_get_origin(gdk, &x, &y);
    return nlohmann::ordered_json { { "x", x * t.scale }, { "y", y * t.scale } };
}

nlohmann::ordered_json size(int width, int height, int scale)
{
    return nlohmann::ordered_json { { "width", width * scale }, { "height", height * scale } };
}

// Builds the whole command table. None of the lambdas refers to the plugin, so the table can be
// made before the plugin's constructor body runs.
std::vector<PluginCommand> window_commands()
{
    using arg::Integer;
    std::vector<PluginCommand> t;
    // Calls about the program's windows as a whole.
    t.push_back(PluginCommand::make("get_all_windows", Runs::Main, [](PluginCall& call) {
        nlohmann::ordered_json labels = nlohmann::ordered_json::array();
        for (Window* w : call.app.windows())
            labels.push_back(w->label());
        return labels;
    }));
    t.push_back(PluginCommand::make("available_monitors", Runs::Main,
        [](PluginCall&) { return nlohmann::ordered_json(all_monitors()); }));
    t.push_back(PluginCommand::make("primary_monitor", Runs::Main, [](PluginCall&) { return primary_monitor(); }));
    t.push_back(PluginCommand::make("cursor_position", Runs::Main, [](PluginCall&) { return cursor_position(); }));

    // Calls on one window.
    const TargetWindow window { "label" };
    // Adds a yes-or-no command. `read` is a plain function pointer, so only lambdas without
    // captures fit, and it is copied into the command because this parameter is gone by the time a
    // page calls.
    auto flag = [&](std::string_view name, bool (*read)(const Target&)) {
        t.push_back(PluginCommand::make(name, Runs::Main, takes(window),
            [read](PluginCall&, const Target& w) { return read(w); }));
    };
    t.push_back(
        PluginCommand::make("show", Runs::Main, takes(window), [](PluginCall&, const Target& w) { w.window.show(); }));
    t.push_back(
        PluginCommand::make("hide", Runs::Main, takes(window), [](PluginCall&, const Target& w) { w.window.hide(); }));
    t.push_back(PluginCommand::make("minimize", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { w.window.minimize(); }));
    t.push_back(PluginCommand::make("set_focus", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { w.window.set_focus(); }));
    t.push_back(PluginCommand::make("close", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { w.window.close(); }));
    flag("is_visible", [](const Target& w) { return w.window.is_visible(); });
    t.push_back(PluginCommand::make("outer_position", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { return position(w, false); }));
    t.push_back(PluginCommand::make("inner_position", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { return position(w, true); }));
    // Includes the window manager's decorations once the window is realized; before that it equals
    // inner_size.
    t.push_back(PluginCommand::make("outer_size", Runs::Main, takes(window), [](PluginCall&, const Target& w) {
        GdkRectangle f = outer_frame(w.window);
        return size(f.width, f.height, w.scale);
    }));
    t.push_back(PluginCommand::make("inner_size", Runs::Main, takes(window), [](PluginCall&, const Target& w) {
        int width = 0, height = 0;
        gtk_window_get_size(w.gtk, &width, &height);
        return size(width, height, w.scale);
    }));
    t.push_back(PluginCommand::make("set_position", Runs::Main, takes(window, Integer { "x" }, Integer { "y" }),
        [](PluginCall&, const Target& w, std::int64_t x, std::int64_t y) -> base::Result<void> {
            // The range is checked on the 64-bit values, before the casts to int: 1000000 passes
            // and 1000001 is refused.
            if (std::abs(x) > 1'000'000 || std::abs(y) > 1'000'000)
                return base::err("window position out of range");
            // The division drops the remainder towards zero, so at scale 2 a request for x 301
            // moves the window to logical 150, which is physical 300.
            w.window.move(static_cast<int>(x / w.scale), static_cast<int>(y / w.scale));
            return {};
        }));
    t.push_back(PluginCommand::make("current_monitor", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { return nlohmann::ordered_json(window_monitor(w.window)); }));
    t.push_back(PluginCommand::make("scale_factor", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { return nlohmann::ordered_json(w.scale); }));
    t.push_back(PluginCommand::make("start_dragging", Runs::Main, takes(window),
        [](PluginCall&, const Target& w) { return start_dragging(w.widget); }));
    t.push_back(PluginCommand::make("title", Runs::Main, takes(window), [](PluginCall&, const Target& w) {
        // GTK gives null for a window whose title was never set, and a string cannot be built from
        // null.
        const char* title = gtk_window_get_title(w.gtk);
        return nlohmann::ordered_json(title ? title : "");
    }));
    // The return type is spelled out because GTK answers with gboolean, an int, and a lambda
    // returning int does not convert to the pointer type `flag` takes.
    flag("is_maximized", [](const Target& w) -> bool { return gtk_window_is_maximized(w.gtk); });
    flag("is_minimized", [](const Target& w) -> bool {
        GdkWindow* gdk = gtk_widget_get_window(w.widget);
        // A window not yet realized has no state to read and counts as not minimized.
        return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    });
    flag("is_focused", [](const Target& w) -> bool { return gtk_window_is_active(w.gtk); });
    flag("is_decorated", [](const Target& w) -> bool { return gtk_window_get_decorated(w.gtk); });
    flag("is_resizable", [](const Target& w) -> bool { return gtk_window_get_resizable(w.gtk); });
    // GTK has no separate switch for maximizing, so the answer follows whether the window can be
    // resized.
    flag("is_maximizable", [](const Target& w) -> bool { return gtk_window_get_resizable(w.gtk); });
    // A fixed answer, as is the next one; the window is still looked up, so a wrong label is
    // refused.
    flag("is_minimizable", [](const Target&) { return true; });
    flag("is_enabled", [](const Target&) { return true; });
    flag("is_closable", [](const Target& w) -> bool { return gtk_window_get_deletable(w.gtk); });
    flag("is_always_on_top", [](const Target&) { return false; });
    t.push_back(PluginCommand::make("theme", Runs::Main, takes(window), [](PluginCall&, Target) {
        // This must be a gboolean and not a bool: g_object_get writes a whole int through the
        // pointer. The setting belongs to the program, so every window gets the same answer.
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return nlohmann::ordered_json(dark ? "dark" : "light");
    }));
    t.push_back(
        PluginCommand::make("internal_toggle_maximize", Runs::Main, takes(window), [](PluginCall&, const Target& w) {
            // The window system carries out the change later, so "is_maximized" asked straight
            // after this may still give the old state.
            if (gtk_window_is_maximized(w.gtk))
                gtk_window_unmaximize(w.gtk);
            else
                gtk_window_maximize(w.gtk);
        }));
    return t;
}

class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

    void window_created(App& app, Window& window) override
    {
        // One watch per window, owned by the signal connection: the destroy notify deletes it when
        // the handler goes, at the latest with the widget. `app` is not owned and must outlive the
        // window.
        auto* watch = new MoveWatch { &app, window.label() };
        g_signal_connect_data(
            window.gtk_window(), "configure-event", G_CALLBACK(on_configure), watch,
            +[](gpointer data, GClosure*) { delete static_cast<MoveWatch*>(data); }, GConnectFlags(0));
    }

private:
    std::vector<PluginCommand> m_commands = window_commands();
};

}

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}
