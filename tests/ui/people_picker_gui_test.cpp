// The people picker against the local service under Xvfb, signed in with the seeded account: what a
// search lists, choosing and removing people, who cannot be chosen, and the group name box.

#include "support/screen_reader.h"
#include "ui/people_picker/people_picker.h"
#include "voxlet_service_fixture.h"

#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui::servicetest {
namespace {

// People are barred by id, not by name, so the tests need the seeded ids.
constexpr const char* kKwame = "7d1f2c4e-0007-4a8e-9b1a-5c6d7e8f9007";
constexpr const char* kMina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";

class PickerGui : public VoxletServiceTest {
protected:
    PeoplePicker* openPicker(PeoplePicker::Options options) {
        auto* picker = new PeoplePicker(context.stack, context, std::move(options));
        picker->init();
        context.stack->push(picker);
        return picker;
    }

    // ChangeValue sets the text without sending a text event, so the Enter event built here is the
    // one thing the picker reacts to. It is handled before this returns.
    static void enter(wxTextCtrl* box, const wxString& text) {
        box->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }

    /// Types the query, presses Enter and waits for the answer.
    static void searchFor(PeoplePicker* picker, const wxString& text) {
        // Any status other than "Searching…" ends the wait, a failure included, so the callers
        // check what came of it.
        enter(picker->queryBox(), text);
        ASSERT_TRUE(test::pumpUntil([&] { return status(picker) != "Searching…"; }));
    }

    // Hands the key straight to the list and returns whether the list took it. False means the key
    // is left to the usual handling. The modifiers are a bit mask, so Alt and Ctrl can be given
    // together.
    static bool press(kit::VirtualList* list, int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetAltDown(modifiers & wxMOD_ALT);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        return list->onKey(event);
    }

    static std::string status(PeoplePicker* picker) { return utf8(picker->statusLine()->GetLabel()); }

    static std::vector<std::string> rows(const PickListSource& source) {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < source.count(); ++r)
            out.push_back(utf8(source.text(r)));
        return out;
    }

    static std::optional<std::size_t> rowOf(PeoplePicker* picker, const std::string& id) {
        for (std::size_t r = 0; r < picker->results().count(); ++r)
            if (picker->results().items[r].id == id)
                return r;
        return std::nullopt;
    }
};

