// Group conversations against the local service under Xvfb, signed in with the seeded account:
// starting a group through the people picker, its information page (rename, a role, leaving), and
// the muting items on a manual clock, and the page of a member removed from the group. Read through
// the accessible tree when a bus is there.

#include "a11y/accessible_object.h"
#include "kit/form_dialog.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "support/manual_clock.h"
#include "support/screen_reader.h"
#include "ui/conversation_info/conversation_actions.h"
#include "ui/conversation_info/conversation_info_view.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/conversations_view.h"
#include "ui/people_picker/people_picker.h"
#include "voxlet_service_fixture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui::servicetest {
namespace {

// Drives the group screens by handing events to their controls and pumping the event loop until
// the service has answered. A step for a modal dialog is queued before the dialog opens, then runs
// inside its loop. Live events are emitted by hand on the shared context's realtime service, so a
// test decides when an update or a removal arrives. What the screens say collects in the fixture's
// announcer, which the tests search, count or clear. Tests that open a page or call the service
// sign in first.
class GroupGui : public VoxletServiceTest {
protected:
    /// Runs `step` inside the next modal form dialog's loop.
    static void inFormDialog(std::function<void(kit::FormDialog&)> step) {
        // Call this before the code that shows the dialog, because that code doesn't return until
        // the dialog closes. The lambda holds its own copy of `step`, as it runs after this
        // function has returned. If no modal form dialog turns up before the wait gives up, `step`
        // never runs and nothing fails here; callers notice by the values it should have set.
        wxTheApp->CallAfter([step] {
            kit::FormDialog* dialog = nullptr;
            test::pumpUntil([&] {
                // A dialog that exists but isn't modal yet is passed over, since ending it or
                // clicking in it would come too early.
                for (auto* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<kit::FormDialog*>(w); d && d->IsModal())
                        dialog = d;
                return dialog != nullptr;
            });
            if (dialog)
                step(*dialog);
        });
    }

    static void enter(wxTextCtrl* box, const wxString& text) {
        // ChangeValue sends no text event, so whatever happens next was started by the Enter event
        // alone.
        box->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }

    static bool pressSpace(kit::VirtualList* list) {
        // The key goes straight to the list's handler, so the list needs neither the focus nor a
        // key from the X server.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = WXK_SPACE;
        return list->onKey(event);
    }

    // Searches depth first and returns the first match, or null. GetLabelText leaves out the
    // mnemonic's ampersand, so callers give the plain word: "Start" also finds a button labelled
    // "&Start".
    static wxButton* buttonLabelled(wxWindow* window, const wxString& label) {
        for (auto* child : window->GetChildren()) {
            if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabelText() == label)
                return b;
            if (auto* inner = buttonLabelled(child, label))
                return inner;
        }
        return nullptr;
    }

    // Looks through everything said since the list was last cleared, not only the newest entry,
    // and keeps pumping until the text turns up or the wait runs out. It therefore serves as the
    // wait for a service's answer. A text said earlier satisfies it at once, so clear the list
    // first where the same words may already be there.
    bool spoke(const std::string& text) {
        return test::pumpUntil([&] {
            for (const auto& s : announcer.spoken)
                if (s.text == text)
                    return true;
            return false;
        });
    }

    // Returns the page once its detail has arrived, so callers can read members and buttons
    // without waiting themselves. It uses EXPECT because ASSERT can't be used in a function that
    // returns a value; callers must check for null. A detail that never comes is recorded as a
    // failure, but the view is still returned.
    ConversationInfoView* openInfo(std::int64_t id) {
        openConversationInfo(context, id);
        auto* view = dynamic_cast<ConversationInfoView*>(context.stack->top());
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_TRUE(test::pumpUntil([&] { return view->detail().has_value(); }));
        }
        return view;
    }
};

