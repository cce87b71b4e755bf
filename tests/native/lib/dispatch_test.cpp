/*
 * Drives lib::dispatch with hand-built invokes and checks which command names it takes, the exact
 * error text it answers, and what reaches the host. Most tests go through call(), which ties an
 * Outcome to the invoke's responder, dispatches against a FakeHost and waits for the answer. The
 * FakeHost records emissions, so a test can also prove that nothing was emitted. Tests that care
 * about when or how often an answer arrives build the invoke themselves, and the last test
 * exercises Responder on its own. Error strings are compared whole, so a reworded message fails
 * here.
 */
#include "lib/dispatch.h"

#include "support/answer_outcome.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

using framework::Answer;
using framework::Invoke;
using framework::Responder;

// Supplies the two things dispatch asks of its host: the registered winget path and an event sink.
// Tests steer it through its public fields. `events` has no lock, so reading it is sound only for
// emissions made on the test's own thread or already finished.
class FakeHost final : public lib::CommandHost {
public:
    std::shared_ptr<const winget::WingetPath> winget_path() override { return m_path; }
    base::Result<void> emit(const std::string& event, const nlohmann::json& payload) override
    {
        // Recorded before the failure check, so an emission that is told to fail still leaves its
        // entry in `events`.
        events.emplace_back(event, payload);
        if (fail_emit)
            return base::err("emission failed");
        return {};
    }

    // Non-null by default, so the missing-state error appears only in a test that resets this
    // pointer.
    std::shared_ptr<const winget::WingetPath> m_path = std::make_shared<winget::WingetPath>(
        winget::WingetPath { "/w/winget.exe" });
    std::vector<std::pair<std::string, nlohmann::json>> events;
    bool fail_emit = false;
};

using test_support::Outcome;

