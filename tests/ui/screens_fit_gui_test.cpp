// The screens a sighted member meets, in the program's window at its default size: the member's
// own profile shows the bio without scrolling, and Settings shows all its page tabs side by side
// (none behind the tabs' arrows) and every page without a scroll bar. Pictures of each go to the
// build's artifacts (own-profile.png, settings-first-tab.png, settings-last-tab.png).

#include "kit/virtual_list.h"
#include "program_fixture.h"
#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "ui/feeds/feed_view.h"
#include "ui/profile/profile_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <string>
#include <vector>

namespace sonvela::app {
namespace {

using namespace std::chrono_literals;

// The main window's size at a first start.
const wxSize kDefaultWindow(1150, 780);

// Fixes the geometry the tests measure against: the frame gets the default size, and a test body
// starts only once the toolkit reports it. The expectations read laid-out widgets; the pictures
// decide no test.
class ScreensFit : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so without this check
        // the lines below would go on to use a frame that may not be there.
        if (HasFatalFailure())
            return;
        // GetSize answers in the toolkit's pixels, so the default size is converted to them before
        // it is set and compared.
        const wxSize size = frame->FromDIP(kDefaultWindow);
        frame->SetSize(size);
        // GTK may apply a resize only after events have run. Measured before the frame reports the
        // new size, its children could still have their old places.
        ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == size; }));
        test::pumpPending();
    }

    // `shown` decides only what is repainted; the call that saves the picture is given no window.
    static void picture(const std::string& name, wxWindow* shown) {
        // Drawn now, not at the toolkit's next frame, which a modal loop's timer can hold back.
        shown->Refresh();
        shown->Update();
        test::pumpPending();
        test::saveScreenPicture(name, test::artifactsDir());
    }
};

TEST_F(ScreensFit, TheOwnProfileShowsTheBioWithoutScrolling) {
    // A bio of two lines, near the longest the service takes, below the summary's other lines.
    const std::string longBio =
        "Field recordings, early mornings, long walks by the canal. I keep a notebook of the birds I hear, "
        "the boats that pass and the bells from the far bank, and post the best minute of each walk.";
    {
        httplib::Client client("127.0.0.1", service->ports().api);
        std::string token;
        // The token comes through a callback that may run later, so an empty string stands for
        // "not yet" until the wait below ends.
        api->withAccessToken([&](std::string t) { token = std::move(t); }, std::chrono::seconds(0));
        ASSERT_TRUE(test::pumpUntil([&] { return !token.empty(); }));
        auto reply = client.Patch("/profiles/me", {{"Authorization", "Bearer " + token}},
                                  nlohmann::json{{"bio", longBio}}.dump(), "application/json");
        // The reply tests false when no answer came at all, so that is checked before its status
        // is read. The division accepts 200 to 299: 204 / 100 is 2, 404 / 100 is 4.
        ASSERT_TRUE(reply && reply->status / 100 == 2) << (reply ? reply->body : "no answer");
    }
    ui::openProfile(context, authManager->userId());
    ui::ProfileView* view = nullptr;
    // The view is looked up afresh at each poll, since the profile may not be on top yet. The pins
    // must have arrived too, so that the Pinned list is filled when the places are measured.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            view = top<ui::ProfileView>();
            return view && view->state().profile && view->pins().count() > 0 && settled(view);
        },
        20s));
    const std::string bio = view->state().profile->bio.value_or("");
    ASSERT_EQ(bio, longBio);
    view->pinsList()->focus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == view->pinsList()->window(); }));
    picture("own-profile.png", frame.get());

    auto* summary = view->summary();
    const wxString text = summary->GetValue();
    const int at = text.Find(wxString::FromUTF8(bio));
    ASSERT_NE(at, wxNOT_FOUND) << "the summary holds the bio: " << utf8(text);
    // Counted in wxString characters, as Find and PositionToCoords count; the length of the UTF-8
    // string would run past the bio's end as soon as it held an accented letter.
    const long end = at + static_cast<long>(wxString::FromUTF8(bio).length());
    const wxPoint last = summary->PositionToCoords(end);
    ASSERT_NE(last, wxDefaultPosition) << "the bio's end is laid out";
    EXPECT_LE(last.y + summary->GetCharHeight(), summary->GetClientSize().y)
        << "the bio ends below the summary box's fold: " << utf8(text);
    const wxRect window = frame->GetScreenRect();
    // The check above holds within the box only; the box itself could still reach past the
    // window's edge, so both are compared in screen coordinates.
    EXPECT_TRUE(window.Contains(summary->GetScreenRect())) << "the summary box lies in the window";
    EXPECT_TRUE(window.Contains(view->pinsList()->window()->GetScreenRect())) << "so does Pinned";
}

