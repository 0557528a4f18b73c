// Bubbles and playlists against the local service under Xvfb, signed in with the seeded account,
// read back through the accessible tree when an AT-SPI bus is there (run under with-a11y-bus).
// Leaves pictures of a bubble page and a playlist page in the build's artifacts.

#include "a11y/accessible_object.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/requests/playlist_requests.h"
#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "ui/bubbles/bubble_form.h"
#include "ui/bubbles/bubble_invites.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/bubbles/bubbles_view.h"
#include "ui/feeds/feed_view.h"
#include "ui/people_picker/people_picker.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_picker.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/search/search_view.h"
#include "voxlet_service_fixture.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <chrono>
#include <thread>

namespace sonvela::ui::servicetest {
namespace {

// Drives the real pages on context.stack: a test calls a view's methods or sends it wx events,
// pumps the event loop until an answer has changed the state, then checks the page, the
// announcer's log and what the service stores. Dialogs are modal and block their caller, so a hook
// set beforehand queues the steps that run inside the dialog. The playlist edit tests hold back
// chosen answers in the transport to fix the order in which replies arrive. Checks on the
// accessible tree are skipped when it can't be read.
constexpr const char* kRain = "vx-rain-market";

class BubblesGui : public VoxletServiceTest {
protected:
    // The hooks are shared by the whole program and often capture a test's locals, so they are
    // emptied even when a failed assertion left the test before its own clean-up.
    void TearDown() override {
        bubbleFormHook() = {};
        inviteDialogHook() = {};
        playlistDialogHook() = {};
        VoxletServiceTest::TearDown();
    }

    // Null when the top page is of another type, so each caller checks the pointer before using
    // it.
    template <typename T> T* top() { return dynamic_cast<T*>(context.stack->top()); }

