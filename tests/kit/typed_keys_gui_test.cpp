// Keys typed through the X server with xdotool, as a member types them: the context-menu keys of both
// list backends, Ctrl+F from inside a list, Ctrl+Shift+M in a one-line box that sends on Enter, and
// Enter in the message boxes, pressed or held.
#include "gui_fixture.h"
#include "kit/held_keys.h"
#include "kit/release_ended_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "kit/virtual_list.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

/// Types keys through the X server: "shift+F10", "Menu", "ctrl+f".
void typeKeys(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + keys).c_str()), 0) << keys;
}

/// Holds a key down for a second, past the X server's repeat delay, as a slow finger holds it. The
/// caller pumps events meanwhile; the key's release tells it that the hold is over.
void holdKey(const std::string& key) {
    ASSERT_EQ(std::system(("xdotool keydown " + key + " sleep 1 keyup " + key + " &").c_str()), 0) << key;
}

void typeText(const std::string& text) {
    ASSERT_EQ(std::system(("xdotool type --delay 30 '" + text + "'").c_str()), 0) << text;
}

constexpr int kSearchCommand = wxID_HIGHEST + 1;
constexpr int kMuteCommand = wxID_HIGHEST + 2;
constexpr int kNewCommand = wxID_HIGHEST + 3;
constexpr int kPlayCommand = wxID_HIGHEST + 4;
constexpr int kLouderCommand = wxID_HIGHEST + 5;

/// A page with a list and a one-line box that sends on Enter, in a frame whose menu bar has the
/// window's Search and Mute shortcuts.
class KeysPage final : public kit::ViewPanel {
public:
    explicit KeysPage(wxWindow* parent, int backend) : ViewPanel(parent), source(20), m_backend(backend) {}
    kit::VirtualList* list = nullptr;
    wxTextCtrl* box = nullptr;
    wxTextCtrl* note = nullptr;
    kittest::CountingSource source;
    int sent = 0;
    int noted = 0;

protected:
    void initUi() override {
        list = addList({.caption = "People", .source = &source, .backend = m_backend});
        box = addTextbox({.caption = "Write a message", .onEnter = [this] { ++sent; }});
        note = addTextbox({.caption = "Write a comment", .multiline = true});
        kit::bindSendKeys(
            *note, [this] { ++noted; }, [] { return false; });
    }

private:
    int m_backend;
};

class TypedKeys : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        frame = kittest::showFrame("typed keys");
        auto* bar = new wxMenuBar;
        auto* go = new wxMenu;
        go->Append(kSearchCommand, "&Search\tCtrl+F");
        go->Append(kMuteCommand, "&Mute or unmute microphone\tCtrl+Shift+M");
        go->Append(kNewCommand, "&New voxlet\tCtrl+N");
        go->Append(kPlayCommand, "&Play or pause\tCtrl+P");
        go->Append(kLouderCommand, "Hangout volume &up\tCtrl+Shift+Up");
        bar->Append(go, "&Go");
        frame->SetMenuBar(bar);
        frame->Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ++searches; }, kSearchCommand);
        frame->Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ++mutes; }, kMuteCommand);
        for (const int id : {kNewCommand, kPlayCommand, kLouderCommand})
            frame->Bind(
                wxEVT_MENU, [this, id](wxCommandEvent&) { ++others[id]; }, id);
        page = new KeysPage(frame, GetParam());
        page->init();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        pumpPending();
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        pumpPending();
    }
    /// The generic list keeps the focus on a window of its own inside the control.
    static bool focusIn(wxWindow* window) {
        for (auto* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == window)
                return true;
        return false;
    }
    void focus(wxWindow* window) {
        window->SetFocus();
        ASSERT_TRUE(pumpUntil([window] { return focusIn(window); }));
    }

    wxFrame* frame = nullptr;
    KeysPage* page = nullptr;
    int searches = 0;
    int mutes = 0;
    std::map<int, int> others;
};

} // namespace

