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

// At least 1, because set_position divides by it.
int scale_of(GtkWidget* w) { return std::max(1, gtk_widget_get_scale_factor(w)); }

// The outer frame in root coordinates (logical pixels). A window that was never shown has no
// frame yet; its requested position and size stand in, and for one drawing unseen the place
// where it will appear.
GdkRectangle outer_frame(Window& window)
{
    GtkWidget* widget = window.gtk_window();
    GdkRectangle r {};
    // Asked first because such a window may already have a real frame, but at its place off the
    // screen, which callers must not be told.
    if (auto place = window.unseen_place()) {
        std::tie(r.x, r.y) = *place;
        gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
        return r;
    }
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // The extents include the window manager's title bar and borders. They need a GDK window,
    // which exists only once the widget is realized.
    if (gdk && gtk_widget_get_realized(widget)) {
        gdk_window_get_frame_extents(gdk, &r);
        return r;
    }
    // These sizes leave out the window manager's decorations, so they can be smaller than the
    // frame reported later.
    gtk_window_get_position(GTK_WINDOW(widget), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
    return r;
}

// Turns GDK's logical pixels into physical ones with the monitor's own scale: 1920 by 1080 at x
// 1920 with scale 2 is reported as 3840 by 2160 at x 3840. The index serves only to name a monitor
// without a model.
nlohmann::json monitor_json(GdkMonitor* monitor, int index)
{
    GdkRectangle g {};
    gdk_monitor_get_geometry(monitor, &g);
    GdkRectangle work {};
    // The geometry less the space kept by panels and docks.
    gdk_monitor_get_workarea(monitor, &work);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    // The model may be null or empty; the monitor at index 1 is then called "monitor-1".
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

// Finds the position by comparing pointers in the display's own list. It is the same numbering
// all_monitors uses, so a monitor without a model has one name in both answers.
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
    // GDK can place a realized window itself. One that is not realized, or is drawing off the
    // screen, is judged by the centre of its expected frame: x 100 and width 800 look at x 500.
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
    // Root coordinates in logical pixels, just as the drag call expects them, so no scale is
    // applied.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(widget), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return {};
}

// What one window's move handler remembers. It holds the label and not the window, so each event
// looks the window up afresh and finds null once it is gone. The position is in physical pixels,
// and G_MININT means none has been seen yet.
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
    // Uses the same frame as outer_position, so the event and a later query agree.
    GdkRectangle r = outer_frame(*window);
    int scale = scale_of(widget);
    // Configure events also come for resizes, so only a changed position counts. The first one is
    // merely stored: at scale 2, a window first seen at 100,50 stores 200,100 silently, and a move
    // to 110,50 then emits 220,100.
    if (r.x * scale != watch->x || r.y * scale != watch->y) {
        bool first = watch->x == G_MININT;
        watch->x = r.x * scale;
        watch->y = r.y * scale;
        if (!first)
            (void)watch->app->emit("window://moved",
                { { "label", watch->label }, { "x", watch->x }, { "y", watch->y } });
    }
    // FALSE lets GTK's further handlers see the event too.
    return FALSE;
}

