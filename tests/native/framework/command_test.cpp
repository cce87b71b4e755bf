/*
 * Runs single command rows against JSON payloads and checks the answers. A row joins a name, the
 * place where its body runs, the kinds that decode its arguments, and the body. The helper call
 * sends a payload through run_command with a context and waits on an Outcome, which records the
 * answer, how often it came and on which thread. The tests go from decoding one argument to the
 * order of several, then to threads, results, arguments read from the context and lookup by name.
 */
#include "framework/command.h"
#include "framework/plugin_args.h"

#include "support/answer_outcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using framework::Answer;
using framework::Responder;
using framework::Runs;
using framework::takes;
using namespace framework::arg;
using nlohmann::json;

// What every body of the test table is given first.
struct Ctx {
    // "main" unless a test passes something else; an empty one stands for missing state in
    // StateKindsReadTheContextInTheirPlace.
    std::string caller;
};
using Row = framework::Command<Ctx, framework::PluginArgs>;

using test_support::Outcome;

// The caller supplies the Outcome so that it can still check count and thread afterwards. wait
// blocks until the answer is there, which rows that run on another thread need.
Answer call(const Row& row, const json& payload, Outcome& out, const std::string& caller = "main")
{
    framework::Payload p = payload;
    // The label passed here, "plugin:t|" and the row's name, is what argument errors quote as the
    // command.
    framework::run_command(row, Ctx { caller }, framework::PluginArgs("plugin:t|" + std::string(row.name), p),
        out.responder());
    return out.wait();
}

// For tests that need only the answer. The local Outcome is safe to drop because call returns
// after the answer has arrived.
Answer call(const Row& row, const json& payload)
{
    Outcome out;
    return call(row, payload, out);
}

// Each kind takes its value as the plug-ins' reader words it, and the body receives it typed.
TEST(Command, KindsDecodeTypedValuesOrAnswerTheReadersError)
{
    // Builds a row for any kind. The body takes its value as auto, so its type is whatever the
    // kind decodes to, and returns it as JSON for comparison.
    auto echo = [](auto kind) {
        return Row::make("c", Runs::Main, takes(kind), [](Ctx&, auto value) -> json {
            using V = decltype(value);
            if constexpr (std::is_same_v<V,
                              std::optional<std::string>> || std::is_same_v<V, std::optional<std::int64_t>>)
                return value ? json(*value) : json("<none>");
            else
                return json(value);
        });
    };
    const std::string prefix = "invalid args `k` for command `plugin:t|c`: ";
    struct Case {
        Row row;
        const char* payload;
        // nullopt means that an error is expected. json(nullptr) is a real value: it is what a
        // Json argument gives when its key is missing.
        std::optional<json> value; // else the error after the prefix
        const char* error = "";
    };
    const Case cases[] = {
        { echo(Text { "k" }), R"({"k": "a"})", json("a") },
        { echo(Text { "k" }), R"({})", std::nullopt, "missing required key k" },
        { echo(Text { "k" }), R"({"k": 5})", std::nullopt, "expected a text, got number" },
        { echo(Path { "k" }), R"({"k": "/a\u0000b"})", std::nullopt, "nul byte found in provided data" },
        { echo(OptionalText { "k" }), R"({"k": null})", json("<none>") },
        { echo(OptionalPath { "k" }), R"({"k": "/x"})", json("/x") },
        { echo(PathList { "k" }), R"({"k": ["/a", "b"]})", json { "/a", "b" } },
        { echo(PathList { "k" }), R"({"k": "/a"})", std::nullopt, "expected a list of texts" },
        { echo(Integer { "k" }), R"({"k": 2.0})", json(2) },
        { echo(Integer { "k" }), R"({"k": 2.5})", std::nullopt, "expected an integer, got 2.5" },
        { echo(OptionalInteger { "k" }), R"({})", json("<none>") },
        { echo(Flag { "k", true }), R"({})", json(true) },
        { echo(Flag { "k", false }), R"({"k": null})", json(false) },
        { echo(Flag { "k", false }), R"({"k": 1})", std::nullopt, "expected a boolean, got 1" },
        { echo(Bytes { "k", true }), R"({"k": "hi"})", json("hi") },
        { echo(Bytes { "k" }), R"({"k": "hi"})", std::nullopt, "expected a list of byte values" },
        { echo(Json { "k" }), R"({})", json(nullptr) },
        { echo(Json { "k" }), R"({"k": {"a": [1]}})", json { { "a", { 1 } } } },
    };
    for (const Case& c : cases) {
        Answer a = call(c.row, json::parse(c.payload));
        if (c.value) {
            EXPECT_TRUE(a.ok) << c.payload << ": " << a.error;
            EXPECT_EQ(json(a.value), *c.value) << c.payload;
        } else {
            EXPECT_FALSE(a.ok) << c.payload;
            EXPECT_EQ(a.error, prefix + c.error) << c.payload;
        }
    }
}