TEST_F(GroupGui, AGroupStartedThroughThePickerIsRenamedGivesARoleAndIsLeft) {
    signIn();
    int countRefreshes = 0;
    context.refreshCounts = [&] { ++countRefreshes; };
    auto* root = new ConversationsView(context.stack, context);
    root->init();
    context.stack->push(root);

    bool sawChosen = false, sawGroupName = false, blankRefused = false;
    // Queued ahead of startConversation below, which stays inside the dialog until the last click
    // here lets it go. An ASSERT in this lambda leaves only the lambda, not the test, so the
    // findings are copied into flags and checked after the dialog has closed.
    inFormDialog([&](kit::FormDialog& dialog) {
        auto* picker = dynamic_cast<PeoplePicker*>(dialog.body);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(utf8(dialog.GetTitle()), "New conversation");
        enter(picker->queryBox(), "an");
        ASSERT_TRUE(test::pumpUntil([&] { return picker->results().count() == 3; }));
        pressSpace(picker->resultList()); // Mina, the first row
        picker->resultList()->select(1);
        pressSpace(picker->resultList()); // Asha
        // Sampled while the dialog is open, with two people chosen: that makes it a group, so the
        // name box must be showing by now.
        sawChosen = picker->chosenList()->window()->IsShown() && picker->chosen().size() == 2;
        sawGroupName = picker->groupNameBox()->IsShown();
        if (test::accessibleTreeReadable()) {
            const std::string tree = test::readAccessibleTree();
            EXPECT_NE(tree.find("'Asha Raman, @asha'"), std::string::npos)
                << tree; // a row of the chosen list
            EXPECT_NE(tree.find("'Group name'"), std::string::npos) << tree;
        }
        auto* start = buttonLabelled(&dialog, "Start");
        ASSERT_NE(start, nullptr);
        // Spaces alone count as no name. The refusal is recorded before the second click, because
        // that one is accepted and closes the dialog.
        picker->groupNameBox()->ChangeValue("   ");
        wxCommandEvent click(wxEVT_BUTTON, start->GetId());
        click.SetEventObject(start);
        start->ProcessWindowEvent(click);
        blankRefused = !announcer.spoken.empty() && announcer.spoken.back().text == "Name the group first";
        // The spaces around the name are trimmed: the conversation opened afterwards is titled
        // "Night walkers".
        picker->groupNameBox()->ChangeValue("  Night walkers ");
        start->ProcessWindowEvent(click);
    });
    conversationActions::startConversation(frame, context, CancelToken());

    EXPECT_TRUE(sawChosen);
    EXPECT_TRUE(sawGroupName);
    EXPECT_TRUE(blankRefused);
    // The spoken number counts the two people picked; the information page further down says 3
    // members because it counts the owner too.
    ASSERT_TRUE(spoke("Group started. 2 added"));
    EXPECT_EQ(countRefreshes, 1);
    auto* conversation = dynamic_cast<ConversationView*>(context.stack->top());
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(utf8(conversation->title()), "Night walkers");
    const std::int64_t id = conversation->conversationId();

    auto* info = openInfo(id);
    ASSERT_NE(info, nullptr);
    const std::string summary = utf8(info->summary()->GetValue());
    EXPECT_NE(summary.find("Night walkers\n3 members\nYou're the owner"), std::string::npos) << summary;
    EXPECT_EQ(utf8(info->title()), "Night walkers info");
    for (const char* shown : {"add", "rename", "mute", "leave"})
        EXPECT_TRUE(info->button(shown)->IsShown()) << shown;
    EXPECT_FALSE(info->button("profile")->IsShown());
    EXPECT_TRUE(info->onlyAdminsBox()->IsShown());
    EXPECT_TRUE(info->memberList()->window()->IsShown());
    EXPECT_FALSE(info->invitedList()->window()->IsShown()) << "nobody invited";
    ASSERT_EQ(info->members().count(), 3u);
    EXPECT_EQ(utf8(info->members().text(0)), "You, owner");
    if (test::accessibleTreeReadable()) {
        info->memberList()->focus();
        test::pumpPending();
        const std::string tree = test::readAccessibleTree();
        EXPECT_NE(tree.find("'You, owner'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'Mina Castellanos, member'"), std::string::npos) << tree;
    }

    // Answers in place of the name prompt. It is handed the present name, and the spaces around
    // its answer must be gone when the new name is spoken.
    info->askName = [](wxWindow*, const std::string& current) -> std::optional<std::string> {
        EXPECT_EQ(current, "Night walkers");
        return std::string("  Moonlit walkers ");
    };
    // Taken before the rename, so that the wait below asks for a load answered after it and not
    // just for a title changed on the spot.
    const int answered = info->loadsAnswered();
    info->rename();
    ASSERT_TRUE(spoke("Renamed to Moonlit walkers"));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return info->loadsAnswered() > answered && utf8(info->title()) == "Moonlit walkers info"; }));

    std::optional<std::size_t> mina;
    // The row is looked up by username, so the test doesn't depend on the order in which the
    // members are listed.
    for (std::size_t r = 0; r < info->members().count(); ++r)
        if (info->members().items[r].username == "mina")
            mina = r;
    ASSERT_TRUE(mina);
    info->memberList()->select(*mina);
    auto menu = info->makeMemberMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "Make Mina Castellanos an admin");
    ASSERT_TRUE(spoke("Mina Castellanos is now an admin"));
    // The announcement doesn't prove that the list has caught up, so the row's own text is waited
    // for separately.
    ASSERT_TRUE(test::pumpUntil([&] {
        for (std::size_t r = 0; r < info->members().count(); ++r)
            if (utf8(info->members().text(r)) == "Mina Castellanos, admin")
                return true;
        return false;
    }));

    // Only this conversation's updates reload the page; an id that was not a whole number reads as 0.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // The 300 ms before this let loads still under way finish. Without them a late answer would
    // raise the count and pass for a reload caused by the two events below.
    const int settled = info->loadsAnswered();
    context.realtime->events.emit(realtime::Event{realtime::ConversationUpdatedEvent{id + 1}});
    context.realtime->events.emit(realtime::Event{realtime::ConversationUpdatedEvent{0}});
    // The condition is never true, so the whole time is spent: a load that doesn't happen gives no
    // signal to wait for.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(info->loadsAnswered(), settled);
    // The counterpart to the silence above: an event with the right id does bring a load, so the
    // page was listening all along.
    context.realtime->events.emit(realtime::Event{realtime::ConversationInvitationsEvent{id}});
    EXPECT_TRUE(test::pumpUntil([&] { return info->loadsAnswered() > settled; }));

    std::string question;
    // Answers yes in place of the confirmation and keeps its wording, title and message joined by
    // a slash, for the check below.
    info->ask = [&](wxWindow*, const kit::QuestionOptions& q) {
        question = utf8(q.title) + " / " + utf8(q.message);
        return true;
    };
    // Starting the group was already counted, so the counter goes back to 0 and the 1 expected
    // below belongs to leaving alone.
    countRefreshes = 0;
    info->leave();
    EXPECT_EQ(question,
              "Leave Moonlit walkers? / Mina Castellanos will become the owner. Someone would have to add "
              "you again for you to come back.");
    ASSERT_TRUE(spoke("Left Moonlit walkers"));
    EXPECT_EQ(countRefreshes, 1);
    test::pumpPending();
    EXPECT_EQ(context.stack->top(), root) << "the info page and the conversation both closed";
}