    // Sends the click straight to the handler, which has finished by the time this returns; no
    // pointer or focus is involved. A null button fails the test but leaves just this function.
    static void press(wxWindow* button) {
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    /// The dialog's affirmative button.
    static wxWindow* okOf(wxDialog& dialog) { return dialog.FindWindow(wxID_OK); }

    // Depth first, each child before its own descendants, in the order wx lists them. Tests rely
    // on that order when they take boxes[0] or the first button. The root itself isn't included.
    template <typename T> static std::vector<T*> all(wxWindow* root) {
        std::vector<T*> out;
        for (auto* child : root->GetChildren()) {
            if (auto* t = dynamic_cast<T*>(child))
                out.push_back(t);
            for (auto* inner : all<T>(child))
                out.push_back(inner);
        }
        return out;
    }

    // Looks for the exact text anywhere in the log, so words from an earlier step count too. Clear
    // announcer.spoken first when the same sentence is expected twice.
    bool spoke(const std::string& text) {
        return test::pumpUntil([&] {
            for (const auto& s : announcer.spoken)
                if (s.text == text)
                    return true;
            return false;
        });
    }

    json dev(const std::string& path, const json& body) {
        // A client of its own, apart from the transport under test, so these calls are neither
        // held back nor counted there.
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Post(path, body.dump(), "application/json");
        EXPECT_TRUE(reply && reply->status < 300) << path;
        // Parsing with exceptions off gives a discarded value for a malformed reply, and a call
        // that got no reply gives null; neither throws.
        return reply ? json::parse(reply->body, nullptr, false) : json();
    }

    /// Runs the playlist picker over a voxlet's page through its menu; `step` acts inside the dialog,
    /// which opens once the member's playlists have come.
    void pickPlaylists(const std::string& voxletId,
                       std::function<void(kit::FormDialog&, PlaylistPicker&)> step) {
        auto* view = open(voxletId);
        ASSERT_NE(view, nullptr);
        bool closed = false;
        playlistDialogHook() = [step, &closed](kit::FormDialog& dialog, PlaylistPicker& picker) {
            // Queued, not run in the hook: the step waits on events and EndModal needs the
            // dialog's modal loop, so both have to happen once that loop is running.
            dialog.CallAfter([&dialog, &picker, step, &closed] {
                step(dialog, picker);
                // Reached even when an ASSERT in the step fails, because that returns from the
                // step's own lambda. The dialog therefore closes and the test can't hang on it.
                dialog.EndModal(wxID_OK);
                closed = true;
            });
        };
        auto menu = view->makeMoreMenu();
        choose(*menu, wxString::FromUTF8("&Add to playlist…"));
        ASSERT_TRUE(test::pumpUntil([&] { return closed; }, std::chrono::seconds(30)));
        // The hook refers to the local variable closed and mustn't outlive this call.
        playlistDialogHook() = {};
        // Takes the voxlet's page off again, so each call leaves the stack as it found it.
        context.stack->pop();
    }

    /// Adds the canal voxlet to the member's "pl-walks", after the rain one, straight at the service.
    void addCanalToWalks() {
        std::optional<Result<sdk::models::PlaylistItemActionResponse>> added;
        api->call<sdk::models::PlaylistItemActionResponse>(
            sdk::addToPlaylistRequest("pl-walks", {kCanal}), CancelToken(),
            [&](Result<sdk::models::PlaylistItemActionResponse> r) { added = std::move(r); });
        // The callback writes into a local variable, so this must not return before the answer is
        // in.
        ASSERT_TRUE(test::pumpUntil([&] { return added.has_value(); }));
        ASSERT_TRUE(added->ok()) << added->error().message;
    }

    /// The page of "pl-walks", pushed on the stack, once it has loaded.
    PlaylistView* openWalks() {
        auto* page = new PlaylistView(context.stack, context, "pl-walks");
        page->init();
        context.stack->push(page);
        // EXPECT, because ASSERT can't be used in a function that returns a value. After a timeout
        // the caller still gets the page, not yet loaded.
        EXPECT_TRUE(test::pumpUntil([&] { return page->loaded(); }));
        return page;
    }

    /// Pops the top page, `page`, and waits until it is destroyed, which is at idle time.
    void popUntilGone(wxWindow* page) {
        // Turns null when the window is destroyed, which makes it possible to ask about the page
        // without touching freed memory.
        wxWeakRef<wxWindow> alive(page);
        ASSERT_TRUE(context.stack->pop());
        ASSERT_TRUE(test::pumpUntil([&] {
            // Run by hand so that the idle-time deletion happens while the test is waiting for it.
            wxTheApp->ProcessIdle();
            return !alive;
        }));
    }

    /// The service's "pl-walks" holds the rain voxlet alone.
    void expectWalksHoldRainAlone() {
        std::optional<Result<sdk::models::PlaylistDetailResponse>> stored;
        // Asks the service afresh instead of reading a page, so it shows what was stored and not
        // what a view believes.
        api->call<sdk::models::PlaylistDetailResponse>(
            sdk::playlistRequest("pl-walks"), CancelToken(),
            [&](Result<sdk::models::PlaylistDetailResponse> r) { stored = std::move(r); });
        ASSERT_TRUE(test::pumpUntil([&] { return stored.has_value(); }));
        ASSERT_TRUE(stored->ok()) << stored->error().message;
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(stored->value().data.items.size(), 1u);
        EXPECT_EQ(stored->value().data.items.front().public_id, kRain);
    }

    // Empty when the accessible tree can't be read; callers then skip their tree checks instead of
    // failing them.
    std::string treeOrEmpty() {
        return test::accessibleTreeReadable() ? test::readAccessibleTree() : std::string();
    }
};

TEST_F(BubblesGui, APlaylistMadeFromAVoxletsMenuOpensMovesAndPlays) {
    signIn();
    // A new playlist from the canal voxlet's menu, with the voxlet in it.
    pickPlaylists(kCanal, [this](kit::FormDialog& dialog, PlaylistPicker& picker) {
        ASSERT_TRUE(test::pumpUntil([&] { return picker.list->GetCount() >= 1; }));
        // Has to be queued before onNewPlaylist, which asks for the name in a modal dialog and
        // doesn't return until that is closed. This code runs inside that dialog's loop and
        // answers it.
        dialog.CallAfter([] {
            wxTextEntryDialog* ask = nullptr;
            test::pumpUntil([&] {
                for (auto* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxTextEntryDialog*>(w); d && d->IsModal())
                        ask = d;
                // Requiring IsModal above means the dialog is already in its loop, so EndModal
                // below is allowed.
                return ask != nullptr;
            });
            ASSERT_NE(ask, nullptr);
            ask->SetValue("Canal walks");
            ask->EndModal(wxID_OK);
        });
        picker.onNewPlaylist();
        ASSERT_TRUE(heard("Added to Canal walks"));
    });
    // The rain voxlet joins it from its own menu; the first addition's words must not stand for it.
    announcer.spoken.clear();
    pickPlaylists(kRain, [this](kit::FormDialog&, PlaylistPicker& picker) {
        ASSERT_TRUE(test::pumpUntil([&] { return picker.list->GetCount() >= 2; }));
        for (unsigned row = 0; row < picker.list->GetCount(); ++row)
            if (picker.list->GetString(row).StartsWith("Canal walks")) {
                // Check changes the mark without sending an event, so the event a real click would
                // cause is built and sent by hand, with the row in its integer.
                picker.list->Check(row, true);
                wxCommandEvent event(wxEVT_CHECKLISTBOX, picker.list->GetId());
                event.SetInt(static_cast<int>(row));
                event.SetEventObject(picker.list);
                picker.list->ProcessWindowEvent(event);
            }
        ASSERT_TRUE(heard("Added to Canal walks"));
    });
    // With a screen reader running, the list's own mark says each change, and the program nothing.
    announcer.spoken.clear();
    announcer.screenReader = true;
    pickPlaylists(kRain, [this](kit::FormDialog&, PlaylistPicker& picker) {
        ASSERT_TRUE(test::pumpUntil([&] { return picker.list->GetCount() >= 2; }));
        picker.list->SetFocus();
        test::pumpUntil([&] { return wxWindow::FindFocus() == picker.list; });
        // Looked up again for each pass, since a refresh makes the rows anew and a remembered
        // index could point at another playlist.
        const auto canalRow = [&] {
            for (unsigned row = 0; row < picker.list->GetCount(); ++row)
                if (picker.list->GetString(row).StartsWith("Canal walks"))
                    return row;
            return 0u;
        };
        // The rain voxlet is already in the list from the step before, so it is taken out first
        // and then put back. The playlist ends with 2 voxlets, as the checks further down expect.
        for (const bool checked : {false, true}) {
            const unsigned row = canalRow();
            picker.list->Check(row, checked);
            wxCommandEvent event(wxEVT_CHECKLISTBOX, picker.list->GetId());
            event.SetInt(static_cast<int>(row));
            event.SetEventObject(picker.list);
            picker.list->ProcessWindowEvent(event);
            // The answer has come once the rows, made again, count it.
            const wxString counted = checked ? "Canal walks, 2 voxlets" : "Canal walks, 1 voxlet";
            ASSERT_TRUE(test::pumpUntil([&] {
                picker.refresh();
                return picker.list->FindString(counted) != wxNOT_FOUND;
            }));
        }
        // Both changes are done by now, so an empty log covers the removal as well as the
        // addition.
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{});
    });
    // Back to no screen reader, or the spoken confirmations expected below would not come.
    announcer.screenReader = false;

