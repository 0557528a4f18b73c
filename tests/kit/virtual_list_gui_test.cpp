/*
 * Runs a kit::VirtualList in a shown GTK frame, sends it key presses and model changes, and
 * compares its selection, focus, callbacks and accessible names with what the source holds. A test
 * makes its source, passes it to the fixture's build(), and only then touches the list, which is
 * null until that call. Callbacks are hooked after build(), so the selection made at opening is
 * not counted. Because GTK handles input through the event loop, steps that depend on it wait with
 * pumpUntil or pumpPending before they compare.
 */
#include "a11y/accessible_object.h"
#include "gui_fixture.h"
#include "kit/text_helpers.h"
#include "kit/virtual_list.h"
#include "menu_shown_at.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

// Both ends are inclusive, so first 0 and last 19 mean 20 rows; -1 in both means no range could be
// read.
struct VisibleRange {
    int first = -1;
    int last = -1;
};

// Asks the GTK tree view inside the control, so it works for the data view backend only: with the
// list control the cast gives null and the result stays -1/-1.
VisibleRange visibleRows(wxWindow* dataView) {
    auto* view = dynamic_cast<wxDataViewCtrl*>(dataView);
    GtkTreePath* start = nullptr;
    GtkTreePath* end = nullptr;
    VisibleRange range;
    if (view && gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view->GtkGetTreeView()), &start, &end)) {
        // The list is flat, so the first index of each path is already the row number. GTK fills
        // the two paths only when it returns true, and the caller has to free them, hence the
        // frees inside this branch.
        range.first = gtk_tree_path_get_indices(start)[0];
        range.last = gtk_tree_path_get_indices(end)[0];
        gtk_tree_path_free(start);
        gtk_tree_path_free(end);
    }
    return range;
}

// Holds the frame and the list under test. Each test calls build() itself because the source
// differs from test to test.
class VirtualListGui : public ::testing::Test {
protected:
    void SetUp() override {
        frame = kittest::showFrame("list");
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
    }
    void TearDown() override {
        // The list goes first, while the frame that is the parent of its window still exists.
        list.reset();
        frame->Destroy();
        // Destroy() on a top-level window only schedules the deletion, so events are pumped before
        // the next test opens its own frame.
        pumpPending();
    }
    // Takes the source by reference: the list reads from the test's own object, which the test may
    // go on changing.
    void build(kit::ListSource& source, kit::VirtualListOptions options = {}) {
        if (options.name.empty())
            options.name = "Voxlets";
        list = std::make_unique<kit::VirtualList>(frame, source, std::move(options));
        sizer->Add(list->window(), 1, wxEXPAND);
        frame->Layout();
        list->focus();
        // Waits for the focus and for a second visible row (last > 0), since key presses sent
        // earlier could miss the list. A source needs at least two rows to meet this; the two-row
        // one below gives last = 1.
        pumpUntil(
            [&] { return wxWindow::FindFocus() == list->window() && visibleRows(list->window()).last > 0; });
        pumpPending();
    }
    // Moves by a key and waits until the selection reports the expected row (or any change).
    std::size_t move(int key, std::optional<std::size_t> expect = std::nullopt) {
        // Read before the key press, because a move without an expected row is recognised only by
        // its difference from this value.
        const auto before = list->selection();
        kittest::press(key);
        pumpUntil([&] {
            const auto now = list->selection();
            return expect ? now == expect : now != before;
        });
        pumpPending();
        // With no selection the result is SIZE_MAX, which matches no real row, so the caller's
        // comparison fails instead of passing on row 0.
        return list->selection().value_or(SIZE_MAX);
    }

    wxFrame* frame = nullptr;
    wxBoxSizer* sizer = nullptr;
    std::unique_ptr<kit::VirtualList> list;
};

} // namespace

