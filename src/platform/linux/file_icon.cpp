#include "platform/file_icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// One request handed to the main loop. Shared between the two threads, so a caller that gave up
// waiting leaves the main loop a valid object to finish with.
struct Request {
    std::string path;
    std::uint32_t side = 0;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    GdkPixbuf* pixbuf = nullptr; // owned; released by the one that takes it or by the destructor

    ~Request()
    {
        if (pixbuf)
            g_object_unref(pixbuf);
    }
};

// Runs on the GTK main thread.
GdkPixbuf* load_icon(const std::string& path, std::uint32_t side)
{
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr,
        nullptr);
    if (!info)
        return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    GIcon* icon = g_file_info_get_icon(info); // owned by info
    // Without an open display (GTK not initialised) there is no theme to ask.
    // The GIO icon of a content type already lists its generic fallbacks.
    GtkIconTheme* theme = gdk_screen_get_default() ? gtk_icon_theme_get_default() : nullptr;
    if (icon && theme) {
        g_autoptr(GtkIconInfo) icon_info = gtk_icon_theme_lookup_by_gicon(theme, icon, static_cast<gint>(side),
            GTK_ICON_LOOKUP_FORCE_SIZE);
        if (icon_info)
            pixbuf = gtk_icon_info_load_icon(icon_info, nullptr);
    }
    return pixbuf;
}

gboolean run_request(gpointer data)
{
    auto* request = static_cast<std::shared_ptr<Request>*>(data);
    GdkPixbuf* pixbuf = load_icon((*request)->path, (*request)->side);
    {
        std::lock_guard lock((*request)->mutex);
        (*request)->pixbuf = pixbuf;
        (*request)->done = true;
    }
    (*request)->done_changed.notify_all();
    return G_SOURCE_REMOVE;
}

void drop_request(gpointer data) { delete static_cast<std::shared_ptr<Request>*>(data); }

base::Result<GdkPixbuf*> pixbuf_from_main_loop(const std::string& path, std::uint32_t side)
{
    GMainContext* context = g_main_context_default();
    if (g_main_context_is_owner(context))
        return load_icon(path, side);
    // When the context can be acquired, nobody is iterating it: a request would never be served.
    if (g_main_context_acquire(context)) {
        g_main_context_release(context);
        return base::err("no main loop");
    }
    auto request = std::make_shared<Request>();
    request->path = path;
    request->side = side;
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_request, new std::shared_ptr<Request>(request),
        drop_request);
    std::unique_lock lock(request->mutex);
    if (!request->done_changed.wait_for(lock, std::chrono::seconds(10), [&] { return request->done; }))
        return base::err("no main loop");
    return std::exchange(request->pixbuf, nullptr);
}

}

base::Result<IconBitmap> file_icon_image(const std::filesystem::path& path, std::uint32_t side)
{
    GdkPixbuf* loaded = TRY(pixbuf_from_main_loop(path.string(), side));
    if (!loaded)
        return base::err("no icon");
    // Pixbufs are immutable once made and their reference counts atomic, so this side may read it.
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(loaded, g_object_unref);
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) {
        GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0);
        if (!with_alpha)
            return base::err("no icon");
        pixbuf.reset(with_alpha);
    }
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB
        || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return base::err("no icon");
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf.get());
    if (width <= 0 || height <= 0 || rowstride < width * 4)
        return base::err("no icon");
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf.get());

    // RGBA top-down to BGRA bottom-up, the layout of a 32-bit device-independent bitmap.
    IconBitmap bitmap;
    bitmap.width = static_cast<std::uint32_t>(width);
    bitmap.height = static_cast<std::uint32_t>(height);
    bitmap.bits_per_pixel = 32;
    bitmap.stride = static_cast<std::size_t>(width) * 4;
    bitmap.pixels.resize(bitmap.stride * bitmap.height);
    for (int y = 0; y < height; ++y) {
        const guint8* row = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride);
        std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(height - 1 - y) * bitmap.stride;
        for (int x = 0; x < width; ++x) {
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = row[x * 4 + 3];
        }
    }
    return bitmap;
}

}