    openPlaylists(context, account.userId);
    auto* lists = top<PlaylistsView>();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(utf8(lists->title()), "Your playlists");
    ASSERT_TRUE(test::pumpUntil([&] { return lists->source().count() == 2; }));
    EXPECT_EQ(utf8(lists->statusText()), "2 playlists");
    // Found by its text, so the test doesn't depend on how the two playlists are sorted.
    std::optional<std::size_t> row;
    for (std::size_t r = 0; r < lists->source().count(); ++r)
        if (utf8(lists->source().text(r)) == "Canal walks, 2 voxlets, Private")
            row = r;
    ASSERT_TRUE(row) << utf8(lists->source().text(0)) << " / " << utf8(lists->source().text(1));
    lists->open(*row);

    auto* page = top<PlaylistView>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page->loaded(); }));
    EXPECT_EQ(utf8(page->title()), "Canal walks");
    EXPECT_EQ(utf8(page->summaryText()), "Canal walks\nBy River Okafor\n2 voxlets, Private");
    EXPECT_TRUE(page->editButton()->IsShown());
    // The canal voxlet was there when the playlist was made and the rain one was added after it,
    // so it stands first before the move.
    ASSERT_EQ(page->source().items.front().public_id, kCanal);
    page->list()->select(0);
    page->list()->focus();

    wxKeyEvent altDown(wxEVT_KEY_DOWN);
    altDown.m_keyCode = WXK_DOWN;
    altDown.SetAltDown(true);
    // True means the key was used. At the end of the list it is still used, to say "Already last",
    // though nothing moves.
    ASSERT_TRUE(page->list()->onKey(altDown));
    ASSERT_TRUE(heard("Moved to position 2 of 2"));
    EXPECT_EQ(page->source().items.back().public_id, kCanal);
    EXPECT_EQ(page->list()->selection(), std::optional<std::size_t>(1)) << "the selection follows the voxlet";
    ASSERT_TRUE(page->list()->onKey(altDown));
    ASSERT_TRUE(heard("Already last"));
    // With a screen reader the focused row, moved, is read with its new position: said once, by it.
    if (wxWindow::FindFocus() == page->list()->window()) {
        announcer.screenReader = true;
        announcer.spoken.clear();
        wxKeyEvent altUp(wxEVT_KEY_DOWN);
        altUp.m_keyCode = WXK_UP;
        altUp.SetAltDown(true);
        ASSERT_TRUE(page->list()->onKey(altUp));
        ASSERT_TRUE(test::pumpUntil([&] { return page->source().items.front().public_id == kCanal; }));
        // Undoes the move up, so that the order is rain, canal again for the check on the reopened
        // page.
        ASSERT_TRUE(page->list()->onKey(altDown));
        ASSERT_TRUE(test::pumpUntil([&] { return page->source().items.back().public_id == kCanal; }));
        // Lets an announcement still in the queue arrive, since the next check is that none was
        // made.
        test::pumpPending();
        for (const auto& text : announcer.texts())
            EXPECT_EQ(text.rfind("Moved to position", 0), std::string::npos) << text;
        EXPECT_EQ(page->list()->selection(), std::optional<std::size_t>(1));
        announcer.screenReader = false;
    }

    // Opened again, the playlist comes in the order the service now holds.
    context.stack->pop();
    lists->open(*row);
    // Fetched again: the earlier pointer belongs to the page that was just popped.
    page = top<PlaylistView>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page->loaded(); }));
    ASSERT_EQ(page->source().items.size(), 2u);
    EXPECT_EQ(page->source().items.front().public_id, kRain);
    frame->Raise();
    test::saveScreenPicture("playlist.png", test::artifactsDir());
    const auto tree = treeOrEmpty();
    if (!tree.empty()) {
        EXPECT_NE(tree.find("'Voxlets in this playlist'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("[push button] 'Play all'"), std::string::npos) << tree;
    }

    // Taken by position, so the button must stay the first one the page creates.
    press(all<wxButton>(page).front()); // Play all
    ASSERT_TRUE(test::pumpUntil([&] { return controller->currentVoxlet().has_value(); }));
    EXPECT_EQ(controller->currentVoxlet()->public_id, kRain) << "the queue starts at the first shown voxlet";
}

// The member moves a voxlet and takes another out before the move is answered; the move's answer
// must not bring the removed voxlet back.
TEST_F(BubblesGui, AMoveAnsweredLateCannotBringBackAVoxletRemovedAfterIt) {
    signIn();
    // Passes a fatal failure in the helper on to this test; without the wrapper the test would run
    // on with one voxlet missing.
    ASSERT_NO_FATAL_FAILURE(addCanalToWalks());

    auto* page = openWalks();
    ASSERT_EQ(page->source().items.size(), 2u);
    ASSERT_EQ(page->source().items.front().public_id, kRain);

    // Matches the reorder request alone, so the removal sent later isn't held by this rule.
    transport.hold(
        [](const http::HttpRequest& r) { return r.url.find("/items/reorder") != std::string::npos; });
    page->list()->select(0);
    page->move(1); // the rain voxlet down: the service takes it, its answer waits
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    // The rows keep the order rain, canal until the move is answered, so row 1 is still the canal
    // voxlet although the service already has it first.
    page->list()->select(1);
    page->removeSelected(); // the canal voxlet out
    // Until the move is answered the removal either waits behind it or has been answered itself.
    const auto removedSaid = [&] {
        return std::any_of(announcer.spoken.begin(), announcer.spoken.end(),
                           [](const auto& said) { return said.text == "Removed from the playlist"; });
    };
    ASSERT_TRUE(test::pumpUntil([&] { return page->waitingEdits() == 1 || removedSaid(); }));
    test::pumpPending();
    transport.release();
    // Both conditions are needed: a move that has been answered may still leave the removal in the
    // queue.
    ASSERT_TRUE(test::pumpUntil([&] { return !page->moving() && page->waitingEdits() == 0; }));
    test::pumpPending();
    ASSERT_EQ(page->source().items.size(), 1u) << "the move's answer brought the removed voxlet back";
    EXPECT_EQ(page->source().items.front().public_id, kRain);
    EXPECT_TRUE(spoke("Removed from the playlist"));
    expectWalksHoldRainAlone();
}

// Back while a move is on its way and a removal waits behind it: both still reach the service, the
// removal after the move's answer.
TEST_F(BubblesGui, EditsWaitingWhenThePlaylistPageGoesStillReachTheServiceInOrder) {
    signIn();
    ASSERT_NO_FATAL_FAILURE(addCanalToWalks());

    // Gives the stack a page to return to when the playlist page is popped.
    auto* below = new PlaylistsView(context.stack, context, account.userId);
    below->init();
    context.stack->push(below);
    auto* page = openWalks();
    ASSERT_EQ(page->source().items.size(), 2u);
    ASSERT_EQ(page->source().items.front().public_id, kRain);

    transport.hold(
        [](const http::HttpRequest& r) { return r.url.find("/items/reorder") != std::string::npos; });
    page->list()->select(0);
    page->move(1); // the rain voxlet down: the service takes it, its answer waits
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    page->list()->select(1);
    page->removeSelected(); // the canal voxlet out, waiting behind the move
    // Checked without pumping in between: the removal joins the queue within the call itself.
    ASSERT_EQ(page->waitingEdits(), 1u);
    ASSERT_NO_FATAL_FAILURE(popUntilGone(page));
    const auto removal = "DELETE " + service->apiUrl() + "/playlists/pl-walks/items/" + kCanal;
    // Counts requests by verb and full address. The page is destroyed by now, so the waiting
    // removal has to be kept somewhere that outlives it.
    EXPECT_EQ(transport.seen(removal), 0u) << "the removal waits for the move's answer";
    transport.release();
    // The removal goes out only from the move's answer, which this thread handles at its next pump:
    // once the move's worker has let go, hold the removal until the service has acted on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Yields without pumping on purpose. Pumping would let this thread handle the move's answer
    // and send the removal before the hold below is in place.
    while (transport.holding() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(transport.holding(), 0u);
    transport.hold([](const http::HttpRequest& r) { return r.method == "DELETE"; });
    // A held answer means the service has already carried out the removal, so the stored list can
    // be read as soon as it is let go.
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }))
        << "the removal was dropped with its page";
    EXPECT_EQ(transport.seen(removal), 1u);
    transport.release();

    expectWalksHoldRainAlone();
}

