#pragma once
// The service's state as SQLite keeps it. Each kind of record has a table of its own, one row a
// record, with the keys the routes look records up by as columns and the record itself as JSON
// beside them: members, voxlets, comments, follows, blocks, notifications, conversations, messages
// (by conversation), playlists, bubbles, hangouts, game tables, uploads, pins, reaction types,
// games, group invitations and read marks. Lists keep their order in a position column. What has
// no table of its own (the summary, the settings, the id sequences, ...) is a row of "documents".
//
// The routes go on changing the state as JSON under the data store's lock; after each change
// `keep` writes the rows that differ from what was kept last, all in one transaction, before the
// route answers. So a change that was answered is on disk, and a process killed mid-request loses
// that request's change at most.

#include "core/result.h"
#include "fakeservice/seed_loader.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::fakeservice {

namespace sql {
class Database;
class Connection;
} // namespace sql

/// How one part of the state is laid out in its table.
struct TableSpec {
    enum class Shape {
        List,    ///< an array of records, in order
        Keyed,   ///< an object whose members are records, keyed by the member's name
        Grouped, ///< an object of arrays of records (messages by conversation)
    };
    struct Column {
        std::string name;
        std::string pointer; ///< where in the record its value is, as a JSON pointer
    };
    std::string name;  ///< the state's member
    std::string table; ///< the SQLite table
    Shape shape = Shape::List;
    /// What tells the records of a list apart (JSON pointers, joined).
    std::vector<std::string> key;
    std::vector<Column> columns;
    std::string groupColumn; ///< Grouped: the column of the group's name
};

/// Every table of the schema.
const std::vector<TableSpec>& stateTableSpecs();

class StateTables {
public:
    /// Makes the tables a new database lacks; an error for a database another version wrote.
    static Result<std::unique_ptr<StateTables>> open(sql::Database& db);
    ~StateTables();
    StateTables(const StateTables&) = delete;
    StateTables& operator=(const StateTables&) = delete;

    /// Whether a seed filled this database already.
    bool holdsState() const { return m_holdsState; }
    /// Where the kept state came from and when: "sample.json, 2026-01-02T03:04:05…".
    std::string origin() const;

    /// Fills a new database with the seed, in one transaction.
    Result<Unit> fill(const Seed& seed, const std::string& seedName);
    /// The kept account and state, as the seed once gave them and the routes changed them.
    Result<Seed> load();

    /// Writes what differs in `data` from what was kept last, in one transaction; nothing when
    /// nothing differs. On failure nothing is written and `kept()` still holds the last state.
    Result<Unit> keep(const nlohmann::json& data);
    /// The state as last written.
    const nlohmann::json& kept() const { return m_kept; }

    /// How many rows the last `keep` wrote or deleted (for tests and benchmarks).
    std::size_t lastWrites() const { return m_lastWrites; }

    /// The order and keys of a list as kept: one entry per record.
    struct Rows {
        std::vector<std::string> keys;
        std::vector<double> positions;
    };
    /// How a member of the state is kept now.
    struct Form {
        enum class Kind { Absent, Rows, Document } kind = Kind::Absent;
        Rows rows;                          ///< List
        std::map<std::string, Rows> groups; ///< Grouped
    };

private:
    explicit StateTables(sql::Database& db) : m_db(db) {}
    Result<Unit> writeMember(sql::Connection& c, const std::string& name, const nlohmann::json* now,
                             Form& form);

    sql::Database& m_db;
    bool m_holdsState = false;
    std::map<std::string, std::string> m_meta;
    nlohmann::json m_kept = nlohmann::json::object();
    std::map<std::string, Form> m_forms;
    /// For the lists the last `keep` wrote: where each record's unchanged copy was in `m_kept`.
    std::map<std::string, std::vector<long>> m_same;
    std::size_t m_lastWrites = 0;
};

} // namespace sonvela::fakeservice
