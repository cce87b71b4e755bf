#include "framework/plugins/sql.h"

#include "base/ascii.h"
#include "base/log.h"
#include "base/os_error.h"
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/sql_rows.h"
#include "platform/file_io.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <thread>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::sql";
constexpr std::string_view k_prefix = "sqlite:";

std::string db_error(sqlite3* db)
{
    return "error returned from database: (code: " + std::to_string(sqlite3_extended_errcode(db)) + ") "
        + sqlite3_errmsg(db);
}

struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

base::Result<void> bind(sqlite3* db, sqlite3_stmt* stmt, int index, const nlohmann::json& v)
{
    int rc = SQLITE_OK;
    if (v.is_null()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (v.is_boolean()) {
        rc = sqlite3_bind_text(stmt, index, v.get<bool>() ? "true" : "false", -1, SQLITE_STATIC);
    } else if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        rc = n <= static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max())
            ? sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(n))
            : sqlite3_bind_double(stmt, index, static_cast<double>(n));
    } else if (v.is_number_integer()) {
        rc = sqlite3_bind_int64(stmt, index, v.get<sqlite3_int64>());
    } else if (v.is_number_float()) {
        rc = sqlite3_bind_double(stmt, index, v.get<double>());
    } else if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        std::string text = v.dump();
        rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        return base::err(db_error(db));
    return {};
}

// The rules of one connection, read by its authorizer, its progress handler and its busy handler.
struct Rules {
    // While a call runs inside a transaction of ours, its statements may not begin, commit or
    // roll back transactions themselves: that would break the promise that a failed call changes
    // nothing.
    bool refuse_transactions = false;
    // Set while a page's call runs: the moment it is stopped.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool timed_out = false;
    std::chrono::milliseconds call_time {};
    std::chrono::steady_clock::time_point busy_since {};
};

// SQLite calls this every few thousand steps of a running statement; a non-zero answer stops it.
int past_deadline(void* data)
{
    auto* rules = static_cast<Rules*>(data);
    if (!rules->deadline || std::chrono::steady_clock::now() < *rules->deadline)
        return 0;
    rules->timed_out = true;
    return 1;
}

// Waiting for another writer's lock: at most k_busy_time, and never past the call's deadline, so a
// call of many statements that each wait cannot add their waits up.
constexpr std::chrono::milliseconds k_busy_time { 5000 };

int wait_while_busy(void* data, int count)
{
    auto* rules = static_cast<Rules*>(data);
    auto now = std::chrono::steady_clock::now();
    if (count == 0)
        rules->busy_since = now;
    if (now - rules->busy_since >= k_busy_time || (rules->deadline && now >= *rules->deadline))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(count + 1, 10)));
    return 1;
}

std::string seconds_text(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0)
        return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

// The page's statements of one call run under one deadline, from the call's first statement to
// its last; the commit or rollback that ends the call runs after it, so it is never cut short.
struct CallDeadline {
    Rules& rules;
    explicit CallDeadline(Rules& r)
        : rules(r)
    {
        rules.timed_out = false;
        rules.deadline = std::chrono::steady_clock::now() + rules.call_time;
    }
    ~CallDeadline() { rules.deadline.reset(); }
};

// Steps one statement to its end under the call's deadline, handing each row to `rows` when given.
base::Result<void> step_all(sqlite3* db, sqlite3_stmt* stmt, Rules& rules, SqlRows* rows)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows)
            TRY(rows->add(stmt));
    }
    if (rc == SQLITE_DONE)
        return {};
    if (rules.timed_out)
        return base::err("the statement was stopped after running for " + seconds_text(rules.call_time));
    return base::err(db_error(db));
}

