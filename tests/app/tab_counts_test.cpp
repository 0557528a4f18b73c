/*
 * Drives TabCounts, which keeps the numbers on the tabs, the menu and the tray tooltip, without a
 * window, a network or real time. Notification events move their count at once by a delta, and a
 * delayed summary request then replaces the counts with the service's own numbers. The fixture
 * records what the hooks receive, stores the callback of each request so that a test answers when
 * it likes, and moves time by hand. The last test runs the real request class on a fake transport
 * instead.
 */
#include "app/tab_counts.h"

#include "api/api_client.h"
#include "core/executor.h"
#include "manual_timers.h"
#include "realtime/live_events.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace sonvela::app;
using namespace std::chrono_literals;
using nlohmann::json;
using sonvela::Error;
using sonvela::Result;
using sonvela::sdk::models::Summary;

namespace {

// Callbacks are stored, not answered, so a test picks the moment and the result, even a moment
// after the counts are gone. The record belongs to the fixture and so survives the counts.
struct Requests {
    std::vector<std::chrono::steady_clock::time_point> summaryTimes;
    std::vector<std::function<void(Result<Summary>)>> summaries;
    std::vector<std::function<void(Result<json>)>> games;
    /// Off: the counts are told the newest notification can't be read, as a service without it does.
    bool servesNotifications = false;
    std::vector<std::function<void(std::optional<sonvela::sdk::models::Notification>)>> newest;
};

// The counts own this object, so it keeps only references to the record and the clock. Both
// outlive it, because the fixture declares them before counts.
class FakeRequests final : public CountsRequests {
public:
    FakeRequests(Requests& r, sonvela::test::ManualClock& clock) : m_r(r), m_clock(clock) {}
    // Notes the time when the request goes out, not when it is answered: the delay tests measure
    // the sending.
    void summary(std::function<void(Result<Summary>)> done) override {
        m_r.summaryTimes.push_back(m_clock.now());
        m_r.summaries.push_back(std::move(done));
    }
    void games(std::function<void(Result<json>)> done) override { m_r.games.push_back(std::move(done)); }
    void
    newestNotification(std::function<void(std::optional<sonvela::sdk::models::Notification>)> done) override {
        // The base class's own version answers at once that there is nothing to read, and the
        // counts then say a plain "New notification".
        if (!m_r.servesNotifications)
            return CountsRequests::newestNotification(std::move(done));
        m_r.newest.push_back(std::move(done));
    }

private:
    Requests& m_r;
    sonvela::test::ManualClock& m_clock;
};

class TabCountsTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // Puts fresh counts, starting at zero, in place of the old ones. What the hooks recorded
    // stays, so a test that calls this in a loop must clear whatever it wants to check anew.
    void make() {
        TabCounts::Hooks hooks;
        // Reads the flag at each call, so a test signs the member out just by changing signedIn.
        hooks.signedIn = [this] { return signedIn; };
        // Counts the writes apart from the texts, because a second write of the same text would
        // not show in the map.
        hooks.setLabel = [this](CountLabel which, const std::string& text) {
            labels[which] = text;
            ++labelWrites;
        };
        hooks.hangoutCountChanged = [this](std::int64_t n) { hangouts.push_back(n); };
        hooks.setTrayTooltip = [this](const std::string& text) { tooltips.push_back(text); };
        hooks.play = [this](AppSound sound) { sounds.push_back(sound); };
        hooks.speakQueued = [this](const std::string& text) { spoken.push_back(text); };
        hooks.memberId = [] { return std::string("7d1f2c4e-0001"); };
        hooks.notify = [this](const std::string& text) { notices.push_back(text); };
        hooks.reloadNotifications = [this] { ++notificationReloads; };
        hooks.reloadCurrent = [this] { ++currentReloads; };
        hooks.watchingConversation = [this](std::int64_t id) { return id == watchedConversation; };
        // An empty id never matches. openTable is empty while no table is open, so a turn event
        // without a table_id would otherwise pass for one at the open table.
        hooks.atGameTable = [this](const std::string& id) { return !id.empty() && id == openTable; };
        counts = std::make_unique<TabCounts>(
            std::move(hooks), std::make_unique<FakeRequests>(requests, clock), timers.factory());
    }

