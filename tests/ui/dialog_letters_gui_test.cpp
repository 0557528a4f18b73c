// Every dialog of the program, opened as a member opens it against the local service: each caption and
// each button carries an Alt+letter, no two of one dialog share a letter, a caption's letter takes the
// focus to its control (a button's presses it), and no name a screen reader says holds the "&" or "_"
// that marks the letter. The letters found are printed per dialog; a fault names the dialog.

#include "context/command_ids.h"
#include "kit/form_dialog.h"
#include "kit/pictures/photo_menu.h"
#include "program_fixture.h"
#include "support/alt_letters.h"
#include "ui/bubbles/bubble_form.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/bubbles/bubbles_view.h"
#include "ui/conversation_info/conversation_info_view.h"
#include "ui/follow/block_actions.h"
#include "ui/games/game_start_dialogs.h"
#include "ui/hangouts/hangout_dialogs.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/navigation.h"
#include "ui/people_picker/people_picker.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_view.h"
#include "ui/profile/profile_view.h"
#include "ui/report_content.h"
#include "ui/settings/account_actions.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/voxlet_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/notebook.h>

#include <iostream>

namespace sonvela::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::AltLetter;

/// The local service's own settings on the Account page: their titles are the service's words, which
/// make no Alt+letter.
const std::vector<std::string> kServiceSettings{"Play the next voxlet", "Who sees new voxlets", "Skip length",
                                                "Default speed",        "Digest every (hours)", "Signature"};

class DialogLetters : public ProgramFixture {
protected:
    /// Prints the letters of what `window` shows now and fails for each fault; `without` names texts
    /// from outside the program, which must make no letter.
    std::vector<AltLetter> judge(const std::string& dialog, GtkWidget* window,
                                 const std::vector<std::string>& without = {}) {
        if (auto* shown = test::wxDialogOf(window))
            test::pumpUntil([&] { return settled(shown); });
        test::pumpPending();
        auto letters = test::altLettersOf(window);
        std::cout << "== " << dialog << ": " << letters.size() << " captions and buttons\n";
        for (const auto& l : letters)
            std::cout << "   " << test::altKeyName(l.key) << "  " << (l.button ? "[button] " : "[caption] ")
                      << l.text << " (named '" << l.name << "')\n";
        for (const auto& fault : test::altLetterFaults(letters, without))
            ADD_FAILURE() << dialog << ": " << fault;
        EXPECT_FALSE(letters.empty()) << dialog << ": no caption and no button found";
        ++judged;
        return letters;
    }

    /// The letter of the first caption whose control does not hold the focus takes the focus there.
    static bool tryACaption(const std::string& dialog, GtkWidget* window,
                            const std::vector<AltLetter>& letters) {
        for (const auto& l : letters) {
            if (l.button || l.key == GDK_KEY_VoidSymbol || test::focusIsIn(window, l.control))
                continue;
            EXPECT_TRUE(test::pressAltLetter(window, l.key)) << dialog << ": " << test::altKeyName(l.key);
            EXPECT_TRUE(test::pumpUntil([&] { return test::focusIsIn(window, l.control); }, 5s))
                << dialog << ": " << test::altKeyName(l.key) << " did not take the focus to '" << l.text
                << "'";
            return true;
        }
        return false;
    }

