// The one place where the download command asks winget for the package's details. Kept in its own
// file so that code which injects details (the tests) does not pull in the catalogue.
#include "service/main/download.h"

#include <cstdio>

namespace service::main {

base::Result<std::string> appstore_download(const std::string& software_uri, const std::string& location_dir,
    const std::string& winget_path, const net::Limits& limits)
{
    return appstore_download_with(
        software_uri, location_dir, [&](const std::string& id) { return winget::info::get_app_info(winget_path, id); },
        limits);
}

}
