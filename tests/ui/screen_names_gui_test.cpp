// Every screen of the program opened in the main window against the local service, and read from
// outside the program over the accessibility bus as a screen reader meets it: each field, choice,
// slider, spin button, check box, radio, toggle, button, list and table has a name, no choice or
// slider is named only by its value, and a captioned control is named by its caption. The controls
// found are printed per screen; a fault names the screen and the control. Run under
// with-a11y-bus; without the bus the cases skip.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/main_frame.h"
#include "audio/content_player.h"
#include "audio/stream_decoder.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/realtime_sign_in.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "frame_fixture.h"
#include "hangout/session/session_fixture.h"
#include "kit/pictures/photo_menu.h"
#include "kit/view_stack.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "playback/ui/player_bar.h"
#include "program_fixture.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "seeded_service.h"
#include "support/screen_reader.h"
#include "support/stand_in_services.h"
#include "support/wx_test_app.h"
#include "ui/bubbles/bubble_form.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/bubbles/bubbles_view.h"
#include "ui/compose/compose_frame.h"
#include "ui/compose/compose_view.h"
#include "ui/games/game_start_dialogs.h"
#include "ui/games/games_view.h"
#include "ui/hangouts/hangout_dialogs.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/navigation.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_view.h"
#include "ui/profile/profile_view.h"
#include "ui/report_content.h"
#include "ui/settings/account_actions.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/voxlet_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iostream>
#include <set>

namespace sonvela::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::AccessibleControl;

constexpr std::int64_t kDirect = 101;

// --- What a screen reader must be able to tell --------------------------------------------------

bool mustBeNamed(const std::string& role) {
    static const std::set<std::string> roles{"text",          "password text", "entry",     "combo box",
                                             "slider",        "spin button",   "check box", "radio button",
                                             "toggle button", "push button",   "list",      "list box",
                                             "table",         "tree table",    "tree"};
    return roles.count(role) > 0;
}

/// Fields, choices, sliders and lists are what a caption before them names.
bool takesACaption(const std::string& role) {
    static const std::set<std::string> roles{"text",   "password text", "entry", "combo box",
                                             "slider", "spin button",   "list",  "list box",
                                             "table",  "tree table"};
    return roles.count(role) > 0;
}

bool onlyDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

/// What keeps a screen reader from telling the member what this control is; empty when nothing.
std::vector<std::string> faultsOf(const AccessibleControl& c) {
    std::vector<std::string> faults;
    // A titled group is labelled by its own title, never by a text of the group before it.
    if (c.role == "panel" && (c.labelledBy.empty() || trimmed(c.labelledBy.front()) != trimmed(c.name)))
        faults.push_back("is a group not tied to its own title");
    if (!mustBeNamed(c.role))
        return faults;
    const std::string name = trimmed(c.name);
    if (name.empty())
        faults.push_back("has no name");
    if (!name.empty() && c.role == "combo box" && name == trimmed(c.value))
        faults.push_back("is named only by its value");
    if (!name.empty() && (c.role == "slider" || c.role == "spin button") &&
        (name == trimmed(c.value) || onlyDigits(name)))
        faults.push_back("is named only by its value");
    if (!c.labelledBy.empty() && name != trimmed(c.labelledBy.front()))
        faults.push_back("is named '" + c.name + "' but its caption reads '" + c.labelledBy.front() + "'");
    // A text just before a field reads as its caption, unless the field already says it as its
    // description or its value (the player's time beside its position).
    if (c.labelledBy.empty() && takesACaption(c.role) && c.labelBefore && !trimmed(*c.labelBefore).empty() &&
        name != trimmed(*c.labelBefore) && trimmed(c.description) != trimmed(*c.labelBefore) &&
        trimmed(c.value) != trimmed(*c.labelBefore))
        faults.push_back("follows the caption '" + *c.labelBefore + "' but is not named by it");
    return faults;
}

std::string describe(const AccessibleControl& c) {
    std::string line = "[" + c.role + "] '" + c.name + "'";
    if (!c.labelledBy.empty())
        line += " labelled by '" + c.labelledBy.front() + "'";
    if (!c.value.empty())
        line += " = '" + c.value + "'";
    if (!c.description.empty())
        line += " (" + c.description + ")";
    return line;
}

