// Following and blocking over a scripted transport: what is sent, what is said, and what the other
// screens are told, in which order.

#include "manual_view_timer.h"
#include "support/worker_gate.h"
#include "ui/follow/block_actions.h"
#include "ui/follow/follow_actions.h"
#include "ui/sending/checked_send.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace sonvela::test {
namespace {

using nlohmann::json;

class FollowActions : public VoxletFixture {
protected:
    // Each notice records how many texts had been spoken when it came. "follow u1 none after 1"
    // means that one text went before it, so a single comparison checks both the content and the
    // order.
    FollowActions() {
        m_follow = context.followChanged.connect([this](const std::string& id, const std::string& status) {
            notices.push_back("follow " + id + " " + status + " after " +
                              std::to_string(announcer.spoken.size()));
        });
        m_block = context.blockChanged.connect([this](const std::string& id, bool blocked) {
            notices.push_back("block " + id + " " + (blocked ? "true" : "false") + " after " +
                              std::to_string(announcer.spoken.size()));
        });
    }

    /// Runs UI tasks until the one request has been answered and `notices` notices are out.
    void settle(std::size_t count) {
        // For tests that send exactly one request in all: a second would make the first condition
        // false and the wait would fail. More notices than asked for are let through, and the
        // drain brings out late ones, so the exact list is checked by the caller.
        ASSERT_TRUE(until([&] { return apiRequests().size() == 1 && notices.size() >= count; }));
        ui.drain();
    }

    /// Answers each request, once `gate` opens, that the member now follows.
    void answerFollowingOnceOpen(WorkerGate& gate) {
        // The gate is held by reference and must outlive each request that uses it. The answer is
        // the same for every request, a DELETE included, so what is said after an unfollow comes
        // from the change made and not from this status.
        http.onRequest([&gate](const http::HttpRequest&) -> Result<http::HttpResponse> {
            gate.hold();
            return http::HttpResponse{
                200,
                {},
                json{{"data", {{"success", true}, {"follow_status", "following"}}}, {"success", true}}.dump(),
                {}};
        });
    }

    // Stands in for the dialog and confirms without showing a window.
    static bool yes(wxWindow*, const kit::QuestionOptions&) { return true; }

    // What the other screens would have been told, in order of arrival.
    std::vector<std::string> notices;

private:
    Connection m_follow;
    Connection m_block;
};

// Takes the button's status through both directions. Only the exact text "none" sends a follow;
// anything else, even "" or "NONE", sends a DELETE.
TEST_F(FollowActions, TheStatusDecidesTheRequestAndTheAnswerWhatIsSaidAndPublished) {
    struct Case {
        std::string status;
        json answer;
        std::string method;
        std::string body;
        std::string spoken;
        std::string notice;
    };
    const json ok{{"data", {{"success", true}}}, {"success", true}};
    // Takes JSON and not a string, so that the status can also be null.
    const auto followed = [](json status) {
        return json{{"data", {{"success", true}, {"follow_status", status}}}, {"success", true}};
    };
    // After a follow only "pending" is reported as a request. A status that isn't known, such as
    // "requested", and a null one both count as "following", in the spoken text and in the notice
    // alike.
    const std::vector<Case> cases = {
        {"none", followed("pending"), "POST", "{}", "Follow request sent", "pending"},
        {"none", followed("following"), "POST", "{}", "Following", "following"},
        {"none", followed("requested"), "POST", "{}", "Following", "following"},
        {"none", followed(nullptr), "POST", "{}", "Following", "following"},
        {"following", ok, "DELETE", "", "Unfollowed", "none"},
        {"pending", ok, "DELETE", "", "Follow request cancelled", "none"},
        {"", ok, "DELETE", "", "Unfollowed", "none"},
        {"NONE", ok, "DELETE", "", "Unfollowed", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status \"" + c.status + "\" answered " + c.answer.dump());
        answer(200, c.answer);
        // The request log grows over all the cases, so each one counts from where it starts. The
        // spoken texts and notices are cleared instead.
        const auto sentBefore = apiRequests().size();
        announcer.spoken.clear();
        notices.clear();
        ui::followActions::toggle(context, CancelToken{}, "u 1", c.status);
        ASSERT_TRUE(until([&] { return apiRequests().size() == sentBefore + 1; }));
        // Waiting for the notice also means that the change is settled. A toggle for the same
        // member while it was still out would be refused and the next case would fail.
        ASSERT_TRUE(until([&] { return !notices.empty(); }));
        const auto sent = apiRequests().back();
        EXPECT_EQ(sent.method, c.method);
        // The space in the id is escaped in the address, while the notice below carries the id as
        // it was given: "u 1".
        EXPECT_NE(sent.url.find("/profiles/u%201/follow"), std::string::npos) << sent.url;
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{c.spoken});
        // Success waits its turn in the speech queue. Failures, in the next test, interrupt.
        EXPECT_EQ(announcer.spoken.back().mode, a11y::kQueue);
        EXPECT_EQ(notices, std::vector<std::string>{"follow u 1 " + c.notice + " after 1"})
            << "one notice, after the spoken text";
    }
}

