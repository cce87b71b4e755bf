/*
 * Serves front-end files from a compiled-in table: a request path is reduced to a key, the entry
 * found is decompressed into a fresh string, and its content type follows from the key's ending.
 * Nothing is cached, so each decompression does the full work again.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

namespace framework {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" without two hex digits after it is kept literally: "%41" gives "A", while "%4" and "%zz"
// stay as they are.
std::string percent_decode(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            int hi = hex_value(in[i + 1]);
            int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

const Asset* find(const AssetTable& table, std::string_view key)
{
    for (const Asset& a : table.entries)
        if (a.key == key)
            return &a;
    return nullptr;
}

}

// "/about?x=1" tries "/about", "/about.html" and "/about/index.html", then falls back to
// "/index.html".
const Asset* lookup_asset(const AssetTable& table, std::string_view request_path)
{
    // The query and fragment are never part of a file's name.
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    // Decoded only after the query is cut off, so an encoded "%3F" stays part of the name.
    std::string rest = percent_decode(path);
    if (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    if (rest.empty())
        rest = "index.html";

    std::string key = "/" + rest;
    for (const std::string& candidate : { key, key + ".html", key + "/index.html" })
        if (const Asset* a = find(table, candidate))
            return a;
    return find(table, "/index.html");
}

// The comparison is case-sensitive, so ".PNG" gets the generic type at the end.
std::string_view mime_type_for(std::string_view key)
{
    struct Entry {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr Entry k_types[] = {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".svg", "image/svg+xml" },
        { ".ico", "image/x-icon" },
        { ".json", "application/json" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".ttf", "font/ttf" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
    };
    for (const Entry& e : k_types)
        if (key.size() >= e.ext.size() && key.substr(key.size() - e.ext.size()) == e.ext)
            return e.type;
    return "application/octet-stream";
}

Decompressed decompress_asset(const Asset& asset)
{
    Decompressed out;
    out.bytes.resize(asset.plain_size);
    // Passed in as the buffer's capacity, and set by the decoder to the number of bytes written.
    std::size_t decoded = asset.plain_size;
    BrotliDecoderResult r = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
        reinterpret_cast<uint8_t*>(out.bytes.data()));
    // The size is compared too, because a stream that decodes to fewer bytes would leave zero
    // bytes at the end of the string. On failure `bytes` is empty and `error` is set; on success
    // `error` stays empty.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.plain_size) {
        out.bytes.clear();
        out.error = "damaged asset " + std::string(asset.key);
    }
    return out;
}

}