    /// Reads the payload as the realtime service does and hands its record to the counts.
    void event(const std::string& type, const json& data = json::object()) {
        // Going through readEvent lets the tests cover payloads with wrong types too. A failed
        // ASSERT leaves only this helper, not the test that called it.
        auto reading = sonvela::realtime::readEvent(type, data);
        ASSERT_TRUE(reading.event) << type << ": " << reading.problem;
        counts->handleRealtimeEvent(*reading.event);
    }

    /// The time since the fixture's clock started.
    std::chrono::milliseconds at(std::chrono::steady_clock::time_point t) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - start);
    }

    // The index counts from 0 since requests was last emptied. If no such request went out, at
    // throws and the test fails instead of reading past the end.
    void answer(std::size_t index, const json& summary) {
        requests.summaries.at(index)(summary.get<Summary>());
    }

    sonvela::test::ManualClock clock;
    sonvela::test::ManualTimers timers{clock};
    // Has to be declared after clock, since members are initialised in the order of their
    // declaration.
    const std::chrono::steady_clock::time_point start = clock.now();
    Requests requests;
    bool signedIn = true;
    std::map<CountLabel, std::string> labels;
    int labelWrites = 0;
    std::vector<std::int64_t> hangouts;
    std::vector<std::string> tooltips;
    std::vector<AppSound> sounds;
    std::vector<std::string> spoken;
    std::vector<std::string> notices;
    int notificationReloads = 0;
    int currentReloads = 0;
    // No event here carries -1, so at first no conversation is taken for the watched one.
    std::int64_t watchedConversation = -1;
    std::string openTable;
    // Declared last and so destroyed first: its hooks capture the fixture, and its requests and
    // timers refer to the members above.
    std::unique_ptr<TabCounts> counts;
};

TEST(TabCountTexts, LabelsCarryANumberOnlyFromOne) {
    struct Case {
        std::int64_t n;
        const char* notifications;
        const char* messages;
        const char* follow;
    };
    // A count below 1 gives the bare label, so -4 reads like 0.
    for (const auto& c : std::vector<Case>{
             {0, "Notifications", "Messages", "&Follow requests"},
             {-4, "Notifications", "Messages", "&Follow requests"},
             {1, "Notifications (1)", "Messages (1)", "&Follow requests (1)"},
             {3, "Notifications (3)", "Messages (3)", "&Follow requests (3)"},
         }) {
        EXPECT_EQ(notificationsTabLabel(c.n), c.notifications) << c.n;
        EXPECT_EQ(messagesTabLabel(c.n), c.messages) << c.n;
        EXPECT_EQ(followRequestsLabel(c.n), c.follow) << c.n;
    }
    // A kind whose count is zero is left out, and each number picks its own singular or plural.
    EXPECT_EQ(trayTooltipText(0, 0), "Sonvela");
    EXPECT_EQ(trayTooltipText(3, 1), "Sonvela: 3 notifications, 1 message");
    EXPECT_EQ(trayTooltipText(0, 2), "Sonvela: 2 messages");
    EXPECT_EQ(trayTooltipText(1, 0), "Sonvela: 1 notification");
}

TEST_F(TabCountsTest, FirstRequestGoes400msAfterStartAndThePollEvery180s) {
    counts->start();
    timers.advance(399ms);
    EXPECT_TRUE(requests.summaryTimes.empty());
    timers.advance(1ms);
    ASSERT_EQ(requests.summaryTimes.size(), 1u);
    EXPECT_EQ(at(requests.summaryTimes[0]), 400ms);
    // From 400 ms this reaches exactly 360400 ms. The polls fall 180000 ms apart, at 180400 and
    // 360400, so both are in.
    timers.advance(360000ms);
    ASSERT_EQ(requests.summaryTimes.size(), 3u);
    EXPECT_EQ(at(requests.summaryTimes[1]), 180400ms);
    EXPECT_EQ(at(requests.summaryTimes[2]), 360400ms);
}