TEST_P(TypedKeys, ShiftF10AndTheMenuKeyOpenTheSelectedRowsMenu) {
    std::vector<std::optional<std::size_t>> menus;
    page->list->onContextMenu = [&](std::optional<std::size_t> row) { menus.push_back(row); };
    ASSERT_TRUE(page->list->select(4));
    ASSERT_NO_FATAL_FAILURE(focus(page->list->window()));

    ASSERT_NO_FATAL_FAILURE(typeKeys("shift+F10"));
    EXPECT_TRUE(pumpUntil([&] { return menus.size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(typeKeys("Menu"));
    EXPECT_TRUE(pumpUntil([&] { return menus.size() == 2; }));
    std::size_t expected = 2;
    if (GetParam() == kit::kDataViewBackend) {
        ASSERT_NO_FATAL_FAILURE(typeKeys("ctrl+Return"));
        EXPECT_TRUE(pumpUntil([&] { return menus.size() == 3; }));
        expected = 3;
    }
    pumpPending();
    EXPECT_EQ(menus, (std::vector<std::optional<std::size_t>>(expected, 4u)))
        << "once per key, for the selected row";
    EXPECT_EQ(page->list->selection(), 4u);
}

TEST_P(TypedKeys, WindowShortcutsTypedInAListReachTheWindowAndLettersStayWithTheList) {
    std::vector<int> keys;
    page->list->onKey = [&](wxKeyEvent& event) {
        if (event.GetKeyCode() >= 'A' && event.GetKeyCode() <= 'Z' && !event.HasAnyModifiers())
            keys.push_back(event.GetKeyCode());
        return false;
    };
    ASSERT_TRUE(page->list->select(2));
    ASSERT_NO_FATAL_FAILURE(focus(page->list->window()));
    ASSERT_NO_FATAL_FAILURE(typeKeys("ctrl+f"));
    EXPECT_TRUE(pumpUntil([&] { return searches == 1; })) << "the list's own search box took Ctrl+F";
    // No search box of the list's own holds the focus and eats what follows.
    ASSERT_NO_FATAL_FAILURE(typeKeys("q"));
    EXPECT_TRUE(pumpUntil([&] { return keys == std::vector<int>{'Q'}; }));
    EXPECT_TRUE(focusIn(page->list->window()));

    // The list's own cursor bindings on Ctrl+N, Ctrl+P and Ctrl+Shift+Up leave those to the window too.
    for (const auto& [key, id] : std::vector<std::pair<std::string, int>>{
             {"ctrl+n", kNewCommand}, {"ctrl+p", kPlayCommand}, {"ctrl+shift+Up", kLouderCommand}}) {
        ASSERT_NO_FATAL_FAILURE(typeKeys(key));
        EXPECT_TRUE(pumpUntil([&, id = id] { return others[id] == 1; })) << key << " stayed in the list";
    }
    EXPECT_EQ(page->list->selection(), 2u) << "the cursor did not move";
}

TEST_P(TypedKeys, CtrlShiftMInAOneLineBoxMutesAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(focus(page->box));
    ASSERT_NO_FATAL_FAILURE(typeText("half typed"));
    ASSERT_TRUE(pumpUntil([&] { return page->box->GetValue() == "half typed"; }));
    ASSERT_NO_FATAL_FAILURE(typeKeys("ctrl+shift+m"));
    EXPECT_TRUE(pumpUntil([&] { return mutes == 1; }));
    pumpPending();
    EXPECT_EQ(page->sent, 0) << "Ctrl+M is a carriage return to GTK, not the Enter key";
    EXPECT_EQ(page->box->GetValue(), "half typed");

    // Ctrl+M alone, no menu's shortcut, does nothing at all; Enter still sends.
    ASSERT_NO_FATAL_FAILURE(typeKeys("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(typeKeys("Return"));
    EXPECT_TRUE(pumpUntil([&] { return page->sent == 1; }));
    EXPECT_EQ(mutes, 1);
    EXPECT_EQ(page->box->GetValue(), "half typed");
}

TEST_P(TypedKeys, EnterInAnEmptyBoxSendsOnce) {
    for (const char* key : {"Return", "KP_Enter"}) {
        for (auto [box, count] : {std::pair{page->box, &page->sent}, std::pair{page->note, &page->noted}}) {
            *count = 0;
            ASSERT_NO_FATAL_FAILURE(focus(box));
            ASSERT_NO_FATAL_FAILURE(typeKeys(key));
            EXPECT_TRUE(pumpUntil([&] { return *count >= 1; })) << key << " in " << box->GetName();
            pumpUntil([&] { return *count >= 2; }, std::chrono::milliseconds(500));
            EXPECT_EQ(*count, 1) << key << " in " << box->GetName();
        }
    }
}

TEST_P(TypedKeys, AHeldEnterSendsOnce) {
    int presses = 0;
    frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        presses += event.GetKeyCode() == WXK_RETURN;
        event.Skip();
    });
    for (auto [box, count, what] : {std::tuple{page->box, &page->sent, "the one-line box"},
                                    std::tuple{page->note, &page->noted, "the multi-line box"}}) {
        presses = 0;
        int releases = 0;
        box->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& event) {
            ++releases;
            event.Skip();
        });
        ASSERT_NO_FATAL_FAILURE(focus(box));
        ASSERT_NO_FATAL_FAILURE(holdKey("Return"));
        ASSERT_TRUE(pumpUntil([&] { return releases >= 1; })) << what;
        if (presses < 2)
            GTEST_SKIP() << "this X server does not repeat a held key";
        EXPECT_EQ(*count, 1) << what << " took " << presses << " presses";
    }
}

TEST_P(TypedKeys, EnterHeldOnARowThatOpensTheBoxSendsNothingThere) {
    int replies = 0;
    int releases = 0;
    page->list->onActivate = [&](std::size_t) {
        ++replies;
        page->note->SetFocus();
    };
    page->note->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& event) {
        ++releases;
        event.Skip();
    });
    ASSERT_TRUE(page->list->select(3));
    ASSERT_NO_FATAL_FAILURE(focus(page->list->window()));
    ASSERT_NO_FATAL_FAILURE(holdKey("Return"));
    ASSERT_TRUE(pumpUntil([&] { return releases >= 1; })) << "the release never reached the box";
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(page->noted, 0) << "the held Enter's repeats sent from the box it moved to";
}