TEST_F(FollowActions, FailuresAreSpokenAndPublishNothing) {
    struct Case {
        std::string status;
        int httpStatus;
        json answer;
        std::string spoken;
    };
    // "Couldn't follow" is used when the status was "none" and "Couldn't update" for the rest. A
    // 2xx answer counts only if both success flags are true: one false flag is enough to fail, and
    // so is an empty object.
    const std::vector<Case> cases = {
        {"none", 0, nullptr, "Couldn't follow: You're offline or the server can't be reached"},
        {"following", 0, nullptr, "Couldn't update: You're offline or the server can't be reached"},
        {"none",
         403,
         {{"error", {{"code", "BLOCKED"}, {"message", "You can't follow this person."}}}},
         "Couldn't follow: You can't follow this person."},
        // A 2xx answer that says it did not happen is no success.
        {"none",
         200,
         {{"data", {{"success", false}, {"follow_status", "following"}}}, {"success", true}},
         "Couldn't follow: The service didn't make the change. Try again."},
        {"pending",
         200,
         {{"data", {{"success", true}}}, {"success", false}},
         "Couldn't update: The service didn't make the change. Try again."},
        {"following", 200, json::object(), "Couldn't update: The service didn't make the change. Try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoken);
        // A status of 0 stands for no answer at all. The words spoken then come from the kind of
        // error, not from its "offline" message, whereas the 403 is spoken with the service's own
        // sentence.
        if (c.httpStatus == 0)
            http.fail(Error{0, "network", "offline", {}});
        else
            answer(c.httpStatus, c.answer);
        announcer.spoken.clear();
        ui::followActions::toggle(context, CancelToken{}, "u1", c.status);
        ASSERT_TRUE(until([&] { return !announcer.spoken.empty(); }));
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{c.spoken});
        EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
    }
    // Runs whatever is still queued, so a notice that came late would be seen by the check below.
    ui.drain();
    EXPECT_TRUE(notices.empty());
}

// After a timeout nobody knows whether the change took effect. The relationship is read, and what
// it says decides between success and failure; the change itself is never sent again.
TEST_F(FollowActions, ALateAnswerIsSettledByReadingTheRelationshipBeforeAnythingIsSaid) {
    struct Case {
        std::string status;
        json relationship; // null: the read gets no answer either
        std::vector<std::string> spoken;
        std::vector<std::string> notices;
        std::size_t reads;
    };
    const std::string checking = "The service didn't answer in time; checking whether it went through";
    // A read that shows the wanted state settles it at once, so 1 read. One that doesn't is
    // repeated before the failure is spoken, so 2. For "following" the wanted state is
    // is_following false, the reverse of a follow.
    const std::vector<Case> cases = {
        {"none", {{"is_following", true}}, {checking, "Following"}, {"follow u1 following after 2"}, 1},
        {"none",
         {{"follow_status", "pending"}},
         {checking, "Follow request sent"},
         {"follow u1 pending after 2"},
         1},
        // Not found is looked for once more before it is said (at once here, with no timers).
        {"none",
         {{"is_following", false}},
         {checking, "Couldn't follow: The service didn't answer in time and didn't get it"},
         {},
         2},
        {"following", {{"is_following", false}}, {checking, "Unfollowed"}, {"follow u1 none after 2"}, 1},
        {"following",
         {{"is_following", true}},
         {checking, "Couldn't update: The service didn't answer in time and didn't get it"},
         {},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " then " + c.relationship.dump());
        // Only the read is answered; the follow or unfollow itself times out each time.
        http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            if (r.url.find("/relationship") == std::string::npos || c.relationship.is_null())
                return Error{0, "timeout", "The server took too long to answer", {}};
            return http::HttpResponse{200, {}, json{{"data", c.relationship}, {"success", true}}.dump(), {}};
        });
        const auto before = apiRequests().size();
        announcer.spoken.clear();
        notices.clear();
        ui::followActions::toggle(context, CancelToken{}, "u1", c.status);
        ASSERT_TRUE(until([&] { return announcer.spoken.size() == c.spoken.size(); }));
        ui.drain();
        EXPECT_EQ(announcer.texts(), c.spoken);
        EXPECT_EQ(notices, c.notices);
        const auto sent = apiRequests();
        // For a follow that didn't arrive this is 1 POST and 2 reads, 3 new requests. The loop
        // then checks that all after the first are GETs, so that no change went out twice.
        ASSERT_EQ(sent.size(), before + 1 + c.reads) << "one change, then the reads";
        for (std::size_t i = before + 1; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].method, "GET");
    }
}