TEST_F(GroupGui, RemovedFromTheGroupTheInfoPageTurnsReadOnlyAndSaysWhyOnce) {
    signIn();
    auto* root = new ConversationsView(context.stack, context);
    root->init();
    context.stack->push(root);
    // Counts the sentence instead of searching for it, so saying it twice would show. The list
    // isn't cleared in this test, so the count runs on: 1 after the first removal, 2 after the
    // last.
    const auto sayings = [&] {
        return std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                             [](const auto& s) { return s.text == "You're no longer in this group."; });
    };

    // Opened from the list: the page says it itself.
    auto* info = openInfo(102);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->button("leave")->IsShown());
    EXPECT_TRUE(info->button("mute")->IsShown());
    const auto rowsBefore = info->members().count();
    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{101}});
    EXPECT_FALSE(info->removed()) << "another conversation's removal";
    // Nothing is pumped between this and the checks that follow, so the page has to change before
    // emit returns.
    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{102}});
    ASSERT_TRUE(info->removed());
    const std::string summary = utf8(info->summary()->GetValue());
    // rfind with position 0 can match only at the very start, so this checks that the notice and
    // the group's name open the summary.
    EXPECT_EQ(summary.rfind("You're no longer in this group.\nTabletop Thursdays\n", 0), 0u) << summary;
    // The role lines begin "You're the" or "You're a", as in "You're the owner". Neither search
    // trips over the notice itself, which goes on with "no longer".
    EXPECT_EQ(summary.find("You're the"), std::string::npos) << "no role any more: " << summary;
    EXPECT_EQ(summary.find("You're a"), std::string::npos) << summary;
    for (const char* hidden : {"add", "rename", "photo", "mute", "leave"})
        EXPECT_FALSE(info->button(hidden)->IsShown()) << hidden;
    EXPECT_FALSE(info->onlyAdminsBox()->IsShown());
    ASSERT_TRUE(info->memberList()->window()->IsShown()) << "the people stay readable";
    EXPECT_EQ(info->members().count(), rowsBefore - 1) << "without the member's own row";
    for (std::size_t r = 0; r < info->members().count(); ++r) {
        EXPECT_NE(utf8(info->members().text(r)).rfind("You,", 0), 0u);
        info->memberList()->select(r);
        auto menu = info->makeMemberMenu();
        ASSERT_NE(menu, nullptr);
        // One item in every remaining member's menu means that nothing for managing members is
        // left there.
        EXPECT_EQ(menu->GetMenuItemCount(), 1u) << "only the profile: " << utf8(info->members().text(r));
    }
    EXPECT_EQ(info->makeMuteMenu(), nullptr);
    EXPECT_EQ(sayings(), 1);

    // Nothing more is asked of the service, and a repeated event changes nothing.
    const int answered = info->loadsAnswered();
    info->reload();
    context.realtime->events.emit(realtime::Event{realtime::ConversationUpdatedEvent{102}});
    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{102}});
    // Gives a request sent by mistake time to be answered; checking at once would pass even if the
    // page had asked for something.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(info->loadsAnswered(), answered);
    EXPECT_EQ(utf8(info->summary()->GetValue()), summary);
    EXPECT_EQ(sayings(), 1);

    // Over the conversation's own page, which says it already, the info page stays quiet.
    ASSERT_TRUE(context.stack->pop());
    test::pumpPending();
    // This time the conversation's page lies under the information page and both hear the removal.
    // The sentence has been said once so far, so a count of 2 at the end means one of them spoke,
    // and 3 would mean both did.
    openConversation(context, 102, "Tabletop");
    ASSERT_NE(dynamic_cast<ConversationView*>(context.stack->top()), nullptr);
    auto* over = openInfo(102);
    ASSERT_NE(over, nullptr);
    ASSERT_NE(over, info);
    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{102}});
    EXPECT_TRUE(over->removed());
    EXPECT_FALSE(over->button("leave")->IsShown());
    EXPECT_EQ(sayings(), 2) << "once for this removal, by the conversation page";
}

