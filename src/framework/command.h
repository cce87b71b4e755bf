// One declarative row per command the page can call: its name, the thread its body runs on and
// its typed arguments. The program's own commands (lib/dispatch.cpp) and every plug-in's are
// written this way, so a new command is one more row in its table and nothing else.
//
// A row's arguments are taken out of the call's payload on the dispatching thread (the main
// thread), in the order the row lists them, before the body runs; the first one that fails answers
// its argument error and the body does not run. The reader decides the error's wording:
// framework::PluginArgs words the plug-ins' errors, lib::Args the program's own commands'. The
// body then runs where the row says and receives the decoded values as typed parameters, after the
// call's context (what the dispatcher gives every body of the table).
//
// The body's answer:
//   - it returns nothing: the call answers null;
//   - it returns base::Result<void>: null, or the error text;
//   - it returns base::Result<T>: the value, or the error text;
//   - it returns any other value: that value;
//   - it takes a Responder& right after the context: it answers itself, now or later, from any
//     thread (a dialog answers when the user closes it).
//
// An argument kind is a small value type with `key` (the payload's key; empty for state the body
// needs that is not in the payload, such as the path of winget), `type` (the type the page sends,
// as the contract check names it: "string", "number", "boolean", "string[]", "bytes" or "json",
// with "?" when the argument may be absent or null) and `decode(reader)` or `decode(reader,
// context)` answering base::Result<value>. Kinds that only one table needs live beside it.
//
// Thread-safety: a table is built once and only read afterwards; run() is called on the main
// thread.
#pragma once

#include "base/result.h"
#include "framework/invoke.h"
#include "framework/runtime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace framework {

// Where a command's body runs.
enum class Runs {
    Main,     // inline on the main thread, inside the dispatcher
    Task,     // short work on the fixed pool
    Blocking, // waits on children, the network or the disk: the growing blocking pool
};

// "main", "task" or "blocking", as the contract names the three.
constexpr std::string_view runs_name(Runs runs)
{
    switch (runs) {
    case Runs::Main:
        return "main";
    case Runs::Task:
        return "task";
    case Runs::Blocking:
        return "blocking";
    }
    return "main";
}

// One argument of a row as the contract lists it.
struct ArgInfo {
    std::string key;
    std::string type;
};

// The argument kinds every table may use. Each calls the reader's method of the same meaning,
// so a table's reader gives the error texts; a kind whose method a reader lacks cannot be used
// with it (the program's commands take no bytes, the plug-ins no unsigned number).
namespace arg {

struct Text {
    const char* key;
    static constexpr const char* type = "string";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.text(key);
    }
};

// A text that names a file or folder: a NUL in it is refused.
struct Path {
    const char* key;
    static constexpr const char* type = "string";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.path(key);
    }
};

struct OptionalText {
    const char* key;
    static constexpr const char* type = "string?";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.optional_text(key);
    }
};

struct OptionalPath {
    const char* key;
    static constexpr const char* type = "string?";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.optional_path(key);
    }
};

// A list of texts.
struct TextList {
    const char* key;
    static constexpr const char* type = "string[]";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.text_list(key);
    }
};

// A list of texts that each name a file or folder.
struct PathList {
    const char* key;
    static constexpr const char* type = "string[]";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.path_list(key);
    }
};

struct Integer {
    const char* key;
    static constexpr const char* type = "number";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.integer(key);
    }
};

struct OptionalInteger {
    const char* key;
    static constexpr const char* type = "number?";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.optional_integer(key);
    }
};

// A whole number from 0 up.
struct Unsigned {
    const char* key;
    static constexpr const char* type = "number";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.u64(key);
    }
};

// A boolean the call must give.
struct Boolean {
    const char* key;
    static constexpr const char* type = "boolean";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.boolean(key);
    }
};

// A boolean that absent or null gives `fallback`.
struct Flag {
    const char* key;
    bool fallback;
    static constexpr const char* type = "boolean?";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.boolean(key, fallback);
    }
};

// Bytes as a list of byte values, or with `text_or_list` also as a text.
struct Bytes {
    const char* key;
    bool text_or_list = false;
    static constexpr const char* type = "bytes";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.bytes(key, text_or_list ? Reader::Bytes::TextOrList : Reader::Bytes::List);
    }
};

// The same, absent or null giving nothing; `alias` is an older name read when `key` is absent.
struct OptionalBytes {
    const char* key;
    bool text_or_list = false;
    const char* alias = nullptr;
    static constexpr const char* type = "bytes?";
    template<typename Reader>
    auto decode(const Reader& r) const
    {
        return r.optional_bytes(key, text_or_list ? Reader::Bytes::TextOrList : Reader::Bytes::List, alias);
    }
};

// The raw JSON value (null when absent), for a body that reads its shape itself.
struct Json {
    const char* key;
    static constexpr const char* type = "json?";
    template<typename Reader>
    base::Result<nlohmann::json> decode(const Reader& r) const
    {
        return r.value(key);
    }
};

}

