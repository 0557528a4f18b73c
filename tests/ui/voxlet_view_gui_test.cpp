// The voxlet page, the reaction and bookmark actions and the comment notifications against the
// local service under Xvfb, signed in with the seeded account's code.

#include "auth/auth_manager.h"
#include "kit/passing_time.h"
#include "kit/replies.h"
#include "manual_view_timer.h"
#include "scoped_locale.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/voxlets/voxlet_actions.h"
#include "ui/voxlets/voxlet_list_source.h"
#include "ui/voxlets/voxlet_view.h"
#include "voxlet_fixture.h"
#include "voxlet_service_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace sonvela::ui {
namespace {

using namespace servicetest;

using VoxletViewGui = VoxletServiceTest;

TEST_F(VoxletViewGui, AVoxletKnownByIdLoadsThenShowsItsSummary) {
    auto* view = open(kCanal, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(utf8(summary(view)->GetValue()), "Loading…");
    EXPECT_EQ(view->title(), "Voxlet");
    EXPECT_EQ(summary(view), wxWindow::FindFocus());
    for (const char* label : {"Play", "React…", "Bookmark", "More…"})
        EXPECT_NE(button(view, label), nullptr) << label;

    ASSERT_TRUE(test::pumpUntil([&] { return !view->voxlet().title.empty(); }));
    EXPECT_EQ(utf8(view->title()), "Dawn on the canal");
    EXPECT_EQ(lines(view),
              (std::vector<std::string>{"Dawn on the canal", "By River Okafor (@river)",
                                        "Posted 40 minutes ago, 1:34 long", "2 comments, 6 reactions",
                                        "Coots arguing, a rowing crew, and the first bus over the bridge."}));
    EXPECT_NE(button(view, "Bookmark"), nullptr);
    EXPECT_TRUE(announcer.spoken.empty()) << "reading the voxlet is not spoken";
}

TEST_F(VoxletViewGui, ButtonLabelsReadTheSameInEveryLocale) {
    for (const char* name : test::kLabelLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        if (!locale.ok())
            continue;
        auto* view = open(kCanal, false);
        ASSERT_NE(view, nullptr);
        // The comments pane's buttons are its own children, not the page's.
        EXPECT_EQ(buttonLabels(view), (std::vector<std::string>{"Play", "React…", "Bookmark", "More…"}));
        EXPECT_EQ(utf8(summary(view)->GetValue()), "Loading…");
    }
}

TEST_F(VoxletViewGui, AnUnknownVoxletStaysLoading) {
    auto* gone = open("vx-gone", false);
    ASSERT_NE(gone, nullptr);
    // The service answers 404, which the page keeps to itself; by the time a later page has its
    // voxlet, the earlier answer has long been handled.
    open(kCanal);
    EXPECT_EQ(utf8(summary(gone)->GetValue()), "Loading…");
    EXPECT_EQ(gone->title(), "Voxlet");
    EXPECT_TRUE(announcer.spoken.empty());
}

TEST_F(VoxletViewGui, PlayPlaysThisVoxletAndTheButtonFollows) {
    auto* view = open(kCanal);
    click(button(view, "Play"));
    // The button follows the player's tick, which may come after the state has changed.
    EXPECT_TRUE(test::pumpUntil([&] {
        controller->tick();
        return controller->stateOf(kCanal) == 2 && button(view, "Pause") != nullptr;
    })) << "playing reads Pause";
    controller->togglePause();
    EXPECT_TRUE(test::pumpUntil([&] {
        controller->tick();
        return button(view, "Play") != nullptr;
    })) << "paused reads Play";
}

TEST_F(VoxletViewGui, SignedOutTheMemberIsToldToSignIn) {
    auto* view = open(kCanal);
    click(button(view, "React…"));
    EXPECT_EQ(announcer.lastText(), "Sign in to react");
    click(button(view, "Bookmark"));
    EXPECT_EQ(announcer.lastText(), "Sign in to bookmark voxlets");
    EXPECT_EQ(view->makeReactionMenu(), nullptr);
    const auto more = view->makeMoreMenu();
    EXPECT_EQ(labels(*more), (std::vector<std::string>{"&View profile", "&Transcript\tCtrl+T", "Copy &link"}))
        << "no notification submenu without a load, and no member's items for a guest";
    EXPECT_FALSE(view->subscriptionLoaded());
}

TEST_F(VoxletViewGui, NoReactionTypesKnown) {
    signIn();
    context.reactionTypes.clear();
    auto* view = open(kCanal);
    click(button(view, "React…"));
    EXPECT_EQ(announcer.lastText(), "Reactions aren't available right now");
}

TEST_F(VoxletViewGui, ReactingRedrawsTheCountsAndTheServiceKeepsIt) {
    signIn();
    auto* view = open(kCanal);
    auto menu = view->makeReactionMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"👍 like, 2", "❤️ love, 4", "😂 laugh, 0",
                                                       "😮 wow, 0", "😢 sad, 0"}));
    choose(*menu, wxString::FromUTF8("😂 laugh, 0"));
    ASSERT_TRUE(heard("Reacted with laugh"));
    EXPECT_EQ(lines(view)[3], "2 comments, 7 reactions");
    EXPECT_EQ(view->voxlet().my_reaction_type_name, "laugh");
    EXPECT_EQ(serviceVoxlet(kCanal)["reaction_counts"]["laugh"], 1);

    // The same reaction again takes it back.
    menu = view->makeReactionMenu();
    EXPECT_EQ(labels(*menu)[2], "😂 laugh, 1, selected");
    choose(*menu, wxString::FromUTF8("😂 laugh, 1, selected"));
    ASSERT_TRUE(heard("Reaction removed"));
    EXPECT_EQ(lines(view)[3], "2 comments, 6 reactions");
    EXPECT_FALSE(view->voxlet().my_reaction_type_name);
}