// Follows one list through Down, Page Down, End and Home, and after each key looks at the rows the
// source was asked for and at what a screen reader would get.
TEST_F(VirtualListGui, HundredThousandRowsMoveByKeyboardAskingOnlyForShownRows) {
    kittest::CountingSource source(100'000);
    build(source);
    ASSERT_EQ(list->kind(), kit::kDataViewBackend);
    ASSERT_EQ(list->selection(), 0u);
    std::vector<std::size_t> selected;
    // Row 0 is already selected when this is hooked, so the 0 found last in the vector at the end
    // was reported by the Home key.
    list->onSelect = [&](std::size_t row) { selected.push_back(row); };

    VisibleRange previous = visibleRows(list->window());
    // Run after each move. It first waits until the selected row lies inside the visible range,
    // because scrolling can lag behind the selection.
    auto checkAsked = [&](const char* step) {
        pumpUntil([&] {
            const auto r = visibleRows(list->window());
            const auto row = list->selection().value_or(0);
            return r.first >= 0 && static_cast<std::size_t>(r.first) <= row &&
                   row <= static_cast<std::size_t>(r.last);
        });
        pumpPending();
        auto range = visibleRows(list->window());
        // A move may repaint rows at the place it left as well as at the new one, so the allowed
        // range joins both.
        range.first = std::min(range.first, previous.first);
        range.last = std::max(range.last, previous.last);
        ASSERT_GE(range.first, 0) << step;
        const std::size_t page = static_cast<std::size_t>(range.last - range.first + 1);
        for (std::size_t row : source.asked) {
            // Both bounds are written as sums because the values are unsigned and a subtraction
            // near row 0 would wrap. With rows 0 to 19 visible, page is 20 and this allows row +
            // 40 <= 79, so rows up to 39, one page past the end.
            EXPECT_LE(row + 2 * page, static_cast<std::size_t>(range.last) + 3 * page)
                << step << " asked " << row;
            EXPECT_GE(row + 2 * page, static_cast<std::size_t>(range.first)) << step << " asked " << row;
        }
        // Limits repeated questions too: with a page of 20 the source may be asked fewer than 128
        // times in one step.
        EXPECT_LT(source.asked.size(), 6 * page + 8) << step;
        // What a screen reader reads for the focused row is the source's text of that row.
        const auto focused = sonvela::a11y::focusedRow(list->window());
        ASSERT_TRUE(focused.has_value()) << step;
        EXPECT_EQ(static_cast<std::size_t>(*focused), *list->selection()) << step;
        EXPECT_EQ(sonvela::a11y::rowAccessibleName(list->window(), *focused),
                  source.text(*focused).utf8_string())
            << step;
        // Cleared last, so that anything the accessibility reads above asked of the source does
        // not count against the next step.
        source.asked.clear();
        previous = visibleRows(list->window());
    };

    // Opening the list reads the rows on screen, not the 100,000 of the source.
    // (GTK's fixed-height tree also samples one row deep in its balanced tree, hence "at most 2".)
    EXPECT_LT(source.asked.size(), 200u);
    // The total alone would not show where the rows lie, so rows from 200 on are counted
    // separately.
    EXPECT_LE(std::count_if(source.asked.begin(), source.asked.end(), [](std::size_t r) { return r >= 200; }),
              2);
    source.asked.clear();
    EXPECT_EQ(move(WXK_DOWN, 1u), 1u);
    checkAsked("down");
    // No expected row is given, as the size of a page depends on the window's height; the two
    // bounds after it are enough.
    const auto afterPage = move(WXK_PAGEDOWN);
    EXPECT_GT(afterPage, 1u);
    EXPECT_LT(afterPage, 100u);
    checkAsked("page down");
    EXPECT_EQ(move(WXK_END, 99'999u), 99'999u);
    checkAsked("end");
    EXPECT_EQ(move(WXK_HOME, 0u), 0u);
    checkAsked("home");

    EXPECT_EQ(list->selectedKey(), "k0");
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), 0u);
    EXPECT_EQ(sonvela::a11y::accessibleName(list->window()), "Voxlets");
}

