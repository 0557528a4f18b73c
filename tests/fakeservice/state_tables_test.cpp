/*
 * Fills a database with a small seed, then checks that changes made to the JSON state reach the
 * SQLite file and come back unchanged. The fixture keeps one connection open for writing, while
 * `reread` opens a second one on the same file, so a comparison sees what was written and not what
 * is cached in memory. Most tests copy the state from `kept()`, change the copy and hand it to
 * `keep`, which has to work out the differences by itself. The last test goes through `DataStore`
 * instead, to see what a change that throws leaves behind.
 */
#include "fakeservice/data_store.h"
#include "fakeservice/service_folder.h"
#include "fakeservice/sqlite_database.h"
#include "fakeservice/state_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace sonvela::fakeservice {
namespace {

using json = nlohmann::json;

// The data has one member for each way of keeping state: `members` and `voxlets` are lists,
// `messages` is grouped by conversation, `hangouts` is keyed by name and `summary` is a plain
// document. The tests below use these ids and indexes directly, so a change here shifts what they
// act on.
Seed keptStateSeed() {
    Seed seed;
    seed.account = {"river@sonvela.test", "246810", "u-river"};
    seed.data = json::parse(R"({
        "members": [{"id": "u-river", "username": "river"}, {"id": "u-mina", "username": "mina"}],
        "voxlets": [{"public_id": "vx-a", "author": {"id": "u-river"}, "title": "A"},
                    {"public_id": "vx-b", "author": {"id": "u-mina"}, "title": "B"},
                    {"public_id": "vx-c", "author": {"id": "u-mina"}, "title": "C"}],
        "messages": {"7000": [{"id": 1, "text": "hi"}, {"id": 2, "text": "there"}]},
        "hangouts": {"hg-1": {"owner": "u-mina", "title": "Chat"}},
        "summary": {"unread": 2}
    })");
    return seed;
}

/// A database file filled with the seed, opened again as a later run opens it.
class KeptState : public ::testing::Test {
protected:
    // A failed ASSERT leaves `SetUp` early, and GoogleTest then skips the test body, so no test
    // runs with a null `tables`.
    void SetUp() override {
        auto db = sql::Database::open(path());
        ASSERT_TRUE(db.ok()) << db.error().message;
        database = std::move(db).value();
        auto opened = StateTables::open(*database);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        tables = std::move(opened).value();
        ASSERT_TRUE(tables->fill(keptStateSeed(), "small.json").ok());
    }

    std::string path() const { return (dir.path() / "service.db").string(); }

    /// What a new connection to the file reads.
    json reread() {
        // The checks here are EXPECT because ASSERT returns without a value and so cannot stand in
        // a function that returns one.
        auto db = sql::Database::open(path());
        EXPECT_TRUE(db.ok());
        auto opened = StateTables::open(*db.value());
        EXPECT_TRUE(opened.ok());
        EXPECT_TRUE(opened.value()->holdsState());
        auto loaded = opened.value()->load();
        EXPECT_TRUE(loaded.ok());
        // A failed load gives a null JSON value, which never equals the state object it is
        // compared with, so the caller's check fails too.
        return loaded.ok() ? loaded.value().data : json();
    }

    // Members are destroyed in reverse order: `tables` refers to the database and goes first, then
    // the connection, and last the directory the file lies in.
    test::TempDir dir;
    std::unique_ptr<sql::Database> database;
    std::unique_ptr<StateTables> tables;
};

TEST_F(KeptState, EveryKindOfChangeReadsBackAsMade) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    // The cases build on each other: each one starts from the state the one before left. Removing
    // "hg-2" needs the case that added it, and "back to a list" needs the case that made `voxlets`
    // an object.
    const std::vector<Case> cases = {
        {"a record put in at the top",
         [](json& d) {
             d["voxlets"].insert(d["voxlets"].begin(), json{{"public_id", "vx-new"}});
         }},
        {"a record taken out of the middle", [](json& d) { d["voxlets"].erase(1); }},
        {"a record moved to the end",
         [](json& d) {
             // The list is vx-new, vx-b, vx-c at this point and vx-b, vx-c, vx-new afterwards, so
             // index 1 in the next case is vx-c.
             auto first = d["voxlets"][0];
             d["voxlets"].erase(0);
             d["voxlets"].push_back(first);
         }},
        {"a record changed in place", [](json& d) { d["voxlets"][1]["title"] = "B, edited"; }},
        {"records without their key, and a key twice",
         [](json& d) {
             // Two records lack the `public_id` and a third repeats that of the first, so the key
             // alone cannot tell rows apart. All three must still come back, in this order.
             d["voxlets"].push_back(json{{"title", "no id"}});
             d["voxlets"].push_back(json{{"title", "no id either"}});
             d["voxlets"].push_back(d["voxlets"][0]);
         }},
        {"many put in at one place",
         [](json& d) {
             // Halving the gap each time runs out of room between two neighbours: the list is renumbered.
             for (int i = 0; i < 80; ++i)
                 d["voxlets"].insert(d["voxlets"].begin() + 1,
                                     json{{"public_id", "vx-p" + std::to_string(i)}});
         }},
        {"a keyed record added, changed and removed",
         [](json& d) {
             d["hangouts"]["hg-2"] = {{"owner", "u-river"}};
             d["hangouts"]["hg-1"]["title"] = "Chat, renamed";
         }},
        {"a keyed record removed", [](json& d) { d["hangouts"].erase("hg-2"); }},
        {"a message added, a conversation begun and one ended",
         [](json& d) {
             d["messages"]["7000"].push_back(json{{"id", 3}, {"text", "again"}});
             d["messages"]["7001"] = json::array({json{{"id", 4}}});
         }},
        {"a conversation's messages gone", [](json& d) { d["messages"].erase("7000"); }},
        {"a document changed, and a new member of the state",
         [](json& d) {
             d["summary"]["unread"] = 0;
             d["settings"] = {{"theme", "dark"}};
         }},
        {"a list that became a document, and back",
         [](json& d) {
             // The same member now has to leave its table's rows and be kept as a document; the
             // next case takes it the other way.
             d["voxlets"] = json{{"odd", true}};
         }},
        {"back to a list",
         [](json& d) {
             d["voxlets"] = json::array({json{{"public_id", "vx-z"}}});
         }},
        {"a member of the state taken away", [](json& d) { d.erase("members"); }},
    };
    json data = tables->kept();
    for (const auto& c : cases) {
        c.change(data);
        ASSERT_TRUE(tables->keep(data).ok()) << c.name;
        EXPECT_EQ(reread(), data) << c.name;
    }
}