// A page opened again while the page before it still has edits on their way joins their chain: its
// removal goes out after them, so none of the earlier edits is planned from an order that still
// lists the removed voxlet.
TEST_F(BubblesGui, APlaylistPageOpenedAgainJoinsTheEditsOfThePageBeforeIt) {
    signIn();
    ASSERT_NO_FATAL_FAILURE(addCanalToWalks());
    auto* below = new PlaylistsView(context.stack, context, account.userId);
    below->init();
    context.stack->push(below);
    auto* first = openWalks();
    ASSERT_EQ(first->source().items.size(), 2u);
    ASSERT_EQ(first->source().items.front().public_id, kRain);
    transport.hold(
        [](const http::HttpRequest& r) { return r.url.find("/items/reorder") != std::string::npos; });
    first->list()->select(0);
    first->move(1); // the rain voxlet down: the service takes it, its answer waits
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    // Row 0 is still the rain voxlet, since the first move hasn't been answered.
    first->list()->select(0);
    first->move(-1); // and up again, planned once the first move is answered
    ASSERT_EQ(first->waitingEdits(), 1u);
    ASSERT_NO_FATAL_FAILURE(popUntilGone(first));

    auto* again = openWalks();
    ASSERT_EQ(again->source().items.size(), 2u);
    // The reopened page reads the order canal, rain, because the service applied the first move
    // and held back just its answer. Row 0 here is therefore the voxlet that was in row 1 on the
    // first page.
    ASSERT_EQ(again->source().items.front().public_id, kCanal) << "the service holds the first move";
    again->list()->select(0);
    again->removeSelected(); // the canal voxlet out, after the edits asked for on the first page
    // The queued move up from the first page plus this removal. From canal, rain the edits then
    // give rain, canal and finally rain alone.
    EXPECT_EQ(again->waitingEdits(), 2u) << "the page joined the edits on their way";
    transport.release();
    ASSERT_TRUE(test::pumpUntil([&] { return !again->moving() && again->waitingEdits() == 0; }));
    ASSERT_TRUE(spoke("Removed from the playlist"));
    // A failed edit would be announced with this opening, so the whole log is searched, including
    // edits asked for on the page that is gone.
    for (const auto& said : announcer.spoken)
        EXPECT_EQ(said.text.rfind("Couldn't", 0), std::string::npos) << said.text;
    ASSERT_EQ(again->source().items.size(), 1u);
    EXPECT_EQ(again->source().items.front().public_id, kRain);
    expectWalksHoldRainAlone();
}

