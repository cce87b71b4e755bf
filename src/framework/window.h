// One top-level window holding one web view. Main thread only.
#pragma once

#include "base/result.h"
#include "framework/config.h"

#include <nlohmann/json.hpp>

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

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

    void show();
    void hide();
    bool is_visible() const;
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

    App& m_app;
    std::string m_label;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
};

}
