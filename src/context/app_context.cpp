/*
 * Assembles the framework's context from constants, the permission set and an icon drawn in code.
 * app_context takes what app_context_without_assets builds and adds only the asset table, so the
 * two cannot drift apart in anything else.
 */
#include "context/app_context.h"

#include "context/assets.h"
#include "context/permissions.h"

#include <array>
#include <cmath>

namespace context {

namespace {

// 32 x 32 RGBA: a filled circle in the product colour with a lighter ring, transparent outside.
const std::array<std::uint8_t, 32 * 32 * 4>& default_icon_pixels()
{
    // Drawn once, on the first call. The storage must be static because the context's icon is
    // given a span over these pixels.
    static const auto pixels = [] {
        std::array<std::uint8_t, 32 * 32 * 4> p {};
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The centre lies between pixels 15 and 16, which keeps the circle symmetric.
                // Pixel (0, 15) is about 15.51 away and stays transparent; (1, 15) is about 14.51
                // away and falls in the ring.
                double d = std::hypot(x - 15.5, y - 15.5);
                std::uint8_t* px = &p[(y * 32 + x) * 4];
                if (d <= 15.0) {
                    bool ring = d > 12.0;
                    px[0] = ring ? 0x69 : 0x16;
                    px[1] = ring ? 0xb1 : 0x77;
                    px[2] = 0xff; // both colours are full blue
                    px[3] = 0xff;
                }
            }
        }
        return p;
    }();
    return pixels;
}

framework::WindowConfig main_window()
{
    framework::WindowConfig w;
    w.label = "main";
    w.create = true;
    w.url = "index.html";
    w.title = "HALVORN.KAV";
    w.width = 1000;
    w.height = 650;
    // The minimum equals the opening size, so the window can be enlarged but not made smaller than
    // it starts.
    w.min_width = 1000;
    w.min_height = 650;
    w.center = true;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.focus = true;
    w.devtools = true;
    w.visible = false;
    w.decorations = false;
    w.drag_drop_enabled = false;
    w.zoom_hotkeys_enabled = false;
    return w;
}

}

framework::Context app_context_without_assets()
{
    framework::Context c;
    c.config.product_name = "HALVORN.KAV";
    c.config.identifier = "HALVORN.KAV";
    c.config.version = "0.0.1";
    c.config.windows.push_back(main_window());
    c.package = framework::PackageInfo { "HALVORN.KAV", "0.0.1", "Kelvra:Tobrik", "HALVORN.KAV", "halvorn_kav" };
    c.permissions = front_end_permissions();
    const auto& px = default_icon_pixels();
    c.default_window_icon = framework::Icon { 32, 32, std::span<const std::uint8_t>(px.data(), px.size()) };
    return c;
}

framework::Context app_context()
{
    framework::Context c = app_context_without_assets();
    c.assets = &embedded_assets();
    return c;
}

}