TEST_F(TabCountsTest, ABurstOfTriggersGivesOneRequest400msAfterTheFirst) {
    // The triggers come at 0, 150 and 350 ms. The first starts the wait and the later ones neither
    // extend nor double it, so a steady stream of events can't put the request off: it goes at 400
    // ms.
    counts->scheduleCountsRefresh();
    timers.advance(150ms);
    counts->scheduleCountsRefresh();
    timers.advance(200ms);
    counts->scheduleCountsRefresh();
    timers.advance(1000ms);
    ASSERT_EQ(requests.summaryTimes.size(), 1u);
    EXPECT_EQ(at(requests.summaryTimes[0]), 400ms);
    // After the request a new trigger starts a new wait.
    counts->scheduleCountsRefresh();
    timers.advance(400ms);
    EXPECT_EQ(requests.summaryTimes.size(), 2u);
}

TEST_F(TabCountsTest, ThreeNewNotificationsRaiseTheCountAtOnceAndAskOnce) {
    // The events come at 0, 50 and 100 ms without a delta, which counts as 1 each. Number, label,
    // sound and speech are there before any request leaves; the one summary request goes 400 ms
    // after the first event.
    for (int i = 0; i < 3; ++i) {
        event("notification.new");
        timers.advance(50ms);
    }
    EXPECT_EQ(counts->notificationCount(), 3);
    EXPECT_EQ(labels[CountLabel::Notifications], "Notifications (3)");
    EXPECT_EQ(sounds, std::vector<AppSound>(3, AppSound::NewNotification)); // the player throttles
    EXPECT_EQ(spoken, std::vector<std::string>(3, "New notification"));
    EXPECT_EQ(notificationReloads, 3);
    EXPECT_TRUE(notices.empty()); // spoken only, never a desktop notice
    timers.advance(1000ms);
    ASSERT_EQ(requests.summaryTimes.size(), 1u);
    EXPECT_EQ(at(requests.summaryTimes[0]), 400ms);
    EXPECT_EQ(tooltips.back(), "Sonvela: 3 notifications");
}

TEST_F(TabCountsTest, ANewNotificationSaysWhatArrivedOnceItsTextIsRead) {
    requests.servesNotifications = true;
    // The first event asks for the newest notification and holds its sentence back. The two that
    // arrive while the question is open raise the count and are summed up after the answer: 3
    // arrivals less the one named leave "2 more".
    event("notification.new");
    EXPECT_TRUE(spoken.empty()) << "said once the service has told what it is";
    event("notification.new");
    event("notification.new");
    ASSERT_EQ(requests.newest.size(), 1u) << "one question for a burst";
    sonvela::sdk::models::Notification followed;
    followed.type = "new_follower";
    followed.actors.resize(1);
    followed.actors[0].full_name = "Mina Castellanos";
    requests.newest[0](followed);
    EXPECT_EQ(spoken, (std::vector<std::string>{"New notification: Mina Castellanos followed you",
                                                "2 more new notifications"}));
    EXPECT_EQ(counts->notificationCount(), 3) << "the count never waited for the text";

    // An answer that tells nothing still says that something came.
    spoken.clear();
    event("notification.new");
    ASSERT_EQ(requests.newest.size(), 2u);
    requests.newest[1](std::nullopt);
    EXPECT_EQ(spoken, std::vector<std::string>{"New notification"});

    // An answer after the counts have gone says nothing.
    event("notification.new");
    ASSERT_EQ(requests.newest.size(), 3u);
    // A copy of the callback that outlives the counts. Calling it must notice that its owner is
    // gone; spoken is emptied first, so only the late answer could fill it.
    auto late = requests.newest[2];
    spoken.clear();
    counts.reset();
    late(followed);
    EXPECT_TRUE(spoken.empty());
}

