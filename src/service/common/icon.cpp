#include "service/common/icon.h"

#include "platform/file_io.h"
#include "utils/common/file_icon.h"

namespace service::common {

std::string get_file_icon(const std::string& path)
{
    if (!platform::file_io::path_exists(path))
        return {};
    return utils::common::file_icon_data_url(path);
}

}
