/*
 * Wraps one SQLite connection in three layers: statements that bind and step, a connection view
 * handed to callbacks, and the database that owns the handle. Work enters through read or
 * transaction, which take the mutex and pass a Connection over the shared handle and statement
 * cache to the callback. Failures travel back as Result values built by sqlError from the
 * connection's latest error, so the error has to be read before another call on that connection
 * replaces it.
 */
#include "fakeservice/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

namespace sonvela::fakeservice::sql {

// A null handle gives a general SQLITE_ERROR and fixed wording, because there is no connection to
// ask.
Error sqlError(sqlite3* db, const std::string& doing) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const std::string why = db ? sqlite3_errmsg(db) : "no database";
    return Error{0, "database", "The local service's database failed while " + doing + ": " + why,
                 "sqlite " + std::to_string(code)};
}

Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// The source is left with a null handle, so its destructor skips the finalize and the statement is
// finalised once, by the new owner.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go away
    // before the step.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    sqlite3_bind_int64(m_stmt, index, number);
    return *this;
}

Statement& Statement::bindDouble(int index, double number) {
    sqlite3_bind_double(m_stmt, index, number);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built before the reset below, which is itself a call on this connection.
    auto error = sqlError(m_db, std::string("running ") + sqlite3_sql(m_stmt));
    sqlite3_reset(m_stmt);
    return error;
}

Result<Unit> Statement::run() {
    auto stepped = step();
    // The reset comes before the result is looked at, so a failed run also leaves the statement
    // without bindings.
    reset();
    if (!stepped)
        return stepped.error();
    return Unit{};
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(m_stmt, column);
    // The size is asked after the text call, so it counts the UTF-8 bytes that call produced.
    // Using it keeps embedded zero bytes; a NULL column gives an empty string.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Result<Unit> Connection::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return Unit{};
    sqlite3_free(message);
    return sqlError(m_db, "running " + sql.substr(0, 60));
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return sqlError(m_db, "preparing " + std::string(sql.substr(0, 60)));
    return Statement(m_db, stmt);
}

// One text maps to one shared statement: asking for it again rewinds it and drops its bindings,
// even if an earlier caller is still stepping through it. Preparing comes before the map insert,
// so a failure leaves no empty entry behind.
Result<Statement*> Connection::cached(const std::string& sql) {
    const auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        found->second->reset();
        return found->second.get();
    }
    auto prepared = prepare(sql);
    if (!prepared)
        return prepared.error();
    auto& kept = m_cache[sql];
    kept = std::make_unique<Statement>(std::move(prepared).value());
    return kept.get();
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own lock on the connection, so m_mutex has to guard its use.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        auto error = sqlError(db, "opening " + path);
        // SQLite can hand back a handle even when opening fails; it is closed after its message
        // has been read.
        sqlite3_close(db);
        return error;
    }
    std::unique_ptr<Database> opened(new Database(db, path));
    const bool memory = path == ":memory:";
    // A commit returns once the log holds it on disk (WAL with FULL syncs the log at every commit),
    // so an answered change survives the process being killed, and the machine losing power.
    const std::string pragmas = memory ? "PRAGMA foreign_keys=OFF;"
                                       : "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                                         "PRAGMA foreign_keys=OFF;";
    auto set = opened->read([&](Connection& c) { return c.exec(pragmas); });
    if (!set)
        return set.error();
    if (!memory) {
        // journal_mode answers with the mode it took: a file system that can't hold a log says so.
        std::string mode;
        auto asked = opened->read([&](Connection& c) -> Result<Unit> {
            auto stmt = c.prepare("PRAGMA journal_mode");
            if (!stmt)
                return stmt.error();
            auto row = stmt.value().step();
            if (!row)
                return row.error();
            mode = stmt.value().text(0);
            return Unit{};
        });
        if (!asked)
            return asked.error();
        if (mode != "wal")
            return Error{0,
                         "database",
                         "The local service's database " + path + " can't keep a write-ahead log (" + mode +
                             ")",
                         {}};
    }
    return opened;
}

Database::Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

Database::~Database() {
    // Members are destroyed after this body, which is too late: sqlite3_close refuses to close
    // while prepared statements remain.
    m_cache.clear();
    sqlite3_close(m_db);
}

Result<Unit> Database::read(const std::function<Result<Unit>(Connection&)>& work) {
    // The mutex is not recursive, so work must not call read or transaction on the same Database.
    std::lock_guard lock(m_mutex);
    Connection connection(m_db, m_cache);
    return work(connection);
}

Result<Unit> Database::transaction(const std::function<Result<Unit>(Connection&)>& work) {
    std::lock_guard lock(m_mutex);
    Connection connection(m_db, m_cache);
    // IMMEDIATE takes the write lock up front, so a competing writer shows up here, before work
    // has run.
    if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun)
        return begun.error();
    auto done = work(connection);
    if (done) {
        done = connection.exec("COMMIT");
        if (done)
            return done;
    }
    // A failed COMMIT may have rolled back already; a ROLLBACK without a transaction is harmless.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return done.error();
}

} // namespace sonvela::fakeservice::sql