// The key decides which row stays selected, and the row number matters only once that key has
// gone. The steps build on each other, so their order counts.
TEST_F(VirtualListGui, SelectionFollowsTheKeyAcrossRefreshes) {
    // Keys double as texts. The list learns of a change to the vector only through refresh().
    struct Rows final : kit::ListSource {
        std::vector<std::string> keys;
        std::size_t count() const override { return keys.size(); }
        std::string key(std::size_t row) const override { return keys[row]; }
        wxString text(std::size_t row) const override { return keys[row]; }
        wxString cellText(std::size_t row, std::size_t) const override { return keys[row]; }
    } rows;
    rows.keys = {"a", "b", "c", "d"};
    build(rows);
    int userSelections = 0;
    list->onSelect = [&](std::size_t) { ++userSelections; };
    EXPECT_EQ(list->selectedKey(), "a");

    ASSERT_TRUE(list->select(2));
    EXPECT_EQ(userSelections, 0); // select() never reports as the user's choice
    // Two rows in front push "c" from row 2 to row 4, and the selection goes with it.
    rows.keys.insert(rows.keys.begin(), {"x", "y"});
    list->refresh(true);
    EXPECT_EQ(list->selection(), 4u);
    EXPECT_EQ(list->selectedKey(), "c");

    // Leaves x, y, a, b, d. Key "c" is gone, so the selection stays at row 4, which is now "d".
    rows.keys.erase(rows.keys.begin() + 4); // the selected row goes
    list->refresh(true);
    EXPECT_EQ(list->selection(), 4u);
    EXPECT_EQ(list->selectedKey(), "d");
    // Leaves x, y, a, b. Row 4 no longer exists, so the selection moves up to row 3.
    rows.keys.pop_back();
    list->refresh(true);
    EXPECT_EQ(list->selectedKey(), "b"); // past the end: the new last row

    rows.keys.clear();
    list->refresh(true);
    EXPECT_FALSE(list->selection().has_value());
    EXPECT_EQ(list->selectedKey(), "");
    // Rows that come back after the list was empty are not selected by themselves, unlike at
    // opening, where row 0 was.
    rows.keys = {"p", "q"};
    list->refresh(true);
    EXPECT_EQ(list->selectedKey(), "");

    // With a key held by two rows, selectKey() takes the first. An empty key, an unknown key and a
    // row equal to the count are refused with false.
    rows.keys = {"dup", "dup", "z"};
    list->refresh(false);
    EXPECT_TRUE(list->selectKey("dup"));
    EXPECT_EQ(list->selection(), 0u);
    EXPECT_FALSE(list->selectKey(""));
    EXPECT_FALSE(list->selectKey("nowhere"));
    EXPECT_FALSE(list->select(3));
    EXPECT_EQ(userSelections, 0);
}

TEST_F(VirtualListGui, SwappingTheBackendKeepsPlaceFocusAndSelection) {
    kittest::CountingSource source(50);
    build(source);
    // Kept only to compare addresses; it is not used as a window after the swap.
    wxWindow* before = list->window();
    ASSERT_TRUE(list->select(7));
    list->setBackend(kit::kDataViewBackend); // the same kind as the default: nothing happens
    EXPECT_EQ(list->window(), before);

    list->setBackend(kit::kListCtrlBackend);
    pumpPending();
    EXPECT_EQ(list->kind(), kit::kListCtrlBackend);
    EXPECT_NE(list->window(), before);
    // The new window has to take the old one's place in the sizer, or it would not be laid out
    // with the frame.
    EXPECT_EQ(list->window()->GetContainingSizer(), sizer);
    EXPECT_EQ(list->selectedKey(), "k7");
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list->window(); }));

    list->setBackend(kit::kDataViewBackend);
    pumpPending();
    EXPECT_EQ(list->kind(), kit::kDataViewBackend);
    EXPECT_EQ(list->selectedKey(), "k7");
    EXPECT_EQ(list->window()->GetContainingSizer(), sizer);
}

