// appstore_download and the table commands: answers, existing files, refused input.
#include "support/download_fixture.h"

#include "utils/get_fliename.h"
#include "winget/download_status.h"

#include <nlohmann/json.hpp>

using namespace downloads_test;

// The "threadsafe" style starts the test binary again for the child, while a plain fork would
// inherit a table that an earlier test had already created in this process.
TEST(DownloadTableBeforeFirstDownload, CommandsAnswerThatTheTableDoesNotExist)
{
    // Runs in a fresh process so that no other test has created the table yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child gathers its checks in one flag and reports them through the exit code, because a
    // failed EXPECT inside the child would not reach the parent's test result. The order matters:
    // the calls before appstore_download_with see no table, and the same get_progress("x")
    // afterwards changes its error from a missing manager to a missing task.
    EXPECT_EXIT(
        {
            bool ok = winget::download::manager() == nullptr;
            service::main::appstore_download_pause("x");
            service::main::appstore_download_resume("x");
            service::main::appstore_download_cancel("x");
            service::main::appstore_download_clear("x");
            auto progress = service::main::get_progress("x");
            ok = ok && !progress.ok() && progress.error() == "下载管理器未初始化";
            // Even a failing appstore_download creates the table.
            auto answer = service::main::appstore_download_with("not json", "/tmp",
                [](const std::string&) -> base::Result<winget::info::AppInfo> { return base::err("unused"); });
            ok = ok && !answer.ok() && answer.error().rfind("解析失败: ", 0) == 0;
            progress = service::main::get_progress("x");
            ok = ok && !progress.ok() && progress.error() == "未找到下载任务: x";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The file is placed beforehand under the exact name the command derives, id plus ".msi" for the
// type "MSI". A matching digest then ends the command without a worker, yet the task is still
// recorded, with progress [100,100].
TEST_F(DownloadTest, ExistingFileWithTheRightDigestIsRecordedAsFinished)
{
    std::string content = test_support::pattern_string(5000);
    std::string digest = test_support::pattern_sha256(5000);
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char c : digest)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // The route would serve a valid body, so a needless download would succeed as well. Only the
    // empty request log at the end shows that none took place.
    m_server.set_route("/app.msi", test_support::Route { .body = content });

    // Each pass takes a new id and so gets its own path and task; the second pass shows that an
    // upper-case digest is accepted too.
    for (const std::string& expected : { digest, upper }) {
        std::string id = new_id();
        std::string path = (m_dir / (id + ".msi")).string();
        write_file(path, content);
        auto answer = download(id, m_server.url("/app.msi"), expected, "MSI");
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, "文件已存在且验证通过: " + path);
        auto task = task_of(id);
        ASSERT_NE(task, nullptr);
        EXPECT_FALSE(task->worker_running());
        EXPECT_EQ(*service::main::get_progress(id),
            R"({"id":")" + id + R"(","name":"Some App","version":"1.0","progress":[100,100],"fail_reason":"","path":")"
                + path + R"(","type_file":"MSI"})");
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(DownloadTest, AnswersAndErrorsOfTheCommand)
{
    // This lookup fails on every call, so the error text tells how far a command got: a bare
    // "命令执行超时" means the record was parsed, while the prefix "解析失败: " means it was refused before
    // the lookup.
    auto lookup_fails = [](const std::string&) -> base::Result<winget::info::AppInfo> {
        return base::err("命令执行超时");
    };
    auto answer = service::main::appstore_download_with(software_json(new_id()), m_dir.string(), lookup_fails);
    EXPECT_EQ(answer.error(), "命令执行超时");

    auto no_source = service::main::appstore_download_with(R"({"id":"A.B","name":"n","version":"1"})", m_dir.string(),
        lookup_fails);
    EXPECT_EQ(no_source.error(), "解析失败: missing field `source`");
    // The record may also come as an array, read by position: the fourth value becomes the source.
    // With two values the error names the length found.
    auto as_array = service::main::parse_software_info(R"(["A.B","n","1","winget"])");
    ASSERT_TRUE(as_array.ok());
    EXPECT_EQ(as_array->source, "winget");
    EXPECT_EQ(service::main::parse_software_info(R"(["A.B","n"])").error(),
        "invalid length 2, expected struct SoftwareInfo with 4 elements");
    // Text after the closing brace makes the whole input invalid, and on the next line a numeric
    // id is refused instead of being converted to a string.
    EXPECT_FALSE(service::main::parse_software_info(R"({"id":"A","name":"n","version":"1","source":"w"} x)").ok());
    EXPECT_FALSE(service::main::parse_software_info(R"({"id":1,"name":"n","version":"1","source":"w"})").ok());

    // A field given twice is refused, whichever value comes last; unknown keys may repeat, and a
    // nested object may use the record's key names.
    const std::pair<const char*, const char*> repeats[] = {
        { R"({"id":"A.B","name":"n","version":"1","source":"w","id":"../x"})", "duplicate field `id`" },
        { R"({"id":"A.B","id":"A.B","name":"n","version":"1","source":"w"})", "duplicate field `id`" },
        { R"({"id":"A.B","name":"n","version":"1","source":"w","source":"w"})", "duplicate field `source`" },
    };
    for (const auto& [text, error] : repeats) {
        auto parsed = service::main::parse_software_info(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), error);
    }
    // The same refusal seen through the command: the failing lookup's text does not appear, so a
    // record with a repeated id never gets as far as the lookup.
    auto twice = service::main::appstore_download_with(repeats[0].first, m_dir.string(), lookup_fails);
    EXPECT_EQ(twice.error(), "解析失败: duplicate field `id`");
    auto extra = service::main::parse_software_info(
        R"({"x":1,"x":{"id":"a","id":"b"},"id":"A.B","name":"n","version":"1","source":"w"})");
    ASSERT_TRUE(extra.ok()) << extra.error();
    EXPECT_EQ(extra->id, "A.B");

    // A folder where the installer file should be cannot be hashed.
    std::string id = new_id();
    // "portable (zip)" maps to ".zip", so this folder sits exactly where the command looks for an
    // existing installer. Hashing it fails, the command returns that error, and no task is
    // recorded.
    std::filesystem::create_directory(m_dir / (id + ".zip"));
    auto folder = download(id, m_server.url("/x"), "abc", "portable (zip)");
    EXPECT_EQ(folder.error(), "验证文件失败: 无法打开文件: Is a directory (os error 21)");
    EXPECT_EQ(task_of(id), nullptr);
}

