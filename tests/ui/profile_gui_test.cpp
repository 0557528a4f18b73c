// The profile page, the follow requests and the follow lists against the local service under Xvfb,
// signed in with the seeded account, read back through the accessible tree when an AT-SPI bus is
// there (run under with-a11y-bus). Leaves a picture of a profile page in the build's artifacts.

#include "a11y/accessible_object.h"
#include "core/named_thread.h"
#include "kit/view_stack.h"
#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "ui/conversations/conversation_view.h"
#include "ui/feeds/feed_view.h"
#include "ui/follow/follow_list_view.h"
#include "ui/follow/follow_requests_view.h"
#include "ui/profile/profile_view.h"
#include "voxlet_service_fixture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace sonvela::ui {
namespace {

using namespace servicetest;

constexpr const char* kKwame = "7d1f2c4e-0007-4a8e-9b1a-5c6d7e8f9007"; // asks for approval
constexpr const char* kMina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";

class ProfileGui : public VoxletServiceTest {
protected:
    /// The program's accessible tree as a screen reader gets it, or empty without an AT-SPI bus.
    std::string tree() {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return {};
        std::string output;
        std::atomic<bool> done{false};
        // The script's error output is joined to its normal output, so if it fails, its message
        // ends up in the text that treeHas prints.
        NamedThread reader("a11y-reader", [&] {
            const std::string command = std::string("/usr/bin/python3 ") +
                                        test::sourcePath("tests/ui/a11y_read.py").string() +
                                        " profile_gui_tests 2>&1";
            if (FILE* pipe = popen(command.c_str(), "r")) {
                char buffer[4096];
                // fgets returns at most 4095 characters at a time; appending the pieces puts a
                // longer line together again.
                while (std::fgets(buffer, sizeof buffer, pipe))
                    output += buffer;
                pclose(pipe);
            }
            // Set even when popen failed, so the wait below ends at once with an empty text and
            // not after 60 s. `output` needs no lock, as it is read only after the join.
            done = true;
        });
        // The program must keep answering the reader while it walks the tree.
        test::pumpUntil([&] { return done.load(); }, std::chrono::seconds(60));
        // Also needed when the wait has run out: the thread writes to locals of this function, so
        // it must have ended before they go.
        reader.join();
        return output;
    }

    /// Whether the tree holds the line part, when there is a tree to read.
    ::testing::AssertionResult treeHas(const std::string& part) {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return ::testing::AssertionSuccess(); // no bus: the controls were checked directly
        // Each call runs the reader afresh, so the answer is about the controls as they are now.
        const auto t = tree();
        if (t.find(part) != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << part << "\" in\n" << t;
    }

    // Null when the page on top is of another type, which is how a page that didn't open shows
    // itself.
    ProfileView* top() { return dynamic_cast<ProfileView*>(context.stack->top()); }

    // The button becomes enabled once the relationship read has ended, whether or not it
    // succeeded. A test that needs a successful read looks at state().relationship.
    static bool relationshipKnown(ProfileView* view) {
        return test::pumpUntil([&] { return view->followButton()->IsEnabled(); });
    }

    // A text box keeps its content in its value; the other controls used here show theirs as the
    // label.
    static std::string text(wxWindow* w) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(w))
            return utf8(box->GetValue());
        return utf8(w->GetLabel());
    }

