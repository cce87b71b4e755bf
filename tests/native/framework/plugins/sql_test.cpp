#include "framework/plugins/sql.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using framework::plugins::SqlDatabases;
using framework::plugins::SqlStatement;
using nlohmann::json;

class Sql : public ::testing::Test {
protected:
    test_support::TempDir m_tmp;

    void SetUp() override
    {
        root = m_tmp.path();
        folder = root / "config" / "HALVORN.KAV";
        dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" });
        auto loaded = dbs->load("sqlite:store.db");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_EQ(*loaded, "sqlite:store.db");
    }
    void TearDown() override { dbs.reset(); }

    json exec(const std::string& q, json values = json::array())
    {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { q, std::move(values) });
        EXPECT_TRUE(r.ok()) << q << ": " << (r.ok() ? "" : r.error());
        return r.ok() ? *r : json();
    }
    // The rows of a query as the page decodes them from the answer's text.
    base::Result<json> select_rows(const std::string& q, json values = json::array())
    {
        return json::parse(TRY(dbs->select_text("sqlite:store.db", SqlStatement { q, std::move(values) })));
    }
    json rows(const std::string& q, json values = json::array())
    {
        auto r = select_rows(q, std::move(values));
        EXPECT_TRUE(r.ok()) << q << ": " << (r.ok() ? "" : r.error());
        return r.ok() ? *r : json();
    }

    fs::path root, folder;
    std::unique_ptr<SqlDatabases> dbs;
};

TEST_F(Sql, LoadCreatesTheFileInItsFolderAndRefusesOtherNames)
{
    EXPECT_TRUE(fs::exists(folder / "store.db"));
    EXPECT_EQ(*dbs->load("sqlite:store.db"), "sqlite:store.db"); // loading again is fine
    for (const char* bad : { "store.db", "sqlite:", "sqlite:../x.db", "sqlite:a/b.db", "sqlite:/etc/x.db", "sqlite:..",
             "sqlite:a\\b.db", "mysql:store.db", "sqlite:x..db" }) {
        auto r = dbs->load(bad);
        EXPECT_FALSE(r.ok()) << bad;
    }
    EXPECT_FALSE(fs::exists(root / "config" / "x.db"));
    auto r = dbs->execute("sqlite:other.db", SqlStatement { "SELECT 1", json::array() });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "database sqlite:other.db not loaded");
}

TEST_F(Sql, OnlyTheFrontEndsDatabaseOpens)
{
    for (const char* name :
        { "sqlite:other.db", "sqlite::memory:", "sqlite:file:x.db?mode=ro", "sqlite:store.db-journal" }) {
        auto r = dbs->load(name);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), "invalid database name " + std::string(name) + ": only sqlite:store.db may be opened");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1); // store.db alone
}

TEST_F(Sql, StatementsCannotAttachOrWriteOtherFiles)
{
    const std::string outside = (root / "outside.db").string();
    exec("CREATE TABLE s (key TEXT PRIMARY KEY, value TEXT)");
    struct Case {
        std::string query;
        json values;
    };
    const Case cases[] = {
        { "ATTACH DATABASE '" + outside + "' AS x", json::array() },
        { "ATTACH DATABASE ? AS x", json { outside } },
        { "ATTACH DATABASE ':memory:' AS x", json::array() },
        { "VACUUM INTO '" + outside + "'", json::array() },
        { "VACUUM INTO ?", json { outside } },
        { "DETACH DATABASE main", json::array() },
        { "SELECT 1; ATTACH DATABASE '" + outside + "' AS x", json::array() },
    };
    for (const auto& c : cases) {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { c.query, c.values });
        ASSERT_FALSE(r.ok()) << c.query;
        EXPECT_NE(r.error().find("authoriz"), std::string::npos) << c.query << ": " << r.error();
        auto batch = dbs->batch("sqlite:store.db", { SqlStatement { c.query, c.values } });
        EXPECT_FALSE(batch.ok()) << c.query;
    }
    EXPECT_FALSE(fs::exists(outside));
    // The database's own upkeep still works.
    exec("VACUUM");
    exec("INSERT INTO s VALUES ('a', 'b')");
    EXPECT_EQ(rows("SELECT value FROM s"), (json { { { "value", "b" } } }));
}

