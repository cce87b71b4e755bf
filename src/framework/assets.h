// A compiled-in asset table of a front end and its lookup; the program supplies its own table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace framework {

// One file of the front end's build output, Brotli-compressed.
struct Asset {
    std::string_view key; // path inside the build output, "/" separated, with a leading "/"
    const unsigned char* data;
    std::size_t size;
    std::size_t plain_size;
};

struct AssetTable {
    std::span<const Asset> entries;
};

// Finds the entry for a request path ("/", "/index.html", "/assets/x.js"): percent-decodes it,
// tries the key, the key with ".html", the key with "/index.html", then falls back to the page.
// Answers nullptr only when the table has no page either.
const Asset* lookup_asset(const AssetTable&, std::string_view request_path);

// Content type by the key's extension.
std::string_view mime_type_for(std::string_view key);

// The plain bytes of an entry; an error text when the compressed data is damaged.
struct Decompressed {
    std::string bytes;
    std::string error;
};
Decompressed decompress_asset(const Asset&);

}