TEST_F(BubblesGui, APrivateBubbleIsMadeInvitedToPostedToAndItsJoinRequestApproved) {
    signIn();
    openBubbles(context);
    auto* bubbles = top<BubblesView>();
    ASSERT_NE(bubbles, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return bubbles->loaded(); }));
    EXPECT_EQ(utf8(bubbles->statusText()), "1 bubble");
    EXPECT_FALSE(bubbles->invitesList()->window()->IsShown()) << "no invitations, no list";

    bubbleFormHook() = [](kit::FormDialog& dialog) {
        dialog.CallAfter([&dialog] {
            auto boxes = all<wxTextCtrl>(&dialog);
            auto choices = all<wxChoice>(&dialog);
            // Stops before boxes[0] and choices[0] are used on a form that lacks them.
            ASSERT_GE(boxes.size(), 2u);
            ASSERT_EQ(choices.size(), 1u);
            // Padded on purpose: the page title checked below has no spaces around the name.
            boxes[0]->SetValue("  Night walks ");
            // Row 2 is the private choice, which the missing share link and the invite button
            // below depend on.
            choices[0]->SetSelection(2);
            press(okOf(dialog));
        });
    };
    // Blocks until the form is closed, so the hook can be cleared right after it.
    bubbles->newBubble();
    bubbleFormHook() = {};
    ASSERT_TRUE(spoke("Bubble created"));
    auto* view = top<BubbleView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return view->bubble().has_value(); }));
    // Given out by the service, so it is read from the page and reused for the service calls
    // below.
    const std::string id = view->bubble()->public_id;
    EXPECT_EQ(utf8(view->title()), "Night walks");
    EXPECT_TRUE(view->inviteButton()->IsShown());
    EXPECT_TRUE(view->editButton()->IsShown());
    EXPECT_FALSE(view->copyLinkButton()->IsShown()) << "a private bubble has no share link";
    EXPECT_FALSE(view->membershipButton()->IsShown()) << "the owner cannot leave";
    ASSERT_NE(view->feed(), nullptr);

    // The seeded member is found through the picker and invited.
    inviteDialogHook() = [](kit::FormDialog& dialog, PeoplePicker& picker) {
        dialog.CallAfter([&dialog, &picker] {
            picker.queryBox()->SetValue("mina");
            wxCommandEvent enter(wxEVT_TEXT_ENTER, picker.queryBox()->GetId());
            enter.SetEventObject(picker.queryBox());
            // Typing alone isn't relied on to search; the Enter event sent here is what asks for
            // results.
            picker.queryBox()->ProcessWindowEvent(enter);
            ASSERT_TRUE(test::pumpUntil([&] { return picker.results().count() > 0; }));
            picker.resultList()->select(0);
            auto menu = picker.makeResultActions();
            ASSERT_NE(menu, nullptr);
            choose(*menu, "&Choose\tSpace");
            ASSERT_EQ(picker.chosen().size(), 1u);
            press(okOf(dialog));
        });
    };
    view->invite();
    inviteDialogHook() = {};
    ASSERT_TRUE(spoke("Invited Mina Castellanos"));

    view->openMembers();
    auto* members = top<BubbleMembersView>();
    ASSERT_NE(members, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !members->filters().empty() && !members->listLoading(); }));
    const auto& filters = members->filters();
    // filters holds the codes of the choices on offer, 2 being the invited people, while
    // chooseFilter takes a position in that list. With codes 0 and 2 on offer, for example, code 2
    // would be position 1.
    const auto invited = std::find(filters.begin(), filters.end(), 2);
    ASSERT_NE(invited, filters.end());
    members->chooseFilter(static_cast<int>(invited - filters.begin()));
    ASSERT_TRUE(test::pumpUntil([&] { return !members->listLoading() && members->source().count() == 1; }));
    // Compares the start of the row; what follows "invited" is left open.
    EXPECT_EQ(utf8(members->source().text(0)).rfind("Mina Castellanos, @mina, invited ", 0), 0u)
        << utf8(members->source().text(0));
    context.stack->pop();

    // The seeded member asks to join; the page counts the request and the members page approves it.
    dev("/dev/bubbles/" + id + "/join-requests", json{{"from", "noor"}});
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->pendingRequests() == 1; }));
    EXPECT_EQ(utf8(view->membersButton()->GetLabel()), "Members, 1 join request");
    view->openMembers();
    members = top<BubbleMembersView>();
    ASSERT_NE(members, nullptr);
    // No filter is chosen here: with a request waiting, the page opens on the join requests, code
    // 1, by itself.
    ASSERT_TRUE(test::pumpUntil([&] { return members->show() == 1 && members->source().count() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return members->showChoice()->IsShown(); }));
    EXPECT_EQ(utf8(members->showChoice()->GetStringSelection()), "Join requests (1)");
    const auto tree = treeOrEmpty();
    if (!tree.empty()) {
        EXPECT_NE(tree.find("Join requests (1)"), std::string::npos) << tree;
    }
    members->list()->select(0);
    auto menu = members->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "Approve Noor Haddad");
    ASSERT_TRUE(spoke("Approved Noor Haddad"));
    // Approval takes the person off the list of requests, so the row has to go without a manual
    // reload.
    ASSERT_TRUE(test::pumpUntil([&] { return members->source().count() == 0; }));
    context.stack->pop();

    // "Post…" hands the bubble to the composer; what it posts reaches the bubble's feed.
    std::string composedFor;
    // Replaces the composer with a recorder, so pressing the button shows which bubble would be
    // handed over and opens no window.
    context.openCompose = [&](const std::string& bubbleId) { composedFor = bubbleId; };
    press(view->postButton());
    EXPECT_EQ(composedFor, id);
    dev("/dev/voxlets", json{{"author", "river"}, {"title", "First night out"}, {"bubble_id", composedFor}});
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] {
        // The order of the tests matters: feed() can be null, and items[0] exists only once the
        // count is 1.
        return view->feed() && view->feed()->source().count() == 1 &&
               view->feed()->source().items[0].title == "First night out";
    }));
    frame->Raise();
    test::saveScreenPicture("bubble.png", test::artifactsDir());
    const auto pageTree = treeOrEmpty();
    if (!pageTree.empty()) {
        EXPECT_NE(pageTree.find("[push button] 'Invite people"), std::string::npos) << pageTree;
        EXPECT_NE(pageTree.find("First night out"), std::string::npos) << pageTree;
    }
}

