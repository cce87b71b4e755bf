/*
 * Forms the file name of a downloaded installer from a package id and an installer type, and
 * provides the digest functions for checking the file. The id enters the name unchanged, and
 * file_name and join_path check nothing, so check_package_id has to accept it beforehand.
 */
#include "utils/get_fliename.h"

#include "base/ascii.h"
#include "formats/sha256.h"
#include "net/transfer_error.h"
#include "platform/file_io.h"

#include <openssl/evp.h>

#include <filesystem>

namespace utils::get_fliename {

std::string extension_for(std::string_view installer_type)
{
    const std::string type = base::ascii::to_lower(installer_type);
    if (type == "msi")
        return ".msi";
    if (type == "msix")
        return ".msix";
    if (type == "appx")
        return ".appx";
    if (type == "exe" || type == "inno" || type == "burn" || type == "nullsoft" || type == "portable"
        || type == "portable (exe)")
        return ".exe";
    if (type == "script")
        return ".ps1";
    return ".zip";
}

base::Result<void> check_package_id(std::string_view id)
{
    // Windows drops a name's trailing dots and blanks, so "." or "x." would name the download
    // folder itself, or the same file as another id.
    bool bad = id.empty() || id.find("..") != std::string_view::npos || id.back() == '.' || id.back() == ' ';
    for (char c : id) {
        // Where `char` is signed, bytes from 0x80 up are negative and would count as control
        // characters; the cast keeps UTF-8 ids acceptable.
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            bad = true;
    }
    if (bad)
        return base::err("无效的软件 ID");
    return {};
}

std::string file_name(std::string_view id, std::string_view installer_type)
{
    // "A.B" with type "MSI" gives "A.B.msi".
    return std::string(id) + extension_for(installer_type);
}

std::string join_path(const std::string& folder, const std::string& name)
{
    // An absolute `name` would replace `folder` altogether, so names must come from ids without
    // separators.
    return (std::filesystem::path(folder) / name).string();
}

base::Result<std::string> sha256_of_file(const std::string& path)
{
    // A folder opens on this system but is no file to hash.
    if (auto status = platform::file_io::status(path); status.ok() && status->is_directory())
        return base::err("无法打开文件: " + net::os_error_text(std::errc::is_a_directory));
    // A path whose status could not be read still gets here, which leaves the error text to
    // sha256_file.
    auto digest = TRY(formats::sha256_file(path));
    return formats::digest_to_hex(digest);
}

bool same_digest(std::string_view a, std::string_view b) { return base::ascii::equal_ignoring_case(a, b); }

}