    /// Runs `step` inside the next modal dialog's loop.
    static void inDialog(std::function<void(wxDialog&)> step) {
        wxTheApp->CallAfter([step] {
            wxDialog* dialog = nullptr;
            test::pumpUntil([&] {
                // The loop runs to the end, so with nested dialogs the one created last is taken.
                for (auto* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                        dialog = d;
                return dialog != nullptr;
            });
            // If no dialog opens in time the step is left out, and the strings it should have
            // filled stay empty for the test's checks to catch.
            if (dialog)
                step(*dialog);
        });
    }
};

TEST_F(ProfileGui, AMemberOpenedFromAFeedRowIsAskedToFollowAndTheCardSaysSo) {
    signIn();
    auto* feed = new FeedView(context.stack, context, FeedKind::Latest, "Latest", std::string());
    feed->init();
    context.stack->push(feed);
    // Not loading isn't enough by itself, since an empty feed would satisfy it; the test needs a
    // row.
    ASSERT_TRUE(test::pumpUntil([&] { return !feed->loading() && feed->source().count() > 0; }));
    // Optional because 0 is a valid row. The row is searched for by username, so the test doesn't
    // depend on the order of the feed.
    std::optional<std::size_t> row;
    for (std::size_t r = 0; r < feed->source().count(); ++r)
        if (feed->source().at(r).author.username == "kwame")
            row = r;
    ASSERT_TRUE(row);
    // The menu is filled for the selected row, so the selection decides whose profile is opened.
    feed->list()->select(*row);
    wxMenu menu;
    ASSERT_TRUE(feed->fillActions(menu));
    choose(menu, "&View profile");

    auto* view = top();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(relationshipKnown(view));
    // The counts are waited for separately, as an enabled follow button says nothing about them.
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().counts.has_value(); }));
    EXPECT_EQ(utf8(view->title()), "Kwame Asante");
    // This account approves its followers, so the button asks; on a profile without approval it
    // reads "Follow".
    EXPECT_EQ(text(view->followButton()), "Request to follow");
    EXPECT_EQ(text(view->followersButton()), "2 followers");
    EXPECT_FALSE(view->editButton()->IsShown());
    EXPECT_EQ(utf8(view->feed()->title()), "Voxlets");
    EXPECT_TRUE(treeHas("[push button] 'Request to follow'"));
    test::saveScreenPicture("profile-view.png", test::artifactsDir());

    click(view->followButton());
    ASSERT_TRUE(heard("Follow request sent"));
    // The spoken sentence and the new label are two separate effects, so each has its own wait.
    ASSERT_TRUE(test::pumpUntil([&] { return text(view->followButton()) == "Cancel follow request"; }));
    EXPECT_TRUE(treeHas("[push button] 'Cancel follow request'"));

    // The page's own summary leaves the follow state to its button; the card words it.
    std::string card;
    // Queued first, because showProfileCard below returns only after this step has closed the
    // card.
    inDialog([&card](wxDialog& dialog) {
        wxTextCtrl* summary = nullptr;
        // The summary box sits two levels below the dialog, inside a child of it.
        for (auto* w : dialog.GetChildren())
            for (auto* inner : w->GetChildren())
                if (auto* box = dynamic_cast<wxTextCtrl*>(inner))
                    summary = box;
        // The follow state may reach the card after it has opened. If it doesn't come in time,
        // whatever the box holds is still copied, and the failed check prints it.
        test::pumpUntil([&] {
            return summary &&
                   utf8(summary->GetValue()).find("You've asked to follow them") != std::string::npos;
        });
        if (summary)
            card = utf8(summary->GetValue());
        dialog.EndModal(wxID_OK);
    });
    showProfileCard(view, context, kKwame, "Kwame Asante");
    // Still 2 followers, as before the request: asking doesn't count as following until it is
    // accepted.
    EXPECT_NE(card.find("Kwame Asante, @kwame\nPronouns: he/him\n2 followers, 0 following\n"
                        "You've asked to follow them"),
              std::string::npos)
        << card;

    // The same button now withdraws the request, since its action goes with its label.
    click(view->followButton());
    ASSERT_TRUE(heard("Follow request cancelled"));
    ASSERT_TRUE(test::pumpUntil([&] { return text(view->followButton()) == "Request to follow"; }));
}

TEST_F(ProfileGui, AcceptingTheSeededRequestMovesThePersonToTheFollowers) {
    signIn();
    openFollowRequests(context);
    auto* requests = dynamic_cast<FollowRequestsView*>(context.stack->top());
    ASSERT_NE(requests, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return requests->source().count() == 1; }));
    EXPECT_EQ(utf8(requests->source().text(0)), "Noor Haddad, @noor, asked about 2 hours ago");
    EXPECT_EQ(utf8(requests->statusText()), "1 follow request");
    EXPECT_TRUE(treeHas("'Noor Haddad, @noor, asked about 2 hours ago'"));

    auto menu = requests->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "&Accept");
    // The order matters: the result of the action is said first, and only then that the list is
    // empty, so the second sentence doesn't hide the first.
    ASSERT_TRUE(
        heardInTurn({"Request accepted", "No follow requests. People who ask to follow you appear here."}));
    // No wait is needed here, because the sentence about the empty list has already been heard.
    EXPECT_EQ(requests->source().count(), 0u);
    EXPECT_EQ(utf8(requests->statusText()), "No follow requests. People who ask to follow you appear here.");
    EXPECT_TRUE(treeHas("'No follow requests. People who ask to follow you appear here.'"));

    openFollowList(context, account.userId, FollowListKind::Followers);
    auto* followers = dynamic_cast<FollowListView*>(context.stack->top());
    ASSERT_NE(followers, nullptr);
    // Waits for the exact number, with the newly accepted person included.
    ASSERT_TRUE(test::pumpUntil([&] { return followers->source().count() == 3; }));
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < followers->source().count(); ++r)
        rows.push_back(utf8(followers->source().text(r)));
    // Accepting makes Noor a follower of this account, not the other way round, hence "Not
    // following". The row is searched for, so its place in the list is left open.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Noor Haddad, Not following"), rows.end());
    EXPECT_EQ(utf8(followers->statusText()), "3 followers");
    EXPECT_TRUE(treeHas("'Noor Haddad, Not following'"));

    // A new request told live reloads an open requests page.
    openFollowRequests(context);
    auto* again = dynamic_cast<FollowRequestsView*>(context.stack->top());
    // The end of loading is waited for first, because a count of 0 would also hold before the
    // first answer has arrived.
    ASSERT_TRUE(test::pumpUntil([&] { return !again->paging().loading; }));
    EXPECT_EQ(again->source().count(), 0u);
}

