#include "framework/window.h"

#include "base/log.h"
#include "framework/app.h"
#include "framework/error_window.h"
#include "framework/gtk/asset_protocol.h"
#include "framework/ipc.h"
#include "framework/runtime.h"
#include "platform/display.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <utility>
#include <webkit2/webkit2.h>

namespace framework {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::window";

bool opens_in_shell(std::string_view uri)
{
    for (std::string_view scheme : { "http:", "https:", "mailto:", "tel:" })
        if (uri.substr(0, scheme.size()) == scheme)
            return true;
    return false;
}

void open_in_shell(const char* uri)
{
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
        base::log::warn(k_target,
            std::string("cannot open ") + uri + ": " + (error ? error->message : "unknown error"));
}

// A link that asks for a new window never opens one inside the program: web addresses, mail and
// telephone links go to the desktop's default handler, anything else is dropped.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri && opens_in_shell(uri))
        open_in_shell(uri);
    return nullptr;
}

// The main frame stays on the application's own pages; web addresses open in the browser instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || ipc::is_trusted_uri(uri) || std::string_view(uri) == "about:blank")
        return FALSE;
    if (opens_in_shell(uri) && webkit_navigation_action_is_user_gesture(action))
        open_in_shell(uri);
    base::log::info(k_target, std::string("blocked a navigation away from the application to ") + uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data)
{
    auto* app = static_cast<App*>(data);
    Window* main = app->window("main");
    if (!main && !app->windows().empty())
        main = app->windows().front();
    return main ? main->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* app = static_cast<App*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context().config.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), app);
}

// Without a GPU, the web process draws through a software OpenGL rasteriser: compiling its shaders
// holds the window's first frame back by a few hundred milliseconds and costs tens of megabytes,
// where drawing on the CPU does neither. Chosen before the web process starts (it reads the
// setting from its environment); a choice the user made there stays. The pages are then also
// put together on the CPU, without a compositor: the compositor's software shaders cost its
// start a few hundred milliseconds of CPU, and its frames reach the window on a channel of their
// own, where a page painted without one arrives in order with the page's answers (see `show`).
// Whether the views composite; a user who named either setting keeps WebKit's own choice.
// A session driven by WebDriver keeps the compositor: WebKit takes its screenshots from the
// compositor's frames, and for a page painted without one the screenshot never completes, which
// holds every later command of the session.
bool g_composite = true;

void choose_renderer(bool automation)
{
    constexpr const char* k_cpu_rendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    constexpr const char* k_compositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
    if (g_getenv(k_cpu_rendering) || g_getenv(k_compositing) || !platform::display::gl_is_software())
        return;
    g_setenv(k_cpu_rendering, "1", TRUE);
    if (automation) {
        base::log::info(k_target, "OpenGL is drawn in software here: the web view draws on the CPU");
        return;
    }
    g_composite = false;
    base::log::info(k_target, "OpenGL is drawn in software here: the web view draws and composites on the CPU");
}

WebKitWebContext* shared_web_context(App& app)
{
    static WebKitWebContext* context = nullptr;
    if (context)
        return context;
    choose_renderer(app.options().automation);
    context = webkit_web_context_new();
    asset_protocol::register_scheme(context, app.context().assets);
    if (app.options().automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
    }
    return context;
}

}

Window::Window(App& app, const WindowConfig& config)
    : m_app(app)
    , m_label(config.label)
{
}

