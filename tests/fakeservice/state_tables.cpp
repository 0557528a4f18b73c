/*
 * Keeps a JSON state object in SQLite and, on each save, writes the differences from the last
 * saved copy. Members that match a table spec are stored one row per record, others as whole JSON
 * documents. After open has made the tables, fill or load sets the baseline in m_kept and m_forms,
 * which keep compares with new data. Changed members go through writeMember to the list or keyed
 * writers, and from there to RowWriter. In keep, the baseline moves on after the transaction has
 * committed, so a failed save leaves it matching the database.
 */
#include "fakeservice/state_tables.h"

#include "fakeservice/sqlite_database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;
using Shape = TableSpec::Shape;
using sql::Connection;

// A database written under another layout is never read as this one.
constexpr const char* kSchemaVersion = "1";
// Positions closer than this are taken as no room left between neighbours: the list is numbered anew.
constexpr double kTightestGap = 1e-6;

// The specs drive the table layout, the statements and the row keys together. Tables are made with
// IF NOT EXISTS, so a changed column list does not alter a table already in a file, and the upsert
// would then name a column that isn't there. Such a change needs a new kSchemaVersion.
std::vector<TableSpec> makeSpecs() {
    using C = TableSpec::Column;
    const auto list = [](std::string name, std::string table, std::vector<std::string> key,
                         std::vector<C> columns) {
        return TableSpec{std::move(name), std::move(table),   Shape::List,
                         std::move(key),  std::move(columns), {}};
    };
    const auto keyed = [](std::string name, std::vector<C> columns) {
        // The copy is taken before name is moved into the spec on the next line.
        std::string table = name;
        return TableSpec{std::move(name), std::move(table), Shape::Keyed, {}, std::move(columns), {}};
    };
    return {
        list("members", "members", {"/id"}, {{"id", "/id"}, {"username", "/username"}}),
        list("voxlets", "voxlets", {"/public_id"},
             {{"public_id", "/public_id"},
              {"author_id", "/author/id"},
              {"status", "/status"},
              {"created_at", "/created_at"}}),
        list("comments", "comments", {"/public_id"},
             {{"public_id", "/public_id"},
              {"voxlet_public_id", "/voxlet_public_id"},
              {"author_id", "/author/id"}}),
        list("follows", "follows", {"/follower", "/following"},
             {{"follower", "/follower"}, {"following", "/following"}, {"status", "/status"}}),
        list("blocks", "blocks", {"/blocker", "/blocked"},
             {{"blocker", "/blocker"}, {"blocked", "/blocked"}}),
        list("notifications", "notifications", {"/id"},
             {{"id", "/id"}, {"type", "/type"}, {"read_at", "/read_at"}}),
        list("conversations", "conversations", {"/id"},
             {{"id", "/id"}, {"type", "/type"}, {"updated_at", "/updated_at"}}),
        TableSpec{"messages",
                  "messages",
                  Shape::Grouped,
                  {"/id"},
                  {{"id", "/id"}, {"sender_id", "/sender/id"}, {"created_at", "/created_at"}},
                  "conversation_id"},
        list("playlists", "playlists", {"/public_id"}, {{"public_id", "/public_id"}, {"name", "/name"}}),
        list("bubble_records", "bubbles", {"/public_id"}, {{"public_id", "/public_id"}, {"name", "/name"}}),
        keyed("hangouts", {{"owner", "/owner"}, {"title", "/title"}, {"closed_at", "/closed_at"}}),
        list("game_tables", "game_tables", {"/public_id"},
             {{"public_id", "/public_id"}, {"game_key", "/game_key"}, {"status", "/status"}}),
        keyed("audio_files", {{"status", "/status"}, {"filename", "/filename"}}),
        keyed("pins", {}),
        list("reaction_types", "reaction_types", {"/name"}, {{"name", "/name"}}),
        list("games", "games", {"/key"}, {{"key", "/key"}}),
        list("group_invitations", "group_invitations", {"/conversation_id"},
             {{"conversation_id", "/conversation_id"}}),
        keyed("read_marks", {}),
    };
}

/// A JSON pointer's tokens ("/author/id": author, id).
using Path = std::vector<std::string>;