// --- The fixture --------------------------------------------------------------------------------

class ScreenNames : public ProgramFixture {
protected:
    void SetUp() override {
        if (!test::accessibleTreeReadable())
            GTEST_SKIP() << test::whyTreeUnreadable();
        ProgramFixture::SetUp();
    }

    void TearDown() override {
        const bool ran = frame || service;
        ProgramFixture::TearDown();
        if (ran)
            std::cout << "\n" << screens << " screens, " << controls << " controls read\n";
    }

    /// Reads `window` from outside, prints its controls under the screen's name, and fails for each
    /// control a screen reader could not tell the member about.
    std::vector<AccessibleControl> walk(const std::string& screen, const std::string& window) {
        test::pumpPending();
        auto read = test::readAccessibleControls(window);
        ++screens;
        controls += read.size();
        std::cout << "== " << screen << " (" << window << "): " << read.size() << " controls\n";
        for (const auto& c : read) {
            std::cout << "   " << describe(c) << "\n";
            for (const auto& fault : faultsOf(c))
                ADD_FAILURE() << screen << ": " << describe(c) << " " << fault << "\n    at " << c.path;
        }
        EXPECT_FALSE(read.empty()) << screen << ": nothing read in the window '" << window << "'";
        return read;
    }

    /// The main window once its current page has finished loading.
    std::vector<AccessibleControl> walkPage(const std::string& screen) {
        frame->Raise();
        test::pumpUntil([&] { return settled(frame.get()); });
        return walk(screen, utf8(frame->GetTitle()));
    }

    /// A modal dialog brought up by `open` (at once or when its data has come), read and closed.
    void walkModal(const std::string& screen, const std::function<void()>& open,
                   const std::function<void(wxDialog&)>& alsoInside = {}) {
        test::ModalWatch watch([&](GtkWidget* window) {
            auto* dialog = test::wxDialogOf(window);
            ASSERT_NE(dialog, nullptr) << screen << ": GTK's own box came up, not a dialog of the program's";
            test::pumpUntil([&] { return settled(dialog); });
            walk(screen, utf8(dialog->GetTitle()));
            if (alsoInside)
                alsoInside(*dialog);
        });
        open();
        EXPECT_TRUE(test::pumpUntil([&] { return watch.finished(); }, 45s));
        EXPECT_TRUE(watch.ran) << screen << ": its dialog did not come up";
    }

    int screens = 0;
    std::size_t controls = 0;
};

// --- Every screen ------------------------------------------------------------------------------