TEST(Command, ArgumentsAreTakenInOrderAndTheFirstFailureKeepsTheBodyFromRunning)
{
    int ran = 0;
    Row row = Row::make("c", Runs::Main, takes(Text { "a" }, Integer { "b" }, Flag { "c", false }),
        [&](Ctx&, const std::string& a, std::int64_t b, bool c) {
            ++ran;
            return json { a, b, c };
        });
    struct Case {
        const char* payload;
        const char* error; // empty: the body runs
    };
    // In the first row all three arguments are wrong, yet only a is reported; with a present the
    // error moves on to b, then to c. The last row leaves out c, which takes its default, and has
    // a key that no kind asks for, which is ignored.
    const Case cases[] = {
        { R"({"b": "x", "c": 1})", "invalid args `a` for command `plugin:t|c`: missing required key a" },
        { R"({"a": "x", "b": "y", "c": 1})",
            "invalid args `b` for command `plugin:t|c`: expected an integer, got \"y\"" },
        { R"({"a": "x", "b": 1, "c": 1})", "invalid args `c` for command `plugin:t|c`: expected a boolean, got 1" },
        { R"({"a": "x", "b": 1, "extra": 1})", "" },
    };
    for (const Case& c : cases) {
        // Reset for each payload, since the body counts through a reference to this one variable.
        ran = 0;
        Answer a = call(row, json::parse(c.payload));
        EXPECT_EQ(a.error, c.error) << c.payload;
        EXPECT_EQ(ran, *c.error ? 0 : 1) << c.payload;
    }
    // The payload's arguments in order, as the contract lists them.
    ASSERT_EQ(row.args.size(), 3u);
    EXPECT_EQ(row.args[1].key, "b");
    EXPECT_EQ(row.args[1].type, "number");
    // The question mark marks an argument that may be left out, as a Flag with a default may.
    EXPECT_EQ(row.args[2].type, "boolean?");
}

TEST(Command, BodiesRunWhereTheRowSaysAndAreAnsweredOnce)
{
    const auto main = std::this_thread::get_id();
    for (Runs runs : { Runs::Main, Runs::Task, Runs::Blocking }) {
        // Written by the body, possibly on another thread, and read only after call has waited for
        // the answer.
        std::thread::id body_thread;
        Row row = Row::make("c", runs, [&](Ctx&) { body_thread = std::this_thread::get_id(); });
        Outcome out;
        Answer a = call(row, json::object(), out);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(json(a.value), json(nullptr));
        EXPECT_EQ(out.count, 1);
        // Only a Main body may run on the calling thread; Task and Blocking bodies must both run
        // elsewhere.
        EXPECT_EQ(body_thread == main, runs == Runs::Main) << framework::runs_name(runs);
        // The answer is delivered on the thread that ran the body, not handed back to the caller's
        // thread.
        EXPECT_EQ(out.thread, body_thread) << framework::runs_name(runs);
    }
    // An argument error is answered where the call arrives, before any pool is asked.
    Row blocking = Row::make("c", Runs::Blocking, takes(Text { "a" }), [](Ctx&, const std::string&) {});
    Outcome out;
    EXPECT_FALSE(call(blocking, json::object(), out).ok);
    EXPECT_EQ(out.thread, main);
}