    /// The dialog that `open` brings up (at once or when its data has come): its letters are judged,
    /// one caption's letter is pressed, or where it has no caption the letter of `press` (a button
    /// that ends it), and `alsoInside` runs before it closes.
    void check(const std::string& dialog, const std::function<void()>& open, const std::string& press = {},
               const std::function<void(GtkWidget*)>& alsoInside = {},
               const std::vector<std::string>& without = {}) {
        test::ModalWatch watch([&](GtkWidget* window) {
            const auto letters = judge(dialog, window, without);
            if (!tryACaption(dialog, window, letters) && !press.empty()) {
                const auto button = std::find_if(letters.begin(), letters.end(), [&](const AltLetter& l) {
                    return l.button && l.text == press;
                });
                ASSERT_NE(button, letters.end()) << dialog << ": no button '" << press << "'";
                // GTK's own box answers only once this timer is back in its loop; its answer shows it.
                gint answer = GTK_RESPONSE_NONE;
                const gulong answered =
                    GTK_IS_DIALOG(window) && !test::wxDialogOf(window)
                        ? g_signal_connect(window, "response",
                                           G_CALLBACK(+[](GtkDialog*, gint id, gpointer to) {
                                               *static_cast<gint*>(to) = id;
                                           }),
                                           &answer)
                        : 0;
                EXPECT_TRUE(test::pressAltLetter(window, button->key)) << dialog << ": " << press;
                EXPECT_TRUE(test::pumpUntil(
                    [&] { return !gtk_widget_get_mapped(window) || answer != GTK_RESPONSE_NONE; }, 5s))
                    << dialog << ": " << test::altKeyName(button->key) << " did not press '" << press << "'";
                if (answered != 0)
                    g_signal_handler_disconnect(window, answered);
            }
            if (alsoInside && gtk_widget_get_mapped(window))
                alsoInside(window);
        });
        open();
        EXPECT_TRUE(test::pumpUntil([&] { return watch.finished(); }, 45s));
        EXPECT_TRUE(watch.ran) << dialog << ": it did not come up";
    }

    int judged = 0;
};

