// The SQL plug-in: SQLite databases that the page opens by name ("sqlite:store.db" is the file
// store.db in the application's configuration folder) and then executes statements on.
//
// Values are bound by their JSON kind: null → NULL, integer → INTEGER, other numbers → REAL,
// text → TEXT, a boolean → its JSON text "true"/"false", arrays and objects → their JSON text.
// Rows come back as objects keyed by column name with each value by its storage class: INTEGER
// and REAL as numbers, TEXT as text, NULL as null, BLOB as an array of byte values.
//
// The page's statements are data from a web page, so every connection runs in SQLite's defensive
// configuration (no extension loading, no FTS3 tokenizer pointers, no functions run from the schema)
// and its authorizer refuses what the front end never does: attaching files, virtual tables,
// functions outside SQLite's own core set, and pragmas other than a few that only read. Functions
// outside that set are replaced on the connection by ones that fail, so no path the authorizer does
// not see (a column's DEFAULT) reaches them. A call still running after SqlLimits::call_time is
// stopped, functions whose cost is the product of two lengths refuse arguments past a bound,
// values and answers have a size bound and SQLite's heap a ceiling, so one call can neither hold
// the database for ever nor take the program's memory.
//
// A call answers success only when its change is committed: a commit that fails (a full disk, a
// lock) rolls the call back and answers the database's error.
//
// Thread-safety: SqlDatabases may be used from any thread. Each database has one connection
// (so transactions span calls) and its statements run one at a time in the order they arrive.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framework::plugins {

struct SqlStatement {
    std::string query;
    nlohmann::json values = nlohmann::json::array();
};

struct SqlLimits {
    // A call (all its statements together) still running after this long is stopped and fails.
    std::chrono::milliseconds call_time { 10000 };
    // The most bytes of one text or blob value (SQLite's length limit).
    int value_bytes = 32 * 1024 * 1024;
    // The most bytes of the JSON text of one select's answer.
    std::size_t answer_bytes = 64 * 1024 * 1024;
    // The most bytes SQLite may hold in the whole process; past it a statement fails with "out of
    // memory". A library of thousands of programs with their icons needs a few tens of MiB.
    std::int64_t heap_bytes = 256 * 1024 * 1024;
};

// The text in the first column of the first row that `query` answers in the database file `file`,
// opened read-only: a missing file is not created and nothing is written. Nothing when the file
// cannot be opened, the query fails or answers no text. For the program's own reads outside the
// page (the stored language of a start that failed).
std::optional<std::string> read_stored_text(const std::filesystem::path& file, const std::string& query);

class SqlDatabases {
public:
    // Databases live as files in `folder`, which is created when the first one is loaded. Only
    // the file names in `names` may be opened. Statements may not attach or detach databases.
    SqlDatabases(std::filesystem::path folder, std::vector<std::string> names, SqlLimits limits = {});
    ~SqlDatabases();

    // Opens (creating when missing) the database named "sqlite:<file name>" and answers the name
    // later calls use. Loading an open database again answers the same connection. Errors: a name
    // that is not "sqlite:" and one of the allowed file names, or the folder or file that cannot
    // be opened.
    base::Result<std::string> load(const std::string& db, std::optional<std::uint64_t> page = {});

    // Runs the statement(s) of `query`; answers {"rowsAffected", "lastInsertId"}. Errors are the
    // database's error texts; a failed statement changes nothing.
    base::Result<nlohmann::json> execute(const std::string& db, const SqlStatement&,
        std::optional<std::uint64_t> page = {});

    // Runs a query; answers the list of rows as the JSON text the page receives (see sql_rows.h),
    // written straight from the rows without a tree of JSON values between. Error besides the
    // database's: "the answer is larger than <limit>".
    base::Result<std::string> select_text(const std::string& db, const SqlStatement&,
        std::optional<std::uint64_t> page = {});

    // Runs every statement in one transaction and answers one execute result per statement; the
    // first failure rolls all of them back and answers its error text.
    base::Result<nlohmann::json> batch(const std::string& db, const std::vector<SqlStatement>&,
        std::optional<std::uint64_t> page = {});

    // Closes one database, or all when `db` is empty. Answers whether anything was open.
    bool close(const std::string& db);

    // A new page replaces the one that used the databases: every open connection is closed (a
    // statement it runs is interrupted, a transaction the earlier page left is rolled back, its
    // temporary tables and triggers are dropped) and the new page loads afresh. Calls sent by the
    // earlier page that have not started are refused. page() numbers the pages; a call given the
    // number of an earlier page is refused with "database <db> not loaded".
    void new_page();
    std::uint64_t page();

    // The file a database name stands for, or the refusal of a name that is not allowed.
    base::Result<std::filesystem::path> file_for(const std::string& db) const;

private:
    struct Connection;
    base::Result<std::shared_ptr<Connection>> connection(const std::string& db, std::optional<std::uint64_t> page);

    std::filesystem::path m_folder;
    std::vector<std::string> m_names;
    SqlLimits m_limits;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Connection>> m_open;
    std::uint64_t m_page = 0;
};

class SqlPlugin final : public Plugin {
public:
    // `names`: the database files the page may open ("store.db" for "sqlite:store.db").
    explicit SqlPlugin(std::vector<std::string> names);
    std::string_view name() const override { return "sql"; }
    base::Result<void> start(App&) override;
    void page_committed(App&, Window&) override;
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<std::string> m_names;
    std::shared_ptr<SqlDatabases> m_databases;
    std::vector<PluginCommand> m_commands;
};

}