// Runs every statement of `query` in turn, binding `values` to their markers in order; the
// number of values must equal the number of markers. Rows of statements that return any are
// appended to `rows` when it is given.
base::Result<nlohmann::json> run(sqlite3* db, Rules& rules, const SqlStatement& statement, SqlRows* rows)
{
    if (!statement.values.is_array())
        return base::err("the values must be a list");
    const std::string& query = statement.query;
    const char* tail = query.c_str();
    const char* end = query.c_str() + query.size();
    std::size_t next_value = 0;
    sqlite3_int64 changes = 0;
    bool ran = false;
    while (tail < end) {
        StatementGuard g;
        const char* rest = nullptr;
        if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &g.stmt, &rest) != SQLITE_OK)
            return base::err(db_error(db));
        tail = rest;
        if (!g.stmt) // only blanks or a comment were left
            continue;
        ran = true;
        int markers = sqlite3_bind_parameter_count(g.stmt);
        if (next_value + static_cast<std::size_t>(markers) > statement.values.size())
            return base::err(
                "the query has more ? markers than values (" + std::to_string(statement.values.size()) + " given)");
        for (int i = 1; i <= markers; ++i)
            TRY(bind(db, g.stmt, i, statement.values[next_value++]));

        TRY(step_all(db, g.stmt, rules, rows));
        if (sqlite3_stmt_readonly(g.stmt) == 0)
            changes += sqlite3_changes64(db);
    }
    if (next_value != statement.values.size())
        return base::err(
            "the query has fewer ? markers than values (" + std::to_string(statement.values.size()) + " given)");
    if (!ran)
        return base::err("the query holds no statement");
    return nlohmann::json { { "rowsAffected", changes }, { "lastInsertId", sqlite3_last_insert_rowid(db) } };
}

// SQLite's own functions that only compute a value: the front end uses a few of them (MAX, COALESCE,
// ROW_NUMBER), the rest are as harmless. Everything else a build may carry is refused, above all
// fts3_tokenizer, which hands out and takes raw memory addresses, and load_extension.
constexpr std::string_view k_functions[] = { "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg",
    "ceil", "ceiling", "changes", "char", "coalesce", "concat", "concat_ws", "cos", "cosh", "count", "cume_dist",
    "current_date", "current_time", "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp",
    "first_value", "floor", "format", "glob", "group_concat", "hex", "ifnull", "iif", "instr", "json", "json_array",
    "json_array_length", "json_extract", "json_group_array", "json_group_object", "json_insert", "json_object",
    "json_patch", "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "julianday",
    "lag", "last_insert_rowid", "last_value", "lead", "length", "like", "likelihood", "likely", "ln", "log", "log10",
    "log2", "lower", "ltrim", "max", "min", "mod", "nth_value", "ntile", "nullif", "octet_length", "percent_rank", "pi",
    "pow", "power", "printf", "quote", "radians", "random", "randomblob", "rank", "replace", "round", "row_number",
    "rtrim", "sign", "sin", "sinh", "sqrt", "strftime", "string_agg", "substr", "substring", "sum", "tan", "tanh",
    "time", "timediff", "total", "total_changes", "trim", "trunc", "typeof", "unhex", "unicode", "unixepoch",
    "unlikely", "upper", "zeroblob",
    // What ALTER TABLE runs inside itself; SQLite keeps these from statements of their own.
    "sqlite_drop_column", "sqlite_rename_column", "sqlite_rename_quotefix", "sqlite_rename_table",
    "sqlite_rename_test" };

// Pragmas that only read the database's structure or state. The front end runs none; these serve
// checks by hand and by tests. Their argument names a table or an index; every other pragma is
// refused, and so is a setting's pragma given a value.
constexpr std::string_view k_reading_pragmas[] = { "foreign_key_list", "index_info", "index_list", "index_xinfo",
    "integrity_check", "quick_check", "table_info", "table_list", "table_xinfo" };
constexpr std::string_view k_readable_settings[] = { "journal_mode" };

bool listed(std::span<const std::string_view> list, const char* name)
{
    if (!name)
        return false;
    std::string lower = base::ascii::to_lower(name);
    return std::find(list.begin(), list.end(), lower) != list.end();
}