TEST_F(Sql, ValuesAreBoundAndReturnedByTheirKind)
{
    exec("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BOOLEAN, free, blob BLOB)");
    auto done = exec("INSERT INTO t (id, n, r, s, b, free) VALUES (?, ?, ?, ?, ?, ?)",
        json { "a", 42, 1.5, "文本", true, 7 });
    EXPECT_EQ(done, (json { { "rowsAffected", 1 }, { "lastInsertId", 1 } }));
    exec("INSERT INTO t (id, n, r, s, b, free) VALUES (?, ?, ?, ?, ?, ?)", json { "b", 2.0, 3, nullptr, false, 2.5 });
    exec("INSERT INTO t (id, s, free, blob) VALUES (?, ?, ?, x'00ff10')",
        json { "c", json { { "k", 1 } }, json { 1, 2 } });

    auto got = rows("SELECT * FROM t ORDER BY id");
    ASSERT_EQ(got.size(), 3u);
    // Integers stay integers, reals reals; a whole real in an INTEGER column becomes an integer.
    EXPECT_EQ(got[0]["n"], 42);
    EXPECT_TRUE(got[0]["n"].is_number_integer());
    EXPECT_EQ(got[0]["r"], 1.5);
    EXPECT_EQ(got[0]["s"], "文本");
    EXPECT_EQ(got[0]["b"], "true");
    EXPECT_EQ(got[0]["free"], 7);
    EXPECT_TRUE(got[0]["free"].is_number_integer());
    EXPECT_TRUE(got[0]["blob"].is_null());
    EXPECT_TRUE(got[1]["n"].is_number_integer());
    EXPECT_EQ(got[1]["n"], 2);
    EXPECT_TRUE(got[1]["r"].is_number_float()); // a REAL column keeps 3 as 3.0
    EXPECT_TRUE(got[1]["s"].is_null());
    EXPECT_EQ(got[1]["b"], "false");
    EXPECT_EQ(got[1]["free"], 2.5);
    EXPECT_EQ(got[2]["s"], "{\"k\":1}");
    EXPECT_EQ(got[2]["free"], "[1,2]");
    EXPECT_EQ(got[2]["blob"], (json { 0, 255, 16 }));

    // A filter with a bound text value selects exactly its row; quotes in values are data.
    exec("INSERT INTO t (id) VALUES (?)", json { "x' OR '1'='1" });
    EXPECT_EQ(rows("SELECT id FROM t WHERE id = ?", json { "x' OR '1'='1" }).size(), 1u);
    EXPECT_EQ(rows("SELECT id FROM t WHERE id = ?", json { "zzz" }), json::array());
}

TEST_F(Sql, FrontEndStatementFormsWork)
{
    exec(
        R"(CREATE TABLE IF NOT EXISTS "default" (id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0))");
    const std::string append
        = R"(INSERT INTO "default" (id, name, sort_order) SELECT ?, ?, COALESCE((SELECT MAX(sort_order) FROM "default"), -1) + 1 WHERE NOT EXISTS (SELECT 1 FROM "default" WHERE id = ?))";
    EXPECT_EQ(exec(append, json { "a", "A", "a" })["rowsAffected"], 1);
    EXPECT_EQ(exec(append, json { "b", "B", "b" })["rowsAffected"], 1);
    EXPECT_EQ(exec(append, json { "a", "A again", "a" })["rowsAffected"], 0);
    auto got = rows(R"(SELECT * FROM "default" ORDER BY sort_order)");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (json { { "id", "b" }, { "name", "B" }, { "sort_order", 1 } }));
    exec(R"(DROP TABLE IF EXISTS "default")");
}

TEST_F(Sql, ErrorsComeBackAsTextsAndChangeNothing)
{
    exec("CREATE TABLE s (key TEXT PRIMARY KEY, value TEXT)");
    exec("INSERT INTO s VALUES (?, ?)", json { "theme", "light" });

    struct Case {
        std::string query;
        json values;
        const char* text;
    };
    const Case cases[] = {
        { "INSERT INTO s VALUES (?, ?)", json { "theme", "dark" }, "UNIQUE constraint failed: s.key" },
        { "SELECT * FROM nosuch", json::array(), "no such table: nosuch" },
        { "INSERT INTO s VALUES (?, ?)", json { "only one" }, "more ? markers than values" },
        { "INSERT INTO s VALUES (?, ?)", json { "a", "b", "c" }, "fewer ? markers than values" },
        { "SELEC nonsense", json::array(), "syntax error" },
        { "   ", json::array(), "no statement" },
        // The first statement of a text succeeds, the second fails: neither stays.
        { "UPDATE s SET value = 'dark'; INSERT INTO s VALUES ('theme', 'x')", json::array(), "UNIQUE constraint" },
    };
    for (const auto& c : cases) {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { c.query, c.values });
        ASSERT_FALSE(r.ok()) << c.query;
        EXPECT_NE(r.error().find(c.text), std::string::npos) << r.error();
    }
    // A text that tries to commit half way is refused as a whole.
    EXPECT_FALSE(
        dbs->execute("sqlite:store.db", SqlStatement { "UPDATE s SET value = 'x'; COMMIT; SELEC", json::array() })
            .ok());
    EXPECT_EQ(rows("SELECT * FROM s"), (json { { { "key", "theme" }, { "value", "light" } } }));
    auto bad = dbs->execute("sqlite:store.db", SqlStatement { "SELECT 1", json { { "not", "a list" } } });
    EXPECT_FALSE(bad.ok());
}

