#include "framework/plugins/sql.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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
        framework::plugins::SqlLimits { .statement_time = std::chrono::milliseconds(300) });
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
    // Many short statements of one call each get the whole time.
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
