// The self-update commands: version file reading, version comparison, and update / check_sha256
// against a real HTTP server on loopback.
#include "service/update.h"

#include "formats/sha256.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using service::update::UpdateInfo;
using test_support::Route;

namespace {

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the body and status are set; tests that need a drip, a drop or another length change the
// returned route before registering it.
Route text_route(std::string body, int status = 200)
{
    Route route;
    route.body = std::move(body);
    route.status = status;
    return route;
}

}

TEST(VersionFile, PrefixedLines)
{
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> value;
    };
    // The key must stand at the very start of a line in exact case, and the first match wins. The
    // value is trimmed of Unicode white space too. "version=" gives an empty string, while a
    // missing key gives nullopt, and callers report the two differently. The literal with "4.0" is
    // split because the hex escape before it would otherwise take in the digit 4.
    const Case cases[] = {
        { "sha256=ABC\r\nversion=0.0.2\r\n", "version=", "0.0.2" },
        { "sha256=ABC\r\nversion=0.0.2\r\n", "sha256=", "ABC" },
        { "version=1\nversion=2", "version=", "1" },
        { "a=b\nversion=  3.1 \t", "version=", "3.1" },
        { "version=\xe3\x80\x80"
          "4.0\xc2\xa0\r\n",
            "version=", "4.0" }, // ideographic and no-break spaces
        { " version=1.0\n", "version=", std::nullopt },
        { "Version=1.0\n", "version=", std::nullopt },
        { "version=", "version=", "" },
        { "", "version=", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::update::find_prefixed_line(c.text, c.key), c.value) << c.text;
}

TEST(VersionFile, BodyErrors)
{
    auto info = service::update::parse_update_info("sha256=ab\r\nversion=0.0.2\r\n");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->version, "0.0.2");
    EXPECT_EQ(info->sha256, "ab");
    // The leading space hides the version line, so the version counts as missing although the
    // digest is there.
    EXPECT_EQ(service::update::parse_update_info("sha256=ab\n version=1\n").error(), "版本号未找到");
    EXPECT_EQ(service::update::parse_update_info("version=1\n").error(), "SHA256 未找到");
    // "ver" takes up indexes 0 to 2, so the invalid byte is reported at 3. In the next check
    // "version=1" fills nine bytes and the text ends inside a three-byte character, which is
    // reported as incomplete at index 9 and not as invalid.
    EXPECT_EQ(service::update::parse_update_info("ver\xff=1").error(),
        "无法解析版本信息: invalid utf-8 sequence of 1 bytes from index 3");
    EXPECT_EQ(service::update::parse_update_info("version=1\xe4\xb8").error(),
        "无法解析版本信息: incomplete utf-8 byte sequence from index 9");
}

TEST(VersionNumbers, ParsingAndComparison)
{
    using V = std::vector<std::uint32_t>;
    // Parts are read as unsigned 32-bit numbers: leading zeros and a leading "+" are accepted, and
    // 4294967295 is the largest value that fits.
    EXPECT_EQ(*service::update::parse_version("1.02"), V({ 1, 2 }));
    EXPECT_EQ(*service::update::parse_version("+1.2"), V({ 1, 2 }));
    EXPECT_EQ(*service::update::parse_version("4294967295"), V({ 4294967295u }));
    struct Bad {
        const char* text;
        const char* part;
    };
    // The message quotes the first part that fails, not the whole version: "1..2" gives an empty
    // part and "1.2a" gives "2a". One above the 32-bit limit is an error instead of wrapping
    // round, and spaces are not trimmed.
    for (auto bad : { Bad { "1.2.x", "x" }, Bad { "1..2", "" }, Bad { "", "" }, Bad { "1.", "" },
             Bad { "4294967296", "4294967296" }, Bad { "-1", "-1" }, Bad { "1.+", "+" }, Bad { " 1", " 1" },
             Bad { "1.2a", "2a" } }) {
        auto parsed = service::update::parse_version(bad.text);
        ASSERT_FALSE(parsed.ok()) << bad.text;
        EXPECT_EQ(parsed.error(), std::string("Invalid version part: '") + bad.part + "'");
    }

    struct Compare {
        const char* remote;
        const char* local;
        bool newer;
    };
    const Compare table[] = { { "1.2", "1.2.0", false }, { "1.10", "1.9", true }, { "2", "1.99.99", true },
        { "0.0.2", "0.0.1", true }, { "1.0", "1.0.1", false }, { "1.0.0.1", "1", true }, { "01.2", "1.2", false } };
    for (const auto& c : table)
        EXPECT_EQ(service::update::is_newer(*service::update::parse_version(c.remote),
                      *service::update::parse_version(c.local)),
            c.newer)
            << c.remote << " vs " << c.local;
}

