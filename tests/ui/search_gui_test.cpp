// The search page against the local service under Xvfb: people, then voxlets paged with the stored
// query, the blank query, a failure, and the Search command's one page.

#include "a11y/accessible_object.h"
#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "ui/search/search_view.h"
#include "voxlet_service_fixture.h"

#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui::servicetest {
namespace {

// Drives the page through the events its own controls would send, then reads the status line, the
// lists and what the announcer was given.
class SearchGui : public VoxletServiceTest {
protected:
    // A function that returns a value can't use ASSERT, so a wrong page on top is noted here and
    // returned as null; callers have to check the result before they use it.
    SearchView* openPage() {
        openSearch(context);
        auto* view = dynamic_cast<SearchView*>(context.stack->top());
        EXPECT_NE(view, nullptr);
        return view;
    }

    static void enter(wxTextCtrl* box, const wxString& text) {
        // ChangeValue sends no text event, so the Enter event below is the one thing that can
        // start a search here.
        box->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }

    static void chooseScope(SearchView* view, int scope) {
        // Setting the selection from code sends no event either, so the choice event is made by
        // hand. The scope doubles as the position in the choice, which ties SearchView's values to
        // the order of its entries.
        view->scopeChoice()->SetSelection(scope);
        wxCommandEvent event(wxEVT_CHOICE, view->scopeChoice()->GetId());
        event.SetInt(scope);
        event.SetEventObject(view->scopeChoice());
        view->scopeChoice()->ProcessWindowEvent(event);
    }

    static std::string status(SearchView* view) { return utf8(view->statusLine()->GetLabel()); }
    // True at once when nothing is loading, so it waits for a search only if the page turned
    // loading on before the event handler returned.
    static bool answered(SearchView* view) {
        return test::pumpUntil([&] { return !view->loading(); });
    }
};

TEST_F(SearchGui, PeopleThenVoxletsWhoseNextPageKeepsTheStoredQuery) {
    signIn();
    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->focusTarget(), view->queryBox());
    EXPECT_EQ(status(view), "Type what to look for and press Enter.");

    // Blanks alone count as no query: the page asks for one in speech and on the status line.
    enter(view->queryBox(), "  ");
    ASSERT_TRUE(heard("Type what to look for first"));
    EXPECT_EQ(status(view), "Type what to look for first");

    // Changing the kind with text in the box searches at once.
    view->queryBox()->ChangeValue("castellanos");
    chooseScope(view, SearchView::People);
    ASSERT_TRUE(answered(view));
    ASSERT_TRUE(heard("1 result"));
    EXPECT_EQ(status(view), "1 of 1 person");
    ASSERT_EQ(view->people().count(), 1u);
    EXPECT_EQ(utf8(view->people().text(0)), "Mina Castellanos, @mina");
    EXPECT_TRUE(view->peopleList()->window()->IsShown());
    EXPECT_FALSE(view->voxletList()->window()->IsShown());
    EXPECT_EQ(view->peopleList()->selection(), std::optional<std::size_t>(0));
    frame->Raise();
    test::saveScreenPicture("search.png", test::artifactsDir());
    // The tree can be read only with an accessibility bus running; without one the rest of the
    // test still counts.
    if (test::accessibleTreeReadable()) {
        view->peopleList()->focus();
        test::pumpPending();
        const std::string tree = test::readAccessibleTree();
        EXPECT_NE(tree.find("'Mina Castellanos, @mina'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'1 of 1 person'"), std::string::npos) << tree;
    }

    chooseScope(view, SearchView::Voxlets);
    // The change of scope has already searched for the name still in the box. This second query
    // may overtake that one, and the counts below must be those of "the".
    enter(view->queryBox(), "the");
    ASSERT_TRUE(answered(view));
    ASSERT_TRUE(heard("8 results"));
    EXPECT_EQ(status(view), "3 of 8 voxlets");
    EXPECT_EQ(view->people().count(), 0u) << "a new search empties every kind";
    EXPECT_EQ(view->voxlets().at(0).public_id, "vx-canal-dawn");