TEST_F(FollowActions, WhileTheRelationshipCantBeReadTheLooksGoOnUntilItCan) {
    // The follow's answer is lost and the service is then out of reach: no look is an answer, so
    // nothing is said of the follow until one is, and the member hears once that the check goes on.
    std::vector<ui::feedtest::ManualTimer*> made;
    const auto timers = ui::feedtest::manualTimers(made);
    // Finds the timer that is counting down to the next look, or null while a read is still out.
    const auto waiting = [&]() -> ui::feedtest::ManualTimer* {
        for (auto* timer : made)
            if (timer->running())
                return timer;
        return nullptr;
    };
    // Atomic because the handler runs off the test's thread, which reads and changes them
    // meanwhile.
    std::atomic<bool> reachable{false};
    std::atomic<int> reads{0};
    http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        // A connection lost before the answer leaves it open whether the follow arrived, so it
        // leads to a check. A "network" error on the change itself is reported as a failure
        // straight away.
        if (r.url.find("/relationship") == std::string::npos)
            return Error{0, "connection_lost", "The connection was lost before the server answered", {}};
        ++reads;
        if (!reachable)
            return Error{0, "network", "You're offline or the server can't be reached", {}};
        return http::HttpResponse{
            200, {}, json{{"data", {{"is_following", true}}}, {"success", true}}.dump(), {}};
    });
    ui::followActions::toggle(context, CancelToken{}, "u1", "none", timers);
    // Each look fails and starts a timer for the next one. Running that timer by hand replaces the
    // real wait, so four failed looks take no time.
    for (int look = 1; look <= 4; ++look) {
        ASSERT_TRUE(until([&] { return reads == look && waiting() != nullptr; })) << "look " << look;
        waiting()->expire();
    }
    // Four looks have failed, yet the member has heard only two texts: that the check began and,
    // once, that it goes on.
    EXPECT_EQ(announcer.texts(), (std::vector<std::string>{ui::kAnswerLostChecking, ui::kCheckGoesOn}));
    EXPECT_TRUE(notices.empty());
    reachable = true;
    ASSERT_TRUE(until([&] { return reads == 5 && !notices.empty(); }));
    ui.drain();
    EXPECT_EQ(announcer.texts(),
              (std::vector<std::string>{ui::kAnswerLostChecking, ui::kCheckGoesOn, "Following"}));
    EXPECT_EQ(notices, std::vector<std::string>{"follow u1 following after 3"});
    EXPECT_EQ(apiRequests().size(), 6u) << "one follow, five reads";
}