TEST_F(PickerGui, ChoosingTwoShowsTheChosenListAndTheGroupNameAndANewSearchKeepsThem) {
    signIn();
    // Maps an id to the reason that person cannot be chosen. The reason is shown in the row and
    // spoken when someone tries.
    auto* picker =
        openPicker({.text = {}, .askGroupName = true, .unavailable = {{kKwame, "already in the group"}}});
    EXPECT_EQ(picker->focusTarget(), picker->queryBox());
    EXPECT_FALSE(picker->chosenList()->window()->IsShown());
    EXPECT_FALSE(picker->groupNameBox()->IsShown());

    // Blanks alone start no search: the hint is spoken and the status keeps its first text. That
    // is why this uses enter and not searchFor.
    enter(picker->queryBox(), "   ");
    ASSERT_TRUE(heard("Type a name first"));
    EXPECT_EQ(status(picker), "Type a name and press Enter.");

    // The blanks around the query are dropped, and "an" matches inside names: Castellanos, Raman,
    // Asante. The person who cannot be chosen is still listed, with the reason.
    ASSERT_NO_FATAL_FAILURE(searchFor(picker, "  an "));
    EXPECT_EQ(rows(picker->results()),
              (std::vector<std::string>{"Mina Castellanos, @mina", "Asha Raman, @asha",
                                        "Kwame Asante, @kwame, already in the group"}));
    EXPECT_EQ(status(picker), "3 people found. Enter or Space chooses, Alt+Enter shows their profile.");
    EXPECT_EQ(picker->resultList()->selection(), std::optional<std::size_t>(0));

    // The first person chosen brings up the chosen list. The group name box waits for the second.
    ASSERT_TRUE(press(picker->resultList(), WXK_SPACE));
    ASSERT_TRUE(heard("Mina Castellanos chosen"));
    EXPECT_EQ(utf8(picker->results().text(0)), "Mina Castellanos, @mina, chosen");
    EXPECT_TRUE(picker->chosenList()->window()->IsShown());
    EXPECT_EQ(picker->chosenList()->selection(), std::optional<std::size_t>(0));
    EXPECT_FALSE(picker->groupNameBox()->IsShown()) << "one person needs no group name";

    picker->resultList()->onActivate(1);
    ASSERT_TRUE(heard("Asha Raman chosen"));
    EXPECT_TRUE(picker->groupNameBox()->IsShown());

    // Someone who cannot be chosen only says why, from the key and from the menu alike.
    picker->resultList()->select(2);
    // The key counts as handled although nothing is chosen, so the list does nothing further with
    // it.
    EXPECT_TRUE(press(picker->resultList(), WXK_SPACE));
    ASSERT_TRUE(heard("Kwame Asante, already in the group"));
    auto menu = picker->makeResultActions();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"&Choose\tSpace", "View &profile\tAlt+Enter"}));
    // The same words were just spoken for the key. Clearing them makes the next check prove that
    // the menu spoke them as well.
    announcer.spoken.clear();
    choose(*menu, "&Choose\tSpace");
    ASSERT_TRUE(heard("Kwame Asante, already in the group"));
    EXPECT_EQ(picker->chosen().size(), 2u);

    picker->resultList()->select(0);
    menu = picker->makeResultActions();
    // The item turns into its opposite for someone already chosen, under the same key.
    EXPECT_EQ(labels(*menu)[0], "Un&choose\tSpace");

    // The name is given without the blanks and the tab around it; the box itself keeps what was
    // typed.
    picker->groupNameBox()->SetValue(wxString::FromUTF8("  Night walkers \t"));
    EXPECT_EQ(picker->groupName(), "Night walkers");
    picker->groupNameBox()->SetValue(wxString(120, 'x'));
    // The box is emptied first so that the length checked below comes from WriteText, which
    // inserts at the caret as typing does. Of 120 characters at most 80 may stay.
    picker->groupNameBox()->ChangeValue("");
    picker->groupNameBox()->WriteText(wxString(120, 'x'));
    EXPECT_LE(picker->groupNameBox()->GetValue().length(), 80u);
    // Puts a real name back, since a later check expects it to outlive the hiding of the box.
    picker->groupNameBox()->ChangeValue("Night walkers");

    if (test::accessibleTreeReadable()) {
        picker->resultList()->focus();
        test::pumpPending();
        const std::string tree = test::readAccessibleTree();
        EXPECT_NE(tree.find("'Mina Castellanos, @mina, chosen'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'Kwame Asante, @kwame, already in the group'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'Group name'"), std::string::npos) << tree;
    }

    // The choice outlives the results.
    ASSERT_NO_FATAL_FAILURE(searchFor(picker, "noor"));
    EXPECT_EQ(rows(picker->results()), (std::vector<std::string>{"Noor Haddad, @noor"}));
    EXPECT_EQ(status(picker), "1 person found. Enter or Space chooses, Alt+Enter shows their profile.");
    ASSERT_EQ(picker->chosen().size(), 2u);
    EXPECT_EQ(picker->chosen()[0].username, "mina");
    EXPECT_EQ(picker->chosen()[1].username, "asha");

    // Going from two people to one hides the name box but keeps its text, ready for a second
    // person.
    picker->chosenList()->select(0);
    ASSERT_TRUE(press(picker->chosenList(), WXK_DELETE));
    ASSERT_TRUE(heard("Mina Castellanos removed"));
    EXPECT_FALSE(picker->groupNameBox()->IsShown()) << "hidden again with one left";
    EXPECT_EQ(picker->groupName(), "Night walkers") << "the typed name stays";
    EXPECT_TRUE(picker->chosenList()->window()->IsShown());
    // Nothing is selected by hand before this key: after the removal the selection has to sit on
    // the person left. The chosen list is hidden once it is empty.
    ASSERT_TRUE(press(picker->chosenList(), WXK_SPACE));
    ASSERT_TRUE(heard("Asha Raman removed"));
    EXPECT_TRUE(picker->chosen().empty());
    EXPECT_FALSE(picker->chosenList()->window()->IsShown());
}