TEST_F(TabCountsTest, OnlyWhatArrivedIsSaidNeverAnOlderNotification) {
    requests.servesNotifications = true;
    // Builds a notification with one actor; leaving readAt out makes it unread.
    auto notification = [](std::string id, std::string type, std::string name, std::string at,
                           std::optional<std::string> readAt = std::nullopt) {
        sonvela::sdk::models::Notification n;
        n.id = std::move(id);
        n.type = std::move(type);
        n.actors.resize(1);
        n.actors[0].full_name = std::move(name);
        n.updated_at = std::move(at);
        n.read_at = std::move(readAt);
        return n;
    };
    // The event names its kind, so an answer of another kind can't be the arrival: the first row
    // gets a new_follower and says only that something came. Events without a kind accept any.
    const json followRequest = {{"delta", 1}, {"notification_type", "follow_request_received"}};
    const auto oldFollow = notification("n1", "new_follower", "Guadalupe Ferreira", "2026-12-16T20:00:00Z");
    const auto request = notification("n2", "follow_request_received", "Noor Haddad", "2026-12-16T21:00:00Z");
    struct Case {
        const char* what;
        json data;
        std::optional<sonvela::sdk::models::Notification> newest;
        std::string said;
    };
    // The rows share one TabCounts, so their order matters. The second row speaks n2, from 21:00;
    // that makes n2 a repeat in the third row and leaves n4, from 20:30, behind it in the fifth.
    // n5, from 23:00 and unread, is later and is named again.
    const Case cases[] = {
        // The list does not hold the request yet: its newest is an older one of another kind.
        {"the arrival is not listed yet", followRequest, oldFollow, "New notification"},
        {"the arrival is listed", followRequest, request,
         "New notification: Noor Haddad requested to follow you"},
        {"the same one again", json{{"delta", 1}}, request, "New notification"},
        {"one already read", json{{"delta", 1}},
         notification("n3", "voxlet_reaction", "Asha Raman", "2026-12-16T22:00:00Z", "2026-12-16T22:01:00Z"),
         "New notification"},
        {"one older than the last said", json{{"delta", 1}},
         notification("n4", "new_follower", "Theo Whitfield", "2026-12-16T20:30:00Z"), "New notification"},
        {"a newer one of any kind", json{{"delta", 1}},
         notification("n5", "voxlet_reaction", "Asha Raman", "2026-12-16T23:00:00Z"),
         "New notification: Asha Raman reacted to your voxlet"},
    };
    for (const auto& c : cases) {
        spoken.clear();
        event("notification.new", c.data);
        ASSERT_FALSE(requests.newest.empty()) << c.what;
        // Moved out, and the list emptied, before the callback runs, so the check in the next
        // round can only find that round's own question.
        auto reply = std::move(requests.newest.back());
        requests.newest.clear();
        reply(c.newest);
        EXPECT_EQ(spoken, std::vector<std::string>{c.said}) << c.what;
    }
}

TEST_F(TabCountsTest, EventsChangeCountsByTheirDelta) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, json>> events;
        std::int64_t notifications;
        std::string label;
    };
    // A read without a delta takes one off, 2 - 1 = 1, and a read of -5 at zero stays at 0. The
    // largest 64-bit number plus 5 stays at the largest. The text "seven" and the array both fall
    // back to a delta of 1.
    const std::vector<Case> cases = {
        {"new with a delta", {{"notification.new", {{"delta", 4}}}}, 4, "Notifications (4)"},
        {"read without delta lowers by one",
         {{"notification.new", {{"delta", 2}}}, {"notification.read", json::object()}},
         1,
         "Notifications (1)"},
        {"back at zero the label has no number",
         {{"notification.new", json::object()}, {"notification.read", json::object()}},
         0,
         "Notifications"},
        {"never below zero", {{"notification.read", {{"delta", -5}}}}, 0, "Notifications"},
        {"a delta of the wrong type counts as absent",
         {{"notification.new", {{"delta", "seven"}}}},
         1,
         "Notifications (1)"},
        {"data that is not an object", {{"notification.new", json::array()}}, 1, "Notifications (1)"},
        {"a huge delta does not wrap",
         {{"notification.new", {{"delta", std::numeric_limits<std::int64_t>::max()}}},
          {"notification.new", {{"delta", 5}}}},
         std::numeric_limits<std::int64_t>::max(),
         "Notifications (" + std::to_string(std::numeric_limits<std::int64_t>::max()) + ")"},
    };
    for (const auto& c : cases) {
        // New counts start at zero for each case, but labels belongs to the fixture and has to be
        // emptied by hand.
        make();
        labels.clear();
        for (const auto& [type, data] : c.events)
            event(type, data);
        EXPECT_EQ(counts->notificationCount(), c.notifications) << c.name;
        // Labels are written only when their text changes, so a case that stays at zero writes
        // none; the missing entry then stands for the bare text.
        EXPECT_EQ(labels.count(CountLabel::Notifications) ? labels[CountLabel::Notifications]
                                                          : "Notifications",
                  c.label)
            << c.name;
    }
}

