// The single-instance plug-in. The first process holds a lock and listens on a Unix socket; a
// later start finds the lock taken, hands its arguments and working folder to the first one and
// ends before the display is opened and before any other plug-in starts. The first process calls
// the handler on its main thread.
//
// Only a peer of the same user is heard. Failures are logged and never end the running instance.
#pragma once

#include "framework/plugin.h"
#include "platform/instance_channel.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework::plugins {

using SecondInstanceHandler = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

struct InstancePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;
};

// Where the lock and the socket of an application live: $XDG_RUNTIME_DIR, else the app data folder.
base::Result<InstancePaths> instance_paths(const App&);

class SingleInstancePlugin final : public Plugin {
public:
    explicit SingleInstancePlugin(SecondInstanceHandler handler)
        : m_handler(std::move(handler))
    {
    }
    std::string_view name() const override { return "single-instance"; }
    // Takes the lock and listens, or hands over to the instance that holds the lock and ends the
    // process.
    base::Result<void> before_display(App&) override;
    // Serves later starts.
    base::Result<void> start(App&) override;

private:
    SecondInstanceHandler m_handler;
    std::unique_ptr<platform::instance::Listener> m_listener; // while this process holds the lock
    std::string m_disabled;                                   // why there is none; logged once the logging plug-in runs
};

}