// An id becomes part of a file name, so separators, control characters, dot names and empty or
// blank ids are refused before anything else happens. A trailing dot or space counts too, since
// Windows drops these from file names and two ids could then meet in one file.
TEST_F(DownloadTest, HostileIdsCannotSteerThePath)
{
    // The explicit length 3 keeps the zero byte inside "a\0b"; built from the bare literal, the
    // string would end after "a".
    const std::string hostile[] = { "../escape", "..", "a/b", "/etc/passwd", "a\\b", std::string("a\0b", 3), "a\nb",
        "a\x7f", "", ".", "Pub.App.", "Pub.App ", " " };
    for (const auto& id : hostile) {
        SCOPED_TRACE(::testing::PrintToString(id));
        // Building the JSON with the library escapes backslashes, line breaks and zero bytes, so
        // each id reaches the id check intact instead of failing as malformed JSON.
        nlohmann::json software = { { "id", id }, { "name", "n" }, { "version", "1" }, { "source", "winget" } };
        // The lookup would succeed if it were called, so the refusal can only come from the id
        // check, and the flag proves that this check runs first.
        bool looked_up = false;
        auto answer = service::main::appstore_download_with(software.dump(), m_dir.string(), [&](const std::string&) {
            looked_up = true;
            return base::Result<winget::info::AppInfo>(winget::info::AppInfo {});
        });
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "无效的软件 ID");
        EXPECT_FALSE(looked_up);
        EXPECT_EQ(task_of(id), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    // Dots inside an id are ordinary.
    EXPECT_TRUE(utils::get_fliename::check_package_id("Microsoft.VisualStudioCode").ok());
}

TEST(DownloadNaming, ExtensionFollowsTheInstallerType)
{
    struct Case {
        const char* type;
        const char* extension;
    };
    // Case is ignored but the whole text must match: "MSI" gives ".msi", while " msi" with its
    // leading space falls through to ".zip", as do the empty type and unlisted ones such as "wix".
    const Case cases[] = { { "msi", ".msi" }, { "MSI", ".msi" }, { "msix", ".msix" }, { "appx", ".appx" },
        { "exe", ".exe" }, { "inno", ".exe" }, { "burn", ".exe" }, { "Nullsoft", ".exe" }, { "portable", ".exe" },
        { "portable (exe)", ".exe" }, { "script", ".ps1" }, { "portable (zip)", ".zip" }, { "zip", ".zip" },
        { "", ".zip" }, { " msi", ".zip" }, { "wix", ".zip" } };
    for (const auto& c : cases)
        EXPECT_EQ(utils::get_fliename::extension_for(c.type), c.extension) << c.type;
    EXPECT_EQ(utils::get_fliename::file_name("Git.Git", "inno"), "Git.Git.exe");
    // The separator is added only when the folder does not already end in one.
    EXPECT_EQ(utils::get_fliename::join_path("/d/dl", "a.exe"), "/d/dl/a.exe");
    EXPECT_EQ(utils::get_fliename::join_path("/d/dl/", "a.exe"), "/d/dl/a.exe");
}

TEST(DownloadNaming, DigestsCompareWithoutCaseButWithLength)
{
    // Case is the only difference tolerated: a prefix such as "abc" of "abcd" does not match, nor
    // does an empty digest.
    EXPECT_TRUE(utils::get_fliename::same_digest("abcDEF01", "ABCdef01"));
    EXPECT_FALSE(utils::get_fliename::same_digest("abc", "abcd"));
    EXPECT_FALSE(utils::get_fliename::same_digest("", "abc"));
    EXPECT_FALSE(utils::get_fliename::same_digest("ab c", "ab-c"));
    auto missing = utils::get_fliename::sha256_of_file("/nonexistent/file");
    EXPECT_EQ(missing.error(), "无法打开文件: No such file or directory (os error 2)");
}

TEST(DownloadStatusForms, JsonAndDebugForms)
{
    winget::download::DownloadStatus status { "A.B", "名\"称", "1.0", { 5, 10 }, "", "C:\\x\\A.B.exe", "exe" };
    // Quotes and backslashes are escaped while other UTF-8 text stays as it is, and the progress
    // pair becomes a two-element array.
    EXPECT_EQ(*winget::download::to_json(status),
        R"({"id":"A.B","name":"名\"称","version":"1.0","progress":[5,10],"fail_reason":"","path":"C:\\x\\A.B.exe","type_file":"exe"})");
    // The debug form wraps a present status in Some(...) and writes the progress as a tuple; an
    // absent status prints as None.
    EXPECT_EQ(winget::download::debug_form(status),
        R"(Some(DownloadStatus { id: "A.B", name: "名\"称", version: "1.0", progress: (5, 10), fail_reason: "", path: "C:\\x\\A.B.exe", type_file: "exe" }))");
    EXPECT_EQ(winget::download::debug_form(std::nullopt), "None");
    // The byte 0xff cannot occur in UTF-8, so the conversion has to report an error through its
    // result rather than let the JSON library's exception escape.
    status.name = "\xff";
    auto bad = winget::download::to_json(status);
    ASSERT_FALSE(bad.ok());
}

TEST(DownloadTaskRecord, NewTaskAndFlags)
{
    auto task = winget::download::new_download_task("n", "/p", "1", "MSI");
    EXPECT_EQ(task->progress(), winget::download::Progress(0, 0));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_FALSE(task->paused());
    EXPECT_FALSE(task->cancelled());
    EXPECT_FALSE(task->completed());
    EXPECT_FALSE(task->worker_running());
    // Setting the same value twice must leave it in place; a setter that toggled would be back at
    // false after the second call.
    task->set_paused(true);
    task->set_paused(true);
    EXPECT_TRUE(task->paused());
    task->set_paused(false);
    task->set_paused(false);
    EXPECT_FALSE(task->paused());
    EXPECT_EQ(task->type_file(), "MSI");
}