TEST_F(GroupGui, SomeoneAddedByAnotherMemberIsSaidOnceAndTheFocusedRowStays) {
    signIn();
    auto* info = openInfo(102);
    ASSERT_NE(info, nullptr);
    const auto rowsBefore = info->members().count();
    ASSERT_TRUE(info->memberList()->select(1));
    // The new member may shift the rows, so the place is remembered by key: a row number could
    // point to somebody else after the reload.
    const auto focusedKey = info->memberList()->selectedKey();
    announcer.spoken.clear();

    // Asha adds Noor in her own session; the service tells this member live.
    httplib::Client client("127.0.0.1", service->ports().api);
    // Goes to the service directly, past the signed-in client, so the page can't know of the
    // change until the event below reaches it.
    const auto added = client.Post("/dev/conversations/102/members", R"({"username":"noor","by":"asha"})",
                                   "application/json");
    ASSERT_TRUE(added && added->status == 201) << (added ? added->body : std::string("no answer"));
    // The event is given only the conversation's id. Noor's name can therefore reach the
    // announcement only through the reload it sets off.
    context.realtime->events.emit(realtime::Event{realtime::ConversationUpdatedEvent{102}});
    ASSERT_TRUE(test::pumpUntil([&] { return info->members().count() == rowsBefore + 1; }));
    EXPECT_TRUE(spoke("Noor Haddad joined the group"));
    EXPECT_EQ(info->memberList()->selectedKey(), focusedKey) << "the member's place in the list stays";

    // A reload that changes nothing says nothing more.
    context.realtime->events.emit(realtime::Event{realtime::ConversationUpdatedEvent{102}});
    const int answered = info->loadsAnswered();
    ASSERT_TRUE(test::pumpUntil([&] { return info->loadsAnswered() > answered; }));
    // The list hasn't been cleared since before Noor was added, so the 1 covers both reloads.
    EXPECT_EQ(std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                            [](const auto& s) { return s.text == "Noor Haddad joined the group"; }),
              1);
}

