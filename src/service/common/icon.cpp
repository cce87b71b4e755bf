#include "service/common/icon.h"

#include "utils/common/file_icon.h"

#include <filesystem>

namespace service::common {

namespace {

// FIXME: the file commands' check_path_exists has the same meaning (the item can be reached,
// links followed; the empty text is no path); use it once the two meet.
bool path_exists(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

}

std::string get_file_icon(const std::string& path)
{
    if (!path_exists(path))
        return {};
    return utils::common::file_icon_data_url(path);
}

}