TEST_F(Sql, BatchIsAllOrNothing)
{
    exec("CREATE TABLE q (id TEXT PRIMARY KEY, sort_order INTEGER NOT NULL DEFAULT 0)");
    exec("INSERT INTO q VALUES ('a', 0), ('b', 1)");

    auto ok = dbs->batch("sqlite:store.db",
        {
            SqlStatement { "UPDATE q SET sort_order = sort_order + 1 WHERE sort_order >= ?", json { 0 } },
            SqlStatement { "INSERT INTO q VALUES (?, ?)", json { "c", 0 } },
        });
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok,
        (json { { { "rowsAffected", 2 }, { "lastInsertId", 2 } }, { { "rowsAffected", 1 }, { "lastInsertId", 3 } } }));
    EXPECT_EQ(rows("SELECT id FROM q ORDER BY sort_order"),
        (json { { { "id", "c" } }, { { "id", "a" } }, { { "id", "b" } } }));

    const auto before = rows("SELECT * FROM q ORDER BY id");
    auto failed = dbs->batch("sqlite:store.db",
        {
            SqlStatement { "UPDATE q SET sort_order = sort_order + 1 WHERE sort_order >= ?", json { 0 } },
            SqlStatement { "INSERT INTO q VALUES (?, ?)", json { "a", 0 } }, // the id exists
        });
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("UNIQUE constraint failed: q.id"), std::string::npos) << failed.error();
    EXPECT_EQ(rows("SELECT * FROM q ORDER BY id"), before);

    auto sneaky = dbs->batch("sqlite:store.db",
        {
            SqlStatement { "DELETE FROM q", json::array() },
            SqlStatement { "COMMIT", json::array() },
        });
    EXPECT_FALSE(sneaky.ok());
    EXPECT_EQ(rows("SELECT * FROM q ORDER BY id"), before);
    // The connection is usable afterwards.
    EXPECT_EQ(exec("DELETE FROM q WHERE id = ?", json { "c" })["rowsAffected"], 1);
}

TEST_F(Sql, OneConnectionKeepsThePagesTransaction)
{
    exec("CREATE TABLE k (v INTEGER)");
    exec("BEGIN");
    exec("INSERT INTO k VALUES (1)");
    exec("ROLLBACK");
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM k")[0]["n"], 0);
}

TEST_F(Sql, ConcurrentCallsAreSerialized)
{
    exec("CREATE TABLE c (v INTEGER)");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                auto r = dbs->execute("sqlite:store.db",
                    SqlStatement { "INSERT INTO c VALUES (?)", json { t * 100 + i } });
                EXPECT_TRUE(r.ok());
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM c")[0]["n"], 80);
}

// Calls that reach into the process through SQLite itself: raw memory through the FTS3 tokenizer
// (the two-argument form makes SQLite call through any address), extensions, and pragmas that
// change the whole process or the file behind SQLite's back. All are refused and the connection
// goes on; what the front end runs keeps working.
TEST_F(Sql, RefusesWhatReachesBeyondTheDatabase)
{
    exec("CREATE TABLE s (key TEXT PRIMARY KEY, value TEXT)");
    const std::string refused[] = {
        "SELECT fts3_tokenizer('simple')",
        "SELECT fts3_tokenizer('x', x'4141414141414141')",
        "SELECT hex(fts3_tokenizer('simple'))",
        "CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=simple)",
        "CREATE VIRTUAL TABLE t5 USING fts5(x)",
        "SELECT load_extension('/tmp/x.so')",
        "PRAGMA temp_store_directory = '/tmp'",
        "PRAGMA temp_store_directory",
        "PRAGMA writable_schema = 1",
        "PRAGMA journal_mode = DELETE",
        "PRAGMA cache_size = -1000000",
        "PRAGMA mmap_size = 1000000000",
        "PRAGMA locking_mode = EXCLUSIVE",
        "PRAGMA main.page_size = 512",
        "SELECT * FROM pragma_function_list",
        "SELECT sqlite_compileoption_get(0)",
    };
    for (const auto& q : refused) {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { q, json::array() });
        ASSERT_FALSE(r.ok()) << q;
        EXPECT_NE(r.error().find("authoriz"), std::string::npos) << q << ": " << r.error();
        auto b = dbs->batch("sqlite:store.db", { SqlStatement { q, json::array() } });
        EXPECT_FALSE(b.ok()) << q;
    }
    // A tokenizer registered by hand first would still never be reached through the page.
    EXPECT_FALSE(dbs->execute("sqlite:store.db",
                        SqlStatement { "SELECT fts3_tokenizer('x', x'4141414141414141'); CREATE VIRTUAL TABLE temp.t "
                                       "USING fts3(tokenize=x)",
                            json::array() })
                     .ok());

    // What the front end and a check by hand run still works.
    EXPECT_EQ(rows("PRAGMA journal_mode"), (json { { { "journal_mode", "wal" } } }));
    EXPECT_EQ(rows("PRAGMA integrity_check"), (json { { { "integrity_check", "ok" } } }));
    EXPECT_EQ(rows("PRAGMA table_info(s)").size(), 2u);
    for (const char* alter : { "ALTER TABLE s ADD COLUMN extra TEXT", "ALTER TABLE s RENAME COLUMN extra TO more",
             "ALTER TABLE s DROP COLUMN more", "ALTER TABLE s RENAME TO s2", "ALTER TABLE s2 RENAME TO s" })
        exec(alter);
    exec("INSERT INTO s VALUES ('b', 'x'), ('a', 'y')");
    EXPECT_EQ(rows("WITH o AS (SELECT key, ROW_NUMBER() OVER (ORDER BY key) - 1 AS n FROM s) "
                   "SELECT COALESCE(MAX(n), -1) AS top, COUNT(*) AS c, lower('A') || printf('%d', 1) AS t FROM o"),
        (json { { { "top", 1 }, { "c", 2 }, { "t", "a1" } } }));
}