TEST_F(ScreenNames, EveryScreenNamesEveryControl) {
    // Home, a voxlet with its comments and the player bar, its transcript and its dialogs.
    frame->selectTab(Tab::Home);
    walkPage("Home");
    auto* voxletPage = openVoxletPage(kCanal);
    ASSERT_NE(voxletPage, nullptr);
    const auto voxlet = voxletPage->voxlet();
    controller->play(voxlet);
    test::pumpUntil([&] { return controller->currentVoxlet().has_value(); });
    // The length comes from the player's decoder; the bar's time shows it from its next refresh,
    // while the position slider tells it at once.
    test::pumpUntil([&] { return controller->contentPlayer().status().duration > 0; });
    frame->playerBar()->refresh();
    walkPage("Voxlet page, comments and player");
    walkModal("Edit voxlet", [&] { ui::editVoxlet(frame.get(), context, voxlet, {}); });
    walkModal(
        "Add to playlist", [&] { ui::addToPlaylist(frame.get(), context, voxlet, CancelToken{}); },
        [&](wxDialog& dialog) {
            walkModal("Name for a new playlist", [&] { press(buttonLabelled(&dialog, "New playlist…")); });
        });
    walkModal("Report", [&] {
        ui::reportContent(frame.get(), context, CancelToken{}, "voxlet", kBookClub, "this voxlet");
    });
    ui::openTranscript(context, voxlet);
    walkPage("Transcript");
    controller->stop();

    // The composer, its own window.
    auto* composer = openComposer();
    ASSERT_NE(composer, nullptr);
    walk("Composer", utf8(composer->GetTitle()));
    composer->closeWithoutAsking();
    test::pumpPending();

    // Profiles, their dialogs and follow lists.
    command(cmd::kProfile);
    auto* ownProfile = top<ui::ProfileView>();
    ASSERT_NE(ownProfile, nullptr);
    walkPage("Own profile");
    walkModal("Edit profile", [&] { ownProfile->editOwnProfile(); });
    walkModal("Photo description", [&] {
        ui::askPhotoDescription(frame.get(), "Describe the photo for people who can't see it.", "");
    });
    ui::openProfile(context, kMina);
    walkPage("Someone's profile");
    walkModal("Profile card", [&] { ui::showProfileCard(frame.get(), context, kMina, "Mina Castellanos"); });
    ui::openFollowList(context, authManager->userId(), ui::FollowListKind::Followers);
    walkPage("Followers");
    command(cmd::kFollowRequests);
    walkPage("Follow requests");

    command(cmd::kSearch);
    walkPage("Search");

    // Bubbles: the lists, a bubble, its members and the forms.
    command(cmd::kBubbles);
    auto* bubbles = top<ui::BubblesView>();
    ASSERT_NE(bubbles, nullptr);
    test::pumpUntil([&] { return bubbles->loaded(); });
    walkPage("Bubbles");
    walkModal("New bubble", [&] { bubbles->newBubble(); });
    press(buttonLabelled(bubbles, "Browse bubbles"));
    walkPage("Browse bubbles");
    ui::openBubble(context, "bb-open-mic");
    auto* bubble = top<ui::BubbleView>();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->bubble().has_value(); }));
    walkPage("Bubble");
    walkModal("Edit bubble",
              [&] { ui::editBubble(frame.get(), context, CancelToken{}, *bubble->bubble(), {}, {}); });
    walkModal("Invite to a bubble", [&] { bubble->invite(); });
    ui::openBubbleMembers(context, "bb-open-mic", std::nullopt);
    walkPage("Bubble members");

    // Playlists, one playlist and the form.
    ui::openPlaylists(context, authManager->userId());
    walkPage("Playlists");
    walkModal("New playlist", [&] { ui::editPlaylist(frame.get(), context, nullptr, {}); });
    auto* playlist = new ui::PlaylistView(context.stack, context, "pl-walks");
    playlist->init();
    context.stack->push(playlist);
    ASSERT_TRUE(test::pumpUntil([&] { return playlist->loaded(); }));
    walkPage("Playlist");
    walkModal("Edit playlist", [&] { press(playlist->editButton()); });

    // Games and a table against a bot.
    ui::openGames(context);
    walkPage("Games");
    const json table = post("/games/tables", {{"game_key", "noughts"},
                                              {"renderer", 1},
                                              {"venue", {{"type", "solo"}}},
                                              {"bots", json::array({{{"skill", "steady"}}})}});
    ASSERT_TRUE(table.contains("table")) << table.dump();
    ui::openGameTable(context, table["table"]["public_id"].get<std::string>(), "Noughts and Crosses");
    walkPage("Game table");
    walkModal("A choice of the toolkit's", [&] {
        ui::askChoice(frame.get(), "Play against bots", "How many bots?", {"One bot", "Two bots"}, 0);
    });
    walkModal("Game rules", [&] { ui::showGameRules(frame.get(), context, "noughts", CancelToken{}); });

    // Messages: the list, a conversation, a group's information and the people picker.
    frame->selectTab(Tab::Messages);
    walkPage("Messages");
    ui::openConversation(context, kDirect, "Mina Castellanos");
    walkPage("Conversation");
    ui::openConversationInfo(context, kGroup);
    walkPage("Conversation information");
    walkModal("People picker", [&] { command(cmd::kNewConversation); });

    frame->selectTab(Tab::Notifications);
    walkPage("Notifications");

    // Hangouts: the list, its forms, then the room as its host.
    frame->selectTab(Tab::Hangouts);
    auto* hangouts = top<ui::HangoutsView>();
    ASSERT_NE(hangouts, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return hangouts->source().count() > 0; }));
    walkPage("Hangouts");
    walkModal("New hangout", [&] { hangouts->startHangout(); });
    walkModal("Who is on stage", [&] { hangouts->peek(hangouts->source().rows.front()); });
    session->join(kRoom, "Book club");
    ASSERT_TRUE(test::pumpUntil([&] { return session->state() == hangout::HangoutState::Connected; }, 20s));
    frame->rebuildRoot(Tab::Hangouts);
    test::pumpUntil([&] { return session->isModerator(); });
    walkPage("Hangout room");
    walkModal("Edit hangout", [&] { ui::editHangout(frame.get(), context); });
    session->leave();

    // Every settings page, and the account's actions from the first.
    walkModal(
        "Settings, Account", [&] { command(cmd::kSettings); },
        [&](wxDialog& dialog) {
            auto* book = dynamic_cast<wxNotebook*>(dialog.FindWindow("notebook"));
            ASSERT_NE(book, nullptr);
            for (std::size_t i = 1; i < book->GetPageCount(); ++i) {
                book->SetSelection(i);
                test::pumpUntil([&] { return settled(book->GetPage(i)); });
                walk("Settings, " + utf8(book->GetPageText(i)), utf8(dialog.GetTitle()));
                if (book->GetPageText(i) == "Shortcuts")
                    walkModal("A global hotkey's key",
                              [&] { press(buttonLabelled(book->GetPage(i), "Change key\u2026")); });
            }
            walkModal("Change e-mail", [&] { ui::accountActions::changeEmail(&dialog, context); });
            walkModal("Delete account", [&] {
                ui::accountActions::deleteAccount(
                    &dialog, context, CancelToken{},
                    [](wxWindow*, const kit::QuestionOptions&) { return true; });
            });
        });

    walkModal("Problem report", [&] { openReportForm(); });
    walkModal("Licences", [&] { openLicences(); });
    walkModal("Update offer", [&] { openUpdateOffer(); });
    walkModal("Sign in", [&] { openSignIn(); });

    // The About box is the desktop's own window, shown without a modal loop.
    command(cmd::kAbout);
    GtkWidget* about = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_ABOUT_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                about = GTK_WIDGET(w->data);
        g_list_free(windows);
        return about != nullptr;
    }));
    walk("About", gtk_window_get_title(GTK_WINDOW(about)) ? gtk_window_get_title(GTK_WINDOW(about)) : "");
    gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_CLOSE);
    test::pumpPending();
}

