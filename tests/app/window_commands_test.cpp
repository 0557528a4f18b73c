/*
 * Drives the menu command handlers against a fake window that counts actions and collects spoken
 * messages. A handler's handles() tells whether a command is on offer, which can depend on the
 * tabs present and the openers supplied; run() then acts, or speaks a refusal when a member is
 * needed and nobody is signed in. Handlers keep working on the same fake, so a test changes its
 * tabs, pages or signedIn and the next call sees it. The about box and the order of the focus
 * regions are checked as plain functions, without a window.
 */
#include "app/commands/about_box.h"
#include "app/commands/file_commands.h"
#include "app/commands/games_command.h"
#include "app/commands/go_commands.h"
#include "app/commands/help_commands.h"
#include "app/commands/view_commands.h"
#include "build_settings.h"
#include "context/command_ids.h"
#include "fake_window_port.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela::app {
namespace {

using test::FakeWindowPort;

TEST(HelpCommands, EveryItemOfTheMenuReachesItsWindowAction) {
    FakeWindowPort window;
    HelpCommands help(window);
    // Pairs a command id with the counter its action must raise. The pointer to member lets one
    // loop read a different field of the fake for each row.
    const struct {
        int id;
        int FakeWindowPort::*count;
    } items[] = {
        {cmd::kHelp, &FakeWindowPort::helps},         {cmd::kCheckUpdates, &FakeWindowPort::updateChecks},
        {cmd::kSendReport, &FakeWindowPort::reports}, {cmd::kLicences, &FakeWindowPort::licences},
        {cmd::kAbout, &FakeWindowPort::abouts},
    };
    for (const auto& item : items) {
        ASSERT_TRUE(help.handles(item.id)) << item.id;
        const int before = window.*item.count;
        help.run(item.id);
        EXPECT_EQ(window.*item.count, before + 1) << item.id;
    }
    // Pins the number itself: renumbering the commands would leave the loop above passing but fail
    // here.
    EXPECT_EQ(cmd::kAbout, 5014);
}

TEST(AboutBox, NameVersionWhatItIsAndTheLicences) {
    test::TempDir dir;
    auto info = ui::aboutInfo(dir.path());
    EXPECT_EQ(info.GetName(), "Sonvela");
    EXPECT_EQ(info.GetVersion(), build::kVersion);
    EXPECT_FALSE(info.GetDescription().empty());
    EXPECT_EQ(info.GetDescription().Find('\n'), wxNOT_FOUND); // one line
    // Without the notices file the licence page says where it belongs.
    EXPECT_TRUE(info.GetLicence().Contains("THIRD-PARTY-NOTICES.txt")) << info.GetLicence();

    // In the notices file a row of 72 equals signs opens an entry, its head gives name, version
    // and licence on a line each, and 72 dashes part the head from the licence text. The fmt entry
    // leaves its version line empty and must still be listed.
    const std::string equals(72, '='), dashes(72, '-');
    std::ofstream(dir.path() / "THIRD-PARTY-NOTICES.txt", std::ios::binary)
        << "Sonvela uses this software.\n"
        << equals << "\nzlib\n1.2.13\nzlib License\n"
        << dashes << "\nPermission is granted.\n\n"
        << equals << "\nfmt\n\nMIT\n"
        << dashes << "\nMIT text\n";
    // Built anew, because the first info was made while the folder had no notices file.
    info = ui::aboutInfo(dir.path());
    const wxString licence = info.GetLicence();
    // The name and version lines of an entry come out joined by a comma, which the file itself
    // doesn't contain.
    for (const char* part : {"Sonvela uses this software.", "zlib, 1.2.13", "zlib License",
                             "Permission is granted.", "fmt", "MIT text"})
        EXPECT_TRUE(licence.Contains(part)) << part;
}

TEST(RegionCycle, VisitsTabsPageAndThePlayerBarOnlyWhileShown) {
    struct Case {
        Region from;
        bool barShown;
        bool forward;
        Region to;
    };
    // With the bar shown, forward goes tabs, page, player bar and round again, and backward is the
    // same ring reversed, so backward from Tabs lands on PlayerBar. Without the bar only two stops
    // remain, and both directions lead to the other one.
    const Case cases[] = {
        {Region::Tabs, false, true, Region::Page},
        {Region::Page, false, true, Region::Tabs},
        {Region::Tabs, false, false, Region::Page},
        {Region::Page, false, false, Region::Tabs},
        {Region::Tabs, true, true, Region::Page},
        {Region::Page, true, true, Region::PlayerBar},
        {Region::PlayerBar, true, true, Region::Tabs},
        {Region::Tabs, true, false, Region::PlayerBar},
        {Region::PlayerBar, true, false, Region::Page},
        {Region::Page, true, false, Region::Tabs},
        // The bar hid while it held the focus: that counts as the page.
        {Region::PlayerBar, false, true, Region::Tabs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionAfter(c.from, c.barShown, c.forward), c.to)
            << int(c.from) << " shown " << c.barShown << " forward " << c.forward;
}

TEST(GoCommands, BackPopsOrSaysThereIsNothingToGoBackTo) {
    FakeWindowPort window;
    GoCommands go(window, [] {});
    // Of two pages the first Back removes one. The second finds only the tab's last page, which
    // has to stay, so the count holds at 1 and a message is spoken instead.
    window.pages = 2;
    go.run(cmd::kBack);
    EXPECT_EQ(window.pages, 1);
    EXPECT_TRUE(window.spoken.empty());
    go.run(cmd::kBack);
    EXPECT_EQ(window.pages, 1);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Nothing to go back to"});

    go.run(cmd::kNextRegion);
    go.run(cmd::kPreviousRegion);
    // Both commands reach the same window action; true stands for forward and false for backward.
    EXPECT_EQ(window.regionMoves, (std::vector<bool>{true, false}));
}

TEST(GoCommands, BackAndRefreshNeedATabAndTabItemsTheirOwnTab) {
    FakeWindowPort window;
    GoCommands go(window, [] {});
    ViewCommands view(window);
    window.tabs[0] = window.tabs[1] = window.tabs[2] = window.tabs[3] = false;
    EXPECT_FALSE(go.handles(cmd::kBack));
    EXPECT_FALSE(view.handles(cmd::kRefresh));
    EXPECT_FALSE(go.handles(cmd::kNextRegion));
    // One tab is enough for the commands that act on the current page. A tab item asks for its own
    // slot: kTabFirst + 1 looks at index 1, the only one set, while kTabFirst looks at index 0 and
    // is refused.
    window.tabs[1] = true;
    EXPECT_TRUE(go.handles(cmd::kNextRegion));
    EXPECT_TRUE(go.handles(cmd::kBack));
    EXPECT_TRUE(view.handles(cmd::kRefresh));
    EXPECT_FALSE(view.handles(cmd::kTabFirst));
    EXPECT_TRUE(view.handles(cmd::kTabFirst + 1));
    // An id just past the tab range must not be taken as one more index into the tabs.
    EXPECT_FALSE(view.handles(cmd::kTabLast + 1));

    view.run(cmd::kTabFirst + 1);
    view.run(cmd::kRefresh);
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Messages});
    EXPECT_EQ(window.reloads, 1);
}