TEST_F(ProfileGui, AConfirmedBlockHidesFollowAndTheSummarySaysSo) {
    signIn();
    openProfile(context, kMina);
    auto* view = top();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(relationshipKnown(view));
    // The signed-in account already follows Mina, which lets the end of this test show that the
    // follow is gone.
    EXPECT_EQ(text(view->followButton()), "Unfollow");
    std::vector<std::string> asked;
    // Takes the place of the confirmation: it notes the title and answers yes, so there is no
    // dialog to work.
    view->ask = [&](wxWindow*, const kit::QuestionOptions& q) {
        asked.push_back(utf8(q.title));
        return true;
    };
    auto menu = view->makeMoreMenu();
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"&Block…", "&Report…"}));
    // The ellipsis isn't ASCII, so the label is converted explicitly from UTF-8 and not by way of
    // the locale, which could garble it and miss the menu item.
    choose(*menu, wxString::FromUTF8("&Block…"));
    // The question is asked while the menu choice is being handled, so it can be checked without
    // waiting.
    EXPECT_EQ(asked, std::vector<std::string>{"Block Mina Castellanos?"});
    ASSERT_TRUE(heard("Blocked Mina Castellanos"));
    ASSERT_TRUE(test::pumpUntil([&] { return !view->followButton()->IsShown(); }));
    EXPECT_NE(text(view->summary()).find("You've blocked this person"), std::string::npos);
    EXPECT_TRUE(treeHas("You've blocked this person"));
    // The menu is built from the state at the time of the call. It is made anew once the button is
    // enabled, as the old one still offers Block.
    ASSERT_TRUE(test::pumpUntil([&] { return view->moreButton()->IsEnabled(); }));
    menu = view->makeMoreMenu();
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"Un&block…", "&Report…"}));

    choose(*menu, wxString::FromUTF8("Un&block…"));
    ASSERT_TRUE(heard("Unblocked Mina Castellanos"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->followButton()->IsShown(); }));
    EXPECT_EQ(text(view->followButton()), "Follow") << "the block ended the follow";
}