TEST_F(BubblesGui, AJoinAnsweredNotFoundSaysTheBubbleIsGone) {
    signIn();
    openBubble(context, "bb-open-mic");
    auto* view = top<BubbleView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return view->bubble().has_value(); }));
    EXPECT_EQ(utf8(view->membershipButton()->GetLabel()), "Join");
    EXPECT_TRUE(view->copyLinkButton()->IsShown());

    // A clipboard that refuses the link is said so, never "Link copied".
    view->copyText = [](const wxString&) { return false; };
    view->copyLink();
    ASSERT_TRUE(heard("Couldn't use the clipboard"));
    wxString copied;
    view->copyText = [&](const wxString& text) {
        copied = text;
        return true;
    };
    view->copyLink();
    ASSERT_TRUE(heard("Link copied"));
    // The host depends on the service being used, so just the end of the link is compared.
    EXPECT_TRUE(copied.EndsWith("/b/bb-open-mic")) << utf8(copied);

    // Closes the bubble at the service without telling the page, which still offers "Join". The
    // press below then meets a 404.
    dev("/dev/bubbles/bb-open-mic/close", json::object());
    view->pressMembership();
    ASSERT_TRUE(spoke("This bubble is no longer available."));
    // After the failure the page lets go of its bubble, and the summary, the button and the feed
    // follow from that.
    ASSERT_TRUE(test::pumpUntil([&] { return !view->bubble().has_value(); }));
    EXPECT_EQ(utf8(view->summary()->GetValue()),
              "This bubble isn't available. It may have been closed or removed.");
    EXPECT_FALSE(view->membershipButton()->IsShown());
    EXPECT_EQ(view->feed(), nullptr);
}

