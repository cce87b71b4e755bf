// One top-level window holding one web view. Main thread only.
#pragma once

#include "base/result.h"
#include "framework/config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _JSCValue JSCValue;
typedef struct _GError GError;

namespace framework {

class App;

class Window {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }
    App& app() const { return m_app; }
    GtkWidget* gtk_window() const { return m_window; }
    WebKitWebView* web_view() const { return m_view; }

    // Shows a hidden window once it has taken its page's background (below); a visible one stays
    // as it is.
    void show();
    void hide();
    // Not while it draws unseen (below).
    bool is_visible() const;
    // While a window created hidden draws its first page off the screen: where it will appear
    // (logical pixels, root coordinates).
    std::optional<std::pair<int, int>> unseen_place() const;
    // Moves the window's top-left corner (logical pixels, root coordinates); one drawing unseen
    // will appear there.
    void move(int x, int y);
    void minimize();
    void set_focus();
    // Asks the window to close, as the user's close would.
    void close();

    // Whether the web view shows the application's own pages (app://localhost).
    bool shows_local_content() const;

    // Runs a script in the page's main world; nothing is answered.
    void evaluate(const std::string& script);

private:
    friend class App;
    Window(App&, const WindowConfig&);
    static base::Result<Window*> create(App&, const WindowConfig&);

    void take_background(const char* css_colour);
    void show_now();
    void drop_pending_show();
    void draw_unseen();
    void map_unseen();
    void end_unseen(bool show);
    void hold_page_as_background();
    void give_back_page_colour();
    static void page_answered(JSCValue* value, const GError* error, void* data);
    std::pair<int, int> centred_place() const;
    void page_lost(int reason);
    void give_up_on_page(const std::string& why);

    App& m_app;
    std::string m_label;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    // A show waiting for the page's background; cancelled by a hide or the window's end.
    GCancellable* m_showing = nullptr;
    unsigned m_show_timeout = 0;
    GtkCssProvider* m_background = nullptr;
    bool m_unseen = false;
    // Where the page asked an unseen window to be; centred when it did not.
    std::optional<std::pair<int, int>> m_unseen_place;
    unsigned m_unseen_timeout = 0;
    unsigned long m_unseen_load = 0;
    // The page the window was created with, loaded again when its web process dies.
    std::string m_url;
    // When the page's web process died lately: too many deaths in a short time end the retries.
    std::vector<std::chrono::steady_clock::time_point> m_page_losses;
    // A page loaded again into a window the user had hidden shows it at its start, as every page
    // does; that one show is not taken, so the window stays as the user left it.
    bool m_hold_next_show = false;
    // Whether its first show draws it unseen first (a centred window created hidden, on X11).
    bool m_draws_unseen = false;
    bool m_shown_once = false;
    // The page's colour (red, green, blue), once it gave one.
    std::optional<std::array<double, 3>> m_page_colour;
    // Gives the window its plain colour back once it has been drawn after its show.
    unsigned long m_page_background_back = 0;
};

}