// A relationship that can't be read leaves the page working as for no relation, says so in its
// status line, and the refresh key reads it again.
TEST_F(ProfileGui, AFailedRelationshipReadKeepsFollowAndMoreAndRefreshReadsItAgain) {
    signIn();
    // Only the relationship request gets this made-up answer. Returning nullopt lets the others
    // through to the service, so the rest of the page loads as usual.
    transport.steer([](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.url.find("/relationship") == std::string::npos)
            return std::nullopt;
        // This is an answer with an error status, not a failed connection, so the message in its
        // JSON is available and turns up in the status line.
        return http::HttpResponse{
            500,
            {},
            R"({"success":false,"error":{"code":"INTERNAL","message":"The service is having a moment"}})",
            r.url};
    });
    openProfile(context, kMina);
    auto* view = top();
    ASSERT_NE(view, nullptr);
    const std::string status = "Couldn't load whether you follow or block this person: The service is having "
                               "a moment. Press F5 to try again.";
    ASSERT_TRUE(test::pumpUntil([&] { return text(view->statusLine()) == status; }));
    EXPECT_TRUE(view->statusLine()->IsShown());
    // Everything spoken so far is searched, since another sentence may have come after this one.
    EXPECT_TRUE(std::any_of(announcer.spoken.begin(), announcer.spoken.end(), [&](const auto& said) {
        return said.text == status;
    })) << "the page on screen says it";
    EXPECT_TRUE(view->followButton()->IsEnabled());
    EXPECT_TRUE(view->moreButton()->IsEnabled());
    // The account does follow Mina, but the page can't know that yet and falls back to the label
    // for no relation. After the refresh below it turns to "Unfollow".
    EXPECT_EQ(text(view->followButton()), "Follow");
    auto menu = view->makeMoreMenu();
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"&Block…", "&Report…"}));
    EXPECT_TRUE(treeHas(status));

    // An empty function ends the steering, so from here on the relationship request reaches the
    // service.
    transport.steer({});
    const std::string reads = std::string("/profiles/") + kMina + "/relationship";
    // The failed read may be in this count already, so only the difference is checked: exactly one
    // more after the reload.
    const auto before = transport.seen(reads);
    view->reload(); // what View › Refresh (F5) calls on the page on top
    // relationshipKnown wouldn't do here, because the failed read has already left the button
    // enabled. The relationship itself stays empty until a read succeeds.
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().relationship.has_value(); }));
    EXPECT_EQ(transport.seen(reads), before + 1);
    ASSERT_TRUE(test::pumpUntil([&] { return text(view->followButton()) == "Unfollow"; }));
    EXPECT_TRUE(view->followButton()->IsEnabled());
    // A successful read both hides the line and empties it, so no old sentence is left behind in a
    // hidden control.
    EXPECT_FALSE(view->statusLine()->IsShown());
    EXPECT_TRUE(text(view->statusLine()).empty());
}

// F5 on a relationship that still can't be read says so again: the key must not seem to do nothing.
TEST_F(ProfileGui, RefreshOnARelationshipThatStillFailsSaysItAgain) {
    signIn();
    // Stays in place to the end of the test, so the read after the refresh fails in the same way
    // as the first.
    transport.steer([](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.url.find("/relationship") == std::string::npos)
            return std::nullopt;
        return http::HttpResponse{
            500, {}, R"({"success":false,"error":{"code":"INTERNAL","message":"Still resting"}})", r.url};
    });
    openProfile(context, kMina);
    auto* view = top();
    ASSERT_NE(view, nullptr);
    const std::string status =
        "Couldn't load whether you follow or block this person: Still resting. Press F5 to try again.";
    // Counts exact matches over all that was spoken, afresh at each call, so it can be used inside
    // the waits.
    const auto timesSaid = [&] {
        return std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                             [&](const auto& said) { return said.text == status; });
    };
    // Exactly one before the refresh; a second one can then only come after it.
    ASSERT_TRUE(test::pumpUntil([&] { return timesSaid() == 1; }));
    const std::string reads = std::string("/profiles/") + kMina + "/relationship";
    const auto before = transport.seen(reads);
    view->reload(); // what View › Refresh (F5) calls on the page on top
    // Both conditions stand in one wait because the request goes out before its failure can be
    // spoken. Checking for the request alone would look too early.
    ASSERT_TRUE(test::pumpUntil([&] { return transport.seen(reads) == before + 1 && timesSaid() == 2; }))
        << "said " << timesSaid() << " times";
    EXPECT_EQ(text(view->statusLine()), status);
}

TEST_F(ProfileGui, MessageOpensTheDirectConversationAndTheOwnPageHasNone) {
    signIn();
    openProfile(context, kMina);
    auto* view = top();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(relationshipKnown(view));
    ASSERT_TRUE(view->messageButton()->IsShown());
    click(view->messageButton());
    // The conversation opens some time after the click, so the wait is for the type of the page on
    // top to change.
    ASSERT_TRUE(
        test::pumpUntil([&] { return dynamic_cast<ConversationView*>(context.stack->top()) != nullptr; }));
    auto* conversation = dynamic_cast<ConversationView*>(context.stack->top());
    EXPECT_EQ(conversation->conversationId(), 101) << "the existing chat with Mina";
    EXPECT_EQ(utf8(conversation->title()), "Mina Castellanos");

    // Opened on top of the conversation. If it didn't open, top() would find the conversation
    // there and return null.
    openProfile(context, account.userId);
    auto* own = top();
    ASSERT_NE(own, nullptr);
    // The visible edit button shows that the page knows whose it is. Only then does a hidden
    // message button mean anything.
    ASSERT_TRUE(test::pumpUntil([&] { return own->editButton()->IsShown(); }));
    EXPECT_FALSE(own->messageButton()->IsShown());
}

