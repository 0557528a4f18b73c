// Voxlet rows in a real feed list against the local service under Xvfb: Space plays the focused
// voxlet and Enter opens it, and a reaction, chosen on the row or on the voxlet's page, changes
// the row's text.

#include "support/temp_dir.h"
#include "ui/feeds/feed_view.h"
#include "voxlet_service_fixture.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/uiaction.h>

namespace sonvela::ui {
namespace {

using namespace servicetest;

// The first row before a test reacts to it: 94 seconds read as 1:34, and 2 likes plus 4 loves make
// the 6 reactions. The reaction tests below expect this text with one count and the total raised
// by one.
constexpr const char* kCanalRow =
    "River Okafor: Dawn on the canal, 1:34, 40 minutes ago, 2 comments, 6 reactions, 2 👍, 4 ❤️";

class VoxletRowsGui : public VoxletServiceTest {
protected:
    void SetUp() override {
        VoxletServiceTest::SetUp();
        // Settings go to a file in the test's own directory, so a run neither reads nor changes
        // those of the person running it. Set returns the config it replaces, which is kept for
        // TearDown.
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        previousConfig = wxConfigBase::Set(config);
    }
    void TearDown() override {
        // The base closes the frame first, while this config is still installed, so windows that
        // use the config as they close do not reach the previous one.
        VoxletServiceTest::TearDown();
        // Set hands back the config made in SetUp, which is then ours to delete. Its destructor
        // may still write the file; the directory is a member and outlives this call.
        delete wxConfigBase::Set(previousConfig);
    }

    /// The latest voxlets as the root page of the stack, with its first page loaded.
    FeedView* showLatest() {
        auto* feed = new FeedView(context.stack, context, FeedKind::Latest, "Latest", "");
        feed->init();
        context.stack->push(feed);
        frame->Layout();
        // Asking for at least one row as well keeps a load that has not begun, or one that failed,
        // from passing as finished.
        EXPECT_TRUE(test::pumpUntil([&] { return !feed->loading() && feed->source().count() > 0; }));
        return feed;
    }
    std::string row(FeedView* feed, std::size_t r) { return utf8(feed->source().text(r)); }
    /// A key typed on the focused list, through the X server as a person would.
    void type(FeedView* feed, int key) {
        // The simulated key goes to whichever window holds the X focus, so the list must have it
        // before the key is sent.
        feed->list()->focus();
        test::pumpUntil([&] { return wxWindow::FindFocus() != nullptr; });
        wxUIActionSimulator().Char(key);
        test::pumpPending();
    }

    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
};

TEST_F(VoxletRowsGui, SpacePlaysTheFocusedVoxletAndEnterOpensIt) {
    auto* feed = showLatest();
    ASSERT_EQ(row(feed, 0), kCanalRow);
    ASSERT_TRUE(feed->list()->select(1));
    // The key is taken up front so that the playback state can be asked by voxlet, apart from the
    // row texts being tested.
    const std::string second = feed->source().key(1);

    type(feed, WXK_SPACE);
    ASSERT_TRUE(test::pumpUntil([&] {
        // The controller moves on to playing only as it is ticked, so the condition drives it
        // while events are pumped.
        controller->tick();
        return controller->stateOf(second) == 2;
    }));
    // Compares just the ending: ", playing" is 9 characters, and ", paused" further down is 8.
    EXPECT_EQ(row(feed, 1).substr(row(feed, 1).size() - 9), ", playing");
    EXPECT_EQ(utf8(feed->source().cellText(1, 1)), "Book club, week seven: the lighthouse chapter (playing)");
    EXPECT_EQ(row(feed, 0), kCanalRow) << "only the playing row is marked";

    type(feed, WXK_SPACE);
    ASSERT_TRUE(test::pumpUntil([&] { return controller->stateOf(second) == 3; }));
    EXPECT_EQ(row(feed, 1).substr(row(feed, 1).size() - 8), ", paused");

    type(feed, WXK_RETURN);
    ASSERT_TRUE(test::pumpUntil([&] { return context.stack->top() != feed; }));
    auto* page = dynamic_cast<VoxletView*>(context.stack->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->voxlet().public_id, second);
}

TEST_F(VoxletRowsGui, AReactionOnTheRowChangesItsText) {
    signIn();
    auto* feed = showLatest();
    ASSERT_TRUE(feed->list()->select(0));
    wxMenu menu;
    ASSERT_TRUE(feed->fillActions(menu));
    wxMenu* react = submenuOf(menu, "Rea&ct");
    ASSERT_NE(react, nullptr);
    EXPECT_EQ(labels(*react)[1], "❤️ love, 4");
    choose(menu, wxString::FromUTF8("❤️ love, 4"));
    ASSERT_TRUE(heard("Reacted with love"));
    // The announcement and the row are waited for separately, so the test does not depend on which
    // of them comes first.
    ASSERT_TRUE(test::pumpUntil([&] { return row(feed, 0).find("7 reactions") != std::string::npos; }));
    EXPECT_EQ(row(feed, 0),
              "River Okafor: Dawn on the canal, 1:34, 40 minutes ago, 2 comments, 7 reactions, 2 👍, "
              "5 ❤️");
}

TEST_F(VoxletRowsGui, AReactionOnTheVoxletsPageReachesTheRowBehindIt) {
    signIn();
    auto* feed = showLatest();
    ASSERT_TRUE(feed->list()->select(0));
    type(feed, WXK_RETURN);
    ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<VoxletView*>(context.stack->top()) != nullptr; }));
    // The wait above has already established the type of the top page.
    auto* page = static_cast<VoxletView*>(context.stack->top());
    ASSERT_TRUE(test::pumpUntil([&] { return page->subscriptionLoaded(); }));
    auto menu = page->makeReactionMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, wxString::FromUTF8("👍 like, 2"));
    ASSERT_TRUE(heard("Reacted with like"));
    // The row is read once the page is gone, so it does not matter whether the feed took the
    // change while hidden or on its return.
    ASSERT_TRUE(context.stack->pop());
    ASSERT_TRUE(test::pumpUntil([&] { return row(feed, 0).find("7 reactions") != std::string::npos; }));
    EXPECT_EQ(row(feed, 0),
              "River Okafor: Dawn on the canal, 1:34, 40 minutes ago, 2 comments, 7 reactions, 3 👍, "
              "4 ❤️");
}