TEST_F(VoxletViewGui, BookmarkingRelabelsTheButton) {
    signIn();
    auto* view = open(kCanal);
    click(button(view, "Bookmark"));
    ASSERT_TRUE(heard("Bookmarked"));
    ASSERT_NE(button(view, "Remove bookmark"), nullptr);
    EXPECT_TRUE(view->voxlet().is_bookmarked);
    EXPECT_EQ(serviceVoxlet(kCanal)["is_bookmarked"], true);
    click(button(view, "Remove bookmark"));
    ASSERT_TRUE(heard("Bookmark removed"));
    EXPECT_NE(button(view, "Bookmark"), nullptr);
    EXPECT_EQ(serviceVoxlet(kCanal)["is_bookmarked"], false);
}

TEST_F(VoxletViewGui, CommentNotificationsGoFromOffToOnToSnoozedAndBack) {
    signIn();
    auto* view = open(kCanal);
    ASSERT_TRUE(test::pumpUntil([&] { return view->subscriptionLoaded(); }));
    EXPECT_FALSE(view->subscription());

    auto more = view->makeMoreMenu();
    EXPECT_EQ(labels(*more),
              (std::vector<std::string>{"&View profile", "&Transcript\tCtrl+T", "Copy &link",
                                        "Comment &notifications: off", "", "&Add to playlist…",
                                        "P&in to your profile", "&Save audio…", "&Edit…", "&Delete…"}));
    EXPECT_EQ(labels(*submenuOf(*more, "Comment &notifications")), std::vector<std::string>{"&Subscribe"});
    choose(*more, "&Subscribe");
    ASSERT_TRUE(heard("Comment notifications on"));

    more = view->makeMoreMenu();
    wxMenu* on = submenuOf(*more, "Comment &notifications: on");
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(labels(*on), (std::vector<std::string>{"Snooze for &1 hour", "Snooze for 1&2 hours",
                                                     "Snooze for 2&4 hours", "&Mute indefinitely"}));
    choose(*more, "Snooze for 2&4 hours");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return announcer.lastText().rfind("Comment notifications snoozed until ", 0) == 0; }));
    EXPECT_NE(announcer.lastText().find("tomorrow at "), std::string::npos) << announcer.lastText();
    ASSERT_TRUE(view->subscription() && view->subscription()->muted_until);
    EXPECT_EQ(view->subscription()->muted_until->back(), 'Z');

    more = view->makeMoreMenu();
    choose(*more, "&Unmute");
    ASSERT_TRUE(heard("Comment notifications on"));
    more = view->makeMoreMenu();
    choose(*more, "&Mute indefinitely");
    ASSERT_TRUE(heard("Comment notifications muted"));

    // F5 reads the service's state again.
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->subscription() && view->subscription()->muted; }));
    more = view->makeMoreMenu();
    EXPECT_NE(submenuOf(*more, "Comment &notifications: muted"), nullptr);
}