TEST_F(TabCountsTest, LabelsAndTooltipAreWrittenOnlyWhenTheirTextChanges) {
    // The counts start at 0 with bare labels and -2 is taken as 0, so none of these three calls
    // changes a text.
    counts->setNotificationCount(0);
    counts->setMessageCount(-2);
    counts->setFollowRequestCount(0);
    EXPECT_EQ(labelWrites, 0);
    EXPECT_TRUE(tooltips.empty());
    counts->setMessageCount(2);
    // The same number again adds neither a label write nor a tooltip.
    counts->setMessageCount(2);
    EXPECT_EQ(labelWrites, 1);
    EXPECT_EQ(tooltips, std::vector<std::string>{"Sonvela: 2 messages"});
}

TEST_F(TabCountsTest, TheSummarySetsEveryCountWhileSignedIn) {
    // Asks at once, without the 400 ms wait of a scheduled refresh: the request can be answered
    // with no time passed.
    counts->refreshCounts();
    // The message count adds unread messages and group invitations, 2 + 1 = 3, in the label and
    // the tooltip alike. Follow requests have a label of their own and don't appear in the
    // tooltip.
    answer(0, {{"active_hangouts", 2},
               {"role", "member"},
               {"unread_notifications", 5},
               {"unread_messages", 2},
               {"pending_group_invitations", 1},
               {"pending_follow_requests", 4}});
    EXPECT_EQ(counts->notificationCount(), 5);
    EXPECT_EQ(labels[CountLabel::Messages], "Messages (3)");
    EXPECT_EQ(labels[CountLabel::FollowRequests], "&Follow requests (4)");
    EXPECT_EQ(hangouts, std::vector<std::int64_t>{2});
    EXPECT_EQ(counts->trayTooltip(), "Sonvela: 5 notifications, 3 messages");

    // Absent values count as 0.
    counts->refreshCounts();
    answer(1, {{"active_hangouts", 0}, {"role", "member"}});
    EXPECT_EQ(counts->notificationCount(), 0);
    EXPECT_EQ(labels[CountLabel::Messages], "Messages");
    EXPECT_EQ(labels[CountLabel::FollowRequests], "&Follow requests");
    EXPECT_EQ(counts->trayTooltip(), "Sonvela");
}

TEST_F(TabCountsTest, SignedOutTheMemberCountsAreZeroAndOnlyTheHangoutsCome) {
    counts->setNotificationCount(3);
    counts->setMessageCount(2);
    // Only the hook's answer changes here; the counts find out at the next refresh and then drop
    // the 3 and the 2.
    signedIn = false;
    counts->refreshCounts();
    EXPECT_EQ(counts->notificationCount(), 0); // at once, before any answer
    EXPECT_EQ(counts->messageCount(), 0);
    ASSERT_EQ(requests.summaries.size(), 1u); // still asked: the live hangouts are public
    // The 9 in the answer must not reach the tab, while the hangout count is taken.
    answer(0, {{"active_hangouts", 3}, {"role", ""}, {"unread_notifications", 9}});
    EXPECT_EQ(counts->notificationCount(), 0);
    EXPECT_EQ(hangouts, std::vector<std::int64_t>{3});
}

