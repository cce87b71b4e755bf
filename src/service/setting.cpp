/*
 * Hands the language to the caller's emitter, whose error ends the call.
 */
#include "service/setting.h"

namespace service::setting {

base::Result<bool> language_change(const std::string& language, const Emit& emit)
{
    TRY(emit("language_change", language));
    return true;
}

}