// Starts at 1 to step over the leading slash. For "/author/id" the next slash is at 7, giving
// "author" from 1 to 6, and the search goes on from 8 and takes "id" to the end. An empty pointer
// gives an empty path, which at() resolves to the record itself. Tokens are taken literally, so
// the ~0 and ~1 escapes are not decoded.
Path pathOf(const std::string& pointer) {
    Path out;
    std::size_t start = 1;
    while (start <= pointer.size()) {
        const auto end = pointer.find('/', start);
        out.push_back(pointer.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

/// The statements of one table, and its columns' pointers parsed once.
struct TableSql {
    std::string upsert;
    std::string deleteRow;
    std::string deleteGroup;
    std::string clear;
    std::string select;
    std::vector<Path> columns;
    std::vector<Path> key;
};

// The position is REAL so that a record can be put between two neighbours without renumbering
// them. In a grouped table the key is unique within its group, not across the table, hence the
// two-part primary key and the order index that begins with the group.
std::string createSql(const TableSpec& spec) {
    std::string columns;
    for (const auto& c : spec.columns)
        columns += c.name + ", ";
    const std::string& t = spec.table;
    switch (spec.shape) {
    case Shape::List:
        return "CREATE TABLE IF NOT EXISTS " + t + " (row_key TEXT PRIMARY KEY, position REAL NOT NULL, " +
               columns + "body TEXT NOT NULL);\nCREATE INDEX IF NOT EXISTS " + t + "_order ON " + t +
               " (position);\n";
    case Shape::Keyed:
        return "CREATE TABLE IF NOT EXISTS " + t + " (row_key TEXT PRIMARY KEY, " + columns +
               "body TEXT NOT NULL);\n";
    case Shape::Grouped:
        return "CREATE TABLE IF NOT EXISTS " + t + " (" + spec.groupColumn +
               " TEXT NOT NULL, row_key TEXT NOT NULL, position REAL NOT NULL, " + columns +
               "body TEXT NOT NULL, PRIMARY KEY (" + spec.groupColumn +
               ", row_key));\nCREATE INDEX IF NOT "
               "EXISTS " +
               t + "_order ON " + t + " (" + spec.groupColumn + ", position);\n";
    }
    return {};
}

std::string indexSql(const TableSpec& spec) {
    std::string out;
    for (const auto& c : spec.columns)
        out += "CREATE INDEX IF NOT EXISTS " + spec.table + "_" + c.name + " ON " + spec.table + " (" +
               c.name + ");\n";
    return out;
}

// Names and placeholders grow together, in the order group, row_key, position, spec columns, body,
// leaving out what the shape lacks. For blocks this gives (row_key, position, blocker, blocked,
// body) with five question marks. RowWriter::upsert binds in the same order, so the two have to
// change together.
TableSql makeSql(const TableSpec& spec) {
    TableSql out;
    std::string names, marks;
    const auto add = [&](const std::string& name) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
    };
    if (spec.shape == Shape::Grouped)
        add(spec.groupColumn);
    add("row_key");
    if (spec.shape != Shape::Keyed)
        add("position");
    for (const auto& c : spec.columns)
        add(c.name);
    add("body");
    out.upsert = "INSERT OR REPLACE INTO " + spec.table + " (" + names + ") VALUES (" + marks + ")";
    // The row key comes first and the group second, the reverse of the upsert; RowWriter::remove
    // binds them that way.
    out.deleteRow = "DELETE FROM " + spec.table + " WHERE row_key = ?" +
                    (spec.shape == Shape::Grouped ? " AND " + spec.groupColumn + " = ?" : std::string());
    if (spec.shape == Shape::Grouped)
        out.deleteGroup = "DELETE FROM " + spec.table + " WHERE " + spec.groupColumn + " = ?";
    out.clear = "DELETE FROM " + spec.table;
    switch (spec.shape) {
    case Shape::List:
        out.select = "SELECT row_key, position, body FROM " + spec.table + " ORDER BY position";
        break;
    case Shape::Keyed:
        // The constant 0 stands where the other shapes have a position, so the body is column 2
        // for all three shapes. No order is asked for, since these rows go back into a JSON object
        // by key.
        out.select = "SELECT row_key, 0, body FROM " + spec.table;
        break;
    case Shape::Grouped:
        out.select = "SELECT row_key, position, body, " + spec.groupColumn + " FROM " + spec.table +
                     " ORDER BY " + spec.groupColumn + ", position";
        break;
    }
    for (const auto& c : spec.columns)
        out.columns.push_back(pathOf(c.pointer));
    for (const auto& k : spec.key)
        out.key.push_back(pathOf(k));
    return out;
}

// The sql entries run parallel to specs, so one index from byName serves both. The specs member is
// initialised before the constructor body, which depends on it.
struct Schema {
    std::vector<TableSpec> specs = makeSpecs();
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<TableSql> sql;
    Schema() {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            byName[specs[i].name] = i;
            sql.push_back(makeSql(specs[i]));
        }
    }
};

const Schema& schema() {
    // Built on first use, with initialisation that C++ makes safe across threads. It lives until
    // the program ends, so references into it, such as those RowWriter holds, stay valid.
    static const Schema s;
    return s;
}

/// The table of a member of the state and its statements, or nothing for a document.
std::optional<std::size_t> specIndex(const std::string& name) {
    const auto found = schema().byName.find(name);
    if (found == schema().byName.end())
        return std::nullopt;
    return found->second;
}

// Decides between rows and a document. For a grouped member, one value that isn't an array sends
// the whole member to a document, while an empty object passes and is kept as a table with no
// rows.
bool fits(const TableSpec& spec, const json& value) {
    switch (spec.shape) {
    case Shape::List:
        return value.is_array();
    case Shape::Keyed:
        return value.is_object();
    case Shape::Grouped:
        return value.is_object() &&
               std::all_of(value.begin(), value.end(), [](const json& g) { return g.is_array(); });
    }
    return false;
}

// Gives null when a token is missing or when the path runs into something that isn't an object; a
// JSON null found at the end is returned as a real node. Callers have to tell these two apart if
// it matters; bindValue stores NULL for both.
const json* at(const json& record, const Path& path) {
    const json* node = &record;
    for (const auto& token : path) {
        if (!node->is_object())
            return nullptr;
        const auto found = node->find(token);
        if (found == node->end())
            return nullptr;
        node = &*found;
    }
    return node;
}

/// The keys of a list's records, each unique: the key fields joined, a record without them known
/// by its place among such records, and a repeated key told apart by its count.
std::vector<std::string> rowKeys(const TableSql& sql, const json& records) {
    std::vector<std::string> keys;
    keys.reserve(records.size());
    std::unordered_map<std::string, int> seen;
    for (const auto& record : records) {
        std::string key;
        bool whole = !sql.key.empty();
        for (const auto& pointer : sql.key) {
            const json* part = at(record, pointer);
            // Only strings and numbers can form a key. A null, boolean, array or object in a key
            // field is treated like a missing one, and any parts joined so far are dropped.
            if (!part || !(part->is_string() || part->is_number())) {
                whole = false;
                break;
            }
            if (!key.empty())
                key += '/';
            key += part->is_string() ? part->get<std::string>() : part->dump();
        }
        if (!whole)
            key = "#";
        const int count = ++seen[key];
        if (count > 1)
            key += "~" + std::to_string(count);
        keys.push_back(std::move(key));
    }
    return keys;
}

// Fills the spec columns that sit beside the body. The load statements take the record from the
// body, so the conversions here, such as true to 1 or an array to its JSON text, don't change what
// is read back.
void bindValue(sql::Statement& stmt, int index, const json* value) {
    if (!value || value->is_null())
        stmt.bindNull(index);
    else if (value->is_string())
        stmt.bind(index, value->get_ref<const std::string&>());
    else if (value->is_number_integer())
        stmt.bind(index, value->get<std::int64_t>());
    else if (value->is_number())
        stmt.bindDouble(index, value->get<double>());
    else if (value->is_boolean())
        stmt.bind(index, std::int64_t{value->get<bool>() ? 1 : 0});
    else
        stmt.bind(index, value->dump());
}

// Writes single rows of one table inside the caller's transaction. The counter is a reference to
// the caller's and goes up before the statement runs, so it counts attempted writes, including one
// that fails.
class RowWriter {
public:
    RowWriter(Connection& c, const TableSpec& spec, const TableSql& sql, std::size_t& writes)
        : m_c(c), m_spec(spec), m_sql(sql), m_writes(writes) {}

    // The group is null for the shapes without a group column. The index i moves on only for what
    // is bound, so it keeps step with the placeholders makeSql wrote for the same shape.
    Result<Unit> upsert(const std::string* group, const std::string& key, double position,
                        const json& record) {
        auto stmt = m_c.cached(m_sql.upsert);
        if (!stmt)
            return stmt.error();
        auto& s = *stmt.value();
        int i = 1;
        if (group)
            s.bind(i++, *group);
        s.bind(i++, key);
        if (m_spec.shape != Shape::Keyed)
            s.bindDouble(i++, position);
        for (const auto& pointer : m_sql.columns)
            bindValue(s, i++, at(record, pointer));
        // The body is the full record on one line. The replace handler puts a replacement
        // character in place of invalid UTF-8, where the default handler would throw in the middle
        // of the transaction.
        s.bind(i, record.dump(-1, ' ', false, json::error_handler_t::replace));
        ++m_writes;
        return s.run();
    }

    Result<Unit> remove(const std::string* group, const std::string& key) {
        auto stmt = m_c.cached(m_sql.deleteRow);
        if (!stmt)
            return stmt.error();
        stmt.value()->bind(1, key);
        if (group)
            stmt.value()->bind(2, *group);
        ++m_writes;
        return stmt.value()->run();
    }

    Result<Unit> removeGroup(const std::string& group) {
        auto stmt = m_c.cached(m_sql.deleteGroup);
        if (!stmt)
            return stmt.error();
        stmt.value()->bind(1, group);
        ++m_writes;
        return stmt.value()->run();
    }

private:
    Connection& m_c;
    const TableSpec& m_spec;
    const TableSql& m_sql;
    std::size_t& m_writes;
};

/// Where each record of a list goes: records that kept their order among themselves keep their
/// positions (the longest such run), and the others are placed between their neighbours, so a
/// record put in at the top or taken out writes one row, not the whole list.
struct Placement {
    std::vector<double> positions;
    std::vector<bool> moved; ///< new, or placed anew
    std::vector<long> was;   ///< index in the kept list, -1 for a new record
};

// Takes the last kept keys with their positions and the new key order, and works out the fewest
// rows that need a new position. With A, B, C kept at 1, 2, 3 and the new order C, A, B, the
// longest run still in order is A, B; they stay at 1 and 2, and C alone is placed, at 0.
Placement place(const StateTables::Rows& kept, const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    Placement out{std::vector<double>(n), std::vector<bool>(n, true), std::vector<long>(n, -1)};
    // The map holds views into kept.keys, so the kept rows must not change while this runs.
    std::unordered_map<std::string_view, long> index;
    index.reserve(kept.keys.size());
    for (std::size_t j = 0; j < kept.keys.size(); ++j)
        index.emplace(kept.keys[j], static_cast<long>(j));
    for (std::size_t i = 0; i < n; ++i)
        if (const auto found = index.find(keys[i]); found != index.end())
            out.was[i] = found->second;

    // The longest run of kept records in their kept order (patience sorting).
    std::vector<std::size_t> tails;  // record index ending the best run of each length
    std::vector<long> before(n, -1); // the record before it in that run
    for (std::size_t i = 0; i < n; ++i) {
        if (out.was[i] < 0)
            continue;
        // tails[k] is the record that ends a run of length k + 1 with the smallest old index, so
        // old indices in tails rise and can be searched by halves. For C, A, B with old indices 2,
        // 0, 1: C starts tails, A replaces it, and B is appended with A noted as the record before
        // it.
        const auto it = std::lower_bound(tails.begin(), tails.end(), out.was[i],
                                         [&](std::size_t t, long value) { return out.was[t] < value; });
        if (it != tails.begin())
            before[i] = static_cast<long>(*(it - 1));
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    // Follows the links back from the end of the longest run. The records met on the way keep
    // their old positions; the rest stay marked as moved. With no kept record at all the loop does
    // not run.
    for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0;
         i = before[static_cast<std::size_t>(i)]) {
        out.moved[static_cast<std::size_t>(i)] = false;
        out.positions[static_cast<std::size_t>(i)] =
            kept.positions[static_cast<std::size_t>(out.was[static_cast<std::size_t>(i)])];
    }

    // Runs of placed records between two kept ones (or an end).
    bool tight = false;
    for (std::size_t i = 0; i < n;) {
        if (!out.moved[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && out.moved[end])
            ++end;
        // The run was extended as far as it goes, so the records on both sides of it, where they
        // exist, are kept ones whose positions are already set.
        const std::size_t count = end - i;
        const bool low = i > 0, high = end < n;
        const double lo = low ? out.positions[i - 1] : 0, hi = high ? out.positions[end] : 0;
        for (std::size_t k = 0; k < count; ++k) {
            const double step = static_cast<double>(k + 1);
            // Two records between 1 and 2 get about 1.33 and 1.67. After a last kept record at 3
            // they get 4 and 5, and before a first one at 1 they get -1 and 0. A list with no kept
            // record is numbered from 1. The positions rise strictly within a run, which is what
            // ORDER BY position relies on.
            if (low && high)
                out.positions[i + k] = lo + (hi - lo) * step / static_cast<double>(count + 1);
            else if (low)
                out.positions[i + k] = lo + step;
            else if (high)
                out.positions[i + k] = hi - static_cast<double>(count) + static_cast<double>(k);
            else
                out.positions[i + k] = step;
        }
        // Putting records one at a time into the same shrinking gap halves it each time. From a
        // gap of 1, the twentieth leaves about 0.00000095, which is under the limit. The open ends
        // have whole steps and need no such check.
        if (low && high && (hi - lo) / static_cast<double>(count + 1) < kTightestGap)
            tight = true;
        i = end;
    }
    // Numbering anew gives the whole list positions 1 to n and marks all of it as moved, since the
    // stored positions no longer hold. That save writes the entire list, after which the gaps are
    // wide again.
    if (tight) {
        for (std::size_t i = 0; i < n; ++i) {
            out.positions[i] = static_cast<double>(i + 1);
            out.moved[i] = true;
        }
    }
    return out;
}

/// `same` receives, for each record of `now`, its index in `was` when it is there unchanged, else -1.
Result<Unit> writeList(RowWriter& writer, const TableSql& sql, const std::string* group, const json& now,
                       const json* was, StateTables::Rows& rows, std::vector<long>* same = nullptr) {
    if (!was)
        rows = {};
    auto keys = rowKeys(sql, now);
    const auto placement = place(rows, keys);
    // The set holds views into keys, which is why keys is moved into rows only after the last
    // lookup.
    std::set<std::string_view> present(keys.begin(), keys.end());
    for (const auto& key : rows.keys)
        if (!present.contains(key))
            if (auto r = writer.remove(group, key); !r)
                return r;
    if (same)
        same->assign(keys.size(), -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const long j = placement.was[i];
        // The key alone does not make a record unchanged: its content has to equal the kept one
        // too. The size check keeps the index inside the old list.
        const bool equal = was && j >= 0 && static_cast<std::size_t>(j) < was->size() &&
                           now[i] == (*was)[static_cast<std::size_t>(j)];
        // Noted even when the record has moved, because keep can reuse its JSON although its row
        // has to be written with a new position.
        if (same && equal)
            (*same)[i] = j;
        if (equal && !placement.moved[i])
            continue;
        if (auto r = writer.upsert(group, keys[i], placement.positions[i], now[i]); !r)
            return r;
    }
    rows.keys = std::move(keys);
    rows.positions = placement.positions;
    return Unit{};
}

// Order plays no part here, so each entry is compared by key: new or changed ones are written,
// then those gone from the new object are removed. Without an earlier value everything is written.
Result<Unit> writeKeyed(RowWriter& writer, const json& now, const json* was) {
    for (const auto& [key, record] : now.items()) {
        if (was) {
            const auto found = was->find(key);
            if (found != was->end() && *found == record)
                continue;
        }
        if (auto r = writer.upsert(nullptr, key, 0, record); !r)
            return r;
    }
    if (was)
        for (const auto& [key, record] : was->items())
            if (!now.contains(key))
                if (auto r = writer.remove(nullptr, key); !r)
                    return r;
    return Unit{};
}

Result<Unit> setMeta(Connection& c, const std::string& name, const std::string& value) {
    auto stmt = c.cached("INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)");
    if (!stmt)
        return stmt.error();
    stmt.value()->bind(1, name).bind(2, value);
    return stmt.value()->run();
}

Error damaged(const sql::Database& db, const std::string& where) {
    return Error{0,
                 "database",
                 "The local service's database " + db.path() + " is damaged (" + where +
                     "); start afresh with --fresh",
                 {}};
}

} // namespace

// The reference points into the schema's static and stays valid for the rest of the program.
const std::vector<TableSpec>& stateTableSpecs() {
    return schema().specs;
}

StateTables::~StateTables() = default;

Result<std::unique_ptr<StateTables>> StateTables::open(sql::Database& db) {
    std::unique_ptr<StateTables> tables(new StateTables(db));
    std::string ddl = "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
                      "CREATE TABLE IF NOT EXISTS documents (name TEXT PRIMARY KEY, body TEXT NOT NULL);\n"
                      "CREATE TABLE IF NOT EXISTS kept_collections (name TEXT PRIMARY KEY, table_name TEXT "
                      "NOT NULL);\n";
    for (const auto& spec : schema().specs)
        ddl += createSql(spec) + indexSql(spec);
    // Tables and the version row are made in one transaction, so a failure part way leaves
    // neither. An empty meta table means the database is new, and that is when the version is
    // written; an existing version is left as found for the check below.
    auto made = db.transaction([&](Connection& c) -> Result<Unit> {
        if (auto r = c.exec(ddl); !r)
            return r;
        auto stmt = c.prepare("SELECT name, value FROM meta");
        if (!stmt)
            return stmt.error();
        if (auto r = stmt.value().eachRow([&](sql::Statement& row) -> Result<Unit> {
                tables->m_meta[row.text(0)] = row.text(1);
                return Unit{};
            });
            !r)
            return r;
        if (tables->m_meta.empty())
            return setMeta(c, "schema_version", kSchemaVersion);
        return Unit{};
    });
    if (!made)
        return made.error();
    const auto version = tables->m_meta.find("schema_version");
    if (version != tables->m_meta.end() && version->second != kSchemaVersion)
        return Error{0,
                     "database",
                     "The local service's database " + db.path() +
                         " was written by another version of the service; start afresh with --fresh",
                     {}};
    tables->m_meta["schema_version"] = kSchemaVersion;
    // fill writes seeded_at in the same transaction as the rows, so its presence means that a
    // complete fill was committed.
    tables->m_holdsState = tables->m_meta.contains("seeded_at");
    return tables;
}

// Gives the seed's name and the time of filling, as "name, time". Both values are needed; if
// either is missing the result is empty.
std::string StateTables::origin() const {
    const auto from = m_meta.find("seeded_from");
    const auto at = m_meta.find("seeded_at");
    if (from == m_meta.end() || at == m_meta.end())
        return {};
    return from->second + ", " + at->second;
}

// Brings one member from its kept value to now, where null means the member is gone. The caller's
// transaction must be open. The form is changed in place as rows are written, so callers pass a
// working copy and put it in m_forms after the commit.
Result<Unit> StateTables::writeMember(Connection& c, const std::string& name, const json* now, Form& form) {
    const json* was = nullptr;
    // Points into m_kept, which therefore must not change until this call returns.
    if (const auto found = m_kept.find(name); found != m_kept.end())
        was = &*found;
    const auto index = specIndex(name);
    const TableSpec* spec = index ? &schema().specs[*index] : nullptr;
    using Kind = Form::Kind;
    // The form follows from the value, not just the name: a member with a list table that arrives
    // as an object is stored as a document until it is an array again.
    const Kind want = !now ? Kind::Absent : spec && fits(*spec, *now) ? Kind::Rows : Kind::Document;

    if (form.kind != want) {
        // A member that changed its form is written whole in the new one.
        if (form.kind == Kind::Rows) {
            // The index can be used unchecked: Rows is set only where a spec has been found, here
            // and in load.
            if (auto r = c.exec(schema().sql[*index].clear); !r)
                return r;
            auto stmt = c.cached("DELETE FROM kept_collections WHERE name = ?");
            if (!stmt)
                return stmt.error();
            stmt.value()->bind(1, name);
            if (auto r = stmt.value()->run(); !r)
                return r;
        } else if (form.kind == Kind::Document) {
            auto stmt = c.cached("DELETE FROM documents WHERE name = ?");
            if (!stmt)
                return stmt.error();
            stmt.value()->bind(1, name);
            if (auto r = stmt.value()->run(); !r)
                return r;
        }
        // A change of form counts as one write, whatever the number of rows cleared.
        ++m_lastWrites;
        form = Form{};
        // The old value no longer describes what is stored. Left in place, it would make the
        // writers skip records equal to the old ones and leave them out of the new form.
        was = nullptr;
        if (want == Kind::Rows) {
            // This entry records that the member exists even when it has no records. An empty
            // members list has no rows in its own table, yet load finds the name here and gives
            // back an empty array.
            auto stmt = c.cached("INSERT OR REPLACE INTO kept_collections (name, table_name) VALUES (?, ?)");
            if (!stmt)
                return stmt.error();
            stmt.value()->bind(1, name).bind(2, spec->table);
            if (auto r = stmt.value()->run(); !r)
                return r;
        }
        form.kind = want;
    }

    if (want == Kind::Absent)
        return Unit{};
    if (want == Kind::Document) {
        auto stmt = c.cached("INSERT OR REPLACE INTO documents (name, body) VALUES (?, ?)");
        if (!stmt)
            return stmt.error();
        stmt.value()->bind(1, name).bind(2, now->dump(-1, ' ', false, json::error_handler_t::replace));
        ++m_lastWrites;
        return stmt.value()->run();
    }

    const auto& sql = schema().sql[*index];
    RowWriter writer(c, *spec, sql, m_lastWrites);
    switch (spec->shape) {
    case TableSpec::Shape::List:
        // Only the list shape fills m_same; keep uses it to reuse unchanged records.
        return writeList(writer, sql, nullptr, *now, was, form.rows, &m_same[name]);
    case TableSpec::Shape::Keyed:
        return writeKeyed(writer, *now, was);
    case TableSpec::Shape::Grouped:
        for (const auto& [group, records] : now->items()) {
            const json* before = nullptr;
            if (was)
                if (const auto found = was->find(group); found != was->end())
                    before = &*found;
            // The group's keys and positions in form stay as they were, which is right because its
            // rows are untouched.
            if (before && *before == records)
                continue;
            if (auto r = writeList(writer, sql, &group, records, before, form.groups[group]); !r)
                return r;
        }
        // A group that is gone is deleted with one statement, and its positions are dropped with
        // it, so that form.groups keeps describing the table.
        if (was)
            for (const auto& [group, records] : was->items())
                if (!now->contains(group)) {
                    if (auto r = writer.removeGroup(group); !r)
                        return r;
                    form.groups.erase(group);
                }
        return Unit{};
    }
    return Unit{};
}

// Replaces everything stored with the seed. Clearing, rows and meta values share one transaction,
// so a failure rolls the database back to its earlier content.
Result<Unit> StateTables::fill(const Seed& seed, const std::string& seedName) {
    m_lastWrites = 0;
    std::map<std::string, Form> forms;
    const std::string when = isoTimestamp(std::chrono::system_clock::now());
    auto done = m_db.transaction([&](Connection& c) -> Result<Unit> {
        if (auto r = c.exec("DELETE FROM documents; DELETE FROM kept_collections;"); !r)
            return r;
        for (const auto& sql : schema().sql)
            if (auto r = c.exec(sql.clear); !r)
                return r;
        // With nothing kept, writeMember finds no earlier value and writes each member whole,
        // which matches the tables just cleared.
        m_kept = json::object();
        for (const auto& [name, value] : seed.data.items())
            if (auto r = writeMember(c, name, &value, forms[name]); !r)
                return r;
        for (const auto& [name, value] :
             std::map<std::string, std::string>{{"seeded_from", seedName},
                                                {"seeded_at", when},
                                                {"account_email", seed.account.email},
                                                {"account_code", seed.account.code},
                                                {"account_user_id", seed.account.userId}})
            if (auto r = setMeta(c, name, value); !r)
                return r;
        return Unit{};
    });
    if (!done)
        return done.error();
    // The seed becomes the baseline that the next keep compares with, and the forms hold the
    // positions just given to its rows.
    m_kept = seed.data;
    m_forms = std::move(forms);
    m_meta["seeded_from"] = seedName;
    m_meta["seeded_at"] = when;
    m_holdsState = true;
    return Unit{};
}

// Rebuilds the state from the tables and, along with it, the forms, so that a following keep can
// write differences without numbering the lists again. The results are gathered in locals and put
// in the members after the whole read has succeeded.
Result<Seed> StateTables::load() {
    Seed seed;
    seed.account = {m_meta["account_email"], m_meta["account_code"], m_meta["account_user_id"]};
    json data = json::object();
    std::map<std::string, Form> forms;
    auto read = m_db.read([&](Connection& c) -> Result<Unit> {
        auto present = c.prepare("SELECT name FROM kept_collections");
        if (!present)
            return present.error();
        std::vector<std::string> names;
        if (auto r = present.value().eachRow([&](sql::Statement& row) -> Result<Unit> {
                names.push_back(row.text(0));
                return Unit{};
            });
            !r)
            return r;
        for (const auto& name : names) {
            const auto index = specIndex(name);
            // A name without a spec means the file lists a collection this schema has no table
            // for, so its records can't be found and the load stops.
            if (!index)
                return damaged(m_db, "no table holds \"" + name + "\"");
            const auto& spec = schema().specs[*index];
            auto stmt = c.prepare(schema().sql[*index].select);
            if (!stmt)
                return stmt.error();
            // Starting from an empty array or object gives a collection without rows its right
            // type.
            json value = spec.shape == Shape::List ? json::array() : json::object();
            Form& form = forms[name];
            form.kind = Form::Kind::Rows;
            for (;;) {
                auto row = stmt.value().step();
                if (!row)
                    return row.error();
                if (!row.value())
                    break;
                auto& s = stmt.value();
                std::string key = s.text(0);
                // With exceptions off, text that doesn't parse comes back as a discarded value,
                // which is reported as damage naming the table and row.
                json record = json::parse(s.text(2), nullptr, false);
                if (record.is_discarded())
                    return damaged(m_db, spec.table + " row " + key);
                switch (spec.shape) {
                case Shape::List:
                    // Rows arrive ordered by position, so appending restores the list order. The
                    // key and position are appended in the same step, keeping the three in line;
                    // writeList relies on index j meaning the same record in each.
                    value.push_back(std::move(record));
                    form.rows.keys.push_back(std::move(key));
                    form.rows.positions.push_back(s.real(1));
                    break;
                case Shape::Keyed:
                    value[key] = std::move(record);
                    break;
                case Shape::Grouped: {
                    const std::string group = s.text(3);
                    auto& list = value[group];
                    // Looking up a new group creates a null value, which is turned into an array
                    // before the first append.
                    if (!list.is_array())
                        list = json::array();
                    list.push_back(std::move(record));
                    auto& rows = form.groups[group];
                    rows.keys.push_back(std::move(key));
                    rows.positions.push_back(s.real(1));
                    break;
                }
                }
            }
            data[name] = std::move(value);
        }
        auto documents = c.prepare("SELECT name, body FROM documents");
        if (!documents)
            return documents.error();
        for (;;) {
            auto row = documents.value().step();
            if (!row)
                return row.error();
            if (!row.value())
                break;
            const std::string name = documents.value().text(0);
            json value = json::parse(documents.value().text(1), nullptr, false);
            if (value.is_discarded())
                return damaged(m_db, "document " + name);
            data[name] = std::move(value);
            forms[name].kind = Form::Kind::Document;
        }
        return Unit{};
    });
    if (!read)
        return read.error();
    m_kept = data;
    m_forms = std::move(forms);
    seed.data = std::move(data);
    return seed;
}

// Saves the differences between data and the last kept state in one transaction. Nothing is
// written, and no transaction is begun, when the two are equal; m_lastWrites is then 0.
Result<Unit> StateTables::keep(const json& data) {
    m_lastWrites = 0;
    std::vector<std::string> changed;
    for (const auto& [name, value] : data.items()) {
        const auto found = m_kept.find(name);
        if (found == m_kept.end() || *found != value)
            changed.push_back(name);
    }
    // Members that are gone are added to the same list. A name can't come from both loops, since
    // this one takes names that data lacks.
    for (const auto& [name, value] : m_kept.items())
        if (!data.contains(name))
            changed.push_back(name);
    if (changed.empty())
        return Unit{};
    // writeMember works on these copies. If the transaction fails they are thrown away, and
    // m_forms still describes the rows that the rollback restored.
    std::map<std::string, Form> staged;
    for (const auto& name : changed)
        staged[name] = m_forms[name];
    // fill and a failed keep can leave indices behind that belong to other data; used below, they
    // would pick the wrong kept records.
    m_same.clear();
    auto done = m_db.transaction([&](Connection& c) -> Result<Unit> {
        for (const auto& name : changed) {
            const auto found = data.find(name);
            if (auto r = writeMember(c, name, found == data.end() ? nullptr : &*found, staged[name]); !r)
                return r;
        }
        return Unit{};
    });
    if (!done)
        return done.error();
    for (const auto& name : changed) {
        m_forms[name] = std::move(staged[name]);
        const auto found = data.find(name);
        if (found == data.end()) {
            m_kept.erase(name);
            continue;
        }
        // A long list's unchanged records move over from the last kept copy: a change copies only
        // what it changed.
        const auto same = m_same.find(name);
        json& kept = m_kept[name];
        // The indices are usable when the member was written as a list, the kept value is an array
        // and there is one index per new record. In other cases, such as a document or a member
        // seen for the first time, where the lookup above has just made a null, the value is
        // copied whole.
        if (same == m_same.end() || !kept.is_array() || same->second.size() != found->size()) {
            kept = *found;
            continue;
        }
        json next = json::array();
        next.get_ref<json::array_t&>().reserve(found->size());
        for (std::size_t i = 0; i < found->size(); ++i) {
            const long j = same->second[i];
            // With 1000 records of which one changed, 999 are moved and one is copied. Moving
            // empties the entry in the old array, which is replaced as a whole right after the
            // loop.
            if (j >= 0)
                next.push_back(std::move(kept[static_cast<std::size_t>(j)]));
            else
                next.push_back((*found)[i]);
        }
        kept = std::move(next);
    }
    m_same.clear();
    return Unit{};
}

} // namespace sonvela::fakeservice