// What a body returns is the call's answer; a body that takes the Responder answers itself.
TEST(Command, TheBodysResultIsTheAnswer)
{
    struct Case {
        const char* what;
        Row row;
        bool ok;
        // A value is compared as dumped JSON, so the string v needs its quotes, while an error is
        // compared as plain text.
        std::string answer; // the value's JSON text, or the error
    };
    const Case cases[] = {
        { "nothing", Row::make("c", Runs::Main, [](Ctx&) {}), true, "null" },
        { "a result without a value", Row::make("c", Runs::Main, [](Ctx&) { return base::Result<void>(); }), true,
            "null" },
        { "a failed result",
            Row::make("c", Runs::Task, [](Ctx&) -> base::Result<void> { return base::err("it failed"); }), false,
            "it failed" },
        { "a result with a value",
            Row::make("c", Runs::Main, [](Ctx&) -> base::Result<std::string> { return std::string("v"); }), true,
            "\"v\"" },
        { "a value in its own key order",
            Row::make("c", Runs::Main,
                [](Ctx&) {
                    // ordered_json keeps z before a. Passing through plain json on the way would
                    // sort the keys and give {"a":2,"z":1}.
                    return nlohmann::ordered_json { { "z", 1 }, { "a", 2 } };
                }),
            true, R"({"z":1,"a":2})" },
        { "the context", Row::make("c", Runs::Blocking, [](Ctx& ctx) { return ctx.caller; }), true, "\"main\"" },
        { "an answer given later",
            Row::make("c", Runs::Main, takes(Text { "a" }),
                [](Ctx&, Responder& r, const std::string& a) {
                    // The body returns before the answer is given, so the thread takes the
                    // Responder by move and its own copy of a; references to either could be gone
                    // by then.
                    std::thread([r = std::move(r), a]() mutable { r.resolve(a + "!"); }).detach();
                }),
            true, "\"x!\"" },
    };
    for (const Case& c : cases) {
        Outcome out;
        Answer a = call(c.row, json { { "a", "x" } }, out);
        EXPECT_EQ(a.ok, c.ok) << c.what;
        EXPECT_EQ(a.ok ? a.value.dump() : a.error, c.answer) << c.what;
        EXPECT_EQ(out.count, 1) << c.what;
    }
}

// A kind may read the call's context instead of the payload (state the body needs); it answers
// its own error, in its place among the arguments, and is not listed as an argument of the call.
TEST(Command, StateKindsReadTheContextInTheirPlace)
{
    // A kind only has to offer key, type and decode. The null key keeps it out of row.args, which
    // is why the row below lists one argument although its body takes two.
    struct Caller {
        const char* key = nullptr;
        const char* type = "";
        base::Result<std::string> decode(const framework::PluginArgs&, const Ctx& ctx) const
        {
            // The error reaches the answer exactly as written here, without the "invalid args"
            // prefix that payload errors carry.
            if (ctx.caller.empty())
                return base::err("state not managed for field `Caller`");
            return ctx.caller;
        }
    };
    Row row = Row::make("c", Runs::Main, takes(Text { "a" }, Caller {}),
        [](Ctx&, const std::string& a, const std::string& caller) { return a + "@" + caller; });
    EXPECT_EQ(row.args.size(), 1u);
    Outcome first, second, third;
    EXPECT_EQ(call(row, json { { "a", "x" } }, first, "w").value, "x@w");
    EXPECT_EQ(call(row, json { { "a", "x" } }, second, "").error, "state not managed for field `Caller`");
    // Both arguments would fail here, with no a in the payload and an empty caller. The error of a
    // wins because it comes first in the row.
    EXPECT_EQ(call(row, json::object(), third, "").error,
        "invalid args `a` for command `plugin:t|c`: missing required key a");
}

TEST(Command, RowsAreFoundByTheirExactName)
{
    std::vector<Row> table;
    table.push_back(Row::make("get", Runs::Main, [](Ctx&) {}));
    table.push_back(Row::make("get_all", Runs::Main, [](Ctx&) {}));
    // Compares addresses: the result points at the row inside the table, so the table must not
    // grow while it is in use. "get" comes first and is a prefix of "get_all", so a prefix match
    // would pick the wrong row.
    EXPECT_EQ(framework::find_command(table, "get_all"), &table[1]);
    // Other case, a trailing space, a shortened name and an empty one must each find nothing.
    for (const char* name : { "Get", "get ", "ge", "" })
        EXPECT_EQ(framework::find_command(table, name), nullptr) << name;
}

}