TEST_F(VoxletViewGui, AFailedChangeIsSpokenAndKeepsTheState) {
    signIn();
    auto* view = open(kCanal);
    ASSERT_TRUE(test::pumpUntil([&] { return view->subscriptionLoaded(); }));
    // Signed out while the page is open: the submenu stays and a change goes out without a token.
    auto more = view->makeMoreMenu();
    ASSERT_NE(submenuOf(*more, "Comment &notifications: off"), nullptr);
    authManager->signOut();
    choose(*more, "&Subscribe");
    ASSERT_TRUE(test::pumpUntil([&] { return !announcer.spoken.empty(); }));
    EXPECT_EQ(announcer.spoken.back().text.rfind("Couldn't change comment notifications: ", 0), 0u)
        << announcer.spoken.back().text;
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
    EXPECT_FALSE(view->subscription());
}

TEST_F(VoxletViewGui, TheSharedReactionSubmenuAndTheRowItChanges) {
    VoxletListSource source(context);
    Voxlet v;
    v.public_id = kCanal;
    v.title = "Dawn on the canal";
    v.author.username = "river";
    v.reaction_counts = std::map<std::string, double>{{"like", 2}};
    source.items = {v};
    kit::Replies replies;
    const auto onReacted = [&](const std::optional<std::string>& reaction) {
        if (auto* listed = source.find(kCanal))
            format::applyMyReaction(*listed, reaction);
    };

    wxMenu signedOut;
    voxletActions::appendReactions(signedOut, context, v, replies, onReacted);
    EXPECT_EQ(signedOut.GetMenuItemCount(), 0u);

    signIn();
    const auto offered = context.reactionTypes;
    context.reactionTypes.clear();
    wxMenu noTypes;
    voxletActions::appendReactions(noTypes, context, v, replies, onReacted);
    voxletActions::appendReactions(noTypes, context, v, replies, onReacted, nullptr);
    EXPECT_EQ(noTypes.GetMenuItemCount(), 0u);
    context.reactionTypes = offered;

    wxMenu menu;
    voxletActions::appendReactions(menu, context, v, replies, onReacted);
    ASSERT_EQ(labels(menu), std::vector<std::string>{"Rea&ct"});
    EXPECT_EQ(utf8(source.text(0)), "river: Dawn on the canal, 0 comments, 2 reactions, 2 👍");
    choose(menu, wxString::FromUTF8("❤️ love, 0"));
    ASSERT_TRUE(heard("Reacted with love"));
    EXPECT_EQ(utf8(source.text(0)), "river: Dawn on the canal, 0 comments, 3 reactions, 2 👍, 1 ❤️");
}

TEST_F(VoxletViewGui, AReplyAfterThePageClosedIsDroppedButOtherScreensHearTheChange) {
    signIn();
    std::vector<Voxlet> changes;
    auto listening = context.voxletChanged.connect([&](const Voxlet& v) { changes.push_back(v); });
    auto* root = open("vx-forecast-tue");
    // Its empty comments are news while it shows; nothing after them may add a word.
    ASSERT_TRUE(heard("No comments yet"));
    announcer.spoken.clear();
    auto* view = open(kCanal);
    ASSERT_NE(root, view);
    click(button(view, "Bookmark"));
    ASSERT_TRUE(context.stack->pop());
    ASSERT_TRUE(test::pumpUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes[0].public_id, kCanal);
    EXPECT_TRUE(changes[0].is_bookmarked);
    test::pumpPending();
    EXPECT_TRUE(announcer.spoken.empty()) << announcer.spoken.front().text;
    EXPECT_EQ(context.stack->top(), root);
}

TEST_F(VoxletViewGui, CopyLinkPutsTheShareLinkOnTheClipboard) {
    auto* view = open(kCanal);
    auto more = view->makeMoreMenu();
    choose(*more, "Copy &link");
    if (announcer.lastText() == "Couldn't use the clipboard")
        GTEST_SKIP() << "no clipboard on this display";
    EXPECT_EQ(announcer.lastText(), "Link copied");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(utf8(data.GetText()), voxletActions::shareLink(kCanal));
}