Window::~Window()
{
    drop_pending_show();
    m_unseen.stop_clock();
    if (m_background)
        g_object_unref(m_background);
    if (m_window) {
        // The web view lives as long as the window that holds it.
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

base::Result<Window*> Window::create(App& app, const WindowConfig& config)
{
    auto* self = new Window(app, config);

    // The view holds the manager from here on.
    g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
    self->m_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(app), "user-content-manager", manager,
            "is-controlled-by-automation", app.options().automation ? TRUE : FALSE, nullptr));
    ipc::attach(app, *self, manager);

    WebKitSettings* settings = webkit_web_view_get_settings(self->m_view);
    if (!g_composite)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, config.devtools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(self->m_view, "create", G_CALLBACK(on_create), self);
    g_signal_connect(self->m_view, "decide-policy", G_CALLBACK(on_decide_policy), self);
    g_signal_connect(self->m_view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_COMMITTED)
                static_cast<Window*>(data)->m_app.page_committed(*static_cast<Window*>(data));
        }),
        self);
    g_signal_connect(self->m_view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
            static_cast<Window*>(data)->page_lost(reason);
        }),
        self);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->m_window = window;
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(window), config.focus);
    if (config.min_width || config.min_height) {
        GdkGeometry hints {};
        hints.min_width = config.min_width.value_or(0);
        hints.min_height = config.min_height.value_or(0);
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center)
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (!app.context().default_window_icon.rgba.empty()) {
        const auto& icon = app.context().default_window_icon;
        g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
            icon.width, icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    }

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->m_view));
    gtk_widget_show(GTK_WIDGET(self->m_view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->m_window = nullptr;
        w->m_app.window_destroyed(w);
    }),
        self);

    std::string url = config.url;
    if (url.find("://") == std::string::npos)
        url = std::string(ipc::k_origin) + "/" + url;
    self->m_url = url;
    webkit_web_view_load_uri(self->m_view, url.c_str());
    if (config.visible)
        gtk_widget_show(window);
    else if (config.center)
        self->draw_unseen();
    return self;
}

// A hidden window shows what lies below it, then its own background, until the web view's first
// frame arrives; taken from the page's root element, that background is the page's own colour
// (a dark theme stays dark). A page that does not answer in time is shown as it is.
constexpr unsigned k_background_wait_ms = 250;
constexpr const char* k_page_background = "getComputedStyle(document.documentElement).backgroundColor";

// A window created hidden is mapped off the screen, out of the window manager's hands, so that
// its page lays out, runs its first animation frames and paints while nobody sees it; its first
// show then brings up a finished page instead of waiting for the web view's first frames. Only X11
// lets a program place a window off the screen, and only a centred window is drawn so, since where
// it appears is then known. A window that is not shown in this time is withdrawn, so that a page
// held hidden draws nothing; its first show then draws it unseen again before bringing it up. On a
// starved machine a start's page takes well over 5 s from its load to its show, and a withdrawal
// then costs the web view its drawn page just before the show.
constexpr unsigned k_unseen_at_most_ms = 30000;

// The first show of a window drawn unseen waits for the page to have drawn a frame after the
// call, however long a busy machine makes that take, so that what comes up is the page as it
// now is and never a frame of another colour. A page that never answers (its script stuck) is
// brought up after this long all the same, as far as it was drawn, in the colour it last gave.
constexpr unsigned k_page_drawn_at_most_ms = 5000;
constexpr const char* k_page_drawn = "await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));\n"
                                     "return getComputedStyle(document.documentElement).backgroundColor;";

void Window::UnseenDrawing::await_load(unsigned long handler)
{
    m_stage = Stage::AwaitingLoad;
    m_load = handler;
}

bool Window::UnseenDrawing::page_loaded(unsigned long& handler)
{
    handler = std::exchange(m_load, 0);
    if (m_stage != Stage::AwaitingLoad)
        return false;
    m_stage = Stage::Withdrawn;
    return true;
}

void Window::UnseenDrawing::mapped_unseen() { m_stage = Stage::Unseen; }

void Window::UnseenDrawing::withdraw_after(unsigned timeout) { m_timeout = timeout; }

void Window::UnseenDrawing::ask_place(std::pair<int, int> place) { m_place = place; }

void Window::UnseenDrawing::leave_unseen()
{
    m_stage = Stage::Withdrawn;
    m_place.reset();
    stop_clock();
}

