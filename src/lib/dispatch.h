// invoke_handler: the program's command surface. It maps the 26 command names to their bodies; three
// run inline on the main thread, the others as tasks.
#pragma once

#include "base/result.h"
#include "framework/invoke.h"
#include "winget/winget_path.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace framework {
class App;
}

namespace lib {

// What the commands need of the application; the program passes its App, tests a fake.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual std::shared_ptr<const winget::WingetPath> winget_path() = 0;
    // Sends an event to every web view. Main thread.
    virtual base::Result<void> emit(const std::string& event, const nlohmann::json& payload) = 0;
};

// Answers false when `call` names none of the 26 commands; otherwise the call is (or will be)
// answered exactly once. Main thread.
bool dispatch(CommandHost&, framework::Invoke& call);

// The handler registered with the framework.
bool invoke_handler(framework::App&, framework::Invoke& call);

}