TEST(ViewCommands, ReverseOrderWithoutAFeedOnThePageSaysThereIsNone) {
    // A page with a feed flips it through the feed's own commands, asked before these.
    FakeWindowPort window;
    ViewCommands view(window);
    // The command is still taken without a feed, so that pressing its key gives an answer rather
    // than silence.
    EXPECT_TRUE(view.handles(cmd::kReverseOrder));
    view.run(cmd::kReverseOrder);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"No list of voxlets here"});
}

TEST(GoCommands, BookmarksNeedAMemberAndAlwaysOpenANewPage) {
    FakeWindowPort window;
    GoCommands go(window, [&window] { ++window.bookmarks; });
    go.run(cmd::kBookmarks);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Sign in to see your bookmarks. Use File, Sign in."});
    EXPECT_EQ(window.bookmarks, 0);
    window.signedIn = true;
    go.run(cmd::kBookmarks);
    // Run twice in a row on purpose: the opener is called each time, with no check for a bookmarks
    // page that is already open.
    go.run(cmd::kBookmarks);
    EXPECT_EQ(window.bookmarks, 2);
    EXPECT_EQ(window.spoken.size(), 1u);
}

TEST(GoCommands, YourProfileAndFollowRequestsNeedAMember) {
    FakeWindowPort window;
    int profiles = 0, requests = 0;
    GoCommands go(
        window, [] {}, [&] { ++profiles; }, [&] { ++requests; });
    EXPECT_TRUE(go.handles(cmd::kProfile));
    EXPECT_TRUE(go.handles(cmd::kFollowRequests));
    go.run(cmd::kProfile);
    go.run(cmd::kFollowRequests);
    EXPECT_EQ(window.spoken,
              (std::vector<std::string>{"Sign in to see your profile. Use File, Sign in.",
                                        "Sign in to see your follow requests. Use File, Sign in."}));
    window.signedIn = true;
    go.run(cmd::kProfile);
    go.run(cmd::kFollowRequests);
    EXPECT_EQ(profiles, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(window.spoken.size(), 2u);

    // The member is still signed in here, so only the absent openers can make these two commands
    // unavailable.
    GoCommands without(window, [] {});
    EXPECT_FALSE(without.handles(cmd::kProfile)) << "no opener, no command";
    EXPECT_FALSE(without.handles(cmd::kFollowRequests));
}

TEST(GamesCommand, NeedsAMemberAndATab) {
    FakeWindowPort window;
    int shown = 0;
    GamesCommand games(window, [&] { ++shown; });
    EXPECT_TRUE(games.handles(cmd::kGames));
    EXPECT_FALSE(games.handles(cmd::kBookmarks));
    games.run(cmd::kGames);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Sign in to play games. Use File, Sign in."});
    EXPECT_EQ(shown, 0);
    window.signedIn = true;
    games.run(cmd::kGames);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window.spoken.size(), 1u);

    // Signed in as before, so this refusal comes from the tabs alone.
    for (auto& tab : window.tabs)
        tab = false;
    EXPECT_FALSE(games.handles(cmd::kGames)) << "no tab, no page to push it on";
}

