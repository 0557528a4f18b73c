// The rules that keep a feed's list: page appends, the paging state a page leaves, the newest-page
// merge of each kind, removals, and what the live events ask of each kind of feed.

#include "realtime/live_events.h"
#include "ui/feeds/feed_events.h"
#include "ui/feeds/feed_merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace sonvela::ui {
namespace {

using sdk::models::Voxlet;

// An empty title asks for the default, so voxlet("a") is titled "title a". Equal ids therefore
// give equal titles, and a changed title has to be asked for explicitly.
Voxlet voxlet(const std::string& id, const std::string& title = "") {
    Voxlet v;
    v.public_id = id;
    v.title = title.empty() ? "title " + id : title;
    return v;
}

std::vector<Voxlet> voxlets(std::initializer_list<const char*> ids) {
    std::vector<Voxlet> out;
    for (const char* id : ids)
        out.push_back(voxlet(id));
    return out;
}

// Joins the ids in list order, as in "a,b,c", so one comparison checks members, order and repeats
// together.
std::string idsOf(const std::vector<Voxlet>& items) {
    std::string out;
    for (const auto& v : items)
        out += (out.empty() ? "" : ",") + v.public_id;
    return out;
}

// Stands in for the list source's update: replaces the listed copy, reports a changed title.
ListedUpdate updaterOver(std::vector<Voxlet>& items) {
    // The returned function keeps a reference to the vector, so the vector must outlive it. It
    // finds the entry anew at each call, which stays right when a merge has inserted items in
    // between.
    return [&items](const Voxlet& fresh) {
        auto* listed = findListed(items, fresh.public_id);
        if (!listed)
            return false;
        // Compared before the listed copy is overwritten, since afterwards both titles would be
        // equal. An unlisted voxlet changes nothing and reports false.
        const bool changed = listed->title != fresh.title;
        *listed = fresh;
        return changed;
    };
}

TEST(FeedMerge, AppendAddsOnlyUnlistedVoxletsOnceInBatchOrder) {
    struct Case {
        const char* name;
        std::vector<Voxlet> listed;
        std::vector<Voxlet> batch;
        const char* expected;
        std::size_t added;
    };
    // In the case "a mix", a is listed and the batch is b, a, c, b. The first b and c are added, a
    // is skipped, and the second b is skipped because the first one is listed by then, so the
    // count is 2. An append therefore has to check against the growing list, not just the list it
    // started with.
    const std::vector<Case> cases{
        {"into an empty list", {}, voxlets({"a", "b"}), "a,b", 2},
        {"after the listed ones", voxlets({"a", "b"}), voxlets({"c", "d"}), "a,b,c,d", 2},
        {"all listed already", voxlets({"a", "b"}), voxlets({"b", "a"}), "a,b", 0},
        {"a batch that repeats itself", {}, voxlets({"x", "y", "x"}), "x,y", 2},
        {"a mix", voxlets({"a"}), voxlets({"b", "a", "c", "b"}), "a,b,c", 2},
        {"an empty batch", voxlets({"a"}), {}, "a", 0},
    };
    // Each case is copied because appendUnlisted changes the list it is given, and the table is
    // const.
    for (auto c : cases) {
        EXPECT_EQ(appendUnlisted(c.listed, c.batch), c.added) << c.name;
        EXPECT_EQ(idsOf(c.listed), c.expected) << c.name;
    }
}

// Appending only adds. Newer data for a listed voxlet is not taken from a later page, while
// mergeNewest does refresh the listed copies.
TEST(FeedMerge, AppendKeepsTheListedCopyOfARepeatedVoxlet) {
    std::vector<Voxlet> items{voxlet("a", "old")};
    appendUnlisted(items, {voxlet("a", "new"), voxlet("b")});
    EXPECT_EQ(items.front().title, "old");
}

// Asking for an id that isn't listed returns 0 and leaves the list as it was.
TEST(FeedMerge, RemoveErasesEveryCopyAndReportsHowMany) {
    std::vector<Voxlet> items = voxlets({"a", "b", "a", "c"});
    EXPECT_EQ(removeListed(items, "a"), 2u);
    EXPECT_EQ(idsOf(items), "b,c");
    EXPECT_EQ(removeListed(items, "zz"), 0u);
    EXPECT_EQ(idsOf(items), "b,c");
}

TEST(FeedMerge, PagingEndsWhereAskingAgainWouldRepeatTheFirstPage) {
    struct Case {
        const char* name;
        FeedKind kind;
        FeedPage page;
        bool hasMore;
        std::optional<std::string> cursor;
    };
    // The service's word that more follows is not enough. Cursor feeds also need a cursor that
    // isn't empty, since a request without one would fetch the first page again. An empty page
    // ends paging too, though its cursor "c2" is kept. Bookmarks go by offset and need no cursor,
    // but an empty page would leave the offset unchanged, so it ends them as well.
    const std::vector<Case> cases{
        {"more with a cursor", FeedKind::Latest, {voxlets({"a"}), true, "c2"}, true, "c2"},
        {"the last page", FeedKind::Latest, {voxlets({"a"}), false, std::nullopt}, false, std::nullopt},
        {"more but no cursor", FeedKind::Popular, {voxlets({"a"}), true, std::nullopt}, false, std::nullopt},
        {"more but an empty cursor", FeedKind::User, {voxlets({"a"}), true, ""}, false, std::nullopt},
        {"more but an empty page", FeedKind::Following, {{}, true, "c2"}, false, "c2"},
        {"bookmarks page by offset",
         FeedKind::Bookmarks,
         {voxlets({"a"}), true, std::nullopt},
         true,
         std::nullopt},
        {"bookmarks, empty page", FeedKind::Bookmarks, {{}, true, std::nullopt}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto paging = pagingAfter(c.kind, c.page);
        EXPECT_EQ(paging.hasMore, c.hasMore) << c.name;
        EXPECT_EQ(paging.cursor, c.cursor) << c.name;
    }
}

// The calls build on each other: each one starts from the list and paging the previous one left,
// so their order matters.
TEST(FeedMerge, LoadedPagesReplaceOrExtendTheListAndSayWhatCame) {
    std::vector<Voxlet> items = voxlets({"old"});
    // The old item and cursor are there to be replaced. If the first page extended the list
    // instead, "old" would show up in the ids.
    FeedPaging paging{"stale", true};

    // The last argument says whether the page replaces the list, as on a first load or reload, or
    // extends it.
    auto first = applyLoadedPage(FeedKind::Latest, items, paging, {voxlets({"a", "b"}), true, "c1"}, true);
    EXPECT_EQ(idsOf(items), "a,b");
    EXPECT_EQ(first.spoken, "") << "the first page is never announced";
    EXPECT_EQ(paging.cursor, "c1");

    // Four voxlets arrive but b is listed already, so 3 are added and 3 are announced. The spoken
    // number counts what the list gained, not the size of the page.
    auto more =
        applyLoadedPage(FeedKind::Latest, items, paging, {voxlets({"b", "c", "d", "e"}), true, "c2"}, false);
    EXPECT_EQ(idsOf(items), "a,b,c,d,e");
    EXPECT_EQ(more.spoken, "3 more voxlets");
    EXPECT_EQ(paging.cursor, "c2");

    auto one = applyLoadedPage(FeedKind::Latest, items, paging, {voxlets({"f"}), true, "c3"}, false);
    EXPECT_EQ(one.spoken, "1 more voxlet");

    // Both voxlets are listed already, so nothing is added. The text then says that nothing more
    // came instead of speaking a zero.
    auto none =
        applyLoadedPage(FeedKind::Latest, items, paging, {voxlets({"a", "f"}), false, std::nullopt}, false);
    EXPECT_EQ(none.spoken, "No more voxlets");
    EXPECT_FALSE(paging.hasMore);
    EXPECT_EQ(idsOf(items), "a,b,c,d,e,f");
}

TEST(FeedMerge, NewestPageMergesByKind) {
    struct Case {
        const char* name;
        FeedKind kind;
        std::vector<Voxlet> listed;
        FeedPage page;
        const char* expected;
        std::size_t inserted;
        const char* notice;
    };
    // A chronological feed inserts what stands before the first voxlet it already lists: with c,d
    // listed and a,b,c,d read, a and b go in front. If the page shares nothing with the list,
    // there may be unread voxlets in between, so it inserts nothing and shows a notice. Popular is
    // ordered by reactions, so inserting would break its order and a notice is given instead,
    // though only when an unlisted voxlet turned up. Bookmarks refresh silently. An empty list
    // takes the whole page, even for Popular.
    const std::vector<Case> cases{
        {"new ones ahead of the first listed",
         FeedKind::Latest,
         voxlets({"c", "d"}),
         {voxlets({"a", "b", "c", "d"}), true, "n"},
         "a,b,c,d",
         2,
         ""},
        {"the first is listed: nothing new",
         FeedKind::Following,
         voxlets({"a", "b"}),
         {voxlets({"a", "b"}), true, "n"},
         "a,b",
         0,
         ""},
        {"an empty page", FeedKind::Latest, voxlets({"a"}), {{}, false, std::nullopt}, "a", 0, ""},
        {"no overlap leaves a gap",
         FeedKind::Latest,
         voxlets({"x", "y"}),
         {voxlets({"a", "b"}), true, "n"},
         "x,y",
         0,
         "New voxlets. Press F5 to show them."},
        {"an empty list takes the page",
         FeedKind::Bubbles,
         {},
         {voxlets({"a", "b"}), true, "n"},
         "a,b",
         2,
         ""},
        {"a repeated new one goes in once",
         FeedKind::User,
         voxlets({"c"}),
         {voxlets({"a", "a", "c"}), true, "n"},
         "a,c",
         1,
         ""},
        {"popular never inserts",
         FeedKind::Popular,
         voxlets({"b", "c"}),
         {voxlets({"a", "b"}), true, "n"},
         "b,c",
         0,
         "Popular has changed. Press F5 to update it."},
        {"popular, nothing new",
         FeedKind::Popular,
         voxlets({"b", "c"}),
         {voxlets({"c", "b"}), true, "n"},
         "b,c",
         0,
         ""},
        {"bookmarks only refresh",
         FeedKind::Bookmarks,
         voxlets({"b"}),
         {voxlets({"a", "b"}), true, std::nullopt},
         "b",
         0,
         ""},
        {"an empty popular feed takes the page",
         FeedKind::Popular,
         {},
         {voxlets({"a"}), false, std::nullopt},
         "a",
         1,
         ""},
    };
    // The copy matters twice: the merge changes the list, and the updater must refer to the same
    // vector that the merge works on.
    for (auto c : cases) {
        // A state that differs from the pages' own, as a feed has after its first page. It is made
        // anew for each case, so no case inherits paging from the one before.
        FeedPaging paging{"keep", true};
        const auto outcome = mergeNewest(c.kind, c.listed, paging, c.page, updaterOver(c.listed));
        EXPECT_EQ(idsOf(c.listed), c.expected) << c.name;
        EXPECT_EQ(outcome.inserted, c.inserted) << c.name;
        EXPECT_EQ(outcome.notice, c.notice) << c.name;
    }
}

TEST(FeedMerge, NewestPageRefreshesEveryListedCopy) {
    std::vector<Voxlet> items = voxlets({"b", "c"});
    FeedPaging paging{"keep", true};
    // One new voxlet stands ahead of two listed ones with changed titles, so a single merge has to
    // insert and refresh.
    const FeedPage page{{voxlet("a"), voxlet("b", "renamed b"), voxlet("c", "renamed c")}, true, "n"};
    const auto outcome = mergeNewest(FeedKind::Latest, items, paging, page, updaterOver(items));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(idsOf(items), "a,b,c");
    // Inserting a moves b from position 0 to 1 and c from 1 to 2. The refresh has to look entries
    // up by id, because positions taken before the insertion would be off by one.
    EXPECT_EQ(items[1].title, "renamed b");
    EXPECT_EQ(items[2].title, "renamed c") << "offered also after the first change";
    // The cursor marks how far down the list has been read. Taking the newest page's "n" here
    // would make the next Load more start again near the top.
    EXPECT_EQ(paging.cursor, "keep") << "a merge into a listed feed keeps its paging";

    // The same page once more: the titles are equal by now, so the updater reports no change and
    // neither does the merge.
    const auto again = mergeNewest(FeedKind::Bookmarks, items, paging, page, updaterOver(items));
    EXPECT_FALSE(again.changed);
}

// With nothing listed, the merged page acts as the first page, so its cursor becomes the place to
// go on from.
TEST(FeedMerge, NewestPageIntoAnEmptyListTakesItsPagingWithTheSameLimits) {
    std::vector<Voxlet> items;
    FeedPaging paging;
    mergeNewest(FeedKind::Latest, items, paging, {voxlets({"a"}), true, "next"}, updaterOver(items));
    EXPECT_TRUE(paging.hasMore);
    EXPECT_EQ(paging.cursor, "next");

    std::vector<Voxlet> other;
    FeedPaging noCursor;
    // The page claims that more follows but has no cursor. The rule of pagingAfter holds on this
    // path too, so the feed ends here.
    mergeNewest(FeedKind::Latest, other, noCursor, {voxlets({"a"}), true, std::nullopt}, updaterOver(other));
    EXPECT_FALSE(noCursor.hasMore);
}

/// The record the realtime service hands on for a publication of `type` with `data`.
realtime::Event liveEvent(const std::string& type, const nlohmann::json& data) {
    // Going through the realtime reader means the feeds are tested with records as a live
    // publication gives them, including how fields of the wrong type come out.
    return realtime::readEvent(type, data).event.value();
}

TEST(FeedEvents, EachKindFollowsItsOwnEvents) {
    using Action = FeedEventAction;
    struct Case {
        // The id says whose feed it is, as with "ann" for a User feed or "b1" for a Bubble. It
        // stays empty for the kinds that belong to no single member or bubble.
        FeedKind kind;
        std::string id;
        const char* type;
        nlohmann::json data;
        Action::Kind expected;
    };
    const nlohmann::json fromAnn{{"voxlet_public_id", "v1"}, {"author_id", "ann"}};
    // A User feed reacts to both publication events, but only when the author matches its id, so
    // "bob" ignores a voxlet by ann. Popular and Bubble do not re-read for new voxlets, while
    // deletions and updates are shown here to reach kinds that ignore new ones. In the row with
    // numbers as ids, the author counts as absent, so it is empty and matches the empty feed id,
    // which gives MergeNewest.
    const std::vector<Case> cases{
        {FeedKind::Latest, "", "voxlet.new", fromAnn, Action::MergeNewest},
        {FeedKind::Latest, "", "voxlet.new_following", fromAnn, Action::None},
        {FeedKind::Following, "", "voxlet.new_following", fromAnn, Action::MergeNewest},
        {FeedKind::Following, "", "voxlet.new", fromAnn, Action::None},
        {FeedKind::User, "ann", "voxlet.new", fromAnn, Action::MergeNewest},
        {FeedKind::User, "ann", "voxlet.new_following", fromAnn, Action::MergeNewest},
        {FeedKind::User, "bob", "voxlet.new", fromAnn, Action::None},
        {FeedKind::Popular, "", "voxlet.new", fromAnn, Action::None},
        {FeedKind::Bubble, "b1", "voxlet.new", fromAnn, Action::None},
        {FeedKind::Bookmarks, "", "voxlet.delete", fromAnn, Action::Remove},
        {FeedKind::Popular, "", "voxlet.update", fromAnn, Action::Reread},
        {FeedKind::Latest, "", "comment.new", fromAnn, Action::None},
        // Fields of the wrong type count as absent and never throw.
        {FeedKind::User, "", "voxlet.new", {{"voxlet_public_id", 7}, {"author_id", 3}}, Action::MergeNewest},
        {FeedKind::Latest, "", "voxlet.delete", nlohmann::json::array({1, 2}), Action::Remove},
    };
    for (const auto& c : cases) {
        const auto action = feedEventAction(c.kind, c.id, liveEvent(c.type, c.data));
        EXPECT_EQ(action.kind, c.expected) << feedKindNames[static_cast<int>(c.kind)] << " " << c.type;
    }
    EXPECT_EQ(feedEventAction(FeedKind::Latest, "", liveEvent("voxlet.new", fromAnn)).publicId, "v1");
    // The number 1 is not a string, so the id comes out empty while the event is still accepted.
    EXPECT_EQ(
        feedEventAction(FeedKind::Latest, "", liveEvent("voxlet.new", {{"voxlet_public_id", 1}})).publicId,
        "");
}

// The setting key differs for every kind, so flipping the order of one feed leaves the others
// alone. Popular has its own order texts because it is sorted by reactions and not by time.
TEST(FeedKinds, SignInTextsAndOrderKeysPerKind) {
    struct Case {
        FeedKind kind;
        bool signIn;
        const char* key;
        const char* empty;
        const char* reversed;
        const char* forward;
    };
    // The three kinds that need a sign-in are Following, Bookmarks and Bubbles, which depend on
    // who is asking. The others can be shown to a guest.
    const std::vector<Case> cases{
        {FeedKind::Following, true, "/Feeds/Reversed/Following", "Nothing here yet", "Oldest first",
         "Newest first"},
        {FeedKind::Popular, false, "/Feeds/Reversed/Popular", "Nothing here yet", "Least popular first",
         "Most popular first"},
        {FeedKind::Latest, false, "/Feeds/Reversed/Latest", "Nothing here yet", "Oldest first",
         "Newest first"},
        {FeedKind::Bookmarks, true, "/Feeds/Reversed/Bookmarks", "No bookmarks yet", "Oldest first",
         "Newest first"},
        {FeedKind::User, false, "/Feeds/Reversed/User", "Nothing here yet", "Oldest first", "Newest first"},
        {FeedKind::Bubble, false, "/Feeds/Reversed/Bubble", "No voxlets here yet", "Oldest first",
         "Newest first"},
        {FeedKind::Bubbles, true, "/Feeds/Reversed/Bubbles",
         "Nothing from your bubbles yet. Use Go, Bubbles to see yours or find one to join.", "Oldest first",
         "Newest first"},
    };
    for (const auto& c : cases) {
        const char* name = feedKindNames[static_cast<int>(c.kind)];
        EXPECT_EQ(needsSignIn(c.kind), c.signIn) << name;
        EXPECT_EQ(reversedKey(c.kind), c.key) << name;
        EXPECT_EQ(emptyFeedText(c.kind), c.empty) << name;
        EXPECT_EQ(orderText(c.kind, true), c.reversed) << name;
        EXPECT_EQ(orderText(c.kind, false), c.forward) << name;
    }
    // Values just outside the known kinds get a plain false instead of reading past a table.
    EXPECT_FALSE(needsSignIn(static_cast<FeedKind>(7)));
    EXPECT_FALSE(needsSignIn(static_cast<FeedKind>(-1)));
    // One voxlet takes the singular. The added text depends only on the flag, not on the count.
    EXPECT_EQ(feedCountText(1, false), "1 voxlet");
    EXPECT_EQ(feedCountText(50, true), "50 voxlets, more available");
}

} // namespace
} // namespace sonvela::ui