// A statement that never ends is stopped at the time limit with its own text, and the database is
// free again at once for the next call.
TEST_F(Sql, AStatementThatNeverEndsIsStopped)
{
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = std::chrono::milliseconds(300) });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    exec("CREATE TABLE s (v INTEGER)");
    const std::string forever = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";
    const std::string stopped = "the statement was stopped after running for 300 ms";
    auto started = std::chrono::steady_clock::now();
    auto r = select_rows(forever);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // In a batch, and after a write of the same call: the write is undone.
    auto b = dbs->batch("sqlite:store.db",
        { SqlStatement { "INSERT INTO s VALUES (1)", json::array() },
            SqlStatement { "INSERT INTO s " + forever, json::array() } });
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), stopped);
    auto e = dbs->execute("sqlite:store.db", SqlStatement { "INSERT INTO s VALUES (2); " + forever, json::array() });
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), stopped);
    EXPECT_EQ(rows("SELECT count(*) AS n FROM s"), (json { { { "n", 0 } } }));
    // Many short statements of one call run to their end within the call's time.
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "INSERT INTO s SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                "WHERE x < 20000) SELECT x FROM c);";
    exec(many);
    EXPECT_EQ(rows("SELECT count(*) AS n FROM s"), (json { { { "n", 400000 } } }));
}

// Peak resident memory of this process since the last reset (VmHWM), in bytes.
std::size_t peak_memory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// AddressSanitizer keeps freed blocks in quarantine, so a peak there says nothing of the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_sanitized = true;
#else
constexpr bool k_sanitized = false;
#endif

// One value and one answer have a bound, and an answer costs a small multiple of its text: a large
// value made one answer cost sixty times its size as a tree of JSON values.
TEST_F(Sql, ValuesAndAnswersAreBounded)
{
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .value_bytes = 1 << 20, .answer_bytes = 3 << 20 });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    auto big = select_rows("SELECT randomblob(1048577) AS b");
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().find("string or blob too big"), std::string::npos) << big.error();
    auto bound = dbs->execute("sqlite:store.db", SqlStatement { "SELECT ?", json { std::string((1 << 20) + 1, 'x') } });
    EXPECT_FALSE(bound.ok());
    // Within the value bound, but the rows together are past the answer's.
    auto many = dbs->select_text("sqlite:store.db",
        SqlStatement {
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 4) SELECT zeroblob(1000000) FROM c",
            json::array() });
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error(), "the answer is larger than 3 MiB");
    auto fits = select_rows("SELECT zeroblob(1000000) AS z");
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ((*fits)[0]["z"].size(), 1000000u);
}

TEST_F(Sql, AnAnswerCostsASmallMultipleOfItsText)
{
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    constexpr std::size_t k_bytes = 16 << 20;
    for (const char* value : { "randomblob(?)", "printf('%.*c', ?, 'x')" }) {
        SCOPED_TRACE(value);
        reset_peak_memory();
        std::size_t before = peak_memory();
        auto text = dbs->select_text("sqlite:store.db",
            SqlStatement { std::string("SELECT ") + value + " AS v", json { k_bytes } });
        ASSERT_TRUE(text.ok()) << text.error();
        std::size_t grown = peak_memory() - before;
        EXPECT_GE(text->size(), k_bytes);
        if (k_sanitized)
            continue;
        // The text itself, its growth while it was written, and SQLite's own copy of the value.
        EXPECT_LT(grown, 3 * text->size() + 2 * k_bytes)
            << grown / (1 << 20) << " MiB for a text of " << text->size() / (1 << 20) << " MiB";
    }
}

