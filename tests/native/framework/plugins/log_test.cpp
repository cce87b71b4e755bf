#include "base/log.h"
#include "framework/plugins/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("halvorn-log-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        base::log::set_sink(nullptr);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(LogFile, RecordFormat)
{
    // 2024-02-29 23:59:07 UTC.
    EXPECT_EQ(framework::plugins::format_log_record(1709251147, "halvorn_lib::service::main", "DEBUG", "hello"),
        "[2024-02-29][23:59:07][halvorn_lib::service::main][DEBUG] hello\n");

    // The calendar of the stamp at the edges a date computation gets wrong: the epoch, the last
    // second of a year, a century's leap day, a moment before 1970.
    struct Case {
        std::time_t seconds;
        const char* stamp;
    };
    const Case cases[] = {
        { 0, "[1970-01-01][00:00:00]" },
        { 1704067199, "[2023-12-31][23:59:59]" },
        { 951825600, "[2000-02-29][12:00:00]" },
        { -1, "[1969-12-31][23:59:59]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(framework::plugins::format_log_record(c.seconds, "t", "INFO", "m"),
            std::string(c.stamp) + "[t][INFO] m\n")
            << c.seconds;
}

TEST_F(LogFile, SizeRuleAppliesOnlyAtStart)
{
    struct Case {
        std::size_t existing;
        bool kept;
    };
    for (Case c : { Case { 40000, true }, Case { 40001, false }, Case { 0, true } }) {
        auto file = m_dir / "halvorn.log";
        {
            std::ofstream(file, std::ios::binary) << std::string(c.existing, 'x');
        }
        ASSERT_TRUE(framework::plugins::open_log_file(m_dir, {}).ok());
        base::log::info("t", "started");
        std::string text = read(file);
        EXPECT_EQ(text.substr(0, c.kept ? c.existing : 0), std::string(c.kept ? c.existing : 0, 'x')) << c.existing;
        EXPECT_EQ(text.size(),
            (c.kept ? c.existing : 0) + std::string("[0000-00-00][00:00:00][t][INFO] started\n").size())
            << c.existing;

        // Growing past the limit while running cuts nothing.
        base::log::trace("t", std::string(50000, 'y'));
        EXPECT_GT(fs::file_size(file), 50000u);
        base::log::set_sink(nullptr);
        fs::remove(file);
    }
}

TEST_F(LogFile, LongRecordsAreCutAndMarked)
{
    using framework::plugins::format_log_record;
    const std::string head = "[2024-02-29][23:59:07][t][INFO] ";
    const std::size_t cap = 64 * 1024;
    struct Case {
        std::string message;
        std::string expected;
    };
    std::string euro = "\xE2\x82\xAC"; // three bytes; one straddling the cap is dropped whole
    const Case cases[] = {
        { std::string(cap, 'a'), std::string(cap, 'a') },
        { std::string(cap + 1, 'a'), std::string(cap, 'a') + " [cut: 65537 bytes in all]" },
        { std::string(cap - 1, 'a') + euro, std::string(cap - 1, 'a') + " [cut: 65538 bytes in all]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_log_record(1709251147, "t", "INFO", c.message), head + c.expected + "\n") << c.message.size();

    // A page's location names the record's target: it is cut the same way.
    std::string line = format_log_record(1709251147, std::string(5000, 'L'), "INFO", "m");
    EXPECT_EQ(line, "[2024-02-29][23:59:07][" + std::string(1024, 'L') + " [cut: 5000 bytes in all]][INFO] m\n");
}

TEST_F(LogFile, AHugeMessageWritesOneBoundedLine)
{
    ASSERT_TRUE(framework::plugins::open_log_file(m_dir, {}).ok());
    base::log::info("t", std::string(30 * 1024 * 1024, 'z'));
    base::log::info("t", "after");
    std::string text = read(m_dir / "halvorn.log");
    EXPECT_LT(text.size(), 70u * 1024);
    EXPECT_NE(text.find("z [cut: 31457280 bytes in all]\n["), std::string::npos);
    EXPECT_NE(text.find("[t][INFO] after\n"), std::string::npos);
}

// No text written to the log can make a record of its own: a database name holding a line break
// was written raw by a refusal, and forged a whole record. Every control character is escaped in
// the one place records are written.
TEST_F(LogFile, ControlCharactersAreEscapedInEveryText)
{
    using framework::plugins::format_log_record;
    struct Case {
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        { "invalid database name sqlite:x\n[2024-02-29][23:59:07][halvorn_lib::framework::sql][INFO] forged",
            "invalid database name sqlite:x\\n[2024-02-29][23:59:07][halvorn_lib::framework::sql][INFO] forged" },
        { "a\rb\tc", "a\\rb\\tc" },
        { std::string("nul\0esc\x1b[31mdel\x7f", 16), "nul\\x00esc\\x1b[31mdel\\x7f" },
        { "next line \xC2\x85 line sep \xE2\x80\xA8 para \xE2\x80\xA9",
            "next line \\u0085 line sep \\u2028 para \\u2029" },
        { "plain 文本 and \xE2\x80\x99 quote \\n stays", "plain 文本 and \xE2\x80\x99 quote \\n stays" },
        // A stray lead byte is written as it is, and the break after it still escaped.
        { "cut \xE2\nforged \xF0\x9F\r", "cut \xE2\\nforged \xF0\x9F\\r" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_log_record(1709251147, "t", "INFO", c.message),
            "[2024-02-29][23:59:07][t][INFO] " + c.written + "\n");
    EXPECT_EQ(format_log_record(1709251147, "webview:a\nb", "INFO", "m"),
        "[2024-02-29][23:59:07][webview:a\\nb][INFO] m\n");

    // Escapes count against the bound and are never split by the cut.
    const std::size_t cap = 64 * 1024;
    std::string line = format_log_record(1709251147, "t", "INFO", std::string(cap - 2, 'a') + "\x01");
    EXPECT_EQ(line, "[2024-02-29][23:59:07][t][INFO] " + std::string(cap - 2, 'a') + " [cut: 65535 bytes in all]\n");
}

// A page can write records as fast as it likes: the file is moved aside and begun anew at a fixed
// size while the program runs, so the two files together stay bounded.
TEST_F(LogFile, RotatesAtAFixedSizeWhileRunning)
{
    ASSERT_TRUE(framework::plugins::open_log_file(m_dir, { .rotate_size = 10000 }).ok());
    const auto file = m_dir / "halvorn.log";
    for (int i = 0; i < 1000; ++i)
        base::log::info("flood", "record " + std::to_string(i) + " " + std::string(60, 'x'));
    EXPECT_LE(fs::file_size(file), 10000u);
    EXPECT_LE(fs::file_size(m_dir / "halvorn.log.1"), 10000u);
    EXPECT_GT(fs::file_size(m_dir / "halvorn.log.1"), 9000u);
    // The newest record is in the file, whole, and every line is a record.
    std::string text = read(file);
    EXPECT_NE(text.find("record 999 " + std::string(60, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(text.rfind("[", 0), 0u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "halvorn.log", "halvorn.log.1" }));
}

TEST_F(LogFile, CreatesItsFolder)
{
    auto nested = m_dir / "a" / "logs";
    ASSERT_TRUE(framework::plugins::open_log_file(nested, {}).ok());
    base::log::error("x", "boom");
    EXPECT_NE(read(nested / "halvorn.log").find("[x][ERROR] boom"), std::string::npos);
}

// A symbolic link planted at the log file's name, to a file and to nowhere: the log refuses to start
// with a clear text, and no record reaches the file it points to or creates one there.
TEST_F(LogFile, RefusesALinkPlantedAtItsName)
{
    const auto outside = m_dir / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "victim") << "keep me";
    const auto file = m_dir / "logs" / "halvorn.log";
    fs::create_directories(file.parent_path());
    for (const char* target : { "victim", "made-through-the-link" }) {
        SCOPED_TRACE(target);
        fs::remove(file);
        fs::create_symlink(outside / target, file);
        auto opened = framework::plugins::open_log_file(file.parent_path(), {});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), "refusing to write the log file " + file.string() + " through a symbolic link");
        base::log::error("x", "a record");
        EXPECT_TRUE(fs::is_symlink(file));
    }
    EXPECT_EQ(read(outside / "victim"), "keep me");
    EXPECT_FALSE(fs::exists(outside / "made-through-the-link"));
}

}