// A well-known reference value checks the hash on its own, apart from the pattern helpers on which
// the other tests rely.
TEST(Digest, HexOfAbc)
{
    const std::string abc = "abc";
    auto digest = formats::sha256({ reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size() });
    EXPECT_EQ(formats::digest_to_hex(digest.value()),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Gives each test its own folder and loopback server, which offers version 0.0.2 and a 200000-byte
// build. Tests change routes or limits first and then call run_update.
class UpdateTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the server is already gone when the folder is removed.
    test_support::TempDir m_tmp;

    void SetUp() override
    {
        m_dir = m_tmp.path();
        m_location = (m_dir / "halvorn_kav.exe").string();
        m_limits.update.connect_timeout = std::chrono::seconds(5);
        m_limits.update.info_timeout = std::chrono::seconds(10);
        m_limits.update.low_speed_time = std::chrono::seconds(10);
        m_build = test_support::pattern_string(200000);
        m_server.set_route("/halvorn.kav.exe", text_route(m_build));
        // The digest is published in upper case, so the successful check_sha256 call also relies
        // on a comparison that ignores case.
        serve_info("sha256=" + upper(test_support::pattern_sha256(200000)) + "\r\nversion=0.0.2\r\n");
    }

    // Replaces the route set up before, so the next request sees the new version file.
    void serve_info(const std::string& body, int status = 200)
    {
        m_server.set_route("/info.txt", text_route(body, status));
    }

    // The default local version 0.0.1 is older than the served 0.0.2, so without arguments the
    // call goes past the comparison and reaches the build download.
    base::Result<bool> run_update(const std::string& local = "0.0.1",
        const std::string& build_path = "/halvorn.kav.exe")
    {
        return service::update::update(m_server.url("/info.txt"), m_server.url(build_path), local, m_location,
            m_limits);
    }

    // Looks for the finished build and for the ".download" file that receives the data first; a
    // failed update must leave neither.
    bool nothing_left() const
    {
        return !std::filesystem::exists(m_location) && !std::filesystem::exists(m_location + ".download");
    }

    std::filesystem::path m_dir;
    std::string m_location;
    std::string m_build;
    // The limits every update call of the test runs with; a test may shorten them first.
    net::Limits m_limits;
    test_support::HttpServer m_server;
};

TEST_F(UpdateTest, NewerVersionIsDownloadedAndVerified)
{
    auto answer = run_update();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(*answer);
    EXPECT_EQ(read_file(m_location), m_build);
    EXPECT_FALSE(std::filesystem::exists(m_location + ".download"));

    // The digest check is a call of its own: it takes the address of the version file again and
    // hashes the file found at the location.
    auto check = service::update::check_sha256(m_server.url("/info.txt"), m_location, m_limits);
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_TRUE(*check);
}

TEST_F(UpdateTest, SameOrOlderVersionDownloadsNothing)
{
    // Equal, equal after padding with a zero, and newer, since 0.1 beats 0.0.2 at the second part.
    // All three are successful answers with the value false, not errors.
    for (const char* local : { "0.0.2", "0.0.2.0", "0.1" }) {
        auto answer = run_update(local);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_FALSE(*answer) << local;
    }
    EXPECT_TRUE(m_server.requests("GET", "/halvorn.kav.exe").empty());
    EXPECT_TRUE(nothing_left());
}

TEST_F(UpdateTest, VersionFileFailures)
{
    struct Case {
        std::string body;
        int status;
        std::string local;
        std::string error;
    };
    // The cases follow the stages in order. The HTTP status is judged before the body, so the 500
    // case fails although its text could be read. An empty version passes the search for the line
    // and fails only when it is parsed as a number. The last case shows that a malformed local
    // version gets the same prefix as a malformed remote one.
    const Case cases[] = {
        { "<html>gone</html>", 404, "0.0.1", "获取版本信息失败: HTTP 错误 404" },
        { "version=9\nsha256=ab\n", 500, "0.0.1", "获取版本信息失败: HTTP 错误 500" },
        { "sha256=ab\n version=1.0\n", 200, "0.0.1", "获取版本信息失败: 版本号未找到" },
        { "version=1.0\n", 200, "0.0.1", "获取版本信息失败: SHA256 未找到" },
        { "version=1.2.x\nsha256=ab\n", 200, "0.0.1", "版本对比失败: Invalid version part: 'x'" },
        { "version=\nsha256=ab\n", 200, "0.0.1", "版本对比失败: Invalid version part: ''" },
        { "version=1.0\nsha256=ab\n", 200, "1..0", "版本对比失败: Invalid version part: ''" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        serve_info(c.body, c.status);
        auto answer = run_update(c.local);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
    }
    // Each case has to stop before the build is requested.
    EXPECT_TRUE(m_server.requests("GET", "/halvorn.kav.exe").empty());
    EXPECT_TRUE(nothing_left());

    // A redirect is not followed: its page is no version file.
    Route redirect;
    redirect.redirect_to = "/elsewhere.txt";
    m_server.set_route("/info.txt", redirect);
    EXPECT_EQ(run_update().error(), "获取版本信息失败: HTTP 错误 302");
}

TEST_F(UpdateTest, FailedBuildDownloadLeavesNoBuildBehind)
{
    m_server.set_route("/missing.exe", text_route("<html>no such build</html>", 404));
    Route dropped = text_route(m_build);
    // The server breaks off after 50000 of the 200000 bytes, so a partial file has to be cleaned
    // up, unlike in the 404 case.
    dropped.drop_after = 50000;
    m_server.set_route("/dropped.exe", dropped);

    auto missing = run_update("0.0.1", "/missing.exe");
    EXPECT_EQ(missing.error(), "下载失败: HTTP 错误 404");
    EXPECT_TRUE(nothing_left());

    auto cut = run_update("0.0.1", "/dropped.exe");
    ASSERT_FALSE(cut.ok());
    // rfind with position 0 matches only at the start, so the prefix and the code in brackets are
    // fixed while the wording after them may vary.
    EXPECT_EQ(cut.error().rfind("下载失败: [18] ", 0), 0u) << cut.error();
    EXPECT_TRUE(nothing_left());

    // An older file at the location is left alone by a failed download.
    write_file(m_location, "previous build");
    EXPECT_FALSE(run_update("0.0.1", "/missing.exe").ok());
    // The data goes to the ".download" name first, so the earlier build stays usable until a
    // complete one can take its place.
    EXPECT_EQ(read_file(m_location), "previous build");
}

TEST_F(UpdateTest, BadTargetsAndAddresses)
{
    // The version file is fine here, so the error comes from creating the target: missing folders
    // are not created.
    auto no_folder = service::update::update(m_server.url("/info.txt"), m_server.url("/halvorn.kav.exe"), "0.0.1",
        (m_dir / "missing" / "halvorn_kav.exe").string(), m_limits);
    EXPECT_EQ(no_folder.error(), "创建目标文件失败: No such file or directory (os error 2)");

    // The length 19 counts the 17 characters up to the last slash, the zero byte and the "x". With
    // the zero byte kept, the address is refused as a whole instead of being cut short and
    // requested.
    auto bad_url = service::update::update(m_server.url("/info.txt"), std::string("http://127.0.0.1/\0x", 19), "0.0.1",
        m_location, m_limits);
    ASSERT_FALSE(bad_url.ok());
    EXPECT_EQ(bad_url.error().rfind("设置下载 URL 失败: [3] ", 0), 0u) << bad_url.error();
    EXPECT_TRUE(nothing_left());

    // A file address is refused when the version file is fetched, so local files cannot serve as
    // version information.
    auto not_http = service::update::update("file:///etc/hostname", m_server.url("/halvorn.kav.exe"), "0.0.1",
        m_location, m_limits);
    ASSERT_FALSE(not_http.ok());
    EXPECT_EQ(not_http.error().rfind("获取版本信息失败: [1] ", 0), 0u) << not_http.error();
}

TEST_F(UpdateTest, StalledTransfersEndWithATimeout)
{
    // Both limits drop to one second, well below the 3000 ms drip of the slow routes, so the test
    // ends quickly and the stall is certain to exceed them.
    m_limits.update.info_timeout = std::chrono::seconds(1);
    m_limits.update.low_speed_time = std::chrono::seconds(1);

    Route slow_info = text_route("version=9\nsha256=ab\n");
    slow_info.drip = std::chrono::milliseconds(3000);
    m_server.set_route("/slow-info.txt", slow_info);
    auto info = service::update::update(m_server.url("/slow-info.txt"), m_server.url("/halvorn.kav.exe"), "0.0.1",
        m_location, m_limits);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().rfind("获取版本信息失败: [28] ", 0), 0u) << info.error();

    Route slow_build = text_route(m_build);
    slow_build.drip = std::chrono::milliseconds(3000);
    m_server.set_route("/slow.exe", slow_build);
    // This call uses the prompt /info.txt from SetUp, so the timeout can only come from the build
    // download, as the other prefix confirms.
    auto build = run_update("0.0.1", "/slow.exe");
    ASSERT_FALSE(build.ok());
    EXPECT_EQ(build.error().rfind("下载失败: [28] ", 0), 0u) << build.error();
    EXPECT_TRUE(nothing_left());
}

// The build download keeps to the bounds every download has: an endless body with no size stops at
// the cap (it filled a 32 MiB disk), an announced size above the cap is refused before anything is
// written, and nothing that looks like a build is left behind.
TEST_F(UpdateTest, BuildDownloadsHaveSizeBounds)
{
    // The cap is 1048576 bytes, the "1 MiB" of the messages. It is kept small so that the endless
    // body reaches it quickly.
    m_limits.update.size_cap = 1 << 20;
    Route endless;
    endless.endless = true;
    m_server.set_route("/endless.exe", endless);
    // The copies keep the endless body and only announce a length, which must be refused by
    // itself. The first is 2^63 - 1, the largest signed 64-bit value, where careless arithmetic
    // would overflow; the second is 1048577, a single byte above the cap.
    Route huge = endless;
    huge.get_length = (std::uint64_t { 1 } << 63) - 1;
    m_server.set_route("/huge.exe", huge);
    Route above = endless;
    above.get_length = (1 << 20) + 1;
    m_server.set_route("/above.exe", above);
    Route at_cap;
    at_cap.pattern_size = 1 << 20;
    m_server.set_route("/at-cap.exe", at_cap);

    struct Case {
        const char* path;
        std::string error;
    };
    // The texts tell the two paths apart: without an announced size the bytes are counted until
    // the cap is passed, while an announced size is quoted in the refusal.
    const Case cases[] = {
        { "/endless.exe", "下载失败: 服务器未报告文件大小，且数据已超过 1 MiB 的上限" },
        { "/huge.exe", "下载失败: 服务器报告的文件大小 9223372036854775807 字节 超过了 1 MiB 的上限" },
        { "/above.exe", "下载失败: 服务器报告的文件大小 1048577 字节 超过了 1 MiB 的上限" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = run_update("0.0.1", c.path);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_TRUE(nothing_left());
    }
    // Exactly the cap, announced, is a build like any other.
    auto fits = run_update("0.0.1", "/at-cap.exe");
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ(std::filesystem::file_size(m_location), 1u << 20);
}

TEST_F(UpdateTest, CheckSha256)
{
    // The file is written directly, so check_sha256 is tested without a preceding update.
    write_file(m_location, m_build);
    struct Case {
        std::string info;
        bool match;
    };
    // A digest that differs is a successful answer with the value false, and so is an empty one:
    // the "sha256=" line exists, so the version file counts as complete.
    const Case cases[] = {
        { "version=0.0.2\nsha256=" + test_support::pattern_sha256(200000) + "\n", true },
        { "version=0.0.2\nsha256=" + upper(test_support::pattern_sha256(200000)) + "\r\n", true },
        { "version=0.0.2\nsha256=" + std::string(64, '0') + "\n", false },
        { "version=0.0.2\nsha256=\n", false },
    };
    for (const auto& c : cases) {
        serve_info(c.info);
        auto answer = service::update::check_sha256(m_server.url("/info.txt"), m_location, m_limits);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, c.match) << c.info;
    }

    // The version file of the last case is still served and can be parsed, so these errors come
    // from the local file. A missing file fails on opening; a folder can be opened but not read,
    // hence the different text.
    EXPECT_EQ(service::update::check_sha256(m_server.url("/info.txt"), (m_dir / "none").string(), m_limits).error(),
        "无法打开文件: No such file or directory (os error 2)");
    EXPECT_EQ(service::update::check_sha256(m_server.url("/info.txt"), m_dir.string(), m_limits).error(),
        "读取文件失败: Is a directory (os error 21)");
    // With both lines missing, the version is the one reported.
    serve_info("nothing here");
    EXPECT_EQ(service::update::check_sha256(m_server.url("/info.txt"), m_location, m_limits).error(),
        "获取版本信息失败: 版本号未找到");
}

// A symbolic link planted at the build's temporary name, to a file and to nowhere: refused with a
// clear text; neither its target nor the build's place is written.
TEST_F(UpdateTest, LinkPlantedAtTheDownloadNameIsRefused)
{
    std::filesystem::path outside = m_dir / "outside";
    std::filesystem::create_directories(outside);
    write_file((outside / "victim").string(), "keep me");
    const std::string partial = m_location + ".download";
    // The first target exists, so writing through the link would overwrite it. The second does
    // not, so opening the link for creation would make a new file outside the expected place.
    for (const char* target : { "victim", "made-through-the-link" }) {
        SCOPED_TRACE(target);
        // remove deletes the link itself and not its target, and does nothing on the first pass,
        // when no link exists yet.
        std::filesystem::remove(partial);
        std::filesystem::create_symlink(outside / target, partial);
        auto answer = run_update();
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "创建目标文件失败: " + partial + " 是符号链接，拒绝通过它写入");
        // The refused link stays where it was instead of being removed or replaced. is_symlink is
        // needed here because exists would follow the dangling link and answer false.
        EXPECT_TRUE(std::filesystem::is_symlink(partial));
        EXPECT_FALSE(std::filesystem::exists(m_location));
    }
    EXPECT_EQ(read_file((outside / "victim").string()), "keep me");
    EXPECT_FALSE(std::filesystem::exists(outside / "made-through-the-link"));
}