TEST_F(BubblesGui, SearchFindsBubblesByNameAndOpensTheirPage) {
    openSearch(context);
    auto* view = top<SearchView>();
    ASSERT_NE(view, nullptr);
    // ChangeValue sends no event, so the search below is started by the scope choice alone, with
    // both the text and the scope already set.
    view->queryBox()->ChangeValue("open");
    view->scopeChoice()->SetSelection(SearchView::Bubbles);
    // SetSelection doesn't report the change either, so the event is made by hand with the new
    // index in it.
    wxCommandEvent choice(wxEVT_CHOICE, view->scopeChoice()->GetId());
    choice.SetInt(SearchView::Bubbles);
    choice.SetEventObject(view->scopeChoice());
    view->scopeChoice()->ProcessWindowEvent(choice);
    ASSERT_TRUE(test::pumpUntil([&] { return !view->loading() && view->bubbles().count() > 0; }));
    ASSERT_EQ(view->bubbles().count(), 1u) << "a private bubble is never found";
    // The row goes on after the owner's name; only its start is fixed here.
    EXPECT_EQ(utf8(view->bubbles().text(0)).rfind("Open mic, 3 members, by Theo Whitfield", 0), 0u)
        << utf8(view->bubbles().text(0));
    EXPECT_TRUE(view->bubbleList()->window()->IsShown());
    EXPECT_FALSE(view->voxletList()->window()->IsShown());
    view->bubbleList()->onActivate(0);
    auto* page = top<BubbleView>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page->bubble().has_value(); }));
    EXPECT_EQ(utf8(page->title()), "Open mic");
    EXPECT_NE(page->feed(), nullptr) << "a guest reads a public bubble's feed";
}

