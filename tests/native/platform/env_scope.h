// Sets environment variables for one test and puts back what was there.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace platform_test {

// Not copyable, since a copy would restore the same variables a second time.
class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // A null value unsets the variable.
    void set(const std::string& name, const char* value)
    {
        // Only the first set of a name saves: after setting it to "1" and then "2", the value from
        // before "1" comes back.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // nullopt marks a variable that was unset, as opposed to one that was empty.
    std::map<std::string, std::optional<std::string>> m_saved;
};

}