void Window::UnseenDrawing::stop_clock()
{
    if (m_timeout)
        g_source_remove(std::exchange(m_timeout, 0));
}

void Window::draw_unseen()
{
    if (!platform::display::is_x11())
        return;
    // Mapped once the page has loaded: its first frames would otherwise be drawn while its
    // scripts are still starting up, and hold them up.
    m_unseen.await_load(
        g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                static_cast<Window*>(data)->unseen_page_loaded();
        }),
            this));
}

void Window::unseen_page_loaded()
{
    unsigned long handler = 0;
    bool map = m_unseen.page_loaded(handler);
    g_signal_handler_disconnect(m_view, handler);
    if (map)
        map_unseen();
}

void Window::map_unseen()
{
    if (gtk_widget_get_visible(m_window))
        return;
    gtk_widget_realize(m_window);
    gdk_window_set_override_redirect(gtk_widget_get_window(m_window), TRUE);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    // Screen coordinates are never negative, so this is off every monitor. GTK places a window
    // when it maps it; a position asked for beforehand takes the place of its centring.
    gtk_window_move(GTK_WINDOW(m_window), -width - 64, -height - 64);
    m_unseen.mapped_unseen();
    gtk_widget_show(m_window);
    // A show under way brings it up itself.
    if (m_showing)
        return;
    m_unseen.withdraw_after(g_timeout_add(
        k_unseen_at_most_ms,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<Window*>(data);
            self->m_unseen.clock_ran_out();
            self->end_unseen(false);
            return G_SOURCE_REMOVE;
        },
        this));
}

// Where a centred window appears, as GTK centres one: on the work area of the monitor that holds
// the pointer.
std::pair<int, int> Window::centred_place() const
{
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkMonitor* monitor = nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area { 0, 0, 0, 0 };
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return { area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2) };
}

// Takes the window back into the window manager's hands where it is to appear: mapped there at
// once when `show`, else left withdrawn (the widget hidden as well).
void Window::end_unseen(bool show)
{
    if (!m_unseen.is_unseen())
        return;
    auto [x, y] = *unseen_place();
    m_unseen.leave_unseen();
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    if (show)
        hold_page_as_background();
    // The widget stays mapped across the withdrawal, so the web view keeps its frame and shows it
    // at once.
    gdk_window_hide(gdk);
    gdk_window_set_override_redirect(gdk, FALSE);
    // GTK's own idea of the place as well, for its later maps.
    gtk_window_move(GTK_WINDOW(m_window), x, y);
    gdk_window_move(gdk, x, y);
    if (show)
        gdk_window_show(gdk);
    else
        gtk_widget_hide(m_window);
}

// An X window loses what it showed when it is unmapped, and a window manager takes a window in
// only through an unmap and a map; after the map the display server fills the window with its
// background at once, and the program draws into it only when its turn comes, which a busy
// machine or a window manager's frame put off for up to seconds. So the page as drawn unseen is
// made the window's background for that moment: the server's own fill is then the finished page.
// Its plain colour comes back once the window is on the screen, so a later show or resize never
// brings up an old picture. Only a page painted without the compositor can be copied here
// (the compositor's frames go to the screen alone); one that composites keeps its colour.
void Window::hold_page_as_background()
{
    if (g_composite)
        return;
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
    cairo_surface_t* page = gdk_window_create_similar_surface(gdk, CAIRO_CONTENT_COLOR, width, height);
    cairo_t* cr = cairo_create(page);
    gtk_widget_draw(m_window, cr);
    cairo_destroy(cr);
    cairo_surface_flush(page);
    bool held = platform::display::set_server_background_image(gdk, page);
    cairo_surface_destroy(page);
    if (!held || m_page_background_back)
        return;
    // Once the window is on the screen (a window manager maps it some time after the show), the
    // server has filled it with the picture.
    m_page_background_back = g_signal_connect_after(m_window, "map-event",
        G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer data) -> gboolean {
            auto* self = static_cast<Window*>(data);
            g_signal_handler_disconnect(window, self->m_page_background_back);
            self->m_page_background_back = 0;
            self->give_back_page_colour();
            return FALSE;
        }),
        this);
}