TEST_F(BubblesGui, APlaylistWithoutANameIsRefusedOnScreenAndOnItsNameBox) {
    signIn();
    // Filled inside the dialog and compared after it has closed, so a mismatch can't leave the
    // modal loop running.
    std::string spoken, shown, described;
    bool stillOpen = false;
    playlistFormHook() = [&](kit::FormDialog& dialog) {
        dialog.CallAfter([&] {
            auto* name = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", &dialog));
            auto* line = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("error", &dialog));
            auto* create = dialog.FindWindow(wxID_OK);
            // If a control isn't found the strings stay empty and the checks at the end fail,
            // while the dialog is still cancelled.
            if (name && line && create) {
                // Spaces only, to show that a blank name is refused like an empty one.
                name->ChangeValue("   ");
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                press.SetEventObject(create);
                create->ProcessWindowEvent(press);
                // The button's handler has finished by now, so its announcement, the error line
                // and the description can be read at once.
                spoken = announcer.lastText();
                shown = utf8(line->GetLabelText());
                described = a11y::accessibleDescription(name);
                // Still modal after pressing OK means the refusal kept the form open for a
                // correction.
                stillOpen = dialog.IsModal();
            }
            dialog.EndModal(wxID_CANCEL);
        });
    };
    // Null in place of a playlist asks for a new one. The call returns once the queued steps have
    // cancelled the dialog.
    editPlaylist(frame, context, nullptr, {});
    playlistFormHook() = {};
    EXPECT_EQ(spoken, "Add a name");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(shown, "Add a name") << "the refusal stays on screen, where it can be read again";
    EXPECT_EQ(described, "Add a name") << "and is said again as the focus reaches the box";
}

} // namespace
} // namespace sonvela::ui::servicetest
