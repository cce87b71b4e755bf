/*
 * Answers the empty text for a path whose attributes cannot be read, before any icon lookup.
 */
#include "service/common/icon.h"

#include "service/common/files.h"
#include "utils/common/file_icon.h"

namespace service::common {

std::string get_file_icon(const std::string& path)
{
    if (!check_path_exists(path))
        return {};
    return utils::common::file_icon_data_url(path);
}

}