TEST_F(VirtualListGui, ContextMenuOnCtrlEnterAndKeysReachTheView) {
    kittest::CountingSource source(10);
    build(source);
    std::vector<std::optional<std::size_t>> menus;
    std::vector<int> keys;
    list->onContextMenu = [&](std::optional<std::size_t> row) { menus.push_back(row); };
    // Pressing Ctrl+Enter also sends a key event for Ctrl itself. Without this filter that event
    // would land in keys and break the check that Ctrl+Enter stops at the menu.
    list->onKey = [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_CONTROL || e.GetKeyCode() == WXK_SHIFT)
            return false;
        keys.push_back(e.GetKeyCode());
        // Only X is reported as handled. Return gives false and so still goes on to activate the
        // row.
        return e.GetKeyCode() == 'X';
    };
    int activated = -1;
    list->onActivate = [&](std::size_t row) { activated = static_cast<int>(row); };
    ASSERT_TRUE(list->select(3));
    EXPECT_EQ(sonvela::a11y::focusedRow(list->window()), 3);
    kittest::press(WXK_RETURN, wxMOD_CONTROL);
    pumpUntil([&] { return !menus.empty(); });
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], 3u);
    EXPECT_TRUE(keys.empty()); // Ctrl+Enter stops at the menu

    kittest::press('X');
    pumpUntil([&] { return !keys.empty(); });
    EXPECT_EQ(keys, std::vector<int>{'X'});
    EXPECT_EQ(list->selection(), 3u);
    kittest::press(WXK_RETURN);
    pumpUntil([&] { return activated >= 0; });
    EXPECT_EQ(activated, 3);
}

// A menu a screen opens from the Menu key or Shift+F10 shows at the selected row, not at the pointer
// (here far below it); the screen itself only calls PopupMenu.
TEST_F(VirtualListGui, AMenuOpenedFromTheKeysShowsAtTheSelectedRow) {
    kittest::CountingSource source(30);
    build(source);
    struct Case {
        const char* name;
        int backend;
        int key;
        int modifiers;
    };
    // The first two cases share a backend, so setBackend() changes nothing between them; the third
    // swaps the window and has to wait for the focus again.
    const Case cases[] = {
        {"tree view, Menu key", kit::kDataViewBackend, WXK_MENU, wxMOD_NONE},
        {"tree view, Shift+F10", kit::kDataViewBackend, WXK_F10, wxMOD_SHIFT},
        {"list control, Menu key", kit::kListCtrlBackend, WXK_MENU, wxMOD_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setBackend(c.backend);
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list->window(); }));
        ASSERT_TRUE(list->select(1));
        pumpPending();
        const wxRect area = list->window()->GetScreenRect();
        // Puts the pointer where a menu opened at it would fail both limits below. In a 400 by 300
        // area at the origin it sits at 389, 289, while the menu must show above y 100 and left of
        // x 200.
        wxUIActionSimulator().MouseMove(area.GetRight() - 10, area.GetBottom() - 10);
        pumpPending();

        std::optional<wxPoint> shownAt;
        list->onContextMenu = [&](std::optional<std::size_t>) {
            wxMenu menu;
            menu.Append(wxID_ANY, "Play");
            // Has to come before PopupMenu, which does not return until the menu has closed.
            kittest::noteWhereItShows(menu, shownAt);
            list->window()->PopupMenu(&menu);
        };
        kittest::press(c.key, c.modifiers);
        ASSERT_TRUE(pumpUntil([&] { return shownAt.has_value(); })) << "the menu showed";
        // The callback refers to shownAt, which ends with this round of the loop.
        list->onContextMenu = nullptr;
        // Row 1 lies in the list's top fifth; the pointer sits at its bottom.
        EXPECT_LT(shownAt->y, area.GetTop() + area.GetHeight() / 3)
            << shownAt->y << " in " << area.GetTop() << "+" << area.GetHeight();
        EXPECT_GE(shownAt->y, area.GetTop());
        EXPECT_LT(shownAt->x, area.GetLeft() + area.GetWidth() / 2);
        // The menu gives the focus back to the list, late on a busy machine; a backend swapped while
        // the menu still holds it would leave the new list without it.
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list->window(); }))
            << "the focus came back from the menu";
    }
}