TEST_F(TabCountsTest, AnAnswerAfterSigningOutKeepsOnlyTheHangoutCount) {
    counts->refreshCounts();
    // The sign-out falls between question and answer, so the state has to be checked again on
    // arrival. The answer still says member with 9 unread, yet only its hangout count is used.
    signedIn = false;
    answer(0, {{"active_hangouts", 1}, {"role", "member"}, {"unread_notifications", 9}});
    EXPECT_EQ(counts->notificationCount(), 0);
    EXPECT_EQ(hangouts, std::vector<std::int64_t>{1});
}

TEST_F(TabCountsTest, AFailedSummaryChangesNothing) {
    counts->setNotificationCount(2);
    counts->refreshCounts();
    // An error is not read as a summary full of zeros: the 2 stays and the hangout hook is not
    // called.
    requests.summaries.at(0)(Error{0, "network", "You're offline or the server can't be reached", {}});
    EXPECT_EQ(counts->notificationCount(), 2);
    EXPECT_TRUE(hangouts.empty());
}

TEST_F(TabCountsTest, AnAnswerAfterTheCountsAreGoneIsDropped) {
    counts->refreshCounts();
    // A copy of the callback survives the reset, as an answer still on its way would. Had it
    // reached the hook, the hangout list would hold a 1.
    auto done = requests.summaries.at(0);
    counts.reset();
    done(json{{"active_hangouts", 1}, {"role", "member"}}.get<Summary>());
    EXPECT_TRUE(hangouts.empty());
}

TEST_F(TabCountsTest, HangoutEventsAskAgain31sAfterTheLastOne) {
    // Each hangout event starts a 31000 ms wait over. The second comes at 10000 ms, so the wait
    // ends at 41000 ms, and the usual 400 ms after it put the request at 41400 ms.
    event("hangout.new");
    timers.advance(10000ms);
    event("hangout.closed");
    timers.advance(31399ms);
    EXPECT_TRUE(requests.summaryTimes.empty());
    timers.advance(1ms);
    ASSERT_EQ(requests.summaryTimes.size(), 1u);
    EXPECT_EQ(at(requests.summaryTimes[0]), 41400ms);
}

TEST_F(TabCountsTest, MessageEventsWithoutAPositiveDeltaDoNothing) {
    // Unlike a notification, where a missing delta counts as 1, a message event needs one above
    // zero. The second that follows is longer than the 400 ms wait, so a scheduled refresh would
    // show.
    for (const auto& data : {json::object(), json{{"delta", 0}}, json{{"delta", -1}}})
        event("message.new", data);
    timers.advance(1000ms);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(requests.summaryTimes.empty());
}

TEST_F(TabCountsTest, ANewMessageSoundsRefreshesAndGivesItsPreview) {
    const json message = {{"content", {{"text", "  See you at six  "}}},
                          {"conversation_id", 7},
                          {"created_at", "2026-01-01T10:00:00Z"},
                          {"id", 1},
                          {"sender", {{"id", "u1"}, {"username", "ana"}}}};
    event("message.new", {{"delta", 1}, {"conversation_id", 7}, {"message", message}});
    EXPECT_EQ(sounds, std::vector<AppSound>{AppSound::NewMessage});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("See you at six"), std::string::npos) << notices[0];
    // A message that does not read still gives a notice.
    event("message.new", {{"delta", 1}, {"message", "not a record"}});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "New message");
    timers.advance(400ms);
    // Both events fell into the same 400 ms wait, so one request serves the two.
    EXPECT_EQ(requests.summaryTimes.size(), 1u);
}

TEST_F(TabCountsTest, AMessageInTheWatchedConversationGivesNoNotice) {
    // Watching a conversation holds back only the notice; the sound and the refresh still come.
    // Conversation 8 is not watched, and its event brings no message record, so the notice has the
    // general text.
    watchedConversation = 7;
    event("message.new", {{"delta", 1}, {"conversation_id", 7}});
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(notices.empty());
    timers.advance(400ms);
    EXPECT_EQ(requests.summaryTimes.size(), 1u);
    event("message.new", {{"delta", 1}, {"conversation_id", 8}});
    EXPECT_EQ(notices, std::vector<std::string>{"New message"});
}

