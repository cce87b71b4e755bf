/*
 * Turns the process's environment variables into one Environment value. Unset and empty variables
 * count alike: the two paths then fall back to the folder of the running executable, which is
 * found through /proc and so ties the code to Linux.
 */
#include "environment.h"

#include <cstdlib>
#include <unistd.h>

namespace standin {

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The whole text must be a positive decimal number: "120" gives 120, while "120px", "-5" and an
// unset variable give 0.
long number(const char* name)
{
    std::string value = variable(name);
    if (value.empty())
        return 0;
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    return (*end == '\0' && n > 0) ? n : 0;
}

std::filesystem::path own_folder()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::filesystem::current_path();
    // readlink writes no terminating zero, so the length has to come from n.
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

}

Environment read_environment()
{
    Environment env;
    std::filesystem::path folder = own_folder();
    std::string catalogue = variable("HALVORN_WINGET_CATALOGUE");
    env.catalogue = catalogue.empty() ? folder / "catalogue" : std::filesystem::path(catalogue);
    std::string state = variable("HALVORN_WINGET_STATE");
    env.state = state.empty() ? folder / "installed.json" : std::filesystem::path(state);
    env.width = static_cast<std::size_t>(number("HALVORN_WINGET_WIDTH"));
    env.delay_ms = number("HALVORN_WINGET_DELAY_MS");
    env.replay = variable("HALVORN_WINGET_REPLAY");
    env.replay_stderr = variable("HALVORN_WINGET_REPLAY_STDERR");
    env.spinner = variable("HALVORN_WINGET_SPINNER") != "0";
    env.args_log = variable("HALVORN_WINGET_ARGS_LOG");
    env.language = variable("HALVORN_WINGET_LANG");
    env.layout = variable("HALVORN_WINGET_LAYOUT") == "older" ? Layout::Older : Layout::Current;
    return env;
}

}
