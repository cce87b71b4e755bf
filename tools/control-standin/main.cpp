// control.exe: a stand-in for the Windows control panel that opens exactly one applet, the list of
// installed programs ("appwiz.cpl"), where the library sends the user to uninstall a program that an
// installer put on the machine. Every other command line is refused with a message on standard error
// and exit status 1.
//
// The programs listed are the stand-in winget's record of installed packages: $HALVORN_WINGET_STATE
// when set, else installed.json beside the unpacked winget ($XDG_DATA_HOME/HALVORN.KAV/winget/,
// XDG_DATA_HOME defaulting to ~/.local/share), a JSON list of {"id", "version", "name"?}. A row's
// Uninstall button takes its package out of that record, so winget's list (and the program's
// install monitor, which reads it) no longer holds it. A missing record lists nothing, as winget
// reads it.
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* k_title = "Programs and Features";

fs::path state_file()
{
    if (const char* state = std::getenv("HALVORN_WINGET_STATE"); state && *state)
        return state;
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local" / "share";
    else
        data = g_get_user_data_dir();
    return data / "HALVORN.KAV" / "winget" / "installed.json";
}

// The record as a JSON list; a missing file is an empty one. Anything else unreadable is an error,
// so a click never writes over a record it could not read.
bool read_state(const fs::path& file, nlohmann::json& out, std::string& error)
{
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        out = nlohmann::json::array();
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        error = "cannot read " + file.string();
        return false;
    }
    out = nlohmann::json::parse(text.str(), nullptr, false);
    if (out.is_discarded() || !out.is_array()) {
        error = file.string() + " is not a list of installed packages";
        return false;
    }
    return true;
}

// Replaces the record whole (a new file renamed over it), so a reader never sees half of it. The new
// file must be one this process makes: a name already taken (a link planted there, or a file left
// behind) is refused rather than written through, so one click never overwrites a file elsewhere.
bool write_state(const fs::path& file, const nlohmann::json& list, std::string& error)
{
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        int code = errno;
        error = code == EEXIST
            ? "refusing to write " + temporary.string() + ": something is already there"
            : "cannot write " + temporary.string() + ": " + std::error_code(code, std::generic_category()).message();
        return false;
    }
    std::string text = list.dump();
    bool written = true;
    for (std::size_t at = 0; written && at < text.size();) {
        ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            at += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        written = false;
    if (!written) {
        error = "cannot write " + temporary.string();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

std::string text_of(const nlohmann::json& entry, const char* key)
{
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Ui {
    fs::path file;
    GtkWidget* window = nullptr;
    GtkWidget* list = nullptr;
    GtkWidget* status = nullptr;
};

void show_status(Ui& ui, const std::string& text) { gtk_label_set_text(GTK_LABEL(ui.status), text.c_str()); }

void fill(Ui& ui);

void on_uninstall(GtkButton* button, gpointer data)
{
    auto& ui = *static_cast<Ui*>(data);
    std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "package-id"));
    nlohmann::json list;
    std::string error;
    if (!read_state(ui.file, list, error)) {
        show_status(ui, error);
        return;
    }
    nlohmann::json kept = nlohmann::json::array();
    for (auto& entry : list)
        if (!(entry.is_object() && text_of(entry, "id") == id))
            kept.push_back(std::move(entry));
    if (!write_state(ui.file, kept, error)) {
        std::fprintf(stderr, "control: %s\n", error.c_str());
        show_status(ui, error);
        return;
    }
    fill(ui);
    show_status(ui, id + " was uninstalled.");
}

void fill(Ui& ui)
{
    GList* rows = gtk_container_get_children(GTK_CONTAINER(ui.list));
    for (GList* r = rows; r; r = r->next)
        gtk_widget_destroy(GTK_WIDGET(r->data));
    g_list_free(rows);

    nlohmann::json list;
    std::string error;
    if (!read_state(ui.file, list, error)) {
        show_status(ui, error);
        return;
    }
    GtkWidget* first_button = nullptr;
    for (const auto& entry : list) {
        std::string id = entry.is_object() ? text_of(entry, "id") : std::string();
        if (id.empty())
            continue;
        std::string name = text_of(entry, "name");
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(row), 6);
        GtkWidget* label = gtk_label_new((name.empty() ? id : name + "  (" + id + ")").c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_hexpand(label, TRUE);
        GtkWidget* version = gtk_label_new(text_of(entry, "version").c_str());
        GtkWidget* button = gtk_button_new_with_label("Uninstall");
        g_object_set_data_full(G_OBJECT(button), "package-id", g_strdup(id.c_str()), g_free);
        g_signal_connect(button, "clicked", G_CALLBACK(on_uninstall), &ui);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(row), version, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
        gtk_list_box_insert(GTK_LIST_BOX(ui.list), row, -1);
        if (!first_button)
            first_button = button;
    }
    gtk_widget_show_all(ui.list);
    if (first_button)
        gtk_widget_grab_focus(first_button);
    show_status(ui, first_button ? "" : "No programs are installed.");
}

}

int main(int argc, char** argv)
{
    if (argc != 2 || strcasecmp(argv[1], "appwiz.cpl") != 0) {
        std::fprintf(stderr, "control: only the list of installed programs (appwiz.cpl) is available\n");
        return 1;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "control: no display to show the list of installed programs on\n");
        return 1;
    }

    Ui ui;
    ui.file = state_file();
    ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(ui.window), k_title);
    gtk_window_set_default_size(GTK_WINDOW(ui.window), 560, 360);
    g_signal_connect(ui.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* heading = gtk_label_new("Uninstall a program");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    ui.list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(ui.list), GTK_SELECTION_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), ui.list);
    ui.status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(ui.status), 0);
    gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), ui.status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(ui.window), box);

    fill(ui);
    gtk_widget_show_all(ui.window);
    gtk_main();
    return 0;
}
