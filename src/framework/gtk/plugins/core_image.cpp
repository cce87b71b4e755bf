// "plugin:image|<command>" (RGBA images held as resources) and "plugin:resources|close".
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace framework::plugins {

namespace {

// Decodes PNG, JPEG, ICO and the other formats GdkPixbuf knows into RGBA.
base::Result<std::shared_ptr<Image>> from_pixbuf(GdkPixbuf* source)
{
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                                   : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    auto image = std::make_shared<Image>();
    image->width = gdk_pixbuf_get_width(pixbuf);
    image->height = gdk_pixbuf_get_height(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < image->height; ++y) {
        // In pointer width: the product of two ints overflows for images past 2 GiB.
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        image->rgba.insert(image->rgba.end(), row, row + static_cast<std::ptrdiff_t>(image->width) * 4);
    }
    return image;
}

base::Result<std::shared_ptr<Image>> decode(const std::vector<std::uint8_t>& bytes)
{
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
    g_autoptr(GError) error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error)
        && gdk_pixbuf_loader_close(loader, &error);
    base::Result<std::shared_ptr<Image>> out = base::err(
        std::string("cannot decode the image: ") + (error ? error->message : "unknown format"));
    if (ok)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            out = from_pixbuf(pixbuf);
    if (!ok)
        gdk_pixbuf_loader_close(loader, nullptr);
    return out;
}

base::Result<std::vector<std::uint8_t>> byte_list(const PluginArgs& args, const char* key)
{
    std::string bytes = TRY(args.bytes(key, PluginArgs::Bytes::List));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class ImagePlugin final : public Plugin {
public:
    explicit ImagePlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "image"; }

    bool handle(App&, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:image|" + command, call.payload);
        auto& r = call.responder;
        if (command == "new") {
            auto rgba = byte_list(args, "rgba");
            auto width = args.integer("width");
            auto height = args.integer("height");
            if (!rgba.ok() || !width.ok() || !height.ok())
                return r.reject(!rgba.ok() ? rgba.error() : !width.ok() ? width.error() : height.error()), true;
            if (*width <= 0 || *height <= 0 || *width > 4096 || *height > 4096
                || rgba->size() != static_cast<std::size_t>(*width * *height * 4))
                return r.reject("the RGBA data does not match the image size"), true;
            auto image = std::make_shared<Image>();
            image->width = static_cast<int>(*width);
            image->height = static_cast<int>(*height);
            image->rgba = std::move(*rgba);
            return r.resolve(m_resources->add(image)), true;
        }
        if (command == "from_bytes" || command == "from_path") {
            base::Result<std::shared_ptr<Image>> image = base::err("");
            if (command == "from_bytes") {
                auto bytes = byte_list(args, "bytes");
                image = bytes.ok() ? decode(*bytes) : base::Result<std::shared_ptr<Image>>(bytes.release_error());
            } else {
                auto path = args.path("path");
                if (!path.ok())
                    return r.reject(path.error()), true;
                g_autoptr(GError) error = nullptr;
                g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(path->c_str(), &error);
                if (!pixbuf)
                    image = base::err(std::string("cannot read the image: ") + (error ? error->message : *path));
                else
                    image = from_pixbuf(pixbuf);
            }
            if (!image.ok())
                return r.reject(image.error()), true;
            return r.resolve(m_resources->add(*image)), true;
        }
        if (command == "rgba" || command == "size") {
            auto rid = args.integer("rid");
            if (!rid.ok())
                return r.reject(rid.error()), true;
            auto image = m_resources->get<Image>(static_cast<ResourceTable::Id>(*rid));
            if (!image)
                return r.reject("resource id " + std::to_string(*rid) + " is not an image"), true;
            if (command == "size")
                return r.resolve({ { "width", image->width }, { "height", image->height } }), true;
            return r.resolve(image->rgba), true;
        }
        return false;
    }

private:
    std::shared_ptr<ResourceTable> m_resources;
};

class ResourcesPlugin final : public Plugin {
public:
    explicit ResourcesPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "resources"; }

    bool handle(App&, const std::string& command, Invoke& call, const CommandScope&) override
    {
        if (command != "close")
            return false;
        auto rid = PluginArgs("plugin:resources|close", call.payload).integer("rid");
        if (!rid.ok())
            return call.responder.reject(rid.error()), true;
        if (*rid <= 0 || !m_resources->close(static_cast<ResourceTable::Id>(*rid)))
            return call.responder.reject("resource id " + std::to_string(*rid) + " is not open"), true;
        call.responder.resolve(nullptr);
        return true;
    }

private:
    std::shared_ptr<ResourceTable> m_resources;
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