TEST_F(PickerGui, TheOwnProfileIsLeftOutAndFailuresAndStaleAnswersAreHandled) {
    signIn();
    // Without askGroupName the box is not hidden but absent, so its pointer is null, while
    // groupName still answers with an empty string.
    auto* picker = openPicker({});
    EXPECT_EQ(picker->groupNameBox(), nullptr);
    EXPECT_EQ(picker->groupName(), "");

    // With the own profile left out nothing matches, and a search that finds nobody is spoken as
    // well as shown.
    ASSERT_NO_FATAL_FAILURE(searchFor(picker, "river"));
    EXPECT_EQ(status(picker), "No people found");
    ASSERT_TRUE(heard("No people found"));

    // Of two searches sent together only the second fills the list.
    enter(picker->queryBox(), "mina");
    enter(picker->queryBox(), "noor");
    ASSERT_TRUE(test::pumpUntil([&] { return picker->results().count() > 0; }));
    // The condition is never met on purpose: it keeps events running for 300 ms, so a late answer
    // for "mina" has time to arrive and show itself. The result of the wait is not needed.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(rows(picker->results()), (std::vector<std::string>{"Noor Haddad, @noor"}));

    // Alt alone opens the card; with Ctrl or Shift too, the key is left to the list.
    EXPECT_FALSE(press(picker->resultList(), WXK_RETURN, wxMOD_ALT | wxMOD_CONTROL));
    EXPECT_FALSE(press(picker->resultList(), WXK_RETURN, wxMOD_ALT | wxMOD_SHIFT));
    // Plain Enter is not taken here either; the list turns it into an activation, which is what
    // chooses the person.
    EXPECT_FALSE(press(picker->resultList(), WXK_RETURN));

    ASSERT_NO_FATAL_FAILURE(searchFor(picker, "mina"));
    ASSERT_TRUE(press(picker->resultList(), WXK_SPACE));
    // The first reason stands when the same person is marked twice. The row shows that reason in
    // place of "chosen", yet the person stays among the chosen.
    picker->markUnavailable(kMina, "already invited");
    picker->markUnavailable(kMina, "another reason");
    EXPECT_EQ(rows(picker->results()),
              (std::vector<std::string>{"Mina Castellanos, @mina, already invited"}));
    EXPECT_EQ(picker->chosen().size(), 1u) << "marking leaves the choice alone";

    // With the service stopped the next search fails. The status and the last spoken words must be
    // the same, and the one row from the search for "mina" remains.
    service->stop();
    enter(picker->queryBox(), "asha");
    ASSERT_TRUE(test::pumpUntil([&] { return status(picker).rfind("Search failed: ", 0) == 0; }));
    EXPECT_EQ(announcer.spoken.back().text, status(picker));
    EXPECT_EQ(picker->results().count(), 1u) << "the earlier results stay";
}

TEST_F(PickerGui, TheResultsCarryTheirKeysSoAScreenReaderSaysThemOnArrival) {
    // Everything this test checks is read from the accessible tree, so without a bus it is skipped
    // as a whole.
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << "no accessibility bus (run under with-a11y-bus)";
    signIn();
    auto* picker = openPicker({.text = {}, .askGroupName = false, .unavailable = {}});
    ASSERT_NO_FATAL_FAILURE(searchFor(picker, "an"));
    // A finished search moves the focus from the query box to the results, which is the moment a
    // screen reader speaks the list's name.
    ASSERT_EQ(wxWindow::FindFocus(), picker->resultList()->window()) << "the focus lands on the results";
    const std::string keys = "Enter or Space chooses, Alt+Enter shows their profile.";
    const auto controls = test::readAccessibleControls();
    // Role and caption together pick out the results list among the window's controls.
    const auto found = std::find_if(controls.begin(), controls.end(), [](const test::AccessibleControl& c) {
        return c.role == "table" && c.name == "People found";
    });
    ASSERT_NE(found, controls.end());
    EXPECT_EQ(found->description, keys);
    // A list's description is never read as the focus enters a row; what labels the list is.
    const bool said =
        std::any_of(found->labelledBy.begin(), found->labelledBy.end(),
                    [&](const std::string& label) { return label.find(keys) != std::string::npos; });
    EXPECT_TRUE(said) << "the keys are among what labels the results";
    ASSERT_FALSE(found->labelledBy.empty());
    EXPECT_EQ(found->labelledBy.front(), "People found") << "the caption still names the list first";
}

} // namespace
} // namespace sonvela::ui::servicetest