TEST_F(ProfileGui, EditingTheOwnProfileShowsTheChangeWithoutAReload) {
    signIn();
    openProfile(context, account.userId);
    auto* view = top();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().profile.has_value(); }));
    EXPECT_TRUE(view->editButton()->IsShown());
    // Following, blocking and reporting make no sense on one's own page, so both buttons are
    // hidden and the edit button takes their place.
    EXPECT_FALSE(view->followButton()->IsShown());
    EXPECT_FALSE(view->moreButton()->IsShown());
    EXPECT_EQ(utf8(view->feed()->title()), "Your voxlets");
    // The pins are waited for separately from the profile, as having the one doesn't mean the
    // other has loaded.
    ASSERT_TRUE(test::pumpUntil([&] { return view->pins().count() == 1; }));
    EXPECT_EQ(view->pins().at(0).public_id, kCanal);

    inDialog([](wxDialog& dialog) {
        auto* name = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("full_name", &dialog));
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        // Without its controls the form can't be worked. Closing it lets editOwnProfile return,
        // and the checks after it then fail instead of the test hanging.
        if (!name || !ok) {
            dialog.EndModal(wxID_CANCEL);
            return;
        }
        // The spaces around the name are there to be trimmed: the title checked below is "River
        // O.".
        name->SetValue("  River O.  ");
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(ok);
        // The step doesn't close the dialog itself. An accepted save has to do that, or
        // editOwnProfile wouldn't return.
        ok->ProcessWindowEvent(press);
    });
    // Holds the number of sentences spoken so far, which proves below that something new was said
    // during the edit.
    const auto requestsBefore = announcer.spoken.size();
    view->editOwnProfile();
    ASSERT_GT(announcer.spoken.size(), requestsBefore);
    // Checked without waiting: by the time editOwnProfile returns, the save has been answered and
    // announced.
    EXPECT_EQ(announcer.lastText(), "Profile updated");
    EXPECT_EQ(utf8(view->title()), "River O.");
    // Only the beginning is compared, name and username with "(you)"; the rest of the summary is
    // left open.
    EXPECT_EQ(text(view->summary()).rfind("River O., @river (you)\n", 0), 0u) << text(view->summary());
    EXPECT_TRUE(treeHas("River O., @river (you)"));
}

TEST_F(ProfileGui, TheEditorChecksBeforeSendingAndCountsAnEmojiAsTwo) {
    signIn();
    openProfile(context, account.userId);
    auto* view = top();
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().profile.has_value(); }));
    // Filled while the dialog is open and checked after it has closed, when its controls may no
    // longer be used.
    struct Seen {
        std::string username; ///< the box after typing 19 letters and an emoji
        std::string focused;
        std::string spoken;
    } seen;
    inDialog([this, &seen](wxDialog& dialog) {
        const auto box = [&](const char* name) {
            return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, &dialog));
        };
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        if (!box("username") || !box("bio") || !ok) {
            dialog.EndModal(wxID_CANCEL);
            return;
        }
        // The emoji is one character but two UTF-16 units, so 19 + 2 = 21 goes over the limit of
        // 20. The box must drop it whole, as keeping half of the pair would leave broken text.
        box("username")->SetValue(wxString::FromUTF8(std::string(19, 'a') + "\xF0\x9F\x98\x80"));
        seen.username = utf8(box("username")->GetValue());
        // A valid username again, so that the bio is the one thing left to refuse.
        box("username")->SetValue("river");
        // Spaces alone count as an empty bio, and so as an attempt to remove the stored one.
        box("bio")->SetValue("  ");
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(ok);
        ok->ProcessWindowEvent(press);
        // The check runs while the press is being handled, so its sentence is there at once.
        seen.spoken = announcer.lastText();
        if (auto* focus = wxWindow::FindFocus())
            seen.focused = utf8(focus->GetName());
        // A refused form stays open, so the step has to close it.
        dialog.EndModal(wxID_CANCEL);
    });
    view->editOwnProfile();
    EXPECT_EQ(seen.username, std::string(19, 'a')) << "the emoji would make 21 units";
    EXPECT_EQ(seen.spoken, "Your bio can't be removed yet, only changed.");
    EXPECT_EQ(seen.focused, "bio");
    // Asks the service directly, past the program and its state, so the answer is what is really
    // stored.
    httplib::Client client("127.0.0.1", service->ports().api);
    const auto stored = client.Get("/profiles/" + account.userId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(json::parse(stored->body)["data"]["bio"],
              "Field recordings, early mornings, long walks by the canal.")
        << "a refused check sends nothing";
    EXPECT_EQ(utf8(view->title()), "River Okafor");
}