// Enter held in a box whose Enter moves the focus to the list (as signing in does, the dialog
// closing onto Home) opens no row with its repeats.
TEST_P(TypedKeys, EnterHeldInABoxThatHandsTheFocusToAListOpensNoRow) {
    int opened = 0;
    int presses = 0;
    int releases = 0;
    page->list->onActivate = [&](std::size_t) { ++opened; };
    ASSERT_TRUE(page->list->select(3));
    page->box->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent&) { page->list->focus(); });
    frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        presses += event.GetKeyCode() == WXK_RETURN;
        event.Skip();
    });
    page->list->window()->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& event) {
        ++releases;
        event.Skip();
    });
    ASSERT_NO_FATAL_FAILURE(focus(page->box));
    ASSERT_NO_FATAL_FAILURE(holdKey("Return"));
    ASSERT_TRUE(pumpUntil([&] { return releases >= 1; })) << "the release never reached the list";
    if (presses < 2)
        GTEST_SKIP() << "this X server does not repeat a held key";
    EXPECT_EQ(opened, 0) << "the held Enter's repeats opened the row the focus moved to";
}

// Enter on a row that takes the list away leaves no window of the page with the focus, so its
// release reaches none: the next Enter, in the box, is a press of its own and sends.
TEST_P(TypedKeys, AnEnterWhoseReleaseWentNowhereLeavesTheNextEnterItsOwn) {
    int replies = 0;
    page->list->onActivate = [&](std::size_t) {
        ++replies;
        page->list->window()->Hide();
    };
    ASSERT_TRUE(page->list->select(3));
    ASSERT_NO_FATAL_FAILURE(focus(page->list->window()));
    ASSERT_NO_FATAL_FAILURE(typeKeys("Return"));
    ASSERT_TRUE(pumpUntil([&] { return replies == 1; }));
    ASSERT_NO_FATAL_FAILURE(focus(page->box));
    ASSERT_NO_FATAL_FAILURE(typeKeys("Return"));
    EXPECT_TRUE(pumpUntil([&] { return page->sent >= 1; })) << "the second Enter was taken for a repeat";
}