// The statement authorizer of every connection. A page's statements may not attach or detach
// databases: ATTACH and VACUUM INTO would create or open files anywhere the user may write. Plain
// VACUUM attaches its own temporary database under the empty name, which stays allowed.
int authorize(void* data, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    const auto* rules = static_cast<const Rules*>(data);
    switch (action) {
    case SQLITE_ATTACH:
        return arg1 && arg1[0] == '\0' ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return listed(k_functions, arg2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return listed(k_reading_pragmas, arg1) || (!arg2 && listed(k_readable_settings, arg1)) ? SQLITE_OK
                                                                                               : SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return rules->refuse_transactions ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

struct TransactionControlRefused {
    Rules& rules;
    explicit TransactionControlRefused(Rules& r)
        : rules(r)
    {
        rules.refuse_transactions = true;
    }
    ~TransactionControlRefused() { rules.refuse_transactions = false; }
};

bool exec_plain(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Statements that manage transactions themselves (or may not run inside one) are not wrapped.
bool manages_transactions(std::string_view query)
{
    auto start = query.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    std::string word;
    for (char c : query.substr(start)) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            break;
        word.push_back(base::ascii::to_upper(c));
    }
    for (const char* w :
        { "BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "VACUUM", "PRAGMA", "ATTACH", "DETACH" })
        if (word == w)
            return true;
    return false;
}

// SQLite's functions whose work is the product of two of their arguments' lengths: one call of
// instr over two texts of a few MiB runs for minutes inside a single step, where no deadline is
// looked at. The page's connection has these in a bounded form: arguments whose lengths multiplied
// pass the function's budget are refused, the rest are computed by SQLite's own function on a
// private in-memory connection, so the results are exactly SQLite's. A budget is about a second of
// the slowest case; a search through an icon or a setting stays far inside it.
struct BoundedFunction {
    const char* name;
    int args;
    // The two arguments whose lengths multiply.
    int first, second;
    double budget;
};
constexpr double k_compare_budget = 4.0e9; // instr, replace: a memcmp at each place
constexpr double k_pattern_budget = 2.5e8; // LIKE, GLOB, trim's set, json_patch: a step per character pair
constexpr BoundedFunction k_bounded[] = {
    { "instr", 2, 0, 1, k_compare_budget },
    { "replace", 3, 0, 1, k_compare_budget },
    { "like", 2, 0, 1, k_pattern_budget },
    { "like", 3, 0, 1, k_pattern_budget },
    { "glob", 2, 0, 1, k_pattern_budget },
    { "trim", 2, 0, 1, k_pattern_budget },
    { "ltrim", 2, 0, 1, k_pattern_budget },
    { "rtrim", 2, 0, 1, k_pattern_budget },
    { "json_patch", 2, 0, 1, k_pattern_budget },
};

// The private connection that computes the bounded functions, with one prepared statement each.
struct FunctionHost {
    sqlite3* db = nullptr;
    std::map<const BoundedFunction*, sqlite3_stmt*> statements;
    ~FunctionHost()
    {
        for (auto& [f, stmt] : statements)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
};

struct BoundedCall {
    FunctionHost* host;
    const BoundedFunction* function;
};

std::size_t length_of(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return static_cast<std::size_t>(sqlite3_value_bytes(v));
    case SQLITE_NULL:
        return 0;
    default:
        return 32; // a number's text
    }
}

void call_bounded(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* call = static_cast<BoundedCall*>(sqlite3_user_data(ctx));
    const BoundedFunction& f = *call->function;
    // Lengths are read before any conversion, so each value keeps the kind it came with.
    double cost = static_cast<double>(std::max<std::size_t>(length_of(argv[f.first]), 1))
        * static_cast<double>(std::max<std::size_t>(length_of(argv[f.second]), 1));
    if (cost > f.budget) {
        std::string text = std::string(f.name) + "() is refused for values this long: it would run too long";
        sqlite3_result_error(ctx, text.c_str(), -1);
        return;
    }
    sqlite3_stmt*& stmt = call->host->statements[&f];
    if (!stmt) {
        std::string query = std::string("SELECT ") + f.name + "(";
        for (int i = 1; i <= f.args; ++i)
            query += (i > 1 ? ",?" : "?") + std::to_string(i);
        query += ")";
        if (sqlite3_prepare_v2(call->host->db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_result_error(ctx, sqlite3_errmsg(call->host->db), -1);
            return;
        }
    }
    struct Reset {
        sqlite3_stmt* stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset { stmt };
    for (int i = 0; i < argc; ++i) {
        if (int rc = sqlite3_bind_value(stmt, i + 1, argv[i]); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
    }
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        sqlite3_value* v = sqlite3_column_value(stmt, 0);
        sqlite3_result_value(ctx, v);
        // json_patch's answer is marked as JSON, so an enclosing JSON function embeds it as such.
        if (unsigned subtype = sqlite3_value_subtype(v))
            sqlite3_result_subtype(ctx, subtype);
        return;
    }
    sqlite3_result_error(ctx, sqlite3_errmsg(call->host->db), -1);
    sqlite3_result_error_code(ctx, sqlite3_extended_errcode(call->host->db));
}

base::Result<void> bound_functions(sqlite3* db, FunctionHost& host, int value_bytes)
{
    if (sqlite3_open_v2(":memory:", &host.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return base::err(host.db ? sqlite3_errmsg(host.db) : "out of memory");
    sqlite3_limit(host.db, SQLITE_LIMIT_LENGTH, value_bytes);
    for (const auto& f : k_bounded) {
        auto* call = new BoundedCall { &host, &f };
        int rc = sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            call, call_bounded, nullptr, nullptr, [](void* p) { delete static_cast<BoundedCall*>(p); });
        // On failure SQLite has freed `call` already.
        if (rc != SQLITE_OK)
            return base::err(sqlite3_errmsg(db));
    }
    return {};
}

// A function outside the allowed set, as the page's connection has it: it fails whenever it runs.
void refused_function(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::string text = "not authorized to use " + *static_cast<const std::string*>(sqlite3_user_data(ctx)) + "()";
    sqlite3_result_error(ctx, text.c_str(), -1);
}

// SQLite does not ask the authorizer about every expression it runs (a column's DEFAULT is one it
// skips), so the allowed set is made true of the connection itself: every function it knows that
// is not in k_functions is replaced by one of the same name and argument count that fails.
base::Result<void> replace_refused_functions(sqlite3* db)
{
    std::vector<std::pair<std::string, int>> refused;
    {
        StatementGuard g;
        if (sqlite3_prepare_v2(db, "SELECT DISTINCT name, narg FROM pragma_function_list", -1, &g.stmt, nullptr)
            != SQLITE_OK)
            return base::err(sqlite3_errmsg(db));
        while (sqlite3_step(g.stmt) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, 0));
            if (name && !listed(k_functions, name))
                refused.emplace_back(name, sqlite3_column_int(g.stmt, 1));
        }
    }
    for (const auto& [name, args] : refused) {
        // SQLite frees the name with the function, also when registering it fails.
        int rc = sqlite3_create_function_v2(db, name.c_str(), args, SQLITE_UTF8, new std::string(name),
            refused_function, nullptr, nullptr, [](void* p) { delete static_cast<std::string*>(p); });
        if (rc != SQLITE_OK)
            return base::err(sqlite3_errmsg(db));
    }
    return {};
}

}

struct SqlDatabases::Connection {
    sqlite3* db = nullptr;
    // Members are destroyed after the destructor's body has closed `db`, so the bounded functions
    // registered on it never outlive the connection they call.
    FunctionHost functions;
    std::mutex mutex;
    Rules rules;
    ~Connection() { sqlite3_close_v2(db); }

    // Runs one call as a unit: a call that fails leaves no change behind, also when its query
    // held several statements, and a call that succeeds has its change committed. A transaction
    // the page opened itself is left to the page.
    base::Result<nlohmann::json> unit(const SqlStatement& s, SqlRows* rows)
    {
        std::lock_guard lock(mutex);
        bool own = sqlite3_get_autocommit(db) != 0 && !manages_transactions(s.query);
        if (!own) {
            bool was_outside = sqlite3_get_autocommit(db) != 0;
            auto result = [&] {
                CallDeadline deadline(rules);
                return run(db, rules, s, rows);
            }();
            // A failed call that began a transaction (its COMMIT found the disk full) must not leave
            // it to the calls after it; one the page held before the call stays the page's.
            if (!result.ok() && was_outside && sqlite3_get_autocommit(db) == 0)
                exec_plain(db, "ROLLBACK");
            return result;
        }
        if (!exec_plain(db, "SAVEPOINT halvorn_call"))
            return base::err(db_error(db));
        auto result = [&] {
            CallDeadline deadline(rules);
            TransactionControlRefused guard(rules);
            return run(db, rules, s, rows);
        }();
        if (!result.ok())
            exec_plain(db, "ROLLBACK TO halvorn_call");
        if (sqlite3_get_autocommit(db) == 0 && !exec_plain(db, "RELEASE halvorn_call") && result.ok())
            result = base::err(db_error(db));
        // A release that failed (a full disk, a lock) leaves the transaction open for a retry: every
        // later call would then run inside it, answer success, and never be committed.
        if (sqlite3_get_autocommit(db) == 0)
            exec_plain(db, "ROLLBACK");
        return result;
    }
};

std::optional<std::string> read_stored_text(const std::filesystem::path& file, const std::string& query)
{
    sqlite3* db = nullptr;
    std::optional<std::string> text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW
            && sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            text.emplace(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return text;
}

SqlDatabases::SqlDatabases(std::filesystem::path folder, std::vector<std::string> names, SqlLimits limits)
    : m_folder(std::move(folder))
    , m_names(std::move(names))
    , m_limits(limits)
{
    // SQLite's heap is one for the whole process.
    sqlite3_hard_heap_limit64(m_limits.heap_bytes);
}

SqlDatabases::~SqlDatabases() = default;

base::Result<std::filesystem::path> SqlDatabases::file_for(const std::string& db) const
{
    if (db.compare(0, k_prefix.size(), k_prefix) != 0)
        return base::err("invalid database name " + db + ": only sqlite:<file name> is supported");
    std::string name = db.substr(k_prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos
        || name.find("..") != std::string::npos)
        return base::err("invalid database name " + db + ": the name must be a plain file name");
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) {
        std::string known;
        for (const auto& n : m_names)
            known += (known.empty() ? "" : ", ") + std::string(k_prefix) + n;
        return base::err("invalid database name " + db + ": only " + known + " may be opened");
    }
    return m_folder / name;
}

base::Result<std::shared_ptr<SqlDatabases::Connection>> SqlDatabases::connection(const std::string& db,
    std::optional<std::uint64_t> page)
{
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(db);
    if (it == m_open.end() || (page && *page != m_page))
        return base::err("database " + db + " not loaded");
    return it->second;
}

base::Result<std::string> SqlDatabases::load(const std::string& db, std::optional<std::uint64_t> page)
{
    auto file = TRY(file_for(db));
    std::lock_guard lock(m_mutex);
    if (page && *page != m_page)
        return base::err("database " + db + " not loaded: the page that sent the call is gone");
    if (m_open.count(db))
        return db;
    if (auto made = platform::file_io::create_folders(m_folder); !made.ok())
        return base::err(
            "cannot create the folder " + m_folder.string() + ": " + base::os_error_message(made.failure().code));
    auto conn = std::make_shared<Connection>();
    int rc = sqlite3_open_v2(file.c_str(), &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (rc != SQLITE_OK)
        return base::err(
            "cannot open " + file.string() + ": " + (conn->db ? sqlite3_errmsg(conn->db) : sqlite3_errstr(rc)));
    // Waits for another writer's lock from the first statement on, the ones run here included.
    conn->rules.call_time = m_limits.call_time;
    sqlite3_busy_handler(conn->db, wait_while_busy, &conn->rules);
    sqlite3_extended_result_codes(conn->db, 1);
    auto refuse = [&](const std::string& why) { return base::err("cannot open " + file.string() + ": " + why); };
    // Nothing a page sends may load code, reach raw memory through the FTS3 tokenizer, or let a
    // planted schema run functions or change the file behind SQLite's back.
    for (int option : { SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER,
             SQLITE_DBCONFIG_TRUSTED_SCHEMA }) {
        if (sqlite3_db_config(conn->db, option, 0, nullptr) != SQLITE_OK)
            return refuse(sqlite3_errmsg(conn->db));
    }
    if (sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return refuse(sqlite3_errmsg(conn->db));
    sqlite3_limit(conn->db, SQLITE_LIMIT_LENGTH, m_limits.value_bytes);
    if (auto replaced = replace_refused_functions(conn->db); !replaced.ok())
        return refuse(replaced.error());
    if (auto bounded = bound_functions(conn->db, conn->functions, m_limits.value_bytes); !bounded.ok())
        return refuse(bounded.error());
    sqlite3_progress_handler(conn->db, 1000, past_deadline, &conn->rules);
    // A write-ahead log with NORMAL sync: a commit is one append to the log and no fsync, so a
    // page that writes row by row is not held up by the disk. A crash of the program loses no
    // commit (the log's pages are already the kernel's); a power loss may lose the last few, and
    // never leaves the database damaged. A file system that cannot hold the log's shared memory
    // keeps the rollback journal.
    exec_plain(conn->db, "PRAGMA journal_mode=WAL");
    exec_plain(conn->db, "PRAGMA synchronous=NORMAL");
    // Sorts and temporary tables stay in memory, where the heap's ceiling bounds them, instead of
    // growing files in the system's temporary folder.
    exec_plain(conn->db, "PRAGMA temp_store=MEMORY");
    sqlite3_set_authorizer(conn->db, authorize, &conn->rules);
    m_open.emplace(db, std::move(conn));
    return db;
}

base::Result<nlohmann::json> SqlDatabases::execute(const std::string& db, const SqlStatement& s,
    std::optional<std::uint64_t> page)
{
    auto conn = TRY(connection(db, page));
    return conn->unit(s, nullptr);
}

base::Result<std::string> SqlDatabases::select_text(const std::string& db, const SqlStatement& s,
    std::optional<std::uint64_t> page)
{
    auto conn = TRY(connection(db, page));
    SqlRows rows(m_limits.answer_bytes);
    TRY(conn->unit(s, &rows));
    return std::move(rows).take();
}

base::Result<nlohmann::json> SqlDatabases::batch(const std::string& db, const std::vector<SqlStatement>& statements,
    std::optional<std::uint64_t> page)
{
    auto conn = TRY(connection(db, page));
    std::lock_guard lock(conn->mutex);
    if (sqlite3_get_autocommit(conn->db) == 0)
        return base::err("a transaction is already open on " + db);
    if (!exec_plain(conn->db, "BEGIN IMMEDIATE"))
        return base::err(db_error(conn->db));
    nlohmann::json results = nlohmann::json::array();
    std::optional<base::Error> failure;
    {
        CallDeadline deadline(conn->rules);
        TransactionControlRefused guard(conn->rules);
        for (const auto& s : statements) {
            auto r = run(conn->db, conn->rules, s, nullptr);
            if (!r.ok()) {
                failure = r.release_error();
                break;
            }
            results.push_back(std::move(*r));
        }
    }
    if (failure) {
        if (sqlite3_get_autocommit(conn->db) == 0)
            exec_plain(conn->db, "ROLLBACK");
        return std::move(*failure);
    }
    if (!exec_plain(conn->db, "COMMIT")) {
        std::string e = db_error(conn->db);
        exec_plain(conn->db, "ROLLBACK");
        return base::err(e);
    }
    return results;
}

bool SqlDatabases::close(const std::string& db)
{
    std::lock_guard lock(m_mutex);
    if (db.empty()) {
        bool any = !m_open.empty();
        m_open.clear();
        return any;
    }
    return m_open.erase(db) > 0;
}

void SqlDatabases::new_page()
{
    std::map<std::string, std::shared_ptr<Connection>> earlier;
    {
        std::lock_guard lock(m_mutex);
        ++m_page;
        earlier.swap(m_open);
        // A connection is closed when its last call ends; one running now is cut short, so the
        // new page does not wait for the earlier page's work. Safe from this thread while the
        // connection is held open here.
        for (auto& [name, conn] : earlier)
            sqlite3_interrupt(conn->db);
    }
    if (!earlier.empty())
        base::log::info(k_target, "a new page: the earlier page's database connections are closed");
}

std::uint64_t SqlDatabases::page()
{
    std::lock_guard lock(m_mutex);
    return m_page;
}

base::Result<void> SqlPlugin::start(App& app)
{
    auto folder = TRY(app.app_config_dir());
    m_databases = std::make_shared<SqlDatabases>(folder, m_names);
    return {};
}

void SqlPlugin::page_committed(App&, Window&)
{
    if (m_databases)
        m_databases->new_page();
}

namespace {

// The databases and the page that sent the call. Calls arrive on the main thread, as the news of a
// new page does: the number taken here, while the call's arguments are taken, is the page that
// sent the call.
struct Session {
    std::shared_ptr<SqlDatabases> databases;
    std::uint64_t page = 0;
};

struct SessionState {
    const std::shared_ptr<SqlDatabases>* databases;
    static constexpr const char* key = nullptr;
    static constexpr const char* type = "";
    base::Result<Session> decode(const PluginArgs&) const { return Session { *databases, (*databases)->page() }; }
};

// A statement's values: a list, absent or null being none.
struct Values {
    const char* key;
    static constexpr const char* type = "json?";
    base::Result<nlohmann::json> decode(const PluginArgs& args) const
    {
        nlohmann::json values = args.value(key);
        if (values.is_null())
            values = nlohmann::json::array();
        if (!values.is_array())
            return args.fail(key, "expected a list, got " + std::string(values.type_name()));
        return values;
    }
};

// A batch's statements: a list of {query, values}.
struct Statements {
    const char* key;
    static constexpr const char* type = "json";
    base::Result<std::vector<SqlStatement>> decode(const PluginArgs& args) const
    {
        nlohmann::json list = args.value(key);
        if (!list.is_array())
            return args.fail(key, "expected a list of {query, values}");
        std::vector<SqlStatement> out;
        for (const auto& item : list) {
            if (!item.is_object() || !item.contains("query") || !item["query"].is_string())
                return args.fail(key, "every statement needs a query text");
            SqlStatement s;
            s.query = item["query"].get<std::string>();
            if (auto v = item.find("values"); v != item.end() && !v->is_null()) {
                if (!v->is_array())
                    return args.fail(key, "the values of a statement must be a list");
                s.values = *v;
            }
            out.push_back(std::move(s));
        }
        return out;
    }
};

void answer(Responder& r, base::Result<nlohmann::json> result)
{
    if (!result.ok()) {
        r.reject(result.error());
        return;
    }
    // The answer is an ordered copy of the results (a select's rows go as text, select_text). Each
    // result is let go as soon as it is copied, so both trees are never held at once.
    nlohmann::json rows = std::move(*result);
    if (!rows.is_array()) {
        r.resolve(rows);
        return;
    }
    nlohmann::ordered_json value = nlohmann::ordered_json::array();
    value.get_ref<nlohmann::ordered_json::array_t&>().reserve(rows.size());
    for (auto& row : rows) {
        value.push_back(nlohmann::ordered_json(row));
        row = nullptr;
    }
    rows = nullptr;
    r.resolve(std::move(value));
}

}

SqlPlugin::SqlPlugin(std::vector<std::string> names)
    : m_names(std::move(names))
{
    using arg::OptionalText;
    using arg::Text;
    const SessionState session { &m_databases };
    m_commands.push_back(PluginCommand::make("close", Runs::Blocking, takes(session, OptionalText { "db" }),
        [](PluginCall&, const Session& s, const std::optional<std::string>& db) {
            return s.databases->close(db.value_or(""));
        }));
    m_commands.push_back(PluginCommand::make("load", Runs::Blocking, takes(session, Text { "db" }),
        [](PluginCall&, const Session& s, const std::string& db) {
            auto loaded = s.databases->load(db, s.page);
            if (!loaded.ok())
                base::log::error(k_target, loaded.error());
            return loaded;
        }));
    m_commands.push_back(PluginCommand::make("execute", Runs::Blocking,
        takes(session, Text { "db" }, Text { "query" }, Values { "values" }),
        [](PluginCall&, Responder& r, const Session& s, const std::string& db, std::string query,
            nlohmann::json values) {
            answer(r, s.databases->execute(db, SqlStatement { std::move(query), std::move(values) }, s.page));
        }));
    // A select's rows go as JSON text, written straight from the rows (select_text).
    m_commands.push_back(PluginCommand::make("select", Runs::Blocking,
        takes(session, Text { "db" }, Text { "query" }, Values { "values" }),
        [](PluginCall&, Responder& r, const Session& s, const std::string& db, std::string query,
            nlohmann::json values) {
            auto text = s.databases->select_text(db, SqlStatement { std::move(query), std::move(values) }, s.page);
            if (text.ok())
                r.resolve_json_text(std::move(*text));
            else
                r.reject(text.error());
        }));
    m_commands.push_back(
        PluginCommand::make("batch", Runs::Blocking, takes(session, Text { "db" }, Statements { "statements" }),
            [](PluginCall&, Responder& r, const Session& s, const std::string& db,
                const std::vector<SqlStatement>& list) { answer(r, s.databases->batch(db, list, s.page)); }));
}

}