// Rows written as text read back exactly as the tree did: keys in name order, a repeated name keeps
// its last column, texts escaped, bytes that are not UTF-8 replaced.
TEST_F(Sql, RowsAsTextKeepTheirForm)
{
    struct Case {
        const char* query;
        const char* text;
    };
    const Case cases[] = {
        { "SELECT 2 AS b, 1 AS a, 'x' AS c", R"([{"a":1,"b":2,"c":"x"}])" },
        { "SELECT 1 AS a, 2 AS a", R"([{"a":2}])" },
        { "SELECT 1.5 AS r, NULL AS n, x'00ff' AS b", R"([{"b":[0,255],"n":null,"r":1.5}])" },
        { "SELECT char(34, 92, 10, 13, 9, 1, 233) AS t", "[{\"t\":\"\\\"\\\\\\n\\r\\t\\u0001\xC3\xA9\"}]" },
        { "SELECT CAST(x'61ff62e282' AS TEXT) AS t",
            "[{\"t\":\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"}]" },
        { "SELECT 1 AS v WHERE 0", "[]" },
        { "SELECT 9e999 AS inf", R"([{"inf":null}])" },
    };
    for (const auto& c : cases) {
        auto text = dbs->select_text("sqlite:store.db", SqlStatement { c.query, json::array() });
        ASSERT_TRUE(text.ok()) << c.query << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.query;
        EXPECT_TRUE(json::accept(*text)) << c.query;
    }
}

TEST_F(Sql, CloseForgetsTheDatabaseAndKeepsItsFile)
{
    exec("CREATE TABLE p (v TEXT)");
    exec("INSERT INTO p VALUES ('kept')");
    EXPECT_TRUE(dbs->close("sqlite:store.db"));
    EXPECT_FALSE(dbs->close("sqlite:store.db"));
    EXPECT_FALSE(dbs->execute("sqlite:store.db", SqlStatement { "SELECT 1", json::array() }).ok());
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    EXPECT_EQ(rows("SELECT v FROM p"), (json { { { "v", "kept" } } }));
}

}

// A program killed outright while it writes: every write it was told had succeeded is in the
// file, single statements and batches alike, and the file is sound. The writer is a child
// process that reports each acknowledged write over a pipe until it is killed.
TEST_F(Sql, AcknowledgedWritesSurviveTheProgramBeingKilled)
{
    exec("CREATE TABLE w (v INTEGER PRIMARY KEY, kind TEXT)");
    dbs.reset();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        SqlDatabases writer(folder, { "store.db" });
        if (!writer.load("sqlite:store.db").ok())
            _exit(2);
        for (std::int64_t i = 0;; i += 2) {
            bool ok = writer.execute("sqlite:store.db", SqlStatement { "INSERT INTO w VALUES (?, 'one')", json { i } })
                          .ok()
                && writer
                       .batch("sqlite:store.db",
                           { SqlStatement { "INSERT INTO w VALUES (?, 'batch')", json { i + 1 } },
                               SqlStatement { "UPDATE w SET kind = 'batched' WHERE v = ?", json { i + 1 } } })
                       .ok();
            if (!ok)
                _exit(3);
            std::int64_t acked = i + 1;
            if (write(fds[1], &acked, sizeof acked) != sizeof acked)
                _exit(4);
        }
    }
    close(fds[1]);
    std::int64_t acked = -1;
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(read(fds[0], &acked, sizeof acked), static_cast<ssize_t>(sizeof acked));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // Acknowledgements the child sent before it died.
    std::int64_t more;
    while (read(fds[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more))
        acked = more;
    close(fds[0]);

    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    // The mode that was killed: a write-ahead log synced only at checkpoints.
    EXPECT_EQ(rows("PRAGMA journal_mode"), (json { { { "journal_mode", "wal" } } }));
    EXPECT_EQ(rows("PRAGMA integrity_check"), (json { { { "integrity_check", "ok" } } }));
    auto have = rows("SELECT COUNT(*) AS n, MIN(v) AS lo FROM w WHERE v <= ?", json { acked });
    EXPECT_EQ(have[0]["n"], acked + 1);
    EXPECT_EQ(have[0]["lo"], 0);
    EXPECT_EQ(
        rows("SELECT COUNT(*) AS n FROM w WHERE v <= ? AND v % 2 = 1 AND kind <> 'batched'", json { acked })[0]["n"],
        0);
}