// Rows and columns count from 0, so row 2, column 1 is the third row's "Author" cell.
TEST_F(VirtualListGui, ListWithHeaderReadsCells) {
    kittest::CountingSource source(5);
    kit::VirtualListOptions options;
    options.header = true;
    options.columns = {{"Title", 120}, {"Author", -1}};
    build(source, options);
    auto* view = dynamic_cast<wxDataViewCtrl*>(list->window());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetColumnCount(), 2u);
    EXPECT_EQ(view->GetColumn(0)->GetTitle(), "Title");
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list->window(), 2, 1), "cell 2/1");
}

TEST_F(VirtualListGui, ARowOfAHundredThousandCharactersIsShownAndNamedCut) {
    // Row 0 goes far past the limit and row 1 stays under it, so both the cut and the untouched
    // case are read.
    struct Flood final : kit::ListSource {
        std::size_t count() const override { return 2; }
        std::string key(std::size_t row) const override { return std::to_string(row); }
        wxString text(std::size_t row) const override { return row == 0 ? wxString(100'000, 'w') : "short"; }
        wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
    } source;
    build(source);
    // The cut text is kShownRowLimit characters plus one ellipsis, so it is one character longer
    // than the limit.
    const wxString cut = wxString(kit::kShownRowLimit, 'w') + wxString::FromUTF8("\xE2\x80\xA6");
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list->window(), 0, 0), cut.utf8_string());
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list->window(), 1, 0), "short");
}

TEST_F(VirtualListGui, PicturesArriveWithoutMovingTheSelection) {
    // The image list holds a single 16 by 16 picture, so 0 is its only valid index.
    struct Pictures final : kit::ListImages {
        wxImageList list{16, 16, false, 1};
        wxImageList* imageList() override { return &list; }
    } pictures;
    wxImage red(16, 16);
    red.SetRGB(wxRect(0, 0, 16, 16), 255, 0, 0);
    pictures.list.Add(wxBitmap(red));
    struct WithPictures final : kit::ListSource {
        kit::ListImages* pics = nullptr;
        std::size_t count() const override { return 30; }
        std::string key(std::size_t row) const override { return std::to_string(row); }
        wxString text(std::size_t row) const override { return wxString::Format("Person %zu", row); }
        wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
        kit::ListImages* images() const override { return pics; }
        // Rows 0, 3, 6 have the picture, rows 1, 4, 7 have none, and rows 2, 5, 8 name an index
        // the list does not hold.
        int imageIndex(std::size_t row) const override { return row % 3 == 0 ? 0 : (row % 3 == 1 ? -1 : 7); }
    } source;
    // Set before build(), since the list starts listening to the pictures when it is made, as the
    // count of one listener shows.
    source.pics = &pictures;
    build(source);
    ASSERT_TRUE(list->select(5));
    int selections = 0;
    list->onSelect = [&](std::size_t) { ++selections; };
    EXPECT_EQ(pictures.changed.size(), 1u);
    // Stands for a picture that has finished loading: the list may redraw, but must neither move
    // the selection nor report one.
    pictures.changed.emit();
    pumpPending();
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(list->selectedKey(), "5");
    auto* view = dynamic_cast<wxDataViewCtrl*>(list->window());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetColumnCount(), 1u); // the picture beside the text, in one cell
    // Rows with a picture, without one (-1) or with an index past the list read by their text.
    for (int row : {0, 1, 2}) {
        EXPECT_EQ(sonvela::a11y::rowAccessibleName(list->window(), row), source.text(row).utf8_string());
    }
    // Reset here rather than in TearDown, while the pictures still exist and their listeners can
    // be counted.
    list.reset();
    EXPECT_EQ(pictures.changed.size(), 0u); // the list stopped listening
}