    // What the box holds now does not change what the next page is for.
    view->queryBox()->ChangeValue("market");
    // Cleared here so that the check for silence further down covers the next pages alone.
    announcer.spoken.clear();
    view->voxletList()->select(2);
    // Reaching the last listed row asks for more: row 2 of 3 brings the list to 6, row 5 of 6
    // brings it to 8, and row 7 of 8 asks nothing, as the total is reached.
    view->voxletList()->onSelect(2);
    EXPECT_TRUE(view->loading());
    EXPECT_EQ(status(view), "Loading more…");
    view->voxletList()->onSelect(2); // a second arrival while loading asks nothing more
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(status(view), "6 of 8 voxlets");
    EXPECT_EQ(view->voxletList()->selection(), std::optional<std::size_t>(2))
        << "the same voxlet stays selected";
    view->voxletList()->select(5);
    view->voxletList()->onSelect(5);
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(status(view), "8 of 8 voxlets");
    view->voxletList()->select(7);
    view->voxletList()->onSelect(7);
    EXPECT_FALSE(view->loading()) << "every hit is listed";
    EXPECT_TRUE(announcer.spoken.empty()) << "next pages say nothing";

    auto menu = view->makeVoxletMenu();
    ASSERT_NE(menu, nullptr);
    const auto items = labels(*menu);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], "&Play\tSpace");
    EXPECT_EQ(items[1], "&Open\tEnter");
    EXPECT_EQ(items[2], "&Transcript\tCtrl+T");

    // The Search command again only focuses the page on top.
    openSearch(context);
    // The same pointer and a stack of one page show that no second search page was pushed.
    EXPECT_EQ(context.stack->top(), view);
    EXPECT_EQ(context.stack->pages().size(), 1u);
}

TEST_F(SearchGui, NoHitsAndAFailedNextPageAreSpokenAndTheRowsStay) {
    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    enter(view->queryBox(), "zzz-nothing");
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(status(view), "No results");
    ASSERT_TRUE(heard("No results"));

    enter(view->queryBox(), "the");
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(status(view), "3 of 8 voxlets");
    // Stopped after the first page has come, so the next page's request is the one that fails.
    service->stop();
    view->voxletList()->select(2);
    view->voxletList()->onSelect(2);
    ASSERT_TRUE(answered(view));
    // A search for the prefix at position 0 only is a "starts with" test; the rest of the text
    // depends on how the connection failed.
    EXPECT_EQ(status(view).rfind("Search failed: ", 0), 0u) << status(view);
    EXPECT_EQ(announcer.spoken.back().text, status(view));
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
    EXPECT_EQ(view->voxlets().count(), 3u);
    // Rows and total stay those of the last good answer, 3 and 8, though the status line now tells
    // of the failure.
    EXPECT_EQ(view->total(), 8);
}

TEST_F(SearchGui, TheQueryBoxAndTheSearchButtonHaveNamesOfTheirOwn) {
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << "no accessibility bus (run under with-a11y-bus)";
    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    std::vector<std::string> names;
    for (const auto& c : test::readAccessibleControls())
        if (c.role == "text" || c.role == "push button")
            names.push_back(c.name);
    // An empty list holds no duplicates, so a tree that could not be read would otherwise pass.
    ASSERT_FALSE(names.empty());
    std::sort(names.begin(), names.end());
    // adjacent_find compares neighbours only, hence the sort before it: "Search", "Search for",
    // "Search" shows its pair only once sorted.
    const auto twice = std::adjacent_find(names.begin(), names.end());
    // The message is built only when the check fails, and then `twice` points at a name; on
    // success it equals end() and is never dereferenced.
    EXPECT_EQ(twice, names.end()) << "two controls of the page are both named " << *twice;
    EXPECT_EQ(a11y::accessibleName(view->queryBox()), "Search for");
}

} // namespace
} // namespace sonvela::ui::servicetest