namespace {

// Another reader of the database file, as a second program would open it: it sees only what is
// committed.
class Reader {
public:
    explicit Reader(const fs::path& file)
    {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file;
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Reader() { sqlite3_close_v2(m_db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::int64_t count(const std::string& table)
    {
        sqlite3_stmt* stmt = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(m_db, ("SELECT count(*) FROM " + table).c_str(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        return n;
    }
    bool exec(const std::string& sql)
    {
        char* message = nullptr;
        bool ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << sql << ": " << (message ? message : "");
        sqlite3_free(message);
        return ok;
    }

private:
    sqlite3* m_db = nullptr;
};

using test_support::SmallDisk;

}

// A moment of full disk: a write whose commit finds no room is answered with the error and leaves
// no transaction behind, and every write answered success, then and after the room comes back, is
// seen by another reader of the file.
TEST_F(Sql, AWriteIsAcknowledgedOnlyWhenItIsOnDisk)
{
    dbs.reset();
    SmallDisk disk(root / "disk", "2m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why() << "); the full-disk case is not tried";
    folder = root / "disk" / "HALVORN.KAV";
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    exec("CREATE TABLE w (v INTEGER PRIMARY KEY, data TEXT)");
    Reader reader(folder / "store.db");
    ASSERT_EQ(reader.count("w"), 0);

    disk.fill();
    std::int64_t acknowledged = 0;
    int refused = 0;
    const std::string row(16 * 1024, 'r');
    for (int i = 0; i < 64 && refused < 3; ++i) {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { "INSERT INTO w (data) VALUES (?)", json { row } });
        if (r.ok())
            ++acknowledged;
        else {
            ++refused;
            EXPECT_NE(r.error().find("full"), std::string::npos) << r.error();
        }
        ASSERT_EQ(reader.count("w"), acknowledged) << "after write " << i;
    }
    EXPECT_GT(refused, 0) << "the disk never ran full";
    auto full_batch = dbs->batch("sqlite:store.db",
        { SqlStatement { "INSERT INTO w (data) VALUES (?)", json { row } } });
    if (full_batch.ok())
        ++acknowledged;
    else
        EXPECT_EQ(full_batch.error().find("already open"), std::string::npos) << full_batch.error();

    // Room again: every later write is committed, single calls and batches alike.
    disk.empty();
    for (int i = 0; i < 6; ++i) {
        exec("INSERT INTO w (data) VALUES ('after')");
        ++acknowledged;
    }
    auto b = dbs->batch("sqlite:store.db", { SqlStatement { "INSERT INTO w (data) VALUES ('batch')", json::array() } });
    ASSERT_TRUE(b.ok()) << b.error();
    ++acknowledged;
    EXPECT_EQ(reader.count("w"), acknowledged);
    dbs.reset();
    Reader again(folder / "store.db");
    EXPECT_EQ(again.count("w"), acknowledged);
}

// Another program holding the write lock: the call fails with the lock's error within its time,
// holds nothing afterwards, and the writes after the lock is gone are committed.
TEST_F(Sql, ALockedDatabaseFailsTheCallAndHoldsNothing)
{
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = std::chrono::milliseconds(500) });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    exec("CREATE TABLE w (v INTEGER)");
    Reader other(folder / "store.db");
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE; INSERT INTO w VALUES (100)"));
    for (const char* query : { "INSERT INTO w VALUES (1)", "INSERT INTO w VALUES (2); INSERT INTO w VALUES (3)" }) {
        auto r = dbs->execute("sqlite:store.db", SqlStatement { query, json::array() });
        ASSERT_FALSE(r.ok()) << query;
        EXPECT_NE(r.error().find("locked"), std::string::npos) << r.error();
    }
    auto b = dbs->batch("sqlite:store.db", { SqlStatement { "INSERT INTO w VALUES (4)", json::array() } });
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error().find("already open"), std::string::npos) << b.error();
    ASSERT_TRUE(other.exec("ROLLBACK"));

