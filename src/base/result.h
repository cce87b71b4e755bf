// Value-or-error-text results for every fallible function of the native side.
//
// Errors are plain texts because almost every error of the program ends up as a fixed text answered
// over IPC or stored in a download task; carrying a richer type would only be flattened again at
// the edge. Use TRY() to propagate, and Result<void> for operations without a value.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
    std::string text;
    // Set by the platform layer when a system call failed: which call, and the system's error number.
    const char* syscall = nullptr;
    int code = 0;
};

// Builds an Error from a text; `return base::err("...")` reads naturally in Result-returning code.
inline Error err(std::string text) { return Error { std::move(text) }; }

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_v(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error e)
        : m_v(std::in_place_index<1>, std::move(e))
    {
    }

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        assert(ok());
        return std::get<0>(m_v);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_v);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_v));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const
    {
        assert(!ok());
        return std::get<1>(m_v).text;
    }
    const Error& failure() const
    {
        assert(!ok());
        return std::get<1>(m_v);
    }
    Error release_error()
    {
        assert(!ok());
        return std::get<1>(std::move(m_v));
    }

private:
    std::variant<T, Error> m_v;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e)
        : m_error(std::move(e))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }
    const std::string& error() const
    {
        assert(!ok());
        return m_error.text;
    }
    const Error& failure() const
    {
        assert(!ok());
        return m_error;
    }
    Error release_error()
    {
        assert(!ok());
        return std::move(m_error);
    }

private:
    Error m_error;
    bool m_failed = false;
};

}

// Evaluates a Result expression; on failure returns its error from the enclosing function, otherwise
// yields the value. Uses a statement expression (GCC and Clang).
#define TRY(expr)                                                                                                      \
    ({                                                                                                                 \
        auto _try_result = (expr);                                                                                     \
        if (!_try_result.ok())                                                                                         \
            return _try_result.release_error();                                                                        \
        std::move(_try_result).value();                                                                                \
    })
