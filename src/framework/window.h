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

    // How far a window created hidden has come in drawing its first page unseen (window.cpp says
    // why), moved by one named move from each callback: its page's load, the time it may stay
    // unseen, and its show or hide. The GTK calls of each move are the window's.
    class UnseenDrawing {
    public:
        enum class Stage {
            Plain,        // draws nothing unseen, and has not been through `show` or `set_focus` yet
            AwaitingLoad, // created hidden and centred on X11: drawn unseen once its page has loaded
            Unseen,       // mapped off every monitor, out of the window manager's hands
            Withdrawn,    // its page loaded, mapped nowhere: its first show draws it unseen first
            Shown,        // through `show` or `set_focus` once: every later show is a plain one
        };

        bool is_unseen() const { return m_stage == Stage::Unseen; }
        bool shown_once() const { return m_stage == Stage::Shown; }
        // Whether a show now draws the page unseen before it brings the window up.
        bool show_draws_unseen() const { return m_stage == Stage::Unseen || m_stage == Stage::Withdrawn; }
        // Where the window will appear, when it is unseen and the page asked for a place.
        const std::optional<std::pair<int, int>>& asked_place() const { return m_place; }

        // Plain → AwaitingLoad; `handler` waits for the page's load.
        void await_load(unsigned long handler);
        // The page has loaded, and `handler` is handed back to be disconnected. AwaitingLoad →
        // Withdrawn, answering true, when the window is to be mapped unseen now; a window shown
        // meanwhile stays as it is.
        bool page_loaded(unsigned long& handler);
        // Withdrawn → Unseen.
        void mapped_unseen();
        // While unseen: `timeout` (a GLib source) withdraws it unless it is shown first.
        void withdraw_after(unsigned timeout);
        // While unseen: the place it is to appear at.
        void ask_place(std::pair<int, int> place);
        // Unseen → Withdrawn, its place and its time forgotten; the way out of the unseen state,
        // to a show (then Shown) or a withdrawal.
        void leave_unseen();
        // Removes the source that would withdraw it.
        void stop_clock();
        // That source has run and removed itself.
        void clock_ran_out() { m_timeout = 0; }
        // Any stage → Shown.
        void shown() { m_stage = Stage::Shown; }

    private:
        Stage m_stage = Stage::Plain;
        // Where the page asked an unseen window to be; centred when it did not.
        std::optional<std::pair<int, int>> m_place;
        unsigned m_timeout = 0;
        unsigned long m_load = 0;
    };

    void take_background(const char* css_colour);
    void show_now();
    void drop_pending_show();
    void draw_unseen();
    void unseen_page_loaded();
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
    UnseenDrawing m_unseen;
    // The page the window was created with, loaded again when its web process dies.
    std::string m_url;
    // When the page's web process died lately: too many deaths in a short time end the retries.
    std::vector<std::chrono::steady_clock::time_point> m_page_losses;
    // A page loaded again into a window the user had hidden shows it at its start, as every page
    // does; that one show is not taken, so the window stays as the user left it.
    bool m_hold_next_show = false;
    // The page's colour (red, green, blue), once it gave one.
    std::optional<std::array<double, 3>> m_page_colour;
    // Gives the window its plain colour back once it has been drawn after its show.
    unsigned long m_page_background_back = 0;
};

}
