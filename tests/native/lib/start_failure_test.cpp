// The start-failure window's language: read from the page's own database file, as the page
// stored it, and its headings in the three languages of the page.
#include "lib/start_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class StartFailure : public testing::Test {
protected:
    void SetUp() override
    {
        m_data = fs::temp_directory_path() / ("start-failure-" + std::to_string(getpid()));
        fs::remove_all(m_data);
        fs::create_directories(m_data);
    }
    void TearDown() override { fs::remove_all(m_data); }

    // store.db as the page makes it: the settings table, then its statements.
    void store(const std::string& statements) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_data / "store.db").c_str(), &db), SQLITE_OK);
        const std::string sql = "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);" + statements;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    fs::path m_data;
};

}

TEST_F(StartFailure, SpeaksTheStoredLanguage)
{
    const std::pair<std::string, std::string> cases[] = {
        { "INSERT INTO settings VALUES ('language', 'en'), ('theme', 'dark');", "en" },
        { "INSERT INTO settings VALUES ('language', 'tran');", "tran" },
        { "INSERT INTO settings VALUES ('language', 'zh');", "zh" },
        // The page falls back to its first language for anything else.
        { "INSERT INTO settings VALUES ('language', 'xx');", "zh" },
        { "INSERT INTO settings VALUES ('language', NULL);", "zh" },
        { "INSERT INTO settings VALUES ('theme', 'dark');", "zh" },
    };
    for (const auto& [statements, language] : cases) {
        fs::remove(m_data / "store.db");
        store(statements);
        EXPECT_EQ(lib::stored_language(m_data), language) << statements;
    }
}

TEST_F(StartFailure, WithoutAReadableStoreSpeaksThePagesFirstLanguage)
{
    EXPECT_EQ(lib::stored_language({}), "zh");
    // A first start: nothing is there, and nothing is made.
    EXPECT_EQ(lib::stored_language(m_data), "zh");
    EXPECT_FALSE(fs::exists(m_data / "store.db"));
    EXPECT_EQ(lib::stored_language(m_data / "missing"), "zh");
    EXPECT_FALSE(fs::exists(m_data / "missing"));
    // A file that is no database, and a database without the settings table.
    std::ofstream(m_data / "store.db") << "not a database";
    EXPECT_EQ(lib::stored_language(m_data), "zh");
    fs::remove(m_data / "store.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_data / "store.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE library (key TEXT);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(lib::stored_language(m_data), "zh");
}

TEST(StartFailureHeading, InEveryLanguageOfThePage)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        { "zh", "", "HALVORN.KAV 无法启动" },
        { "zh", "/d/winget", "HALVORN.KAV 无法将 winget 解压到 /d/winget" },
        { "en", "", "HALVORN.KAV cannot start" },
        { "en", "/d/winget", "HALVORN.KAV cannot unpack winget into /d/winget" },
        { "tran", "", "HALVORN.KAV 無法啟動" },
        { "tran", "/d/winget", "HALVORN.KAV 無法將 winget 解壓縮到 /d/winget" },
    };
    for (const auto& [language, where, heading] : cases)
        EXPECT_EQ(lib::start_failure_heading(language, where), heading) << language << " " << where;
}