TEST_F(TabCountsTest, OtherConversationEventsOnlyRefresh) {
    for (const char* type : {"message.read", "message.delete", "conversation.removed",
                             "conversation.invitations", "conversation.updated"}) {
        make();
        // Emptied in place, because the FakeRequests just made refers to this same object. The
        // clock runs on between the types, which is why only the number of requests is checked.
        requests = {};
        event(type);
        timers.advance(400ms);
        EXPECT_EQ(requests.summaryTimes.size(), 1u) << type;
        EXPECT_TRUE(sounds.empty()) << type;
    }
    make();
    event("voxlet.new_following");
    // A type the counts don't act on still has to read as an event, or the helper would fail. It
    // adds no sound, so the one recorded belongs to the voxlet.
    event("something.else");
    EXPECT_EQ(sounds, std::vector<AppSound>{AppSound::NewVoxlet});
}

TEST_F(TabCountsTest, TurnNoticesNameTheGameFromACachedList) {
    // The event brings only the game's key, so the notice waits until the list of games gives the
    // name.
    event("game.turn", {{"table_id", "t1"}, {"game_key", "chess"}});
    ASSERT_EQ(requests.games.size(), 1u);
    EXPECT_TRUE(notices.empty());
    // The 3 beside the game is no object: such an entry is passed over and the rest of the list is
    // still used.
    requests.games[0](json{{"data", {{"games", json::array({{{"key", "chess"}, {"name", "Chess"}}, 3})}}}});
    EXPECT_EQ(notices, std::vector<std::string>{"It's your turn in Chess."});
    // The second turn uses the cached name.
    event("game.turn", {{"table_id", "t1"}, {"game_key", "chess"}});
    EXPECT_EQ(requests.games.size(), 1u);
    EXPECT_EQ(notices.back(), "It's your turn in Chess.");
}

TEST_F(TabCountsTest, TurnNoticesFallBackToAGame) {
    event("game.turn", {{"game_key", "go"}});
    // A failed list ends the wait with general wording instead of dropping the notice. Nothing is
    // cached from it, so the next turn asks again.
    requests.games.at(0)(Error{0, "network", "offline", {}});
    EXPECT_EQ(notices.back(), "It's your turn in a game.");
    // A game the list leaves out asks again on its next turn; a reply without "data" is read as it is.
    event("game.turn", {{"game_key", "go"}});
    ASSERT_EQ(requests.games.size(), 2u);
    // The game is listed but its name is empty, which counts as no name.
    requests.games[1](json{{"games", json::array({{{"key", "go"}, {"name", ""}}})}});
    EXPECT_EQ(notices.back(), "It's your turn in a game.");
    // A key that is a number matches no cached name, so the list is asked for a third time.
    event("game.turn", {{"game_key", 12}});
    EXPECT_EQ(requests.games.size(), 3u);
}