TEST_F(GroupGui, TimedMuteItemsCountFromTheClickAndUnmuteReportsNothing) {
    test::ManualClock clock;
    // A fixed wall time of 10:00 makes the ends below exact. The items read this clock when they
    // are chosen, so it must outlive the menus.
    clock.setWall(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(10));
    std::vector<std::optional<std::string>> chosen;
    wxMenu menu;
    conversationActions::appendMuteItems(
        menu, false, [&](std::optional<std::string> until) { chosen.push_back(std::move(until)); }, clock);
    wxMenu* sub = submenuOf(menu, "M&ute");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(labels(*sub), (std::vector<std::string>{"For 1 &hour", "For &8 hours", "For 1 &week",
                                                      "Until I turn it back &on"}));
    clock.advance(std::chrono::minutes(1)); // the member reads the menu for a minute
    choose(menu, "For &8 hours");
    choose(menu, "For 1 &week");
    choose(menu, "Until I turn it back &on");
    // Counted from the click at 10:01, eight hours end at 18:01 and a week ends at 10:01 seven
    // days later. Ends worked out when the menu was built would read 18:00 and 10:00. The
    // open-ended choice reports the word "always" instead of a time.
    EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{std::string("2026-03-01T18:01:00Z"),
                                                               std::string("2026-03-08T10:01:00Z"),
                                                               std::string("always")}));

    wxMenu muted;
    chosen.clear();
    // With muting already on, the single item stands directly in the menu, without a submenu.
    // Choosing it calls back with no value, which is how unmuting is told apart from "always".
    conversationActions::appendMuteItems(
        muted, true, [&](std::optional<std::string> until) { chosen.push_back(std::move(until)); }, clock);
    EXPECT_EQ(labels(muted), std::vector<std::string>{"&Unmute"});
    choose(muted, "&Unmute");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_FALSE(chosen[0].has_value());
}

TEST_F(GroupGui, NewConversationsRefusalsStandInTheDialog) {
    signIn();
    // Filled in while the dialog is open and compared after it has closed, since its controls are
    // read from inside the queued step.
    std::string nobody, nameless, namelessField, refused;
    inFormDialog([&](kit::FormDialog& dialog) {
        auto* picker = dynamic_cast<PeoplePicker*>(dialog.body);
        ASSERT_NE(picker, nullptr);
        auto* start = buttonLabelled(&dialog, "Start");
        ASSERT_NE(start, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, start->GetId());
        click.SetEventObject(start);
        auto* line = dynamic_cast<wxStaticText*>(picker->FindWindow("error"));
        ASSERT_NE(line, nullptr) << "the picker has an error line";
        // Nobody is chosen yet, so the first click must be refused for that and not for the
        // missing name.
        start->ProcessWindowEvent(click);
        nobody = utf8(line->GetLabelText());
        enter(picker->queryBox(), "an");
        ASSERT_TRUE(test::pumpUntil([&] { return picker->results().count() == 3; }));
        pressSpace(picker->resultList());
        picker->resultList()->select(1);
        pressSpace(picker->resultList());
        picker->groupNameBox()->ChangeValue("   ");
        start->ProcessWindowEvent(click);
        nameless = utf8(line->GetLabelText());
        // Read now, while the refusal for the blank name stands, and before a valid name is tried.
        namelessField = a11y::accessibleDescription(picker->groupNameBox());
        // The service refusing the group: the dialog stays, with the reason on screen.
        transport.steer([](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
            // Steps in only for a POST to the conversations address; with no value returned, other
            // requests such as the people search take their usual way.
            if (r.method != "POST" || r.url.find("/conversations") == std::string::npos)
                return std::nullopt;
            return http::HttpResponse{
                500,
                {},
                R"({"success":false,"error":{"code":"INTERNAL","message":"The service is having a moment"}})",
                r.url};
        });
        picker->groupNameBox()->ChangeValue("Night walkers");
        start->ProcessWindowEvent(click);
        // The line may still hold the earlier refusal, or be empty while the request is on its
        // way. The wait passes over both and ends at a new text.
        test::pumpUntil(
            [&] { return !utf8(line->GetLabelText()).empty() && nameless != utf8(line->GetLabelText()); });
        refused = utf8(line->GetLabelText());
        transport.steer({});
        // A refused start leaves the dialog open, so it has to be ended here; otherwise
        // startConversation below would not return.
        dialog.EndModal(wxID_CANCEL);
    });
    conversationActions::startConversation(frame, context, CancelToken());
    EXPECT_EQ(nobody, "Choose someone first") << "it stays on screen, where it can be read again";
    EXPECT_EQ(nameless, "Name the group first");
    EXPECT_EQ(namelessField, "Name the group first") << "said again as the focus reaches the box";
    EXPECT_EQ(refused, "Couldn't start the group: The service is having a moment");
    EXPECT_TRUE(spoke("Couldn't start the group: The service is having a moment"));
}

