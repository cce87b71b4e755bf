/*
 * Passes the three texts to the install lookup and turns its answer straight into ordered JSON.
 */
#include "service/common/install_info.h"

#include "utils/common/install_info.h"

namespace service::common {

nlohmann::ordered_json get_install_info(const std::string& id, const std::string& name, const std::string& version)
{
    return utils::common::to_json(utils::common::find_install_info(id, name, version));
}

}