TEST_F(ScreensFit, SettingsShowsEveryTabAndEveryPageWithoutScrolling) {
    // The misfits are gathered in lists and checked after the dialog has gone, so one run reports
    // them all.
    std::vector<std::string> hiddenTabs;
    std::vector<std::string> scrolling;
    std::size_t pages = 0;
    // Runs while the dialog is up. An ASSERT that fails in here leaves only this lambda, and
    // `pages` then stays 0.
    test::ModalWatch watch([&](GtkWidget* window) {
        auto* dialog = test::wxDialogOf(window);
        ASSERT_NE(dialog, nullptr);
        auto* book = dynamic_cast<wxNotebook*>(dialog->FindWindow("notebook"));
        ASSERT_NE(book, nullptr);
        pages = book->GetPageCount();
        for (std::size_t i = 0; i < pages; ++i) {
            // A notebook shows one page at a time, so each is selected and left to settle before
            // it is measured.
            book->SetSelection(i);
            auto* holder = book->GetPage(i);
            test::pumpUntil([&] { return holder->IsShownOnScreen() && settled(holder); });
            test::pumpPending();
            const std::string name = utf8(book->GetPageText(i));
            // Tabs that don't fit are kept out of sight behind the notebook's arrows.
            for (std::size_t j = 0; j < pages; ++j) {
                GtkWidget* other = gtk_notebook_get_tab_label(GTK_NOTEBOOK(book->GetHandle()),
                                                              book->GetPage(j)->GetHandle());
                // GtkNotebook clears the child-visible flag of a tab label it has no room for. The
                // strip can move with the selection, so the whole row is looked at again for each
                // page shown, and one tab may be listed several times.
                if (!other || !gtk_widget_get_child_visible(other) || !gtk_widget_get_mapped(other))
                    hiddenTabs.push_back(name + ": " + utf8(book->GetPageText(j)));
            }
            if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(holder)) {
                // The virtual size is what the contents need. A page needing 600x700 in a client
                // area of 600x650 is recorded, for its height alone.
                const wxSize needs = scrolled->GetVirtualSize();
                const wxSize has = scrolled->GetClientSize();
                if (needs.x > has.x || needs.y > has.y)
                    scrolling.push_back(name + " needs " + std::to_string(needs.x) + "x" +
                                        std::to_string(needs.y) + " in " + std::to_string(has.x) + "x" +
                                        std::to_string(has.y));
            }
            if (i == 0)
                picture("settings-first-tab.png", dialog);
            if (i + 1 == pages)
                picture("settings-last-tab.png", dialog);
        }
    });
    command(cmd::kSettings);
    ASSERT_TRUE(test::pumpUntil([&] { return watch.finished(); }, 45s));
    ASSERT_TRUE(watch.ran) << "Settings came up";
    // With no notebook found, both lists would be empty and their checks would pass; the count
    // rules that out.
    EXPECT_EQ(pages, 9u);
    EXPECT_TRUE(hiddenTabs.empty()) << "tabs behind the arrows, by the page shown:\n"
                                    << testing::PrintToString(hiddenTabs);
    EXPECT_TRUE(scrolling.empty()) << testing::PrintToString(scrolling);
}

} // namespace
} // namespace sonvela::app