void Window::give_back_page_colour()
{
    if (!m_page_colour)
        return;
    GdkRGBA colour { (*m_page_colour)[0], (*m_page_colour)[1], (*m_page_colour)[2], 1.0 };
    platform::display::set_server_background(gtk_widget_get_window(m_window), colour);
}

std::optional<std::pair<int, int>> Window::unseen_place() const
{
    if (!m_unseen.is_unseen())
        return std::nullopt;
    return m_unseen.asked_place() ? *m_unseen.asked_place() : centred_place();
}

void Window::move(int x, int y)
{
    if (m_unseen.is_unseen())
        m_unseen.ask_place({ x, y });
    else if (m_window)
        gtk_window_move(GTK_WINDOW(m_window), x, y);
}

// A web process dies of a WebKit fault, a GPU driver, the memory it is allowed, or a kill: the
// window keeps its last frame and nothing on it answers. The page is loaded again, as at a start,
// and reads its state back from the database; a page that keeps dying is given up on instead of
// being loaded over and over.
constexpr std::size_t k_page_losses_at_most = 3;
constexpr std::chrono::seconds k_page_loss_span { 60 };

void Window::page_lost(int reason)
{
    // Ending the program ends its web processes too: nothing to bring back then.
    if (m_app.m_quitting || !m_window)
        return;
    std::string how = reason == WEBKIT_WEB_PROCESS_CRASHED   ? "crashed"
        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                             : "was ended";
    auto now = std::chrono::steady_clock::now();
    std::erase_if(m_page_losses, [now](auto at) { return now - at >= k_page_loss_span; });
    m_page_losses.push_back(now);
    if (m_page_losses.size() >= k_page_losses_at_most) {
        give_up_on_page(how);
        return;
    }
    base::log::warn(k_target, "the web process of window " + m_label + " " + how + ": its page is loaded again");
    // Size and place belong to the GTK window, which stays; only a hidden window's visibility needs
    // keeping, since the page shows its window when it starts.
    if (m_unseen.shown_once() && !is_visible())
        m_hold_next_show = true;
    webkit_web_view_load_uri(m_view, m_url.c_str());
}

void Window::give_up_on_page(const std::string& how)
{
    const std::string& product = m_app.context().config.product_name;
    const std::string text = "Its page stopped " + std::to_string(k_page_losses_at_most) + " times within "
        + std::to_string(k_page_loss_span.count()) + " seconds; the last time its web process " + how + ".";
    base::log::error(k_target, "the web process of window " + m_label + " " + how + " again: " + text);
    hide();
    // Shown from the loop, not from inside WebKit's signal; the program ends once it is closed.
    runtime::post_to_main([app = &m_app, heading = product + " cannot go on", text, product] {
        (void)show_error_window(product, heading, text);
        app->exit(1);
    });
}

// The page's answer to a show: its background colour, then the show itself.
void Window::page_answered(JSCValue* value, const GError* error, void* data)
{
    // Cancelled: the window was hidden or is gone, and `data` may be too.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<Window*>(data);
    if (value) {
        g_autofree char* text = jsc_value_to_string(value);
        self->take_background(text);
    }
    self->show_now();
}