TEST_F(VoxletRowsGui, BookmarkingFromTheMenuKeepsTheRowAndUnbookmarkingInBookmarksDropsIt) {
    signIn();
    auto* latest = showLatest();
    ASSERT_TRUE(latest->list()->select(0));
    const auto listed = latest->source().count();
    {
        // The block ends this menu's life before the bookmarks page opens; its items belong to the
        // row as it was.
        wxMenu menu;
        ASSERT_TRUE(latest->fillActions(menu));
        choose(menu, "&Bookmark");
    }
    ASSERT_TRUE(heard("Bookmarked"));
    ASSERT_TRUE(latest->source().find(kCanal)->is_bookmarked);
    EXPECT_EQ(latest->source().count(), listed) << "outside the bookmarks a row only changes its state";

    openBookmarks(context);
    auto* bookmarks = feedViewOf(context.stack->top());
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !bookmarks->loading() && bookmarks->source().count() == 1; }));
    EXPECT_EQ(bookmarks->statusText(), "1 voxlet");
    ASSERT_TRUE(bookmarks->list()->select(0));
    {
        wxMenu menu;
        ASSERT_TRUE(bookmarks->fillActions(menu));
        choose(menu, "Remove boo&kmark");
    }
    // The emptied list is news of its own, said after the answer.
    ASSERT_TRUE(heardInTurn({"Bookmark removed", "No bookmarks yet"}));
    EXPECT_EQ(bookmarks->source().count(), 0u);
    EXPECT_EQ(bookmarks->statusText(), "No bookmarks yet");
    // The same voxlet sits in two feeds: the bookmarks drop it, while the latest feed must only
    // clear its flag.
    ASSERT_NE(latest->source().find(kCanal), nullptr) << "the feed behind keeps its row";
    EXPECT_FALSE(latest->source().find(kCanal)->is_bookmarked);
}

} // namespace
} // namespace sonvela::ui