TEST_F(FollowActions, ASecondPressWhileTheChangeIsOutIsRefusedByName) {
    WorkerGate answers;
    answerFollowingOnceOpen(answers);
    // The first press holds the place for "u1" until it is answered. The next two are refused,
    // each named after what it would have done, so the third speaks of the unfollow although a
    // follow is out. The place is kept per member, so "u2" goes through.
    ui::followActions::toggle(context, CancelToken{}, "u1", "none");
    ui::followActions::toggle(context, CancelToken{}, "u1", "none");
    ui::followActions::toggle(context, CancelToken{}, "u1", "following");
    ui::followActions::toggle(context, CancelToken{}, "u2", "none"); // someone else's is no second press
    ASSERT_TRUE(poll([&] { return apiRequests().size() == 2; }));
    EXPECT_EQ(announcer.texts(),
              (std::vector<std::string>{"Wait for the follow to send", "Wait for the unfollow to send"}));
    answers.open();
    ASSERT_TRUE(until([&] { return notices.size() == 2; }));
    EXPECT_EQ(apiRequests().size(), 2u) << "one follow each";
    // Once answered, the next press goes out.
    ui::followActions::toggle(context, CancelToken{}, "u1", "following");
    ASSERT_TRUE(until([&] { return apiRequests().size() == 3; }));
}

TEST_F(FollowActions, AChangeWhoseAnswerIsSlowIsSaidOnceToBeStillSendingWhileItsPageStands) {
    struct Case {
        std::string status;
        bool pageCloses; // before the wait runs out
        std::vector<std::string> spoken;
    };
    const std::string still = "Still sending\xE2\x80\xA6";
    // When the page has closed, neither the waiting text nor the result is spoken. The notice
    // still comes, which is what the loop waits for in all three cases.
    const std::vector<Case> cases = {
        {"none", false, {still, "Following"}},
        {"following", false, {still, "Unfollowed"}},
        {"none", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + (c.pageCloses ? ", page closed" : ""));
        WorkerGate answers;
        answerFollowingOnceOpen(answers);
        const auto before = apiRequests().size();
        std::vector<ui::feedtest::ManualTimer*> timers;
        CancelToken page;
        announcer.spoken.clear();
        notices.clear();
        ui::followActions::toggle(context, page, "u1", c.status, ui::feedtest::manualTimers(timers));
        // No fatal check while the answer is held: the worker that holds it must be let go.
        EXPECT_TRUE(poll([&] { return apiRequests().size() == before + 1; }));
        EXPECT_TRUE(announcer.spoken.empty()) << "nothing before the wait ran out";
        EXPECT_EQ(timers.size(), 1u);
        // The check above doesn't stop the test, so an empty list has to be ruled out before
        // timers[0] is used.
        if (!timers.empty()) {
            EXPECT_TRUE(timers[0]->running());
            // The first 5 seconds stay silent; a change answered within them is never said to be
            // still sending.
            EXPECT_EQ(timers[0]->last, std::chrono::seconds(5));
            if (c.pageCloses)
                page.cancel();
            timers[0]->expire();
        }
        // Must be reached in every case, since a worker is waiting on the gate.
        answers.open();
        ASSERT_TRUE(until([&] { return notices.size() == 1; }));
        ui.drain();
        EXPECT_EQ(announcer.texts(), c.spoken);
    }
}

TEST_F(FollowActions, AFollowWhosePageClosedIsSilentButStillPublished) {
    answer(200, {{"data", {{"success", true}, {"follow_status", "following"}}}, {"success", true}});
    CancelToken page;
    ui::followActions::toggle(context, page, "u1", "none");
    // Cancelled after the request was started but before the test runs the UI tasks that handle
    // its answer. The token silences the page; it doesn't take the follow back, so the other
    // screens still need to hear of it.
    page.cancel();
    settle(1);
    EXPECT_TRUE(announcer.spoken.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"follow u1 following after 0"});
}