// Returns the command's answer. When dispatch does not know the name it returns at once with a
// failed placeholder instead of waiting; `handled`, if given, tells the two kinds of failure
// apart.
Answer call(FakeHost& host, const std::string& cmd, framework::Payload payload, bool* handled = nullptr)
{
    // Declared before `invoke` so that it is destroyed after it: a responder still held by the
    // invoke must not outlive the Outcome it reports to.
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
    // Near misses of real names: one letter in the other case, last letter dropped, empty,
    // trailing space, all capitals. Trimming, case folding or prefix matching in the lookup would
    // each let one of them through.
    for (const char* name : { "appstore_Search", "get_local_pat", "", "language_change ", "LANGUAGE_CHANGE" }) {
        // Starts as true so that the false expected below can only have come from dispatch.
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
    // Covers missing keys, wrong types and values out of range. For `wait`, -1 is an integer
    // outside u64 and gives "invalid value", while 2.5 is not an integer and gives "invalid type".
    // In the row with `{ "a", 1 }` the array itself is accepted and its second element is refused,
    // yet the error names the whole key `args`.
    const Case cases[] = {
        { "appstore_search", nlohmann::json::object(),
            "invalid args `softwareName` for command `appstore_search`: command appstore_search missing required key "
            "softwareName" },
        { "path_exists", { { "pathStr", 5 } },
            "invalid args `pathStr` for command `path_exists`: invalid type: integer `5`, expected a string" },
        { "cmd_exec",
            { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", true }, { "wait", -1 } },
            "invalid args `wait` for command `cmd_exec`: invalid value: integer `-1`, expected u64" },
        { "cmd_exec",
            { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", true }, { "wait", 2.5 } },
            "invalid args `wait` for command `cmd_exec`: invalid type: floating point `2.5`, expected u64" },
        { "cmd_exec", { { "exePath", "x" }, { "args", { "a", 1 } }, { "hideWindows", true }, { "wait", 1 } },
            "invalid args `args` for command `cmd_exec`: invalid type: integer `1`, expected a string" },
        { "cmd_exec",
            { { "exePath", "x" }, { "args", nlohmann::json::array() }, { "hideWindows", "yes" }, { "wait", 1 } },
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
    // The language_change row would leave an event here if the command emitted before checking its
    // argument.
    EXPECT_TRUE(host.events.empty());
}

// The catalogue commands run the winget the setup step registered; without it they answer the state's
// error, and only once their own arguments were taken: an argument error still comes first.
TEST(Dispatch, WingetCommandsAnswerTheMissingStateAfterTheirArguments)
{
    FakeHost host;
    host.m_path = nullptr;
    const std::string missing = "state not managed for field `WingetPath`";
    struct Case {
        const char* cmd;
        nlohmann::json args;
        std::string error;
    };
    // The first four rows have complete arguments and reach the state lookup. The last two each
    // lack one key and must report that key, although the path is null for them as well.
    const Case cases[] = {
        { "winget_list", nlohmann::json::object(), missing },
        { "appstore_search", { { "softwareName", "x" } }, missing },
        { "appstore_detail", { { "softwareId", "x" } }, missing },
        { "appstore_download", { { "softwareUri", "{}" }, { "locationDir", "/tmp" } }, missing },
        { "appstore_search", nlohmann::json::object(),
            "invalid args `softwareName` for command `appstore_search`: command appstore_search missing required key "
            "softwareName" },
        { "appstore_download", { { "softwareUri", "{}" } },
            "invalid args `locationDir` for command `appstore_download`: command appstore_download missing required "
            "key locationDir" },
    };
    for (const Case& c : cases) {
        Answer a = call(host, c.cmd, c.args);
        EXPECT_FALSE(a.ok) << c.cmd;
        EXPECT_EQ(a.error, c.error) << c.cmd;
    }
}

// Every file and folder below `root` with its content ("/" for a folder), to show a tree unchanged.
static std::map<std::string, std::string> snapshot(const std::filesystem::path& root)
{
    // Keyed by relative path in a sorted map, so two snapshots compare equal whatever order the
    // directory iterator returns.
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string content = "/";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        tree[e.path().lexically_relative(root).string()] = content;
    }
    return tree;
}

TEST(Dispatch, APathHoldingNulIsRefusedBeforeTheDiskIsTouched)
{
    // The system reads a path only up to a NUL: "victim.txt\0.bak" would act on victim.txt.
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("dispatch-nul-" + std::to_string(getpid()));
    // A real archive, so an unzip that wrongly went ahead would have a file to extract and the
    // snapshot would change.
    const auto zip = ziptest::build_zip({ { .name = "inside.txt", .data = ziptest::to_bytes("x") } });
    // A fresh tree for each call, so that each case shows its own fault.
    auto lay_out = [&] {
        fs::remove_all(root);
        fs::create_directories(root / "sub");
        // The temporary stream is closed at the end of its statement, so the content is on disk
        // before snapshot() reads it back.
        std::ofstream(root / "victim.txt") << "keep me";
        std::ofstream(root / "a.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
        return snapshot(root);
    };

    struct Case {
        const char* cmd;
        const char* args; // JSON text as the page sends it; "@" stands for the test folder
        const char* key;
    };
    const Case cases[] = {
        { "delete_file", R"({"pathStr":"@/victim.txt\u0000.bak"})", "pathStr" },
        { "path_exists", R"({"pathStr":"@/victim.txt\u0000.bak"})", "pathStr" },
        { "create_dir", R"({"path":"@/made\u0000/deeper"})", "path" },
        { "copy_file", R"({"source":"@/victim.txt\u0000.bak","dest":"@/sub"})", "source" },
        { "copy_file", R"({"source":"@/victim.txt","dest":"@/sub\u0000/x"})", "dest" },
        { "unzip_file", R"({"source":"@/a.zip\u0000.bak","dest":"@/sub"})", "source" },
        { "unzip_file", R"({"source":"@/a.zip","dest":"@/sub\u0000/x"})", "dest" },
        { "to_directory_path", R"({"inputPath":"@/sub\u0000/x"})", "inputPath" },
        { "get_extension", R"({"path":"@/victim.txt\u0000.bak"})", "path" },
        { "get_file_icon", R"({"path":"@/victim.txt\u0000.bak"})", "path" },
        { "check_sha256", R"({"info":"http://127.0.0.1:9/v.json","updateLocation":"@/victim.txt\u0000.bak"})",
            "updateLocation" },
        { "update",
            R"({"remoteUriInfo":"http://127.0.0.1:9/v.json","downloadUrl":"http://127.0.0.1:9/b","localVersion":"0.0.1","location":"@/victim.txt\u0000"})",
            "location" },
        { "appstore_download", R"({"softwareUri":"{}","locationDir":"@/sub\u0000/x"})", "locationDir" },
    };
    FakeHost host;
    for (const Case& c : cases) {
        std::string text = c.args;
        // Each pass searches from the start again, so the loop ends only because the folder's path
        // holds no "@" itself. The path goes into JSON text unescaped, so it must also be free of
        // quotes and backslashes.
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, root.string());
        const auto before = lay_out();
        Answer a = call(host, c.cmd, nlohmann::json::parse(text));
        EXPECT_FALSE(a.ok) << c.cmd << " " << c.key;
        EXPECT_EQ(a.error,
            std::string("invalid args `") + c.key + "` for command `" + c.cmd + "`: nul byte found in provided data");
        // call() has already waited for the answer, so this compares the tree as it stands once
        // the command has replied.
        EXPECT_EQ(snapshot(root), before) << c.cmd << " " << c.key << " changed the disk";
    }
    fs::remove_all(root);
}

TEST(Dispatch, BytesPayloadIsAnArgumentError)
{
    FakeHost host;
    // The vector becomes a bytes payload rather than JSON, so there is no object in which to look
    // up `id`.
    Answer a = call(host, "get_progress", std::vector<std::uint8_t> { 1, 2, 3 });
    EXPECT_EQ(a.error,
        "invalid args `id` for command `get_progress`: command get_progress expected a value for key id but the IPC "
        "call used a bytes payload");
}

TEST(Dispatch, LanguageChangeEmitsAndAnswersTrueInline)
{
    FakeHost host;
    // The last value is full of quotes and script syntax: it has to arrive in the event as the
    // same string, neither escaped nor cut.
    for (const char* language : { "en", "", "\"); alert(1); (\"" }) {
        host.events.clear();
        // Used directly instead of through call(), whose wait would hide an answer that came only
        // after dispatch returned.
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
    // The host's own error text must come back as the command's error, unchanged.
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
    // A JSON string where an object would be usual: only the fact that the command was taken is
    // checked, not its answer.
    call(host, "get_local_path", nlohmann::json("not an object"), &handled);
    EXPECT_TRUE(handled);
}

TEST(Dispatch, ConcurrentTasksAreEachAnsweredOnce)
{
    FakeHost host;
    // Held by pointer so that growing the vector never moves an Outcome whose responder has
    // already been handed to dispatch.
    std::vector<std::unique_ptr<Outcome>> outs;
    // All 32 are dispatched before the first wait, which lets the tasks overlap.
    for (int i = 0; i < 32; ++i) {
        outs.push_back(std::make_unique<Outcome>());
        Invoke invoke { "get_progress", nlohmann::json { { "id", std::to_string(i) } }, "main",
            outs.back()->responder() };
        ASSERT_TRUE(lib::dispatch(host, invoke));
    }
    for (auto& o : outs) {
        o->wait();
        EXPECT_EQ(o->count, 1);
    }
}

TEST(Responder, AnswersOnceAndNeverLeavesACallUnanswered)
{
    // Both live outside the inner blocks because the callbacks capture them by reference and may
    // run as late as the Responder's destructor.
    int count = 0;
    Answer last;
    {
        Responder r([&](Answer a) {
            ++count;
            last = a;
        });
        r.resolve(1);
        // Comes after an answer, so it must be dropped: the count stays at 1 and `last` still
        // holds the success from resolve.
        r.reject("late");
        EXPECT_TRUE(r.answered());
    }
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(last.ok);

    {
        // Goes out of scope without an answer, so the destructor has to deliver a failure itself;
        // the count moves from 1 to 2.
        Responder r([&](Answer a) {
            ++count;
            last = a;
        });
    }
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(last.ok);
}

}