void Window::show()
{
    if (m_hold_next_show && m_window && !gtk_widget_get_visible(m_window)) {
        m_hold_next_show = false;
        base::log::info(k_target, "window " + m_label + " stays hidden, as it was before its page was loaded again");
        return;
    }
    // Showing a visible window again would raise and focus it; leave a visible window as it is.
    if (!m_window || (gtk_widget_get_visible(m_window) && !m_unseen.is_unseen()) || m_showing)
        return;
    m_showing = g_cancellable_new();
    // The first show of a page that has loaded: drawn unseen first (again, when that was given
    // up), and brought up once the page has drawn a frame after this call.
    bool unseen_first = m_unseen.show_draws_unseen();
    if (unseen_first) {
        m_unseen.stop_clock();
        map_unseen();
        webkit_web_view_call_async_javascript_function(
            m_view, k_page_drawn, -1, nullptr, nullptr, nullptr, m_showing,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                g_autoptr(GError) error = nullptr;
                g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                    result, &error);
                page_answered(value, error, data);
            },
            this);
    } else {
        webkit_web_view_evaluate_javascript(
            m_view, k_page_background, -1, nullptr, nullptr, m_showing,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                g_autoptr(GError) error = nullptr;
                g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result,
                    &error);
                page_answered(value, error, data);
            },
            this);
    }
    m_show_timeout = g_timeout_add(
        unseen_first ? k_page_drawn_at_most_ms : k_background_wait_ms,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<Window*>(data);
            self->m_show_timeout = 0;
            self->show_now();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Window::drop_pending_show()
{
    if (m_show_timeout) {
        g_source_remove(m_show_timeout);
        m_show_timeout = 0;
    }
    if (m_showing) {
        g_cancellable_cancel(m_showing);
        g_clear_object(&m_showing);
    }
}

void Window::show_now()
{
    drop_pending_show();
    m_hold_next_show = false;
    if (m_unseen.is_unseen())
        end_unseen(true);
    else if (m_window && !gtk_widget_get_visible(m_window))
        gtk_widget_show(m_window);
    m_unseen.shown();
}

void Window::take_background(const char* css_colour)
{
    GdkRGBA rgba;
    // A page without a background of its own (transparent) keeps the defaults.
    if (!css_colour || !gdk_rgba_parse(&rgba, css_colour) || rgba.alpha < 1)
        return;
    webkit_web_view_set_background_color(m_view, &rgba);
    if (!m_background) {
        m_background = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(m_window), GTK_STYLE_PROVIDER(m_background),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_autofree char* colour = gdk_rgba_to_string(&rgba);
    std::string css = std::string("window { background-color: ") + colour + "; }";
    gtk_css_provider_load_from_data(m_background, css.c_str(), -1, nullptr);
    gtk_widget_realize(m_window);
    m_page_colour = std::array { rgba.red, rgba.green, rgba.blue };
    platform::display::set_server_background(gtk_widget_get_window(m_window), rgba);
}

void Window::hide()
{
    drop_pending_show();
    if (m_unseen.is_unseen())
        end_unseen(false);
    else if (m_window)
        gtk_widget_hide(m_window);
}

bool Window::is_visible() const { return m_window && gtk_widget_get_visible(m_window) && !m_unseen.is_unseen(); }

void Window::minimize()
{
    if (m_window)
        gtk_window_iconify(GTK_WINDOW(m_window));
}

void Window::set_focus()
{
    // GTK brings a hidden window up to focus it; one drawing unseen comes up where it belongs
    // first, instead of taking the keyboard off the screen.
    if (m_unseen.is_unseen())
        show_now();
    if (m_window) {
        m_unseen.shown();
        m_hold_next_show = false;
        gtk_window_present(GTK_WINDOW(m_window));
    }
}

void Window::close()
{
    if (!m_window)
        return;
    // A window that was never shown has no surface to send the close request to.
    if (!gtk_widget_get_realized(m_window)) {
        gtk_widget_destroy(m_window);
        return;
    }
    gtk_window_close(GTK_WINDOW(m_window));
}

bool Window::shows_local_content() const
{
    const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    return uri && ipc::is_trusted_uri(uri);
}

void Window::evaluate(const std::string& script)
{
    if (m_view)
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
            nullptr, nullptr, nullptr, nullptr);
}

}