TEST_F(FollowActions, BlockSpeaksThenTellsTheBlockThenTheEndedFollow) {
    answer(200, {{"data", {{"success", true}}}, {"success", true}});
    std::vector<kit::QuestionOptions> asked;
    // The question is passed in as a function, so the test can look at its wording and no parent
    // window is needed.
    ui::blockActions::block(nullptr, context, CancelToken{}, "u1", "Mina",
                            [&](wxWindow*, const kit::QuestionOptions& q) {
                                asked.push_back(q);
                                return true;
                            });
    settle(2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Block Mina?");
    EXPECT_EQ(asked[0].okLabel, "Block");
    EXPECT_EQ(asked[0].cancelLabel, "Cancel");
    EXPECT_TRUE(asked[0].warning);
    EXPECT_EQ(apiRequests()[0].method, "POST");
    EXPECT_NE(apiRequests()[0].url.find("/profiles/u1/block"), std::string::npos);
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Blocked Mina"});
    // Blocking also ends a follow, so one request gives two notices. Both say "after 1": the text
    // was spoken before either was sent.
    EXPECT_EQ(notices, (std::vector<std::string>{"block u1 true after 1", "follow u1 none after 1"}));
}

// The order is the reverse of a block: the notice and the callback both find 0 texts spoken, and
// "Unblocked Mina" comes last.
TEST_F(FollowActions, UnblockTellsTheChangeThenRunsDoneThenSpeaks) {
    answer(200, {{"data", {{"success", true}}}, {"success", true}});
    std::vector<std::string> order;
    ui::blockActions::unblock(
        nullptr, context, CancelToken{}, "u1", "Mina",
        [&] { order.push_back("done after " + std::to_string(announcer.spoken.size())); }, yes);
    settle(1);
    EXPECT_EQ(apiRequests()[0].method, "DELETE");
    EXPECT_EQ(notices, std::vector<std::string>{"block u1 false after 0"});
    EXPECT_EQ(order, std::vector<std::string>{"done after 0"});
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Unblocked Mina"});
    EXPECT_EQ(ui::blockActions::unblockQuestion("Mina").title, "Unblock Mina?");
    EXPECT_FALSE(ui::blockActions::unblockQuestion("Mina").warning);
    EXPECT_EQ(ui::blockActions::blockQuestion("").title, "Block ?") << "an empty name gets no default";
}

// A refusal ends the matter before anything is started, so there is no request, no text, no notice
// and no call to `done`. The drain would bring out anything that had been queued.
TEST_F(FollowActions, ADeclinedQuestionSendsAndSaysNothing) {
    const auto no = [](wxWindow*, const kit::QuestionOptions&) { return false; };
    bool done = false;
    ui::blockActions::block(nullptr, context, CancelToken{}, "u1", "Mina", no);
    ui::blockActions::unblock(
        nullptr, context, CancelToken{}, "u1", "Mina", [&] { done = true; }, no);
    ui.drain();
    EXPECT_TRUE(apiRequests().empty());
    EXPECT_TRUE(announcer.spoken.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(done);
}

// Runs both directions with the question confirmed, so the request does go out and fails. `done`
// is for a successful unblock only and must not run here.
TEST_F(FollowActions, AFailedBlockOrUnblockIsSpokenAndTellsNobody) {
    for (const bool blocking : {true, false}) {
        http.fail(Error{0, "network", "offline", {}});
        announcer.spoken.clear();
        bool done = false;
        if (blocking)
            ui::blockActions::block(nullptr, context, CancelToken{}, "u1", "Mina", yes);
        else
            ui::blockActions::unblock(
                nullptr, context, CancelToken{}, "u1", "Mina", [&] { done = true; }, yes);
        ASSERT_TRUE(until([&] { return !announcer.spoken.empty(); }));
        EXPECT_EQ(announcer.lastText(), std::string(blocking ? "Couldn't block: " : "Couldn't unblock: ") +
                                            "You're offline or the server can't be reached");
        EXPECT_FALSE(done);
    }
    EXPECT_TRUE(notices.empty());
}

// Cancelling drops what belongs to the page, its callback and its spoken text. The unblock did
// happen on the service, so the notice to the other pages has to go out regardless.
TEST_F(FollowActions, AnUnblockWhosePageClosedStillTellsTheOtherPages) {
    answer(200, {{"data", {{"success", true}}}, {"success", true}});
    CancelToken page;
    bool done = false;
    ui::blockActions::unblock(
        nullptr, context, page, "u1", "Mina", [&] { done = true; }, yes);
    page.cancel();
    settle(1);
    EXPECT_EQ(notices, std::vector<std::string>{"block u1 false after 0"});
    EXPECT_FALSE(done) << "the closed page's own callback does not run";
    EXPECT_TRUE(announcer.spoken.empty());
}

} // namespace
} // namespace sonvela::test
