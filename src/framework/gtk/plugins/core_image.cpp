// "plugin:image|<command>" (RGBA images held as resources) and "plugin:resources|close".
#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/plugins/resource_args.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace framework::plugins {

namespace {

// Decodes PNG, JPEG, ICO and the other formats GdkPixbuf knows into RGBA.
base::Result<std::shared_ptr<Image>> from_pixbuf(GdkPixbuf* source)
{
    // Either branch yields a reference of our own, so the automatic release is balanced. An image
    // without alpha gets an opaque alpha channel; FALSE means that no colour is turned
    // transparent.
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                                   : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    auto image = std::make_shared<Image>();
    image->width = gdk_pixbuf_get_width(pixbuf);
    image->height = gdk_pixbuf_get_height(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows are copied one by one because a pixbuf may pad them: at width 3 a row holds 12 bytes of
    // pixels, while the stride can be larger. The result is tightly packed, width * height * 4
    // bytes.
    for (int y = 0; y < image->height; ++y) {
        // In pointer width: the product of two ints overflows for images past 2 GiB.
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        image->rgba.insert(image->rgba.end(), row, row + static_cast<std::ptrdiff_t>(image->width) * 4);
    }
    return image;
}

// Feeds the whole buffer to a loader and copies the decoded picture out. Closing is part of
// decoding: truncated data may be reported only then, so both calls must succeed before the pixbuf
// is used.
base::Result<std::shared_ptr<Image>> decode(const std::vector<std::uint8_t>& bytes)
{
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
    g_autoptr(GError) error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error)
        && gdk_pixbuf_loader_close(loader, &error);
    // Starts as the failure and is replaced only when a picture came out. If the loader reports
    // success but holds no pixbuf, the text stays "unknown format".
    base::Result<std::shared_ptr<Image>> out = base::err(
        std::string("cannot decode the image: ") + (error ? error->message : "unknown format"));
    // The loader owns this pixbuf, so from_pixbuf must copy it before the loader is released.
    if (ok)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            out = from_pixbuf(pixbuf);
    // A loader has to be closed before its last reference goes. The error text was already built
    // above, so this call's own error is not wanted.
    if (!ok)
        gdk_pixbuf_loader_close(loader, nullptr);
    return out;
}

// Image commands that keep their pictures in a shared resource table: "new", "from_bytes" and
// "from_path" add an image and return its id, while "rgba" and "size" take such an id back. The
// handlers capture `this` or a raw pointer to the table, so the object must stay at one address
// and keep its table for as long as its commands can run.
class ImagePlugin final : public Plugin {
public:
    explicit ImagePlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
        using arg::Bytes;
        using arg::Integer;
        using arg::Path;
        using Id = base::Result<ResourceTable::Id>;
        auto& t = m_commands;
        t.push_back(
            PluginCommand::make("new", Runs::Main, takes(Bytes { "rgba" }, Integer { "width" }, Integer { "height" }),
                [this](PluginCall&, const std::string& rgba, std::int64_t width, std::int64_t height) -> Id {
                    // The size limits are tested before the multiplication, which therefore cannot
                    // overflow: the largest product is 4096 * 4096 * 4 = 67108864. A 2 by 3 image
                    // needs exactly 24 bytes; a shorter or longer buffer is refused.
                    if (width <= 0 || height <= 0 || width > 4096 || height > 4096
                        || rgba.size() != static_cast<std::size_t>(width * height * 4))
                        return base::err("the RGBA data does not match the image size");
                    auto image = std::make_shared<Image>();
                    image->width = static_cast<int>(width);
                    image->height = static_cast<int>(height);
                    image->rgba.assign(rgba.begin(), rgba.end());
                    return m_resources->add(image);
                }));
        t.push_back(PluginCommand::make("from_bytes", Runs::Main, takes(Bytes { "bytes" }),
            [this](PluginCall&, const std::string& bytes) -> Id {
                // If decoding fails, TRY returns its error first, so no id is handed out.
                return m_resources->add(TRY(decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))));
            }));
        t.push_back(PluginCommand::make("from_path", Runs::Main, takes(Path { "path" }),
            [this](PluginCall&, const std::string& path) -> Id {
                g_autoptr(GError) error = nullptr;
                g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
                // GdkPixbuf picks the format from the file's content. Its error message is used
                // when there is one, otherwise the path stands in.
                if (!pixbuf)
                    return base::err(std::string("cannot read the image: ") + (error ? error->message : path));
                return m_resources->add(TRY(from_pixbuf(pixbuf)));
            }));
        // Resolves an id to an image before the handler runs, so both handlers below receive the
        // image itself. It borrows the table that m_resources keeps alive.
        const ResourceArg<Image> rid { "rid", m_resources.get(), "an image" };
        // Returns a copy of the pixels, so the stored image stays unchanged.
        t.push_back(PluginCommand::make("rgba", Runs::Main, takes(rid),
            [](PluginCall&, const std::shared_ptr<Image>& image) { return image->rgba; }));
        t.push_back(
            PluginCommand::make("size", Runs::Main, takes(rid), [](PluginCall&, const std::shared_ptr<Image>& image) {
                // The ordered JSON type keeps width ahead of height in the answer.
                return nlohmann::ordered_json { { "width", image->width }, { "height", image->height } };
            }));
    }
    std::string_view name() const override { return "image"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::shared_ptr<ResourceTable> m_resources;
    std::vector<PluginCommand> m_commands;
};

// Closes entries of the table by id, whatever kind they are. Given the same table as the image
// plug-in, it is how a page lets go of an image it created.
class ResourcesPlugin final : public Plugin {
public:
    explicit ResourcesPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
        m_commands.push_back(PluginCommand::make("close", Runs::Main, takes(arg::Integer { "rid" }),
            [this](PluginCall&, std::int64_t rid) -> base::Result<void> {
                // Zero and negative ids are rejected before the cast, which could otherwise turn
                // them into some other id. An id that close does not accept gets the same error,
                // so closing -1 answers "resource id -1 is not open".
                if (rid <= 0 || !m_resources->close(static_cast<ResourceTable::Id>(rid)))
                    return base::err("resource id " + std::to_string(rid) + " is not open");
                return {};
            }));
    }
    std::string_view name() const override { return "resources"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::shared_ptr<ResourceTable> m_resources;
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_image_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<ImagePlugin>(std::move(resources));
}

std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<ResourcesPlugin>(std::move(resources));
}

}