namespace command_detail {

template<typename Kind, typename Reader, typename Ctx>
auto decode(const Kind& kind, const Reader& reader, const Ctx& ctx)
{
    if constexpr (requires { kind.decode(reader, ctx); })
        return kind.decode(reader, ctx);
    else
        return kind.decode(reader);
}

template<typename T>
struct IsResult : std::false_type {
};
template<typename T>
struct IsResult<base::Result<T>> : std::true_type {
};

// Answers what a body returned (see the top of this file).
template<typename T>
void answer(Responder& r, T value)
{
    if constexpr (std::is_same_v<T, base::Result<void>>) {
        if (value.ok())
            r.resolve(nullptr);
        else
            r.reject(value.error());
    } else if constexpr (IsResult<T>::value) {
        if (value.ok())
            r.resolve(std::move(value).value());
        else
            r.reject(value.error());
    } else {
        r.resolve(std::move(value));
    }
}

// A key or type as the contract lists it; a kind that is state has none.
inline std::string contract_text(const char* text) { return text ? text : ""; }

template<typename Body, typename Ctx, typename... Values>
void call_body(Body& body, Ctx& ctx, Responder& r, Values&... values)
{
    if constexpr (std::is_invocable_v<Body&, Ctx&, Responder&, Values&&...>) {
        body(ctx, r, std::move(values)...);
    } else {
        static_assert(std::is_invocable_v<Body&, Ctx&, Values&&...>,
            "a command's body takes the context, optionally a Responder&, then one value per argument in order");
        using Returned = std::invoke_result_t<Body&, Ctx&, Values&&...>;
        if constexpr (std::is_void_v<Returned>) {
            body(ctx, std::move(values)...);
            r.resolve(nullptr);
        } else {
            answer(r, body(ctx, std::move(values)...));
        }
    }
}

}

// The arguments of a row, in the order they are taken.
template<typename... Kinds>
struct Takes {
    std::tuple<Kinds...> kinds;
};

template<typename... Kinds>
Takes<Kinds...> takes(Kinds... kinds)
{
    return Takes<Kinds...> { std::tuple<Kinds...>(std::move(kinds)...) };
}

// One row. `Ctx` is what every body of the table is given first (copied into the body's job);
// `Reader` takes the arguments out of the payload and words their errors.
template<typename Ctx, typename Reader>
struct Command {
    // The body bound to its decoded arguments, ready to run where the row says.
    using Bound = std::function<void(Responder&)>;

    std::string_view name;
    Runs runs = Runs::Main;
    // The payload's arguments, in order (state the body is given is not among them).
    std::vector<ArgInfo> args;
    std::function<base::Result<Bound>(const Ctx&, const Reader&)> bind;

    template<typename... Kinds, typename Body>
    static Command make(std::string_view command_name, Runs where, Takes<Kinds...> arguments, Body body)
    {
        Command c;
        c.name = command_name;
        c.runs = where;
        std::apply(
            [&](const auto&... kind) {
                (
                    [&] {
                        if (kind.key && *kind.key)
                            c.args.push_back(ArgInfo { command_detail::contract_text(kind.key),
                                command_detail::contract_text(kind.type) });
                    }(),
                    ...);
            },
            arguments.kinds);
        c.bind = [kinds = std::move(arguments.kinds), body = std::move(body)](const Ctx& ctx,
                     const Reader& reader) -> base::Result<Bound> { return bind_from<0>(kinds, body, ctx, reader); };
        return c;
    }

    template<typename Body>
    static Command make(std::string_view command_name, Runs where, Body body)
    {
        return make(command_name, where, Takes<> {}, std::move(body));
    }

private:
    // Decodes the kinds from the I-th on, the values before it already taken.
    template<std::size_t I, typename Kinds, typename Body, typename... Done>
    static base::Result<Bound> bind_from(const Kinds& kinds, const Body& body, const Ctx& ctx, const Reader& reader,
        Done&&... done)
    {
        if constexpr (I == std::tuple_size_v<Kinds>) {
            return Bound([run = body, context = ctx, values = std::make_tuple(std::forward<Done>(done)...)](
                             Responder& r) mutable {
                std::apply([&](auto&... v) { command_detail::call_body(run, context, r, v...); }, values);
            });
        } else {
            auto value = command_detail::decode(std::get<I>(kinds), reader, ctx);
            if (!value.ok())
                return value.release_error();
            return bind_from<I + 1>(kinds, body, ctx, reader, std::forward<Done>(done)..., std::move(value).value());
        }
    }
};

// The row of `table` named exactly `name` (case and all), or nullptr.
template<typename Table>
auto find_command(const Table& table, std::string_view name) -> decltype(&*std::begin(table))
{
    for (const auto& c : table)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Takes the row's arguments out of `reader` here, then runs its body where the row says; the call
// is (or will be) answered exactly once through `responder`.
template<typename Ctx, typename Reader>
void run_command(const Command<Ctx, Reader>& command, const Ctx& ctx, const Reader& reader, Responder responder)
{
    auto bound = command.bind(ctx, reader);
    if (!bound.ok()) {
        responder.reject(bound.error());
        return;
    }
    if (command.runs == Runs::Main) {
        (*bound)(responder);
        return;
    }
    auto job = [job = std::move(bound).value(), r = std::make_shared<Responder>(std::move(responder))] { job(*r); };
    if (command.runs == Runs::Blocking)
        runtime::spawn_blocking(std::move(job));
    else
        runtime::spawn(std::move(job));
}

}
