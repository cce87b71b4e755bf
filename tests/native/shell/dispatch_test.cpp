#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

using framework::Answer;
using framework::Invoke;
using framework::Responder;

class FakeHost final : public lib::CommandHost {
public:
    std::shared_ptr<const winget::WingetPath> winget_path() override { return m_path; }
    base::Result<void> emit(const std::string& event, const nlohmann::json& payload) override
    {
        events.emplace_back(event, payload);
        if (fail_emit)
            return base::err("emission failed");
        return {};
    }

    std::shared_ptr<const winget::WingetPath> m_path = std::make_shared<winget::WingetPath>(winget::WingetPath { "/w/winget.exe" });
    std::vector<std::pair<std::string, nlohmann::json>> events;
    bool fail_emit = false;
};

// Collects the one answer of a call, which may come from another thread.
struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Answer> answer;
    int count = 0;

    Responder responder()
    {
        return Responder([this](Answer a) {
            std::lock_guard lock(mutex);
            answer = std::move(a);
            ++count;
            cv.notify_all();
        });
    }

    Answer wait()
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return answer.has_value(); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Answer { false, nullptr, "no answer" });
    }
};

Answer call(FakeHost& host, const std::string& cmd, framework::Payload payload, bool* handled = nullptr)
{
    Outcome out;
    Invoke invoke { cmd, std::move(payload), "main", out.responder() };
    bool h = lib::dispatch(host, invoke);
    if (handled)
        *handled = h;
    if (!h)
        return Answer { false, nullptr, "<not handled>" };
    return out.wait();
}

TEST(Dispatch, NamesMatchExactly)
{
    FakeHost host;
    for (const char* name : { "appstore_Search", "get_local_pat", "", "language_change ", "LANGUAGE_CHANGE" }) {
        bool handled = true;
        call(host, name, nlohmann::json::object(), &handled);
        EXPECT_FALSE(handled) << name;
    }
    EXPECT_TRUE(host.events.empty());
}

TEST(Dispatch, ArgumentErrors)
{
    FakeHost host;
    struct Case {
        const char* cmd;
        nlohmann::json args;
        const char* error;
    };
    const Case cases[] = {
        { "appstore_search", nlohmann::json::object(),
            "invalid args `softwareName` for command `appstore_search`: command appstore_search missing required key softwareName" },
        { "path_exists", { { "pathStr", 5 } },
            "invalid args `pathStr` for command `path_exists`: invalid type: integer `5`, expected a string" },
        { "cmd_exec", { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", true }, { "wait", -1 } },
            "invalid args `wait` for command `cmd_exec`: invalid value: integer `-1`, expected u64" },
        { "cmd_exec", { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", true }, { "wait", 2.5 } },
            "invalid args `wait` for command `cmd_exec`: invalid type: floating point `2.5`, expected u64" },
        { "cmd_exec", { { "exePath", "x" }, { "args", { "a", 1 } }, { "hideWindows", true }, { "wait", 1 } },
            "invalid args `args` for command `cmd_exec`: invalid type: integer `1`, expected a string" },
        { "cmd_exec", { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", "yes" }, { "wait", 1 } },
            "invalid args `hideWindows` for command `cmd_exec`: invalid type: string \"yes\", expected a boolean" },
        { "change_winget_source", { { "source", 7 } },
            "invalid args `source` for command `change_winget_source`: invalid type: integer `7`, expected a string" },
        { "language_change", { { "language", nullptr } },
            "invalid args `language` for command `language_change`: invalid type: null, expected a string" },
        // Keys are taken in order: the first failing one decides.
        { "update", { { "downloadUrl", 1 } },
            "invalid args `remoteUriInfo` for command `update`: command update missing required key remoteUriInfo" },
        { "do_update", { { "updateFile", "a" }, { "runFile", false } },
            "invalid args `runFile` for command `do_update`: invalid type: boolean `false`, expected a string" },
    };
    for (const Case& c : cases) {
        Answer a = call(host, c.cmd, c.args);
        EXPECT_FALSE(a.ok) << c.cmd;
        EXPECT_EQ(a.error, c.error) << c.cmd;
    }
    EXPECT_TRUE(host.events.empty());
}

TEST(Dispatch, BytesPayloadIsAnArgumentError)
{
    FakeHost host;
    Answer a = call(host, "get_progress", std::vector<std::uint8_t> { 1, 2, 3 });
    EXPECT_EQ(a.error, "invalid args `id` for command `get_progress`: command get_progress expected a value for key id but the IPC call used a bytes payload");
}

TEST(Dispatch, LanguageChangeEmitsAndAnswersTrueInline)
{
    FakeHost host;
    for (const char* language : { "en", "", "\"); alert(1); (\"" }) {
        host.events.clear();
        Outcome out;
        Invoke invoke { "language_change", nlohmann::json { { "language", language } }, "main", out.responder() };
        ASSERT_TRUE(lib::dispatch(host, invoke));
        // Inline on the calling (main) thread: answered before dispatch returns.
        ASSERT_EQ(out.count, 1);
        EXPECT_TRUE(out.answer->ok);
        EXPECT_EQ(out.answer->value, true);
        ASSERT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.events[0].first, "language_change");
        EXPECT_EQ(host.events[0].second, language);
    }
}

TEST(Dispatch, LanguageChangeAnswersAFailedEmission)
{
    FakeHost host;
    host.fail_emit = true;
    Answer a = call(host, "language_change", nlohmann::json { { "language", "zh" } });
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "emission failed");
}

TEST(Dispatch, ExtraKeysAreIgnoredAndPayloadlessCommandsTakeAnything)
{
    FakeHost host;
    Answer a = call(host, "language_change", nlohmann::json { { "language", "zh" }, { "other", 1 } });
    EXPECT_TRUE(a.ok);
    bool handled = false;
    call(host, "get_local_path", nlohmann::json("not an object"), &handled);
    EXPECT_TRUE(handled);
}

TEST(Dispatch, ConcurrentTasksAreEachAnsweredOnce)
{
    FakeHost host;
    std::vector<std::unique_ptr<Outcome>> outs;
    for (int i = 0; i < 32; ++i) {
        outs.push_back(std::make_unique<Outcome>());
        Invoke invoke { "get_progress", nlohmann::json { { "id", std::to_string(i) } }, "main", outs.back()->responder() };
        ASSERT_TRUE(lib::dispatch(host, invoke));
    }
    for (auto& o : outs) {
        o->wait();
        EXPECT_EQ(o->count, 1);
    }
}

TEST(Responder, AnswersOnceAndNeverLeavesACallUnanswered)
{
    int count = 0;
    Answer last;
    {
        Responder r([&](Answer a) {
            ++count;
            last = a;
        });
        r.resolve(1);
        r.reject("late");
        EXPECT_TRUE(r.answered());
    }
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(last.ok);

    {
        Responder r([&](Answer a) {
            ++count;
            last = a;
        });
    }
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(last.ok);
}

}