// Handles its commands in one function and not from a command table, because those about a single
// window share the lookup of label, widget and scale. True means the call has been answered; false
// means the responder was not touched.
class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    void window_created(App& app, Window& window) override
    {
        // The signal connection owns the watch: the function passed with it deletes the watch when
        // the handler is disconnected, at the latest with the widget. The app must outlive the
        // window, as the watch keeps a plain pointer to it.
        auto* watch = new MoveWatch { &app, window.label() };
        g_signal_connect_data(
            window.gtk_window(), "configure-event", G_CALLBACK(on_configure), watch,
            +[](gpointer data, GClosure*) { delete static_cast<MoveWatch*>(data); }, GConnectFlags(0));
    }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:window|" + command, call.payload);
        auto& r = call.responder;

        // Calls about the program's windows as a whole.
        if (command == "get_all_windows") {
            nlohmann::json labels = nlohmann::json::array();
            for (Window* w : app.windows())
                labels.push_back(w->label());
            r.resolve(labels);
            return true;
        }
        if (command == "available_monitors") {
            r.resolve(all_monitors());
            return true;
        }
        if (command == "primary_monitor") {
            GdkDisplay* display = gdk_display_get_default();
            GdkMonitor* m = gdk_display_get_primary_monitor(display);
            // A display may name no primary monitor; the first one then serves, and null is left
            // for a display with none.
            if (!m && gdk_display_get_n_monitors(display) > 0)
                m = gdk_display_get_monitor(display, 0);
            r.resolve(m ? monitor_json(m, monitor_index(display, m)) : nlohmann::json(nullptr));
            return true;
        }
        if (command == "cursor_position") {
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            int x = 0, y = 0;
            // Without a pointer device the answer stays 0, 0.
            if (GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr)
                gdk_device_get_position(p, nullptr, &x, &y);
            r.resolve({ { "x", x }, { "y", y } });
            return true;
        }

        auto label = args.optional_text("label");
        if (!label.ok()) {
            r.reject(label.error());
            return true;
        }
        std::string name = label->value_or(call.window_label);
        Window* w = app.window(name);
        // A window may be listed without a GTK window behind it; everything below needs both.
        if (!w || !w->gtk_window()) {
            r.reject("window not found: " + name);
            return true;
        }
        GtkWidget* gw = w->gtk_window();
        GtkWindow* gwin = GTK_WINDOW(gw);
        int scale = scale_of(gw);

        // Commands that act fall through to the null answer at the end. Queries and failures
        // answer and return on the spot; one that fell through would be answered twice.
        if (command == "show")
            w->show();
        else if (command == "hide")
            w->hide();
        else if (command == "minimize")
            w->minimize();
        else if (command == "set_focus")
            w->set_focus();
        else if (command == "close")
            w->close();
        else if (command == "is_visible")
            return r.resolve(w->is_visible()), true;
        else if (command == "outer_position" || command == "inner_position") {
            GdkRectangle f = outer_frame(*w);
            int x = f.x, y = f.y;
            // The origin is that of the content, inside the title bar and borders. While the
            // window draws unseen it would be the place off the screen, so the outer position is
            // kept, as it is when there is no GDK window.
            if (command == "inner_position" && !w->unseen_place())
                if (GdkWindow* gdk = gtk_widget_get_window(gw))
                    gdk_window_get_origin(gdk, &x, &y);
            return r.resolve({ { "x", x * scale }, { "y", y * scale } }), true;
        } else if (command == "outer_size") {
            GdkRectangle f = outer_frame(*w);
            return r.resolve({ { "width", f.width * scale }, { "height", f.height * scale } }), true;
        } else if (command == "inner_size") {
            int width = 0, height = 0;
            gtk_window_get_size(gwin, &width, &height);
            return r.resolve({ { "width", width * scale }, { "height", height * scale } }), true;
        } else if (command == "set_position") {
            auto x = args.integer("x");
            // When x fails, y is not read, and the page is told about x.
            auto y = x.ok() ? args.integer("y") : base::Result<std::int64_t>(base::err(""));
            if (!x.ok() || !y.ok())
                return r.reject(!x.ok() ? x.error() : y.error()), true;
            // The limit is in physical pixels, as sent: 1000000 passes and 1000001 is refused.
            if (std::abs(*x) > 1'000'000 || std::abs(*y) > 1'000'000)
                return r.reject("window position out of range"), true;
            // The division drops the remainder, so at scale 2 an x of 301 becomes 150 logical
            // pixels, which is 300 physical.
            w->move(static_cast<int>(*x / scale), static_cast<int>(*y / scale));
        } else if (command == "current_monitor") {
            return r.resolve(window_monitor(*w)), true;
        } else if (command == "scale_factor") {
            return r.resolve(scale), true;
        } else if (command == "start_dragging") {
            // Success means the window manager was asked to take over, not that the drag has
            // ended.
            if (auto d = start_dragging(gw); !d.ok())
                return r.reject(d.error()), true;
        } else if (command == "title") {
            const char* t = gtk_window_get_title(gwin);
            return r.resolve(t ? t : ""), true;
        } else if (command == "is_maximized") {
            return r.resolve(static_cast<bool>(gtk_window_is_maximized(gwin))), true;
        } else if (command == "is_minimized") {
            // The minimized state is kept on the GDK window, so a window that has none yet answers
            // false.
            GdkWindow* gdk = gtk_widget_get_window(gw);
            return r.resolve(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)), true;
        } else if (command == "is_focused") {
            return r.resolve(static_cast<bool>(gtk_window_is_active(gwin))), true;
        } else if (command == "is_decorated") {
            return r.resolve(static_cast<bool>(gtk_window_get_decorated(gwin))), true;
        } else if (command == "is_resizable" || command == "is_maximizable") {
            // GTK 3 windows have no separate maximizable setting, so both answers follow the
            // resizable one.
            return r.resolve(static_cast<bool>(gtk_window_get_resizable(gwin))), true;
        } else if (command == "is_minimizable" || command == "is_enabled") {
            return r.resolve(true), true;
        } else if (command == "is_closable") {
            return r.resolve(static_cast<bool>(gtk_window_get_deletable(gwin))), true;
        } else if (command == "is_always_on_top") {
            return r.resolve(false), true;
        } else if (command == "theme") {
            // Must be a gboolean: g_object_get writes through the pointer with that size, which is
            // wider than a bool. The setting belongs to the whole application, so the label makes
            // no difference to the answer.
            gboolean dark = FALSE;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            return r.resolve(dark ? "dark" : "light"), true;
        } else if (command == "internal_toggle_maximize") {
            // Both calls are requests to the window manager, so is_maximized may still give the
            // old state just after the answer.
            if (gtk_window_is_maximized(gwin))
                gtk_window_unmaximize(gwin);
            else
                gtk_window_maximize(gwin);
        } else {
            // Reached only after the label and window were found; an unknown command for a missing
            // window is rejected above as "window not found".
            return false;
        }
        r.resolve(nullptr);
        return true;
    }
};

}

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}
