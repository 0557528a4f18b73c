// How pages and live comments merge into the loaded comments, and how a reload asked for while a
// page loads is kept rather than lost.

#include "ui/comments/comment_store.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Comment;

// The text repeats the id, but the checks below identify comments by public_id.
Comment comment(const std::string& id) {
    Comment c;
    c.public_id = id;
    c.content.type = "text";
    c.content.text = id;
    return c;
}

// The ids keep the order in which they are written. mergePage is given them newest first, while
// the appendNew tests use the same helper for lists that are already in display order.
std::vector<Comment> page(std::initializer_list<const char*> newestFirst) {
    std::vector<Comment> out;
    for (const char* id : newestFirst)
        out.push_back(comment(id));
    return out;
}

// Joining the ids in store order lets one string comparison catch a wrong order, a missing comment
// and a duplicate at once.
std::string ids(const CommentStore& store) {
    std::string out;
    for (const auto& c : store.items())
        out += (out.empty() ? "" : " ") + c.public_id;
    return out;
}

TEST(CommentStore, PagesMergeInTimeOrder) {
    struct Step {
        CommentPage page;
        std::vector<Comment> items; // as the server sends them, newest first
        // The number of rows the page added, not its length: an older page of c3 and c2 over a
        // loaded c3 gains 1. A reload counts its whole new list, so c5 and c4 give 2 although c4
        // was loaded before.
        std::size_t gained;
        const char* after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"first page is stored oldest first",
         {{CommentPage::First, page({"c3", "c2", "c1"}), 3, "c1 c2 c3"}}},
        {"an older page goes above as one block",
         {{CommentPage::First, page({"c4", "c3"}), 2, "c3 c4"},
          {CommentPage::Older, page({"c2", "c1"}), 2, "c1 c2 c3 c4"}}},
        {"an older page repeating a loaded comment adds only the rest",
         {{CommentPage::First, page({"c4", "c3"}), 2, "c3 c4"},
          {CommentPage::Older, page({"c3", "c2"}), 1, "c2 c3 c4"}}},
        {"an empty older page gains nothing",
         {{CommentPage::First, page({"c1"}), 1, "c1"}, {CommentPage::Older, {}, 0, "c1"}}},
        {"reload replaces older pages loaded before",
         {{CommentPage::First, page({"c4", "c3"}), 2, "c3 c4"},
          {CommentPage::Older, page({"c2", "c1"}), 2, "c1 c2 c3 c4"},
          {CommentPage::Reload, page({"c5", "c4"}), 2, "c4 c5"}}},
        {"a page listing one comment twice keeps it once",
         {{CommentPage::First, page({"c2", "c1", "c1"}), 2, "c1 c2"}}},
        {"an empty first page", {{CommentPage::First, {}, 0, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommentStore store;
        // The steps of a case run on the same store, so each expected string builds on the pages
        // merged before it.
        for (const auto& step : c.steps) {
            EXPECT_EQ(store.mergePage(step.page, step.items), step.gained);
            EXPECT_EQ(ids(store), step.after);
        }
    }
}

// Incoming comments are checked against the loaded ones and against the batch itself, so c3 given
// twice is appended once. The return value holds just the comments really added, in their order,
// which is what a caller needs to add rows for them.
TEST(CommentStore, LiveCommentsFollowTheTailWithoutDuplicates) {
    struct Case {
        const char* name;
        std::vector<Comment> incoming; // in list order
        const char* appended;
        const char* after;
    };
    const std::vector<Case> cases{
        {"new ones go below the last row", page({"c3", "c4"}), "c3 c4", "c1 c2 c3 c4"},
        {"one already loaded is skipped", page({"c2", "c3"}), "c3", "c1 c2 c3"},
        {"the same one twice in a batch appears once", page({"c3", "c3"}), "c3", "c1 c2 c3"},
        {"nothing new", page({"c1", "c2"}), "", "c1 c2"},
        {"ids differing in case are different comments", page({"C1"}), "C1", "c1 c2 C1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommentStore store;
        // The page is given newest first, so the store starts as "c1 c2" and its tail is c2.
        store.mergePage(CommentPage::First, page({"c2", "c1"}));
        std::string appended;
        for (const auto& a : store.appendNew(c.incoming))
            appended += (appended.empty() ? "" : " ") + a.public_id;
        EXPECT_EQ(appended, c.appended);
        EXPECT_EQ(ids(store), c.after);
    }
}

TEST(CommentStore, RemoveAndReplaceKeepTheIndexTrue) {
    CommentStore store;
    store.mergePage(CommentPage::First, page({"c3", "c2", "c1"}));
    // Removing c2 moves c3 from position 2 to position 1. An index by id that wasn't updated would
    // then point past or at the wrong comment, which the later replace and find of c3 would
    // reveal. A second removal finds nothing and returns false.
    EXPECT_TRUE(store.remove("c2"));
    EXPECT_FALSE(store.remove("c2"));
    EXPECT_EQ(ids(store), "c1 c3");
    // A removed comment that comes back (a newest re-read) is appended again.
    EXPECT_EQ(store.appendNew(page({"c2"})).size(), 1u);
    EXPECT_EQ(ids(store), "c1 c3 c2");

    auto changed = comment("c3");
    changed.reaction_counts["like"] = 2;
    // The comment is matched by its public id and swapped in place, so the order is the same
    // afterwards. An unknown id returns false and adds nothing, as the null result of the find for
    // "zz" confirms.
    EXPECT_TRUE(store.replace(changed));
    EXPECT_EQ(store.find("c3")->reaction_counts.at("like"), 2);
    EXPECT_EQ(ids(store), "c1 c3 c2");
    EXPECT_FALSE(store.replace(comment("zz")));
    EXPECT_EQ(store.find("zz"), nullptr);
}

// One load runs at a time: begin returns false while another is out. What happens to the refused
// request depends on its kind. A reload is remembered, and two of them count as one, while an
// older page is forgotten.
TEST(PageLoads, AReloadDuringALoadIsSentAfterIt) {
    struct Case {
        const char* name;
        std::vector<CommentPage> whileLoading; // asked for while the first load is out
        std::optional<CommentPage> next;
    };
    const std::vector<Case> cases{
        {"nothing asked", {}, std::nullopt},
        {"a deletion's reload", {CommentPage::Reload}, CommentPage::Reload},
        {"two deletions give one reload", {CommentPage::Reload, CommentPage::Reload}, CommentPage::Reload},
        {"an older page asked meanwhile is dropped", {CommentPage::Older}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageLoads loads;
        // An ASSERT, because the refusals checked next mean nothing unless a first load is really
        // out.
        ASSERT_TRUE(loads.begin(CommentPage::First));
        for (auto p : c.whileLoading)
            EXPECT_FALSE(loads.begin(p));
        // finish hands back the remembered load but doesn't start it: loading() is false right
        // afterwards, so the caller has to begin it. The second finish returns nothing, which
        // shows that the remembered reload is given out once.
        EXPECT_EQ(loads.finish(), c.next);
        EXPECT_FALSE(loads.loading());
        EXPECT_EQ(loads.finish(), std::nullopt);
    }
}

} // namespace
} // namespace sonvela::ui