TEST_F(KeptState, AChangeWritesOnlyTheRowsItTouches) {
    json data = tables->kept();
    for (int i = 0; i < 1000; ++i)
        data["voxlets"].push_back(json{{"public_id", "vx-" + std::to_string(i)}});
    // Keeping the thousand new records first leaves their writes out of the counts below.
    ASSERT_TRUE(tables->keep(data).ok());

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::size_t writes;
    };
    const std::vector<Case> cases = {
        {"put in at the top",
         [](json& d) {
             // The new record moves more than a thousand others up by one index, yet just one
             // write is allowed: a row's stored position must not simply be its index.
             d["voxlets"].insert(d["voxlets"].begin(), json{{"public_id", "vx-top"}});
         },
         1},
        {"taken out", [](json& d) { d["voxlets"].erase(500); }, 1},
        {"changed", [](json& d) { d["voxlets"][3]["title"] = "x"; }, 1},
        {"a message",
         [](json& d) {
             d["messages"]["7000"].push_back(json{{"id", 9}});
         },
         1},
        {"nothing", [](json&) {}, 0},
    };
    for (const auto& c : cases) {
        c.change(data);
        ASSERT_TRUE(tables->keep(data).ok()) << c.name;
        // The last case expects 0, so the count has to start afresh with each `keep` and not add
        // up.
        EXPECT_EQ(tables->lastWrites(), c.writes) << c.name;
    }
    EXPECT_EQ(reread(), data);
}

TEST_F(KeptState, TheSeedAndItsAccountAreKeptWithWhereTheyCameFrom) {
    auto db = sql::Database::open(path());
    ASSERT_TRUE(db.ok());
    auto opened = StateTables::open(*db.value());
    ASSERT_TRUE(opened.ok());
    // `rfind` with position 0 looks for the text at the very start only. What follows the comma is
    // the time of filling, which differs from run to run.
    EXPECT_EQ(opened.value()->origin().rfind("small.json, ", 0), 0u) << opened.value()->origin();
    auto loaded = opened.value()->load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().account.email, "river@sonvela.test");
    EXPECT_EQ(loaded.value().account.code, "246810");
    EXPECT_EQ(loaded.value().account.userId, "u-river");
    EXPECT_EQ(loaded.value().data, keptStateSeed().data);
}

TEST_F(KeptState, ADatabaseOfAnotherLayoutIsRefusedWithTheWayOut) {
    ASSERT_TRUE(database
                    ->transaction([](sql::Connection& c) {
                        return c.exec("UPDATE meta SET value = '0' WHERE name = 'schema_version'");
                    })
                    .ok());
    auto opened = StateTables::open(*database);
    ASSERT_FALSE(opened.ok());
    // The message has to name the option that gets the user going again, so rewording the error
    // must keep it.
    EXPECT_NE(opened.error().message.find("--fresh"), std::string::npos) << opened.error().message;
}

TEST(DataStore, AChangeThatFailsHalfwayLeavesTheDataAsKept) {
    auto keeping = keepInMemory();
    ASSERT_TRUE(keeping.ok());
    const Seed seed = keptStateSeed();
    ASSERT_TRUE(keeping.value().tables->fill(seed, "small.json").ok());
    // Only the tables are moved into the store. `keeping` is declared earlier, so whatever else it
    // holds outlives the store.
    DataStore store(seed.data, std::move(keeping.value().tables));
    EXPECT_THROW(store.with([](json& d) {
        d["voxlets"].erase(0);
        throw std::runtime_error("the route failed after changing the data");
    }),
                 std::runtime_error);
    EXPECT_EQ(store.with([](json& d) { return d; }), seed.data);
    // A change that succeeds after the failed one shows that the store still works and still
    // writes to its tables.
    store.with([](json& d) { d["summary"]["unread"] = 5; });
    EXPECT_EQ(store.tables().kept()["summary"]["unread"], 5);
}

} // namespace
} // namespace sonvela::fakeservice