// The bubble role over a scripted transport, whose answers the test picks per path.
class VoxletBubbleRole : public test::VoxletFixture {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "voxlet", wxPoint(0, 0), wxSize(600, 400));
        http.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            const auto path = r.url.substr(std::string("https://api.example.test").size());
            if (path.rfind("/bubbles/", 0) == 0) {
                ++bubbleAsks;
                return http::HttpResponse{
                    bubbleStatus, {}, json{{"success", true}, {"data", {{"my_role", role}}}}.dump(), r.url};
            }
            if (path == "/voxlets/v1")
                return http::HttpResponse{200, {}, json{{"success", true}, {"data", served}}.dump(), r.url};
            return http::HttpResponse{200, {}, json{{"success", true}, {"data", nullptr}}.dump(), r.url};
        });
    }
    void TearDown() override { frametest::closeFrame(frame); }

    VoxletView* make(Voxlet handed) {
        auto* view = new VoxletView(frame, context, std::move(handed), &clock);
        view->init();
        return view;
    }
    /// Waits until the page's requests so far are answered and handled.
    void settle(std::size_t requests) {
        ASSERT_TRUE(until([&] { return apiRequests().size() >= requests; }));
        for (int i = 0; i < 20 && ui.waitPending(std::chrono::milliseconds(50)); ++i)
            ui.drain();
    }

    static json inBubble() {
        return json{{"public_id", "v1"},
                    {"title", "Walk"},
                    {"author", {{"id", "u1"}, {"username", "ana"}}},
                    {"bubble", {{"name", "Walkers"}, {"public_id", "b1"}}}};
    }
    static Voxlet withBubble() { return inBubble().get<Voxlet>(); }

    wxFrame* frame = nullptr;
    json served = inBubble();
    std::string role = "mod";
    int bubbleStatus = 200;
    std::atomic<int> bubbleAsks{0};
};

TEST_F(VoxletBubbleRole, ThePostedAgeIsWordedAgainAsTimeGoesBy) {
    signIn();
    served["created_at"] = format::isoTimestamp(clock.wallNow());
    std::vector<feedtest::ManualTimer*> timers;
    auto* view = new VoxletView(frame, context, served.get<Voxlet>(), &clock, feedtest::manualTimers(timers));
    view->init();
    settle(3);
    auto* summary = dynamic_cast<wxTextCtrl*>(view->focusTarget());
    ASSERT_NE(summary, nullptr);
    const auto age = [&] {
        const std::string text = summary->GetValue().utf8_string();
        const auto at = text.find("Posted ");
        return at == std::string::npos ? text : text.substr(at, text.find_first_of(",\n", at) - at);
    };
    EXPECT_EQ(age(), "Posted less than a minute ago");
    auto minute = std::find_if(timers.begin(), timers.end(),
                               [](const auto* t) { return t->isRunning && t->last == kit::kTimeTickPeriod; });
    ASSERT_NE(minute, timers.end()) << "a timer words the age again as often as the lists' ages";
    clock.advance(std::chrono::minutes(3));
    (*minute)->fire();
    EXPECT_EQ(age(), "Posted 3 minutes ago");
}

TEST_F(VoxletBubbleRole, AskedOnceForTheBubbleTheVoxletWasPostedTo) {
    signIn();
    auto* view = make(withBubble());
    settle(3); // the voxlet, the role, the subscription
    EXPECT_TRUE(view->bubbleModerator());
    EXPECT_EQ(bubbleAsks, 1);
    view->reload();
    settle(5);
    EXPECT_EQ(bubbleAsks, 1) << "a refresh of a voxlet that had its bubble does not ask again";
}

TEST_F(VoxletBubbleRole, ARefreshThatBringsTheBubbleAsksIt) {
    signIn();
    Voxlet byId;
    byId.public_id = "v1";
    auto* view = make(byId);
    settle(3); // the voxlet, then its new bubble's role, and the subscription
    EXPECT_TRUE(view->bubbleModerator());
    EXPECT_EQ(bubbleAsks, 1);
    EXPECT_EQ(view->voxlet().bubble->public_id, "b1");
    view->reload();
    settle(5);
    EXPECT_EQ(bubbleAsks, 1);
}

TEST_F(VoxletBubbleRole, MembersFailuresAndTheSignedOut) {
    struct Case {
        const char* name;
        bool signedIn;
        std::string role;
        int status;
        bool moderator;
        int asks;
    };
    const std::vector<Case> cases = {
        {"owner", true, "owner", 200, true, 1},
        {"plain member", true, "member", 200, false, 1},
        {"the bubble cannot be read", true, "mod", 500, false, 1},
        {"signed out: nothing is asked", false, "owner", 200, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn && auth->state() != auth::AuthState::SignedIn)
            signIn();
        if (!c.signedIn)
            auth->signOut();
        role = c.role;
        bubbleStatus = c.status;
        bubbleAsks = 0;
        const auto before = apiRequests().size();
        auto* view = make(withBubble());
        settle(before + (c.signedIn ? 3 : 1));
        EXPECT_EQ(view->bubbleModerator(), c.moderator);
        EXPECT_EQ(bubbleAsks, c.asks);
        view->Destroy();
    }
}

} // namespace
} // namespace sonvela::ui