INSTANTIATE_TEST_SUITE_P(Backends, TypedKeys, ::testing::Values(kit::kDataViewBackend, kit::kListCtrlBackend),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kit::kListCtrlBackend ? std::string("ListCtrl")
                                                                        : std::string("DataView");
                         });

// A choice dialog ended by Enter ends only once Enter is up again, so the release reaches the dialog
// and not the window coming back (where a screen reader takes it for that window's activation); a
// dialog ended with no key down ends at once.
TEST(ReleaseEndedDialog, EnterOnTheListEndsTheDialogAtItsRelease) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    kit::followHeldKeys();
    auto* frame = kittest::showFrame("release ended");
    // Rows enough that the list is taller than its own scroll bar, which GTK cannot lay out.
    const std::array<wxString, 5> rows{"1 bot", "2 bots", "3 bots", "4 bots", "5 bots"};
    const wxArrayString choices(rows.size(), rows.data());
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Enter on the list" : "ended with no key down");
        kit::ReleaseEnded<wxSingleChoiceDialog> dialog(frame, "How many bots?", "Play", choices);
        dialog.SetSelection(1);
        bool openWhileDown = false;
        auto inside = [&] {
            ASSERT_TRUE(pumpUntil([&] {
                const wxWindow* focus = wxWindow::FindFocus();
                return focus && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == &dialog;
            })) << "the dialog never took the keyboard";
            if (!byKey) {
                dialog.EndModal(wxID_OK);
                return;
            }
            ASSERT_EQ(std::system("xdotool keydown Return"), 0);
            ASSERT_TRUE(pumpUntil([] { return kit::keysHeld(); }));
            pumpPending();
            openWhileDown = dialog.IsModal();
            ASSERT_EQ(std::system("xdotool keyup Return"), 0);
            ASSERT_TRUE(pumpUntil([&] { return !dialog.IsModal(); })) << "the release did not end it";
        };
        dialog.CallAfter([&] {
            inside();
            if (dialog.IsModal()) // a check that failed leaves the dialog up
                dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetSelection(), 1);
        if (byKey) {
            EXPECT_TRUE(openWhileDown) << "the dialog ended while Enter was still down";
        }
        EXPECT_FALSE(kit::keysHeld());
    }
    frame->Destroy();
    pumpPending();
}

// A key whose release never arrived repeats only while its presses come as close as a held key's and
// no other key came between: a keyboard repeats the key pressed last alone.
TEST(HeldKeys, APressLongAfterAReleaseThatNeverCameIsNoRepeat) {
    kit::followHeldKeys();
    auto* frame = kittest::showFrame("held keys");
    static constexpr unsigned kReturnKey = 36;
    static constexpr unsigned kTwoKey = 11;
    const auto keyCode = [](unsigned raw) { return raw == kReturnKey ? int{WXK_RETURN} : int{'2'}; };
    auto press = [&](long time, unsigned raw) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = keyCode(raw);
        event.m_rawFlags = raw;
        event.SetTimestamp(time);
        frame->GetEventHandler()->ProcessEvent(event);
        return kit::isHeldKeyRepeat(event);
    };
    auto release = [&](unsigned raw) {
        wxKeyEvent event(wxEVT_KEY_UP);
        event.m_keyCode = keyCode(raw);
        event.m_rawFlags = raw;
        frame->GetEventHandler()->ProcessEvent(event);
    };
    struct Press {
        long time;
        bool repeat;
        const char* what;
        unsigned raw = kReturnKey;
    };
    for (const Press& p :
         {Press{100000, false, "the first press"}, Press{100700, true, "the repeat delay later"},
          Press{100740, true, "a repeat after that"}, Press{108000, false, "seconds later"},
          Press{108040, true, "that press's repeat"}, Press{108300, false, "another key", kTwoKey},
          Press{108600, false, "Enter again after the other key, its own release still lost"},
          Press{108640, true, "that press's repeat"}}) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(press(p.time, p.raw), p.repeat);
        if (p.raw != kReturnKey)
            release(p.raw);
    }
    release(kReturnKey);
    EXPECT_FALSE(press(108680, kReturnKey)) << "a press after the release";
    release(kReturnKey);
    frame->Destroy();
    pumpPending();
}