TEST(FileCommands, NewConversationOnlyWithItsOpener) {
    FakeWindowPort window;
    int started = 0;
    FileCommands file(window);
    EXPECT_FALSE(file.handles(cmd::kNewConversation));
    // The opener arrives after construction, and the same object must offer the command from then
    // on.
    file.setNewConversation([&] { ++started; });
    EXPECT_TRUE(file.handles(cmd::kNewConversation));
    file.run(cmd::kNewConversation);
    EXPECT_EQ(started, 1);
    window.tabs[static_cast<int>(app::Tab::Messages)] = false;
    EXPECT_FALSE(file.handles(cmd::kNewConversation)) << "it opens on the Messages tab";
}

TEST(GoCommands, SearchOpensWithoutSigningIn) {
    FakeWindowPort window;
    int searches = 0;
    GoCommands go(window, [] {});
    EXPECT_FALSE(go.handles(cmd::kSearch)) << "no opener, no command";
    go.setSearch([&] { ++searches; });
    EXPECT_TRUE(go.handles(cmd::kSearch));
    // Nobody is signed in on this fake, and still the opener runs and no refusal is spoken.
    go.run(cmd::kSearch);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(window.spoken.empty());
    window.tabs[0] = window.tabs[1] = window.tabs[2] = window.tabs[3] = false;
    EXPECT_FALSE(go.handles(cmd::kSearch)) << "a page needs a tab";
}

TEST(FileCommands, SignInAndOutFollowTheSessionAndRefuseTheWrongState) {
    FakeWindowPort window;
    FileCommands file(window);
    struct Case {
        bool signedIn;
        bool signInEnabled;
        bool signOutEnabled;
        int prompts;
        int signOuts;
    };
    // Both commands are run in both states, so the expected counts of 1 and 0 show that the
    // fitting one acted and the other did nothing.
    for (const Case c : {Case{false, true, false, 1, 0}, Case{true, false, true, 0, 1}}) {
        // Assigning to the same object resets its counters while the handler, made before the
        // loop, keeps referring to it.
        window = FakeWindowPort{};
        window.signedIn = c.signedIn;
        EXPECT_EQ(file.state(cmd::kSignIn).enabled, c.signInEnabled);
        EXPECT_EQ(file.state(cmd::kSignOut).enabled, c.signOutEnabled);
        // A hotkey can send the disabled one too; it does nothing.
        file.run(cmd::kSignIn);
        file.run(cmd::kSignOut);
        EXPECT_EQ(window.signInPrompts, c.prompts) << c.signedIn;
        EXPECT_EQ(window.signOuts, c.signOuts) << c.signedIn;
    }
    file.run(cmd::kExit);
    file.run(cmd::kHideWindow);
    EXPECT_EQ(window.exits, 1);
    EXPECT_EQ(window.hides, 1);
    EXPECT_FALSE(file.handles(cmd::kNewVoxlet)); // offered only with a composer
    file.run(cmd::kSettings);
    // The menu command names no settings page, so the window receives one empty optional, which is
    // different from page 0.
    EXPECT_EQ(window.settingsPages, std::vector<std::optional<int>>{std::nullopt});
}

TEST(FileCommands, NewVoxletOpensTheComposer) {
    FakeWindowPort window;
    int opened = 0;
    FileCommands file(window, [&opened] { ++opened; });
    ASSERT_TRUE(file.handles(cmd::kNewVoxlet));
    file.run(cmd::kNewVoxlet);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace sonvela::app