TEST_F(TabCountsTest, NoTurnNoticeAtTheOpenTable) {
    // The open table is checked before the name is looked up, so a turn there costs no request for
    // the list.
    openTable = "t9";
    event("game.turn", {{"table_id", "t9"}, {"game_key", "chess"}});
    EXPECT_TRUE(requests.games.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(TabCountsTest, RecoveryRereadsCountsAndTheViewWhenPublicationsWereMissed) {
    counts->onRecovery(true);
    EXPECT_EQ(currentReloads, 0);
    // False stands for missed publications: the current view is reloaded at once, and the counts
    // are read when the 400 ms are over.
    counts->onRecovery(false);
    EXPECT_EQ(currentReloads, 1);
    timers.advance(400ms);
    EXPECT_EQ(requests.summaryTimes.size(), 1u);
}

TEST_F(TabCountsTest, ASignInsFirstConnectionReadsTheCountsOnceMore) {
    // An event between the sign-in's read and the connection that subscribes the member's channel
    // reaches nobody; the read after the connection is up catches it.
    counts->onConnected();
    timers.advance(400ms);
    EXPECT_TRUE(requests.summaryTimes.empty()) << "no sign-in, nothing to catch up";

    // Reads the counts at once and leaves one more read due at the next connection, which goes
    // through the 400 ms wait.
    counts->onSignedIn();
    ASSERT_EQ(requests.summaryTimes.size(), 1u);
    answer(0, {{"unread_notifications", 2}});
    counts->onConnected();
    timers.advance(400ms);
    ASSERT_EQ(requests.summaryTimes.size(), 2u);
    answer(1, {{"unread_notifications", 3}});
    EXPECT_EQ(labels[CountLabel::Notifications], "Notifications (3)");

    counts->onConnected(); // a reconnection: its recovery notice reads them
    timers.advance(400ms);
    EXPECT_EQ(requests.summaryTimes.size(), 2u);
    // Two requests have gone out so far. This sign-in adds one at once and its first connection
    // another after 400 ms, which makes 4.
    counts->onSignedIn();
    counts->onConnected();
    timers.advance(400ms);
    EXPECT_EQ(requests.summaryTimes.size(), 4u) << "each sign-in has its own first connection";
}

TEST_F(TabCountsTest, ClearingTheMemberCountsKeepsTheHangouts) {
    counts->setHangoutCount(4);
    counts->setNotificationCount(2);
    counts->setFollowRequestCount(3);
    // Clears the labels along with the numbers. The hangout count belongs to no member and keeps
    // its 4.
    counts->clearMemberCounts();
    EXPECT_EQ(counts->notificationCount(), 0);
    EXPECT_EQ(labels[CountLabel::FollowRequests], "&Follow requests");
    EXPECT_EQ(counts->hangoutCount(), 4);
}

TEST(ApiCountsRequests, AskForTheSummaryAndTheGamesAndUnwrapTheEnvelope) {
    sonvela::test::UiQueue ui;
    sonvela::Executor pool(ui.poster(), 1);
    sonvela::test::FakeHttpTransport fake;
    fake.onRequest([](const sonvela::http::HttpRequest& request) -> Result<sonvela::http::HttpResponse> {
        // The end of the URL picks the reply; any other request gets an empty list of games.
        if (request.url.ends_with("/summary"))
            return sonvela::http::HttpResponse{
                200,
                {},
                R"({"data":{"active_hangouts":2,"role":"member","unread_notifications":4},"success":true})",
                {}};
        return sonvela::http::HttpResponse{200, {}, R"({"data":{"games":[]}})", {}};
    });
    sonvela::api::NoTokenSource none;
    sonvela::api::ApiClient client(pool, none, fake,
                                   sonvela::api::ApiClient::Config{"https://api.example.com", "k", "c"});
    auto requests = apiCountsRequests(client, sonvela::CancelToken());

    std::optional<Result<Summary>> summary;
    std::optional<Result<json>> games;
    // The callbacks write into the locals above by reference, so those must live until runUntil
    // has seen both answers.
    requests->summary([&](Result<Summary> r) { summary = std::move(r); });
    requests->games([&](Result<json> r) { games = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return summary && games; }, 5s));
    ASSERT_TRUE(summary->ok());
    EXPECT_EQ(summary->value().active_hangouts, 2);
    EXPECT_EQ(summary->value().unread_notifications, 4);
    ASSERT_TRUE(games->ok());
    // The two answers are handed over differently: the summary comes out of its "data" envelope,
    // while the games keep theirs and leave it to the counts to open.
    EXPECT_EQ(games->value(), (json{{"data", {{"games", json::array()}}}}));
    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].url, "https://api.example.com/summary");
    EXPECT_EQ(sent[1].url, "https://api.example.com/games?renderer=1");
    // The client was given the pool, the token source and the transport by name, and is shut down
    // while all three still exist.
    client.shutdown();
}

} // namespace