    exec("INSERT INTO w VALUES (5)");
    auto after = dbs->batch("sqlite:store.db", { SqlStatement { "INSERT INTO w VALUES (6)", json::array() } });
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(other.count("w"), 2);
    // The other program can write again: this connection holds no lock.
    EXPECT_TRUE(other.exec("INSERT INTO w VALUES (7)"));
}

// What one page left on its connection (an open transaction, a temporary trigger that swallows
// writes) is gone for the next page, and the earlier page's calls no longer reach the database.
TEST_F(Sql, ANewPageStartsFromACleanConnection)
{
    exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    Reader reader(folder / "store.db");
    struct Case {
        const char* name;
        const char* left;
    };
    const Case cases[] = {
        { "a transaction left open", "BEGIN; INSERT INTO settings VALUES ('left', 'open')" },
        { "a temporary trigger",
            "CREATE TEMP TRIGGER swallow BEFORE INSERT ON main.settings BEGIN SELECT RAISE(IGNORE); END" },
        { "a temporary table in the main table's way", "CREATE TEMP TABLE settings (key TEXT, value TEXT)" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto earlier = dbs->page();
        exec(c.left);
        dbs->new_page();
        auto stale = dbs->execute("sqlite:store.db",
            SqlStatement { "INSERT INTO settings VALUES ('stale', 'x')", json::array() }, earlier);
        ASSERT_FALSE(stale.ok());
        EXPECT_EQ(stale.error(), "database sqlite:store.db not loaded");
        EXPECT_FALSE(dbs->load("sqlite:store.db", earlier).ok());

        auto now = dbs->page();
        ASSERT_TRUE(dbs->load("sqlite:store.db", now).ok());
        std::string key = "new" + std::to_string(n++);
        auto written = dbs->execute("sqlite:store.db",
            SqlStatement { "INSERT INTO settings VALUES (?, 'x')", json { key } }, now);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ((*written)["rowsAffected"], 1);
        EXPECT_EQ(reader.count("main.settings"), n);
    }
    dbs.reset();
    Reader again(folder / "store.db");
    EXPECT_EQ(again.count("settings"), n);
}

// A call of the earlier page still running when the new page comes is cut short: the new page's
// start does not wait for it, and what it had written is undone.
TEST_F(Sql, ANewPageDoesNotWaitForTheEarlierPagesCall)
{
    exec("CREATE TABLE s (v INTEGER)");
    auto earlier = dbs->page();
    std::atomic<bool> started { false };
    base::Result<nlohmann::json> result = base::err("not run");
    std::thread call([&] {
        started = true;
        result = dbs->execute("sqlite:store.db",
            SqlStatement { "INSERT INTO s VALUES (1); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                           "SELECT count(*) FROM c",
                json::array() },
            earlier);
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto began = std::chrono::steady_clock::now();
    dbs->new_page();
    auto loaded = dbs->load("sqlite:store.db", dbs->page());
    auto written = dbs->execute("sqlite:store.db", SqlStatement { "INSERT INTO s VALUES (2)", json::array() },
        dbs->page());
    call.join();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(written.ok()) << written.error();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(rows("SELECT v FROM s"), (json { { { "v", 2 } } }));
}

// Work inside one function is bounded, and a call's statements share one deadline: each of these
// ends with its error well within the bound, and a plain select sent meanwhile is answered soon
// after.
TEST_F(Sql, NoCallHoldsTheDatabasePastItsBound)
{
    using namespace std::chrono;
    const auto bound = milliseconds(1500);
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = bound });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    exec("INSERT INTO settings VALUES ('theme', 'light')");
    const std::string a4m = "printf('%.*c', 4000000, 'a')";
    const std::string a2m = "printf('%.*c', 2000000, 'a') || 'b'";
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight
            += "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 5000000) "
               "SELECT x FROM c);";
    struct Case {
        std::string query;
        const char* error;
    };
    const Case cases[] = {
        { "SELECT instr(" + a4m + ", " + a2m + ")", "instr() is refused for values this long" },
        { "SELECT replace(" + a4m + ", " + a2m + ", 'x')", "replace() is refused for values this long" },
        { "SELECT printf('%.*c', 8000000, 'a') LIKE '%' || printf('%.*c', 40000, 'a') || 'b'",
            "like() is refused for values this long" },
        { "SELECT printf('%.*c', 8000000, 'a') GLOB '*' || printf('%.*c', 40000, 'a') || 'b'",
            "glob() is refused for values this long" },
        { "SELECT trim(" + a4m + ", printf('%.*c', 200000, 'b') || 'a')", "trim() is refused for values this long" },
        { "SELECT instr(x, " + a2m + ") FROM (SELECT " + a4m + " AS x)", "instr() is refused for values this long" },
        { eight, "the statement was stopped after running for 1500 ms" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 60));
        auto began = steady_clock::now();
        base::Result<std::string> result = base::err("not run");
        std::thread slow([&] {
            result = dbs->select_text("sqlite:store.db", SqlStatement { c.query, json::array() });
        });
        std::this_thread::sleep_for(milliseconds(100));
        auto plain = select_rows("SELECT count(*) AS n FROM settings");
        auto plain_answered = steady_clock::now() - began;
        slow.join();
        ASSERT_TRUE(plain.ok()) << plain.error();
        EXPECT_EQ(*plain, (json { { { "n", 1 } } }));
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        // The bound and the one function step it may run past it, with room for a loaded machine.
        EXPECT_LT(plain_answered, bound + seconds(5));
    }
    // The same functions on honest sizes answer as SQLite's own do.
    EXPECT_EQ(rows("SELECT instr('halvorn', 'vor') AS i, replace('a-b-c', '-', '+') AS r, 'Abc' LIKE 'a%' AS l, "
                   "'abc' GLOB 'a*' AS g, trim('xxhixx', 'x') AS t, 'a_c' LIKE 'a/_c' ESCAPE '/' AS e, "
                   "instr(x'0102', x'02') AS b, instr(NULL, 'a') AS n, json_patch('{\"a\":1}', '{\"b\":2}') AS j, "
                   "json_object('x', json_patch('{}', '{\"b\":2}')) AS o"),
        (json { { { "i", 4 }, { "r", "a+b+c" }, { "l", 1 }, { "g", 1 }, { "t", "hi" }, { "e", 1 }, { "b", 2 },
            { "n", nullptr }, { "j", "{\"a\":1,\"b\":2}" }, { "o", "{\"x\":{\"b\":2}}" } } }));
}

// A trigger planted in the file runs its work inside the page's write: the write ends with the
// error within the bound, and the database is free afterwards.
TEST_F(Sql, APlantedTriggerIsBoundedToo)
{
    exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    dbs.reset();
    {
        Reader planter(folder / "store.db");
        ASSERT_TRUE(planter.exec("CREATE TRIGGER slow AFTER INSERT ON settings BEGIN SELECT instr(printf('%.*c', "
                                 "4000000, 'a'), printf('%.*c', 2000000, 'a') || 'b'); END"));
    }
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = std::chrono::milliseconds(1500) });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    auto began = std::chrono::steady_clock::now();
    auto r = dbs->execute("sqlite:store.db",
        SqlStatement { "INSERT INTO settings VALUES ('theme', 'light')", json::array() });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(6));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("instr() is refused"), std::string::npos) << r.error();
    EXPECT_EQ(rows("SELECT count(*) AS n FROM settings"), (json { { { "n", 0 } } }));
}

