#include "support/temp_dir.h"

#include "service/common/icon.h"
#include "utils/common/file_icon.h"
#include "utils/common/png_data_url.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>

using platform::IconBitmap;
using utils::common::file_icon_data_url;

using test_support::TempDir;
namespace {

// A 32-bit bottom-up BGRA bitmap of `side` pixels in which `opaque` pixels (counted from the
// start of the pixel memory) are drawn and the rest fully transparent. The first memory row
// (the bottom of the picture) is blue, every other drawn pixel red, with alpha 0x80.
IconBitmap bitmap(std::uint32_t side, std::size_t opaque)
{
    IconBitmap b;
    b.width = side;
    b.height = side;
    b.bits_per_pixel = 32;
    b.stride = side * 4;
    b.pixels.assign(b.stride * side, 0);
    for (std::size_t i = 0; i < opaque; ++i) {
        bool bottom_row = i < side;
        b.pixels[i * 4 + 0] = bottom_row ? 0xFF : 0x00; // blue
        b.pixels[i * 4 + 1] = 0x10;
        b.pixels[i * 4 + 2] = bottom_row ? 0x00 : 0xFF; // red
        b.pixels[i * 4 + 3] = 0x80;
    }
    return b;
}

std::vector<std::uint8_t> base64_decode(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        acc = (acc << 6) | static_cast<std::uint32_t>(value(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Decoded decode_data_url(const std::string& url)
{
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(url.rfind(prefix, 0), 0u);
    auto b64 = url.substr(prefix.size());
    EXPECT_EQ(b64.size() % 4, 0u);
    auto png = base64_decode(b64);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return d;
    image.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr))
        return {};
    d.width = image.width;
    d.height = image.height;
    return d;
}

// Serves prepared bitmaps by side length and records the sizes asked for.
struct FakeIcons {
    std::map<std::uint32_t, base::Result<IconBitmap>> images;
    std::vector<std::uint32_t> asked;

    utils::common::IconImageSource source()
    {
        return [this](std::uint32_t side) -> base::Result<IconBitmap> {
            asked.push_back(side);
            auto it = images.find(side);
            if (it == images.end())
                return base::err("no icon");
            return it->second;
        };
    }
};

}

TEST(FileIcon, PictureIsUprightRgbaWithAlphaKept)
{
    FakeIcons icons;
    icons.images.emplace(256, bitmap(256, 256 * 256));
    auto d = decode_data_url(file_icon_data_url(icons.source()));
    ASSERT_EQ(d.width, 256u);
    ASSERT_EQ(d.height, 256u);
    // The bitmap's first memory row (blue) is the picture's bottom row.
    const std::uint8_t* top = d.rgba.data();
    const std::uint8_t* bottom = d.rgba.data() + 255 * 256 * 4;
    EXPECT_EQ((std::vector<int> { top[0], top[1], top[2], top[3] }), (std::vector<int> { 0xFF, 0x10, 0x00, 0x80 }));
    EXPECT_EQ((std::vector<int> { bottom[0], bottom[1], bottom[2], bottom[3] }),
        (std::vector<int> { 0x00, 0x10, 0xFF, 0x80 }));
    EXPECT_EQ(icons.asked, (std::vector<std::uint32_t> { 256 }));
}

TEST(FileIcon, MoreThanSeventyPercentTransparentTakesTheSmallImage)
{
    const std::size_t total = 256 * 256;
    // 70 % of 65536 pixels is not whole, so both neighbours of the boundary are tried: 19661 drawn
    // pixels leave 69.9997 % clear, 19660 leave 70.0012 %.
    const std::size_t at_most_70 = total - static_cast<std::size_t>(0.7 * total);
    struct Case {
        std::size_t opaque;
        std::uint32_t expected_side;
    };
    for (auto [opaque, expected] :
        { Case { at_most_70, 256 }, Case { at_most_70 - 1, 48 }, Case { 0, 48 }, Case { total, 256 } }) {
        FakeIcons icons;
        icons.images.emplace(256, bitmap(256, opaque));
        icons.images.emplace(48, bitmap(48, 48 * 48));
        auto d = decode_data_url(file_icon_data_url(icons.source()));
        EXPECT_EQ(d.width, expected) << opaque;
    }

    // A share of exactly 0.7 keeps the large image: a 10 by 10 bitmap with 70 pixels clear.
    FakeIcons exact;
    IconBitmap ten = bitmap(10, 30);
    exact.images.emplace(256, ten);
    exact.images.emplace(48, bitmap(48, 48 * 48));
    EXPECT_EQ(decode_data_url(file_icon_data_url(exact.source())).width, 10u);

    // When the small image fails the large one stays.
    FakeIcons no_small;
    no_small.images.emplace(256, bitmap(256, 0));
    EXPECT_EQ(decode_data_url(file_icon_data_url(no_small.source())).width, 256u);
    EXPECT_EQ(no_small.asked, (std::vector<std::uint32_t> { 256, 48 }));
}

TEST(FileIcon, BitmapsThatAreNot32BitRowsAreNeverRead)
{
    auto good = bitmap(4, 16);
    ASSERT_TRUE(utils::common::icon_bitmap_pixels(good).ok());

    auto bpp24 = good;
    bpp24.bits_per_pixel = 24;
    auto short_stride = good;
    short_stride.stride = 12;
    auto short_memory = good;
    short_memory.pixels.resize(good.pixels.size() - 1);
    auto empty = good;
    empty.width = 0;
    auto huge = good;
    huge.width = huge.height = 0x10000;
    for (const auto* b : { &bpp24, &short_stride, &short_memory, &empty, &huge })
        EXPECT_FALSE(utils::common::icon_bitmap_pixels(*b).ok());

    // A padded stride is read row by row.
    auto padded = good;
    padded.stride = 20;
    padded.pixels.assign(padded.stride * 3 + 16, 0x7F);
    auto picture = utils::common::icon_bitmap_pixels(padded);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->rgba.size(), 64u);

    // A broken large image answers the empty text; a broken small one keeps the large image.
    FakeIcons broken_large;
    broken_large.images.emplace(256, bpp24);
    EXPECT_EQ(file_icon_data_url(broken_large.source()), "");
    FakeIcons broken_small;
    broken_small.images.emplace(256, bitmap(256, 0));
    broken_small.images.emplace(48, short_memory);
    EXPECT_EQ(decode_data_url(file_icon_data_url(broken_small.source())).width, 256u);
    FakeIcons none;
    EXPECT_EQ(file_icon_data_url(none.source()), "");
}

TEST(FileIcon, Base64IsStandardAndPadded)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "\xFB\xFF", "+/8=" },
    };
    for (const auto& [raw, expected] : cases) {
        std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
        EXPECT_EQ(utils::common::base64_encode(bytes), expected);
    }
}

TEST(FileIcon, MissingPathAnswersEmptyWithoutAskingTheDesktop)
{
    TempDir dir;
    EXPECT_EQ(service::common::get_file_icon((dir.path() / "missing").string()), "");
    EXPECT_EQ(service::common::get_file_icon(""), "");
    // With no GTK main loop running the desktop cannot be asked; the call answers at once.
    EXPECT_EQ(service::common::get_file_icon(dir.path().string()), "");
}