TEST_F(DialogLetters, EveryDialogsCaptionsAndButtonsCarryTheirOwnAltLetter) {
    // A voxlet's dialogs.
    auto* voxletPage = openVoxletPage(kCanal);
    ASSERT_NE(voxletPage, nullptr);
    const auto voxlet = voxletPage->voxlet();
    check("Edit voxlet", [&] { ui::editVoxlet(frame.get(), context, voxlet, {}); });
    check("Add to playlist", [&] { ui::addToPlaylist(frame.get(), context, voxlet, CancelToken{}); });
    check("Report", [&] {
        ui::reportContent(frame.get(), context, CancelToken{}, "voxlet", kBookClub, "this voxlet");
    });

    // Profiles.
    command(cmd::kProfile);
    auto* ownProfile = top<ui::ProfileView>();
    ASSERT_NE(ownProfile, nullptr);
    test::pumpUntil([&] { return settled(frame.get()); });
    check("Edit profile", [&] { ownProfile->editOwnProfile(); });
    check(
        "Profile card", [&] { ui::showProfileCard(frame.get(), context, kMina, "Mina Castellanos"); },
        "Close");
    check(
        "Block question",
        [&] { ui::blockActions::block(frame.get(), context, CancelToken{}, kMina, "Mina Castellanos"); },
        "Cancel");

    // Bubbles and playlists.
    command(cmd::kBubbles);
    auto* bubbles = top<ui::BubblesView>();
    ASSERT_NE(bubbles, nullptr);
    test::pumpUntil([&] { return bubbles->loaded(); });
    check("New bubble", [&] { bubbles->newBubble(); });
    ui::openBubble(context, "bb-open-mic");
    auto* bubble = top<ui::BubbleView>();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->bubble().has_value(); }));
    check("Edit bubble",
          [&] { ui::editBubble(frame.get(), context, CancelToken{}, *bubble->bubble(), {}, {}); });
    check("Invite to a bubble", [&] { bubble->invite(); });
    check("New playlist", [&] { ui::editPlaylist(frame.get(), context, nullptr, {}); });
    auto* playlist = new ui::PlaylistView(context.stack, context, "pl-walks");
    playlist->init();
    context.stack->push(playlist);
    ASSERT_TRUE(test::pumpUntil([&] { return playlist->loaded(); }));
    check("Edit playlist", [&] { press(playlist->editButton()); });

    // Games: a choice of the toolkit's, and a game's rules.
    check(
        "A choice",
        [&] {
            ui::askChoice(frame.get(), "Play against bots", "How many bots?", {"One bot", "Two bots"}, 0);
        },
        "Cancel");
    check(
        "Game rules", [&] { ui::showGameRules(frame.get(), context, "noughts", CancelToken{}); }, "Close");

    // Messages: a new conversation, and adding people to a group.
    frame->selectTab(Tab::Messages);
    // Two people chosen show the chosen list and the group's name, with letters of their own.
    check(
        "New conversation", [&] { command(cmd::kNewConversation); }, {},
        [&](GtkWidget* window) {
            auto* dialog = dynamic_cast<kit::FormDialog*>(test::wxDialogOf(window));
            ASSERT_NE(dialog, nullptr);
            auto* picker = dynamic_cast<ui::PeoplePicker*>(dialog->body);
            ASSERT_NE(picker, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseTwoPeople(*picker));
            tryACaption("New conversation, two chosen", window,
                        judge("New conversation, two chosen", window));
        });
    ui::openConversationInfo(context, kGroup);
    auto* info = top<ui::ConversationInfoView>();
    ASSERT_NE(info, nullptr);
    test::pumpUntil([&] { return settled(frame.get()); });
    check("Add people", [&] { info->addPeople(); });

    // Hangouts: the forms, the peek, and the edit form as the host of a joined one.
    frame->selectTab(Tab::Hangouts);
    auto* hangouts = top<ui::HangoutsView>();
    ASSERT_NE(hangouts, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return hangouts->source().count() > 0; }));
    check("New hangout", [&] { hangouts->startHangout(); });
    check("Who is on stage", [&] { hangouts->peek(hangouts->source().rows.front()); });
    session->join(kRoom, "Book club");
    ASSERT_TRUE(test::pumpUntil([&] { return session->state() == hangout::HangoutState::Connected; }, 20s));
    test::pumpUntil([&] { return session->isModerator(); });
    check("Edit hangout", [&] { ui::editHangout(frame.get(), context); });
    session->leave();

    // Settings: every page, the hotkey's key, and the account's actions.
    check(
        "Settings, Account", [&] { command(cmd::kSettings); }, {},
        [&](GtkWidget* window) {
            auto* dialog = test::wxDialogOf(window);
            ASSERT_NE(dialog, nullptr);
            auto* book = dynamic_cast<wxNotebook*>(dialog->FindWindow("notebook"));
            ASSERT_NE(book, nullptr);
            for (std::size_t i = 1; i < book->GetPageCount(); ++i) {
                book->SetSelection(i);
                test::pumpUntil([&] { return settled(book->GetPage(i)); });
                const std::string page = "Settings, " + utf8(book->GetPageText(i));
                tryACaption(page, window, judge(page, window));
                if (book->GetPageText(i) == "Shortcuts")
                    check("A global hotkey's key",
                          [&] { press(buttonLabelled(book->GetPage(i), "Change key\u2026")); });
            }
            check("Change email", [&] { ui::accountActions::changeEmail(dialog, context); });
            check(
                "Delete your account?",
                [&] { ui::accountActions::deleteAccount(dialog, context, CancelToken{}, kit::askYesNo); },
                "Cancel");
            check("Delete account", [&] {
                ui::accountActions::deleteAccount(
                    dialog, context, CancelToken{},
                    [](wxWindow*, const kit::QuestionOptions&) { return true; });
            });
        },
        kServiceSettings);

    check("Send a report", [&] { openReportForm(); });
    check("Licences", [&] { openLicences(); });
    check("Update offer", [&] { openUpdateOffer(); });
    check("Sign in", [&] { openSignIn(); });
    // Last, as a wrong answer would close the window: closing asks whether to keep running.
    check(
        "Closing the window", [&] { frame->Close(); }, "Cancel");
    ASSERT_TRUE(frame) << "Cancel kept the window";
    std::cout << "\n" << judged << " dialogs and pages judged\n";
}

} // namespace
} // namespace sonvela::app
