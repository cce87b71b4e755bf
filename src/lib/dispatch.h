// invoke_handler: the program's command surface. One row per command (framework/command.h): the
// 26 command names, where each body runs (three inline on the main thread, the others as tasks) and
// their arguments with the program's argument texts (lib/args.h).
#pragma once

#include "base/result.h"
#include "framework/command.h"
#include "framework/invoke.h"
#include "lib/args.h"
#include "winget/winget_path.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <span>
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

// A row of the program's table: its bodies are given the host first.
using Row = framework::Command<std::reference_wrapper<CommandHost>, Args>;

// The program's commands, one row each; what the page may call by a bare name.
std::span<const Row> commands();

// Answers false when `call` names none of the 26 commands; otherwise the call is (or will be)
// answered exactly once. Main thread.
bool dispatch(CommandHost&, framework::Invoke& call);

// The handler registered with the framework.
bool invoke_handler(framework::App&, framework::Invoke& call);

}