// SQLite's memory has a ceiling: a row of 48 values of 33 MB each, and a sort of 200 values of
// 30 MB, end with "out of memory" instead of taking gigabytes.
TEST_F(Sql, SqlitesMemoryIsBounded)
{
    // Time enough that the memory bound is what ends them, also on a slow machine.
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = std::chrono::minutes(5) });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    std::string wide = "SELECT ";
    for (int i = 0; i < 48; ++i)
        wide += std::string(i ? ", " : "") + "length(printf('%.*c', 33000000, 'a')) AS c" + std::to_string(i);
    const std::string sorted = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 200) "
                               "SELECT randomblob(30000000) AS b FROM c ORDER BY b";
    for (const auto& query : { wide, sorted }) {
        SCOPED_TRACE(query.substr(0, 60));
        reset_peak_memory();
        std::size_t before = peak_memory();
        auto r = dbs->select_text("sqlite:store.db", SqlStatement { query, json::array() });
        std::size_t grown = peak_memory() - before;
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("out of memory"), std::string::npos) << r.error();
        if (!k_sanitized) {
            EXPECT_LT(grown, std::size_t(256 + 64) << 20) << grown / (1 << 20) << " MiB";
        }
    }
    // The connection goes on.
    EXPECT_EQ(rows("SELECT length(printf('%.*c', 1000000, 'a')) AS n"), (json { { { "n", 1000000 } } }));
}

// A function the authorizer refuses does not run where the authorizer is not asked: a column's
// DEFAULT, in a table of the file or a temporary one.
TEST_F(Sql, RefusedFunctionsDoNotRunFromADefault)
{
    const char* functions[] = { "sqlite_compileoption_get(0)", "fts3_tokenizer('simple')", "rtreenode(2, x'00')",
        "rtreedepth(x'0000')", "fts5_source_id()", "sqlite_compileoption_used('THREADSAFE')" };
    int n = 0;
    for (const char* f : functions) {
        for (const char* temp : { "", "TEMP " }) {
            SCOPED_TRACE(std::string(temp) + f);
            std::string table = "d" + std::to_string(n++);
            auto made = dbs->execute("sqlite:store.db",
                SqlStatement { std::string("CREATE ") + temp + "TABLE " + table + " (a DEFAULT (" + f + "), b)",
                    json::array() });
            if (!made.ok())
                continue; // refused already when the table is made
            auto inserted = dbs->execute("sqlite:store.db",
                SqlStatement { "INSERT INTO " + table + " (b) VALUES (1)", json::array() });
            ASSERT_FALSE(inserted.ok()) << rows("SELECT a FROM " + table).dump();
            EXPECT_EQ(rows("SELECT count(*) AS n FROM " + table), (json { { { "n", 0 } } }));
        }
    }
    // Defaults the front end writes still work.
    exec("CREATE TABLE q (id TEXT PRIMARY KEY, sort_order INTEGER NOT NULL DEFAULT 0, t DEFAULT (lower('X')))");
    exec("INSERT INTO q (id) VALUES ('a')");
    EXPECT_EQ(rows("SELECT sort_order, t FROM q"), (json { { { "sort_order", 0 }, { "t", "x" } } }));
}

// A call of the page's own that begins a transaction and fails before it ends (here a COMMIT the
// lock holds back) leaves no transaction behind for the calls after it; a transaction the page
// began in an earlier call stays the page's.
TEST_F(Sql, AFailedCallThatBeganATransactionLeavesNoneOpen)
{
    dbs = std::make_unique<SqlDatabases>(folder, std::vector<std::string> { "store.db" },
        framework::plugins::SqlLimits { .call_time = std::chrono::milliseconds(500) });
    ASSERT_TRUE(dbs->load("sqlite:store.db").ok());
    exec("CREATE TABLE w (v INTEGER)");
    Reader other(folder / "store.db");
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    auto r = dbs->execute("sqlite:store.db", SqlStatement { "BEGIN; INSERT INTO w VALUES (1); COMMIT", json::array() });
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(other.exec("ROLLBACK"));
    exec("INSERT INTO w VALUES (2)");
    EXPECT_EQ(other.count("w"), 1);

    exec("BEGIN");
    exec("INSERT INTO w VALUES (3)");
    EXPECT_FALSE(dbs->execute("sqlite:store.db", SqlStatement { "INSERT INTO nosuch VALUES (1)", json::array() }).ok());
    exec("COMMIT");
    EXPECT_EQ(other.count("w"), 2);
}
