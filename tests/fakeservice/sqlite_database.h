#pragma once
// A small owner of one SQLite connection: statements with their bindings, and transactions. One
// connection serves every server thread, so all of its use goes through `transaction` or `read`,
// which hold its lock for the whole unit of work; a statement never outlives that call.

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sonvela::fakeservice::sql {

/// One prepared statement; bind, then step through its rows.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    /// Binds by 1-based position.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bindDouble(int index, double number);
    Statement& bindNull(int index);
    /// Runs it to its next row: true with a row, false when done, or the failure.
    Result<bool> step();
    /// Steps through every row, handing the statement to `onRow` at each; a failure of either ends
    /// the walk with it.
    template <class OnRow> Result<Unit> eachRow(OnRow&& onRow) {
        for (;;) {
            auto row = step();
            if (!row)
                return row.error();
            if (!row.value())
                return Unit{};
            if (Result<Unit> taken = onRow(*this); !taken)
                return taken;
        }
    }
    /// Runs a statement that gives no rows, then makes it ready to run again.
    Result<Unit> run();
    /// Ready for new bindings.
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

/// What a connection is asked to do while its lock is held.
class Connection {
public:
    using Cache = std::map<std::string, std::unique_ptr<Statement>, std::less<>>;
    Connection(sqlite3* db, Cache& cache) : m_db(db), m_cache(cache) {}
    Result<Unit> exec(const std::string& sql);
    Result<Statement> prepare(std::string_view sql);
    /// The statement for this text, prepared once and kept for the connection's life, reset.
    Result<Statement*> cached(const std::string& sql);
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db;
    Cache& m_cache;
};

class Database {
public:
    /// Opens (creating) the file, or a private in-memory database for ":memory:". A file is kept
    /// in write-ahead-log mode with every commit synced, so a killed process loses no commit.
    static Result<std::unique_ptr<Database>> open(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs `work` between BEGIN IMMEDIATE and COMMIT; a failure of `work` or of the commit rolls
    /// every change back and is handed on.
    Result<Unit> transaction(const std::function<Result<Unit>(Connection&)>& work);
    /// Runs `work` under the connection's lock without a transaction of its own (reads, pragmas).
    Result<Unit> read(const std::function<Result<Unit>(Connection&)>& work);

    const std::string& path() const { return m_path; }

private:
    Database(sqlite3* db, std::string path);

    std::mutex m_mutex;
    sqlite3* m_db;
    std::string m_path;
    Connection::Cache m_cache; ///< finalised before the connection closes
};

/// The error for a failed call on `db`, naming what was being done.
Error sqlError(sqlite3* db, const std::string& doing);

} // namespace sonvela::fakeservice::sql