// A rename left empty is refused under the page's buttons, and with Rename… where the focus comes
// back; the next rename takes it away.
TEST_F(GroupGui, TheInfoPagesRenameRefusalStandsUnderItsButtons) {
    signIn();
    auto* info = openInfo(102);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->refusalLine(), nullptr);
    auto* rename = info->button("rename");
    ASSERT_NE(rename, nullptr);
    // Kept because the refusal takes the place of the button's own description, which has to come
    // back at the end.
    const std::string described = a11y::accessibleDescription(rename);
    info->askName = [](wxWindow*, const std::string&) -> std::optional<std::string> {
        return std::string("  ");
    };
    info->rename();
    EXPECT_TRUE(spoke("A group needs a name"));
    EXPECT_EQ(utf8(info->refusalLine()->GetLabelText()), "A group needs a name");
    EXPECT_TRUE(info->refusalLine()->IsShown());
    EXPECT_EQ(a11y::accessibleDescription(rename), "A group needs a name");

    info->askName = [](wxWindow*, const std::string&) -> std::optional<std::string> {
        return std::string("Tabletop Thursdays");
    };
    info->rename();
    // Read straight after rename returns, with no pumping: the old refusal must go as the new
    // attempt is made, not when the service answers.
    EXPECT_EQ(utf8(info->refusalLine()->GetLabelText()), "");
    EXPECT_EQ(a11y::accessibleDescription(rename), described);
}

TEST_F(GroupGui, TheInfoPagesMuteButtonOpensOnTheChoicesThemselves) {
    signIn();
    auto* info = openInfo(101);
    ASSERT_NE(info, nullptr);
    auto menu = info->makeMuteMenu();
    ASSERT_NE(menu, nullptr);
    // Behind a button named Mute, a menu of one "Mute" submenu is one step too many.
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"For 1 &hour", "For &8 hours", "For 1 &week",
                                                       "Until I turn it back &on"}));
    EXPECT_EQ(submenuOf(*menu, "M&ute"), nullptr);
}

TEST_F(GroupGui, MutingThroughTheServiceSaysWhatItAnswered) {
    signIn();
    int countRefreshes = 0;
    context.refreshCounts = [&] { ++countRefreshes; };
    std::vector<std::optional<std::string>> done;
    // Stays in scope to the end of the test, as the answers arrive only during the waits below.
    CancelToken token;
    // A string asks for muting until then, or for good with "always"; no value, as in the next
    // call, asks for unmuting. The callback receives the end in the same form.
    conversationActions::mute(context, token, 101, std::string("always"),
                              [&](std::optional<std::string> end) { done.push_back(end); });
    ASSERT_TRUE(spoke("Muted"));
    conversationActions::mute(context, token, 101, std::nullopt,
                              [&](std::optional<std::string> end) { done.push_back(end); });
    ASSERT_TRUE(spoke("Unmuted"));
    // Speech and callback are waited for separately, so the test doesn't rely on which of them
    // comes first.
    ASSERT_TRUE(test::pumpUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done[0], std::optional<std::string>("always"));
    EXPECT_FALSE(done[1].has_value());
    EXPECT_EQ(countRefreshes, 2);

    announcer.spoken.clear();
    conversationActions::mute(context, token, 99999, std::string("always"), {});
    ASSERT_TRUE(test::pumpUntil([&] { return !announcer.spoken.empty(); }));
    // Only the opening words are compared, because the reason after them comes with the failure.
    // The call passes an empty callback, so the announcement is the one sign of the outcome here.
    EXPECT_EQ(announcer.spoken.back().text.rfind("Couldn't change muting: ", 0), 0u);
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
}

} // namespace
} // namespace sonvela::ui::servicetest