// --- A list that failed to load -----------------------------------------------------------------

TEST_F(ScreenNames, AFailedListLoadIsAStatusThatWasSpoken) {
    frame->selectTab(Tab::Messages);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(frame.get()); }));
    transport.fail("/conversations");
    const auto heardBefore = announcer.spoken.size();
    command(cmd::kRefresh);
    const std::string lead = "Couldn't load conversations: ";
    ASSERT_TRUE(test::pumpUntil([&] {
        for (std::size_t i = heardBefore; i < announcer.spoken.size(); ++i)
            if (announcer.spoken[i].text.rfind(lead, 0) == 0)
                return true;
        return false;
    })) << "the failure was not spoken";
    const auto controlsRead = walk("Messages after a failed load", utf8(frame->GetTitle()));
    const auto status = std::find_if(controlsRead.begin(), controlsRead.end(),
                                     [&](const AccessibleControl& c) { return c.name.rfind(lead, 0) == 0; });
    ASSERT_NE(status, controlsRead.end()) << "the failure is not in the tree";
    EXPECT_EQ(status->role, "status bar") << "a screen reader finds the failure by the status role";
    const auto heard =
        std::find_if(announcer.spoken.begin() + static_cast<std::ptrdiff_t>(heardBefore),
                     announcer.spoken.end(), [&](const auto& s) { return s.text == status->name; });
    ASSERT_NE(heard, announcer.spoken.end()) << "heard something else than '" << status->name << "'";
    EXPECT_EQ(heard->mode, a11y::kInterrupt);
    transport.fail({});
}

} // namespace
} // namespace sonvela::app