TEST_F(ProfileGui, AnEditorRefusalStandsInTheFormAndOnItsField) {
    signIn();
    openProfile(context, account.userId);
    auto* view = top();
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().profile.has_value(); }));
    std::string spoken, shown, described, afterFix;
    inDialog([&](wxDialog& dialog) {
        auto* username = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("username", &dialog));
        auto* line = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("error", &dialog));
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        if (!username || !line || !ok) {
            dialog.EndModal(wxID_CANCEL);
            return;
        }
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(ok);
        // Two letters, one fewer than the least allowed.
        username->SetValue("ab");
        ok->ProcessWindowEvent(press);
        spoken = announcer.lastText();
        shown = utf8(line->GetLabelText());
        // The description is what a screen reader adds when the focus reaches the box, so the
        // refusal is expected there as well as in the visible line.
        described = a11y::accessibleDescription(username);
        // Mended and tried again, the old sentence no longer stands on the field.
        username->SetValue("river");
        auto* bio = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("bio", &dialog));
        // A blank bio gets the second press refused too, so the form stays open and nothing is
        // sent. The username passes this time, and its description must be empty although the form
        // as a whole was refused.
        bio->SetValue("  ");
        ok->ProcessWindowEvent(press);
        afterFix = a11y::accessibleDescription(username);
        dialog.EndModal(wxID_CANCEL);
    });
    view->editOwnProfile();
    EXPECT_EQ(spoken.rfind("A username needs 3 to 20 letters", 0), 0u) << spoken;
    EXPECT_EQ(shown, spoken) << "the refusal stays on screen, where it can be read again";
    EXPECT_EQ(described, spoken) << "and is said again as the focus reaches the box";
    EXPECT_EQ(afterFix, "");
}

TEST_F(ProfileGui, TheOwnerUnpinsAndAGuestSeesNoMemberButtons) {
    signIn();
    openProfile(context, account.userId);
    auto* view = top();
    ASSERT_TRUE(test::pumpUntil([&] { return view->pins().count() == 1; }));
    // The list is on screen only while there is something pinned; after the last pin goes it is
    // hidden.
    EXPECT_TRUE(view->pinsList()->window()->IsShown());
    // No row is selected here first, so the list must have its single pin selected by itself.
    view->unpinSelected();
    ASSERT_TRUE(heard("Unpinned"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->pins().count() == 0; }));
    EXPECT_FALSE(view->pinsList()->window()->IsShown());

    authManager->signOut();
    // The profile is opened only after the sign-out is complete, so that it is loaded as for a
    // guest.
    ASSERT_TRUE(test::pumpUntil([&] { return authManager->state() == auth::AuthState::SignedOut; }));
    openProfile(context, kMina);
    auto* guest = top();
    // The counts are the sign that a guest's page has loaded. relationshipKnown can't serve here,
    // since a guest has no relationship to read.
    ASSERT_TRUE(test::pumpUntil([&] { return guest->state().counts.has_value(); }));
    EXPECT_FALSE(guest->followButton()->IsShown());
    EXPECT_FALSE(guest->moreButton()->IsShown());
    EXPECT_FALSE(guest->editButton()->IsShown());
    EXPECT_FALSE(guest->state().relationship);
    EXPECT_EQ(text(guest->followersButton()), "1 follower");
}

// The editor closes while its save is on the way; whichever comes first, the page takes the saved
// profile (the reply may be handled before or after the modal loop has returned).
TEST_F(ProfileGui, AnEditSavedAsTheEditorClosesStillReachesThePage) {
    signIn();
    openProfile(context, account.userId);
    auto* view = top();
    ASSERT_TRUE(test::pumpUntil([&] { return view->state().profile.has_value(); }));
    // Presses OK and closes the dialog with Cancel straight away, without waiting for the reply.
    // The cancel code must not make the page drop an edit that was already sent.
    inDialog([](wxDialog& dialog) {
        auto* name = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("full_name", &dialog));
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        if (name && ok) {
            name->SetValue("River Late");
            wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
            press.SetEventObject(ok);
            ok->ProcessWindowEvent(press);
        }
        dialog.EndModal(wxID_CANCEL);
    });
    view->editOwnProfile();
    // Unlike after an ordinary edit, the new title has to be waited for, because the reply may
    // come only after editOwnProfile has returned.
    ASSERT_TRUE(test::pumpUntil([&] { return utf8(view->title()) == "River Late"; }));
}

} // namespace
} // namespace sonvela::ui
