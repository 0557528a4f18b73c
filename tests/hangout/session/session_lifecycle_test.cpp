// The session's lifecycle over a manual clock: the state table, the rejoin waits and their reset,
// stale token replies, a leave's end once its room has closed, who publishes at the connect or when
// the details come after it, and the capture stopping before its room goes.

#include "hangout/rtc/deferred_backend.h"
#include "hangout/rtc/null_backend.h"
#include "hangout/wait_until.h"
#include "session_fixture.h"
#include "support/log_capture.h"
#include "throwing_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonvela::hangout {
namespace {

using namespace std::chrono_literals;
using test::SessionFixture;

// One full round trip on the fixture's defaults: a hangout titled "Book club", owned by olive and
// with nobody else in it. Later tests change one of these defaults or one reply at a time.
TEST(HangoutSession, JoinsConnectsAndLeaves) {
    SessionFixture f;
    f.playing = true;
    std::vector<std::string> leftReasons;
    // Declared after the vector its handler writes to, so at the end of the test the connection is
    // destroyed first and the handler's reference stays good for as long as it can be called.
    auto leftConn = f.session->left.connect([&](const std::string& r) { leftReasons.push_back(r); });
    ASSERT_TRUE(f.joinAndConnect());
    EXPECT_FALSE(f.playing) << "a playing voxlet is paused";
    EXPECT_TRUE(f.said("You are connected to this hangout."));
    // The owner comes with the hangout's details, which are asked for apart from the token and may
    // be answered after the connect, so this is waited for rather than read at once.
    ASSERT_TRUE(f.until([&] { return f.session->ownerId() == "olive"; }));
    EXPECT_EQ(f.session->title(), "Book club");
    EXPECT_EQ(f.space->identities(), std::vector<std::string>{"me"});
    ASSERT_NE(f.session->person("me"), nullptr);
    EXPECT_EQ(f.session->person("me")->name, "You");

    // Nothing is pumped or waited for between this call and the checks below: the state, the
    // emptied room and the reason must all be in place when leave() returns.
    f.session->leave();
    EXPECT_EQ(f.session->state(), HangoutState::Idle);
    EXPECT_TRUE(f.space->identities().empty());
    EXPECT_EQ(leftReasons, std::vector<std::string>{"You left the hangout."});
    EXPECT_EQ(f.session->title(), "Book club") << "the last hangout stays readable";

    // Leaving again does nothing at all.
    const auto spoken = f.announcer.spoken.size();
    // Connected only after the first leave, so the count holds the second leave's changes alone,
    // and zero means that an idle session's leave() returns without a signal.
    int changes = 0;
    auto changedConn = f.session->changed.connect([&] { ++changes; });
    f.session->leave();
    EXPECT_EQ(f.announcer.spoken.size(), spoken);
    EXPECT_EQ(changes, 0);
}

// The engine's start opens the sound device, which can take most of a second: it runs on the pool,
// the join returns at once in Joining with nothing sent, and the join goes on once the stage is back.
TEST(HangoutSession, TheStageStartsOnThePoolAndTheJoinGoesOnWhenItIsBack) {
    SessionFixture f;
    // Held before the join, since a start that finished early would leave no moment at which the
    // session could be seen waiting for its stage.
    f.stage->hold();
    f.session->join(test::kHangout, "Book club");
    EXPECT_EQ(f.session->state(), HangoutState::Joining);
    // A default-made thread id stands for no thread, so this waits until the fake has noted the
    // thread its start runs on. It must differ from this one, which called join().
    ASSERT_TRUE(f.until([&] { return f.stage->startedOn.load() != std::thread::id(); }));
    EXPECT_NE(f.stage->startedOn.load(), std::this_thread::get_id());
    // Runs whatever the join has queued for this thread, so that the zero below means the token is
    // held back by the stage and not merely still waiting its turn.
    f.ui.drain();
    EXPECT_EQ(f.service.count(f.route("POST", "/token")), 0) << "no room before the sound";
    // The answer is what counts here: playClip returns false while the stage is starting, and true
    // for the very same call once the session is connected.
    EXPECT_FALSE(f.session->playClip(
        "notify", [] { return std::nullopt; }, 1.0f))
        << "nothing plays on a stage still starting";

    // From here the join needs no second call: the stage's return alone carries it through the
    // token and the connect, with the one start counted below.
    f.stage->release();
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
    EXPECT_EQ(f.stage->starts.load(), 1);
    EXPECT_TRUE(f.session->playClip(
        "notify", [] { return std::nullopt; }, 1.0f));
}

// A leave while the stage is still starting: the stage is stopped once it is back and no room is made;
// a join again meanwhile is served by the same start.
TEST(HangoutSession, ALeaveWhileTheStageStartsStopsItWhenItIsBack) {
    {
        SessionFixture f;
        f.stage->hold();
        f.session->join(test::kHangout, "Book club");
        f.session->leave();
        EXPECT_TRUE(f.said("You left the hangout."));
        f.stage->release();
        // Three steps in order: the start ends on its own thread, the drain lets the session learn
        // of it here, and only then can the session stop the stage. The stop is waited for because
        // it need not have happened when the drain returns.
        ASSERT_TRUE(f.until([&] { return f.stage->starts.load() == 1; }));
        f.ui.drain();
        ASSERT_TRUE(f.until([&] { return !f.stage->started.load(); }));
        EXPECT_EQ(f.session->state(), HangoutState::Idle);
        EXPECT_EQ(f.service.count(f.route("POST", "/token")), 0);
    }
    {
        SessionFixture f;
        f.stage->hold();
        f.session->join(test::kHangout, "Book club");
        f.session->leave();
        // The second join finds the first one's start still under way and takes it over. One start
        // and one token request at the end show that the join that was left sent nothing when the
        // stage came back.
        f.session->join(test::kHangout, "Book club");
        f.stage->release();
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        EXPECT_EQ(f.stage->starts.load(), 1);
        EXPECT_TRUE(f.stage->started.load());
        EXPECT_EQ(f.service.count(f.route("POST", "/token")), 1);
    }
}

// Each row drives a join to one end and names the state and the sentence spoken.
TEST(HangoutSession, StateTable) {
    // The sentence is compared with the last one spoken, so a row also fails when the right words
    // are followed by others. An empty arrange means the fixture's defaults are enough.
    struct Row {
        const char* name;
        std::function<void(SessionFixture&)> arrange;
        std::function<void(SessionFixture&)> act;
        HangoutState state;
        std::string spoken;
    };
    // An ASSERT in a lambda returns from that lambda only, so after a failed connect the loop's
    // own checks still run and report the state that was reached.
    const auto connect = [](SessionFixture& f) { ASSERT_TRUE(f.joinAndConnect()); };
    // Waits for the join to get out of Joining, whichever way it goes. The result is not checked
    // here because the row's expected state would show a join that got stuck; a join refused at
    // once ends the wait at once.
    const auto joinOnly = [](SessionFixture& f) {
        f.session->join(test::kHangout, "  ");
        f.until([&] { return f.session->state() != HangoutState::Joining; });
    };
    const auto endWith = [](rtc::DisconnectReason reason) {
        // The reason is captured by value: this inner function runs from the table long after
        // endWith has returned, when a reference to its parameter would point at nothing.
        return [reason](SessionFixture& f) {
            ASSERT_TRUE(f.joinAndConnect());
            f.space->disconnect("me", reason);
            f.until([&] { return f.session->state() != HangoutState::Connected; });
        };
    };
    const Row rows[] = {
        {"signed out", [](SessionFixture& f) { f.signedIn = false; }, joinOnly, HangoutState::Idle,
         "Sign in to join a hangout"},
        {"the stage does not start", [](SessionFixture& f) { f.stage->failStart = true; }, joinOnly,
         HangoutState::Idle, "Couldn't start hangout audio: PB_ERROR_DEVICE"},
        {"the hangout is closed",
         [](SessionFixture& f) {
             // The details carry a closed_at while the token is held back, so it is the details
             // that end this join and not a race between the two replies.
             f.service.set(f.route("GET"),
                           {200, test::envelope({{"id", test::kHangout},
                                                 {"title", "x"},
                                                 {"closed_at", "2026-01-01T00:00:00Z"},
                                                 {"owner", test::profile("olive", "Olive")}})});
             f.service.hold(f.route("POST", "/token"));
         },
         [](SessionFixture& f) {
             f.session->join(test::kHangout, "x");
             f.until([&] { return f.session->state() == HangoutState::Idle; });
             // The token is let go only after the session is Idle, which also puts a late reply to
             // an ended join through the session before the row's state is checked.
             f.service.release(f.route("POST", "/token"));
         },
         HangoutState::Idle, "This hangout has ended for everyone."},
        {"no token",
         [](SessionFixture& f) {
             f.service.set(f.route("POST", "/token"), {403, test::refusal()});
         },
         joinOnly, HangoutState::Idle, "Couldn't join: You can't do that here."},
        {"the first connect fails", [](SessionFixture& f) { f.space->refuseConnects(1); }, joinOnly,
         HangoutState::Idle, "Couldn't connect to the hangout. Try again in a moment."},
        {"the room layer throws from the first join",
         [](SessionFixture& f) {
             // Wraps the fixture's own backend and is put in place before the join makes its room.
             // A throw from the join must end just as a refused connect does: Idle, with the same
             // sentence.
             auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
             throwing->arm(test::ThrowingBackend::Step::Join);
             f.roomBackend = throwing;
         },
         joinOnly, HangoutState::Idle, "Couldn't connect to the hangout. Try again in a moment."},
        {"connected", {}, connect, HangoutState::Connected, "You are connected to this hangout."},
        {"the room layer resumes",
         {},
         [](SessionFixture& f) {
             ASSERT_TRUE(f.joinAndConnect());
             // A break that the room layer mends by itself keeps the room, unlike a disconnect: no
             // rejoin is scheduled and the clock is never advanced, yet the session must go
             // through Reconnecting and back to Connected.
             f.space->reconnecting("me");
             // Reconnecting is waited for before the link is mended; otherwise the row could find
             // the session still Connected from before and prove nothing about the way back.
             ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
             EXPECT_TRUE(f.said("Reconnecting to the hangout"));
             f.space->reconnected("me");
             f.until([&] { return f.session->state() == HangoutState::Connected; });
         },
         HangoutState::Connected,
         "Reconnected"},
        {"removed",
         {},
         endWith(rtc::DisconnectReason::ParticipantRemoved),
         HangoutState::Idle,
         "Removed from this hangout."},
        {"joined elsewhere",
         {},
         endWith(rtc::DisconnectReason::DuplicateIdentity),
         HangoutState::Idle,
         "You joined this hangout on another device."},
        {"the room closed",
         {},
         endWith(rtc::DisconnectReason::RoomClosed),
         HangoutState::Idle,
         "This hangout has ended for everyone."},
        {"the connection is lost",
         {},
         endWith(rtc::DisconnectReason::ServerShutdown),
         HangoutState::Reconnecting,
         "Lost the connection to the hangout. Rejoining\u2026"},
        {"ended for everyone",
         [](SessionFixture& f) {
             f.service.set(f.route("POST", "/close"), {200, test::envelope({})});
         },
         [](SessionFixture& f) {
             ASSERT_TRUE(f.joinAndConnect());
             f.session->end();
             f.until([&] { return f.session->state() == HangoutState::Idle; });
         },
         HangoutState::Idle, "This hangout has ended for everyone."},
        {"ending fails",
         [](SessionFixture& f) {
             f.service.set(f.route("POST", "/close"), {403, test::refusal()});
         },
         [](SessionFixture& f) {
             ASSERT_TRUE(f.joinAndConnect());
             f.session->end();
             // A refused end leaves the session Connected, so there is no change of state to wait
             // for. The wait is for the request to be counted and for a second sentence, the first
             // being the one spoken at the connect.
             f.until([&] {
                 return f.service.count(f.route("POST", "/close")) == 1 && f.announcer.spoken.size() >= 2;
             });
         },
         HangoutState::Connected, "Couldn't end the hangout: You can't do that here."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fixture for each row, so that no reply, refusal or spoken sentence of one row reaches
        // the next.
        SessionFixture f;
        if (row.arrange)
            row.arrange(f);
        row.act(f);
        EXPECT_EQ(f.session->state(), row.state);
        ASSERT_FALSE(f.announcer.spoken.empty());
        EXPECT_EQ(f.announcer.spoken.back().text, row.spoken);
    }
}

TEST(HangoutSession, RejoinsAfter3And10ThenEvery30SecondsAndStartsOverAfterASuccess) {
    SessionFixture f;
    sonvela::test::LogCapture logs;
    ASSERT_TRUE(f.joinAndConnect());
    // Status 0 is what makes the rejoins go on: it is treated as no connection. A real HTTP error
    // such as 404 ends the rejoining instead, as ARejoinThatMeetsAnHttpErrorEnds shows.
    f.service.set(f.route("GET"), {0, {}}); // no answer from here on
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    EXPECT_TRUE(f.session->people().empty()) << "nobody is present while the rejoin waits";
    EXPECT_TRUE(logs.contains("hangout: rejoining in 3 s (attempt 1)"));

    // Each row pairs a wait with the line logged when the attempt at its end has failed. Attempts
    // fall due 3, 13 and 43 seconds after the loss, and the fourth, at 73 seconds, is the one that
    // succeeds below.
    const std::pair<std::chrono::seconds, const char*> waits[] = {
        {3s, "hangout: rejoining in 10 s (attempt 2)"},
        {10s, "hangout: rejoining in 30 s (attempt 3)"},
        {30s, "hangout: rejoining in 30 s (attempt 4)"},
    };
    for (const auto& [wait, next] : waits) {
        SCOPED_TRACE(next);
        // Counted afresh in each turn, because every attempt asks for the details again and only a
        // request made too early in this wait should show.
        const int asked = f.service.count(f.route("GET"));
        // Checks both sides of the due time. In the first row 2999 ms pass and the tick must ask
        // for nothing; one more millisecond makes it 3000 and the next tick must ask. An attempt
        // due exactly now counts as due.
        f.clock.advance(wait - 1ms);
        f.session->tick();
        f.ui.drain();
        EXPECT_EQ(f.service.count(f.route("GET")), asked) << "not due yet";
        f.clock.advance(1ms);
        f.session->tick(); // due exactly now
        ASSERT_TRUE(f.until([&] { return logs.contains(next); }));
        EXPECT_EQ(f.session->state(), HangoutState::Reconnecting);
    }

    // The service answers again: the rejoin reconnects and the count starts over.
    f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                        {"title", "Book club"},
                                                        {"owner", test::profile("olive", "Olive")}})});
    // The wait in force is the 30 seconds announced with attempt 4, so a shorter advance would
    // leave the session waiting however well the service answers.
    f.clock.advance(30s);
    f.session->tick();
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
    EXPECT_EQ(f.announcer.spoken.back().text, "Reconnected");
    // Unknown is handled as a lost connection, like ServerShutdown, and not as an end such as
    // RoomClosed or ParticipantRemoved.
    f.space->disconnect("me", rtc::DisconnectReason::Unknown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    // The log already holds this same line from the first loss, so contains() would pass even if
    // the count had not started over. The last line must be the one that says attempt 1.
    const auto lines = logs.lines();
    EXPECT_NE(lines.back().find("hangout: rejoining in 3 s (attempt 1)"), std::string::npos);
}

// A voice the room heard of and never brings is a negotiation the room lost: the session joins
// afresh, and the room it joins then plays it. Voices that no room brings cost one rejoin in ten
// minutes, however many, never a rejoin every few seconds.
TEST(HangoutSession, AVoiceTheRoomNeverBringsIsJoinedAfreshAtMostOnceInTenMinutes) {
    // Both rows lose the voice in the first room. They differ only in whether the room joined
    // afresh is given it, which decides between the voice playing and the ten-minute limit being
    // met.
    for (const bool cured : {true, false}) {
        SCOPED_TRACE(cured ? "the room joined afresh brings it" : "no room brings it");
        SessionFixture f;
        sonvela::test::LogCapture logs;
        // Shortens how long a voice heard of may stay missing before the session acts, so that
        // each row gets to its rejoin quickly.
        f.heardWait = 100ms;
        auto eve = f.space->addParticipant("eve", "Eve");
        eve->publishMic();
        // Set while eve's microphone is already published and before this member joins, so the
        // first room knows of the voice from its start and never gets it.
        f.space->withholdTracksFrom("me", true);
        ASSERT_TRUE(f.joinAndConnect());
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        EXPECT_EQ(f.announcer.spoken.back().text, "Lost the connection to the hangout. Rejoining\u2026");
        EXPECT_TRUE(logs.contains("hangout: not receiving eve; joining the room afresh"));
        EXPECT_TRUE(logs.contains("hangout: rejoining in 3 s (attempt 1)"));

        // Changed while the session waits to rejoin, so that the new room has the new rule from
        // its first moment: tracks come in the cured row and stay withheld in the other.
        f.space->withholdTracksFrom("me", !cured);
        f.clock.advance(3s);
        f.session->tick();
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        if (cured) {
            EXPECT_TRUE(f.until([&] { return logs.contains("hangout: playing eve"); }));
            // What follows is about a voice that stays missing after the rejoin, which the cured
            // row no longer has.
            continue;
        }
        EXPECT_TRUE(
            f.until([&] { return logs.contains("hangout: not receiving eve after a rejoin as well"); }));
        // Another voice left out, a minute on: still no second rejoin.
        f.clock.advance(1min);
        // A different person, to show that the limit belongs to the session and not to each voice:
        // eve's rejoin a minute ago also uses up sam's.
        auto sam = f.space->addParticipant("sam", "Sam");
        const auto samsMic = sam->publishMic();
        EXPECT_TRUE(
            f.until([&] { return logs.contains("hangout: not receiving sam after a rejoin as well"); }));
        // Read after sam's line has been logged, so the session has already taken note of the
        // missing voice and chosen to stay.
        EXPECT_EQ(f.session->state(), HangoutState::Connected) << "no second rejoin";
        // Ten minutes after the first, a voice left out makes the room be joined afresh again.
        f.clock.advance(9min);
        // Sam's first track has already been reported as missing. Publishing again gives the room
        // a new one to hear of, and so a new reason to decide, now that the ten minutes are over.
        sam->unpublish(samsMic);
        sam->publishMic();
        EXPECT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        EXPECT_TRUE(logs.contains("hangout: not receiving sam; joining the room afresh"));
    }
}

TEST(HangoutSession, ARejoinWhoseJoinThrowsIsAFailedAttempt) {
    SessionFixture f;
    sonvela::test::LogCapture logs;
    auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
    f.roomBackend = throwing;
    ASSERT_TRUE(f.joinAndConnect());
    // Armed only after the first connect, which needs the same step to work. The backend then
    // throws on each join until it is disarmed.
    throwing->arm(test::ThrowingBackend::Step::Join);
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    f.clock.advance(3s);
    f.session->tick();
    // The throw must be caught and counted like any failed attempt, which shows as the next wait
    // in the series, 10 seconds for attempt 2, instead of an end to the session.
    ASSERT_TRUE(f.until([&] { return logs.contains("hangout: rejoining in 10 s (attempt 2)"); }));
    EXPECT_TRUE(logs.contains("hangout: LiveKit connect failed: the backend broke"));
    EXPECT_EQ(f.session->state(), HangoutState::Reconnecting);

    throwing->disarmAll();
    // The wait after one failure is 10 seconds, so this makes the second attempt due and lets it
    // find a backend that works.
    f.clock.advance(10s);
    f.session->tick();
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
    EXPECT_EQ(f.announcer.spoken.back().text, "Reconnected");
}

// When the media server is gone, rejoins keep failing there: once the quick attempts are spent the
// member hears why, once, and the session keeps trying every 30 s until the room is back.
TEST(HangoutSession, ARejoinThatFailsAtTheSoundServerSaysSoOnceAndKeepsTrying) {
    constexpr const char* kSaid = "The hangout's sound server isn't answering; trying again in 30 seconds.";
    // The two ways differ in where the rejoin stops: in the first the token comes and the room
    // fails, in the second the token itself is refused with 503. The member must hear the same
    // sentence for both.
    struct Row {
        const char* name;
        std::function<void(SessionFixture&, test::ThrowingBackend&)> breakIt;
    };
    const Row rows[] = {
        {"its room doesn't connect",
         [](SessionFixture&, test::ThrowingBackend& throwing) {
             throwing.arm(test::ThrowingBackend::Step::Join);
         }},
        {"the service says it is down",
         [](SessionFixture& f, test::ThrowingBackend&) {
             f.service.set(
                 f.route("POST", "/token"),
                 {503, test::refusal("The hangout's sound server stopped; it is being restarted.")});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        sonvela::test::LogCapture logs;
        auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
        f.roomBackend = throwing;
        ASSERT_TRUE(f.joinAndConnect());
        // Kept before the row breaks anything, so that the working reply can be put back for the
        // recovery. In the first row, putting it back changes nothing.
        const auto token = f.service.answerOf(f.route("POST", "/token"));
        row.breakIt(f, *throwing);
        f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        // Counts over all that was spoken, so a repeat in a later wait would show as 2 even with
        // other sentences in between.
        const auto saidTimes = [&] {
            return std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                                 [&](const auto& s) { return s.text == kSaid; });
        };
        const std::pair<std::chrono::seconds, const char*> waits[] = {
            {3s, "hangout: rejoining in 10 s (attempt 2)"},
            {10s, "hangout: rejoining in 30 s (attempt 3)"},
            {30s, "hangout: rejoining in 30 s (attempt 4)"},
            {30s, "hangout: rejoining in 30 s (attempt 5)"},
        };
        for (const auto& [wait, next] : waits) {
            SCOPED_TRACE(next);
            f.clock.advance(wait);
            f.session->tick();
            ASSERT_TRUE(f.until([&] { return logs.contains(next); }));
            EXPECT_EQ(f.session->state(), HangoutState::Reconnecting);
            // After the first failure the log says attempt 2 and nothing has been said yet. After
            // the second it says attempt 3, the wait becomes 30 seconds as the sentence promises,
            // and the count is 1. It must still be 1 after attempts 4 and 5 are announced.
            EXPECT_EQ(saidTimes(),
                      std::string_view(next).find("attempt 2") != std::string_view::npos ? 0 : 1);
        }
        EXPECT_EQ(f.announcer.spoken.back().text, kSaid) << "nothing more said over the waits";

        throwing->disarmAll();
        // Both repairs are made in each row, whichever one it needs, before the clock reaches the
        // next attempt 30 seconds on.
        f.service.set(f.route("POST", "/token"), token);
        f.clock.advance(30s);
        f.session->tick();
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        EXPECT_EQ(f.announcer.spoken.back().text, "Reconnected");
    }
}

// The service tells everyone in a hangout that it ended; the session leaves only for its own.
TEST(HangoutSession, TheHangoutsEndReachesEveryoneInIt) {
    // closedThere matters only when the event names no hangout: the session then has to ask
    // whether its own has closed. An event with a hangout_id is settled by comparing ids.
    struct Row {
        const char* name;
        nlohmann::json event;
        bool closedThere; // what the hangout's details say
        bool ends;
    };
    const Row rows[] = {
        {"this hangout ended", {{"hangout_id", test::kHangout}}, true, true},
        {"another hangout ended", {{"hangout_id", "hg-other"}}, false, false},
        {"an end that names no hangout, and this one is closed", {{"id", "x"}}, true, true},
        {"an end that names no hangout, and this one is open", {{"id", "x"}}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        std::vector<std::string> leftReasons;
        auto leftConn = f.session->left.connect([&](const std::string& r) { leftReasons.push_back(r); });
        ASSERT_TRUE(f.joinAndConnect());
        // The join asks for the details itself, and may be answered only after Connected.
        ASSERT_TRUE(f.until([&] { return f.service.answered(f.route("GET")) >= 1; }));
        auto details = test::envelope(
            {{"id", test::kHangout}, {"title", "Book club"}, {"owner", test::profile("olive", "Olive")}});
        if (row.closedThere)
            details["data"]["closed_at"] = "2026-01-01T20:00:00Z";
        // Changed only after the join's own request has been answered. Earlier, the join itself
        // could read the closed_at and end before any event was published.
        f.service.set(f.route("GET"), {200, details});
        // The baseline for the last check of the loop, taken after the join's request so that any
        // request beyond it comes from the event.
        const int asked = f.service.answered(f.route("GET"));
        f.publish("hangout.closed", row.event);
        if (row.ends) {
            ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Idle; }));
            EXPECT_EQ(leftReasons, std::vector<std::string>{"This hangout has ended for everyone."});
            EXPECT_TRUE(f.space->identities().empty()) << "the room was left";
            // A second copy of the end (it comes on two channels) says nothing more.
            const auto spoken = f.announcer.spoken.size();
            f.publish("hangout.closed", {{"hangout_id", test::kHangout}});
            f.ui.drain();
            EXPECT_EQ(f.announcer.spoken.size(), spoken);
        } else {
            // Something that must not happen can only be given time to happen: the session is
            // pumped for 300 ms and the wait is expected to run out with the session still
            // Connected.
            EXPECT_FALSE(f.ui.runUntil([&] { return f.session->state() != HangoutState::Connected; }, 300ms));
            EXPECT_TRUE(leftReasons.empty());
        }
        // For the events with only an "id" the expected count is asked + 1, the one look at the
        // details. For those with a hangout_id it stays at asked, even after the second copy
        // published above.
        EXPECT_EQ(f.service.answered(f.route("GET")), asked + (row.event.contains("hangout_id") ? 0 : 1))
            << "only an end that names no hangout asks";
    }
}

TEST(HangoutSession, ARejoinThatMeetsAnHttpErrorEnds) {
    SessionFixture f;
    ASSERT_TRUE(f.joinAndConnect());
    // Set after the connect, so it is the rejoin that meets it. Any answer with an HTTP status
    // comes from a service that is there, so waiting longer would not help: the session goes Idle
    // and passes on the reason it was given.
    f.service.set(f.route("GET"), {404, test::refusal("No such hangout.")});
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    f.clock.advance(3s);
    f.session->tick();
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Idle; }));
    EXPECT_EQ(f.announcer.spoken.back().text, "Couldn't rejoin: No such hangout.");
}

TEST(HangoutSession, ATokenReplyAfterLeavingMakesNoRoom) {
    SessionFixture f;
    f.service.hold(f.route("POST", "/token"));
    f.session->join(test::kHangout, "Book club");
    // The leave must come while the request is under way. Leaving before it was sent would test a
    // join that never asked.
    ASSERT_TRUE(f.until([&] { return f.service.count(f.route("POST", "/token")) == 1; }));
    f.session->leave();
    f.service.release(f.route("POST", "/token"));
    ASSERT_TRUE(f.space->waitFor([&] { return f.service.answered(f.route("POST", "/token")) == 1; }));
    // The reply was for a left hangout: nothing may come of it.
    EXPECT_FALSE(f.ui.runUntil([&] { return f.space->joins() > 0; }, 300ms));
    EXPECT_EQ(f.session->state(), HangoutState::Idle);
}

// A room closes behind the leave, and only then has its server, and through it the service, heard
// the member go: the session says the leave is done once the room has closed, or once 3 s passed
// without it, so the hangouts list reads counts that leave the member out.
TEST(HangoutSession, TheLeaveIsDoneOnceItsRoomHasClosed) {
    SessionFixture f;
    // With no time allowed for the close, leave() returns while the room is still going, which is
    // the state this test has to look at.
    f.closeWait = 0ms;
    int done = 0;
    auto doneConn = f.session->leaveDone.connect([&] { ++done; });
    std::mutex mutex;
    std::condition_variable released;
    bool hold = true;
    // Atomic because the departure handler runs on a thread other than this one: it can block
    // there while the test goes on.
    std::atomic<int> leaving{0};
    // Holds up the close of the member's own leave and lets any other departure through at once.
    // While the handler waits, the room counts as still closing.
    f.space->onDeparture([&](const std::string& identity, rtc::DisconnectReason reason) {
        if (identity != "me" || reason != rtc::DisconnectReason::ClientInitiated)
            return;
        // Counted before the wait, so that the test can tell when a close has got as far as being
        // held.
        ++leaving;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !hold; });
    });
    // The flag changes under the mutex that the handler's wait uses; changed outside it, a handler
    // just about to sleep could miss the notification. The notification comes after the lock is
    // released, so a woken handler can take it straight away.
    const auto holdLeaves = [&](bool on) {
        {
            std::lock_guard lock(mutex);
            hold = on;
        }
        released.notify_all();
    };

    ASSERT_TRUE(f.joinAndConnect());
    EXPECT_FALSE(f.session->leavePending());
    f.session->leave();
    EXPECT_EQ(f.session->state(), HangoutState::Idle) << "the leave itself waits for nothing";
    EXPECT_TRUE(f.session->leavePending());
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return leaving == 1; }));
    // The end of a leave is found and signalled from tick(), so a check without a tick would prove
    // nothing about the room still being open.
    f.session->tick();
    EXPECT_EQ(done, 0) << "its room is still closing";
    holdLeaves(false);
    // The close ends on its own thread at no fixed moment, so the predicate ticks each time round
    // until the session notices.
    EXPECT_TRUE(sonvela::test::waitUntil([&] {
        f.session->tick();
        return done == 1;
    }));
    EXPECT_FALSE(f.session->leavePending());
    f.session->tick();
    EXPECT_EQ(done, 1) << "said once";

    // A room that does not close in time: the wait ends after 3 s.
    holdLeaves(true);
    // The hold is on again before this second join, so its leave is sure to be caught in the
    // handler and only the clock can end the wait.
    ASSERT_TRUE(f.joinAndConnect());
    f.session->leave();
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return leaving == 2; }));
    // One millisecond short of the limit, the leave is still pending. At exactly 3000 ms the next
    // tick ends it, with the room's close still held.
    f.clock.advance(2999ms);
    f.session->tick();
    EXPECT_EQ(done, 1);
    f.clock.advance(1ms);
    f.session->tick();
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(f.session->leavePending());
    // The second close is still waiting in the handler and has to be let go before the test ends,
    // as the mutex and the condition it uses are destroyed before the fixture.
    holdLeaves(false);

    // A join that never reached its room lets no room go: nothing to wait for.
    f.service.hold(f.route("POST", "/token"));
    // The token is held, so this join has no room when it is left, and leavePending() is false at
    // once with neither a tick nor a signal needed.
    f.session->join(test::kHangout, "Book club");
    f.session->leave();
    EXPECT_FALSE(f.session->leavePending());
}

// Who publishes at the connect: everyone on the stage, the owner too, with the microphone muted; the
// audience nothing. A microphone that opened unasked would send the room what the member believes
// it cannot hear.
TEST(HangoutSession, WhoPublishesAtTheConnect) {
    // An empty published means that no microphone may reach the room at all; a value gives the
    // muted state it must arrive in.
    struct Row {
        const char* name;
        std::string owner;
        bool speaker;
        std::optional<bool> published; // muted, when published
    };
    // The owner's row has speaker set to false, so being the owner is by itself enough to be on
    // the stage. The speaker's row shows the other way there.
    const Row rows[] = {
        {"the owner", "me", false, true},
        {"a speaker", "olive", true, true},
        {"the audience", "olive", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                            {"title", "Book club"},
                                                            {"owner", test::profile(row.owner, "O")}})});
        f.service.set(
            f.route("GET", "/state"),
            {200, test::envelope({{"participants",
                                   nlohmann::json::array({test::participant("me", "Me", row.speaker)})}})});
        // The connect waits until the details and the state have come.
        f.service.hold(f.route("POST", "/token"));
        f.session->join(test::kHangout, "Book club");
        // The owner comes from the details and the role on the stage from the state reply, in
        // either order. The drain after this lets the session act on both before the token allows
        // the connect.
        ASSERT_TRUE(f.until([&] {
            return !f.session->ownerId().empty() && f.service.answered(f.route("GET", "/state")) == 1 &&
                   f.session->person("me");
        }));
        f.ui.drain();
        f.service.release(f.route("POST", "/token"));
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        if (!row.published) {
            // Pumps for 200 ms to give a microphone published by mistake the time to appear.
            EXPECT_FALSE(f.ui.runUntil([&] { return f.space->microphoneOf("me").has_value(); }, 200ms));
            EXPECT_FALSE(f.session->publishing());
            continue;
        }
        ASSERT_TRUE(f.space->waitFor([&] {
            auto mic = f.space->microphoneOf("me");
            return mic && mic->muted == *row.published;
        }));
        EXPECT_TRUE(f.session->publishing());
        EXPECT_EQ(f.session->micMuted(), *row.published);
        // Published muted, the microphone captures nothing; once on, its chunks reach the room.
        // The room's worker delivers the frame, so wait for it rather than read at once.
        EXPECT_FALSE(f.mic->pump(9000));
        f.session->setMicMuted(false);
        ASSERT_TRUE(f.mic->pump(9000));
        // Added up over the polls, since the frame may come at any one of them. One pump must give
        // exactly one frame, so the chunk refused while muted must not turn up later.
        std::size_t frames = 0;
        EXPECT_TRUE(f.space->waitFor([&] {
            frames += f.space->takeFrames("me").size();
            return frames >= 1;
        }));
        EXPECT_EQ(frames, 1u);
    }
}

// On a busy machine the room may connect before the hangout's details say who owns it: the owner,
// known as such only then, goes on the stage and publishes, muted, as at the connect.
TEST(HangoutSession, TheOwnerPublishesWhenTheDetailsComeAfterTheConnect) {
    SessionFixture f;
    f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                        {"title", "Book club"},
                                                        {"owner", test::profile("me", "Me")}})});
    f.service.set(f.route("GET", "/state"),
                  {200, test::envelope({{"participants",
                                         nlohmann::json::array({test::participant("me", "Me", false)})}})});
    // Holds only the details. The state reply has its own route and still comes, naming this
    // member as no speaker, so ownership is the one thing that can put them on the stage.
    f.service.hold(f.route("GET"));
    ASSERT_TRUE(f.joinAndConnect());
    // Once the state has been answered and handled, nothing but the details is missing, which
    // makes the two checks below a lasting state and not a moment in between.
    ASSERT_TRUE(f.until([&] { return f.service.answered(f.route("GET", "/state")) == 1; }));
    f.ui.drain();
    EXPECT_FALSE(f.session->onStage()) << "not known as the owner yet";
    EXPECT_FALSE(f.session->publishing());

    f.service.release(f.route("GET"));
    ASSERT_TRUE(f.until([&] { return f.session->onStage(); }));
    ASSERT_TRUE(f.space->waitFor([&] {
        auto mic = f.space->microphoneOf("me");
        return mic && mic->muted;
    })) << "the owner's microphone reaches the room, muted";
    EXPECT_TRUE(f.session->publishing());
    EXPECT_TRUE(f.session->micMuted());
}

TEST(HangoutSession, TheCaptureStopsBeforeItsRoomGoes) {
    // Each way has its own path for taking down the room, and each must stop the capture first,
    // while there is still a room for its last chunks to go to.
    for (const char* way : {"leave", "rejoin", "destroy"}) {
        SCOPED_TRACE(way);
        SessionFixture f;
        f.ownerId = "me";
        f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                            {"title", "Book club"},
                                                            {"owner", test::profile("me", "Me")}})});
        // Held until the owner is known, so that the microphone is published at the connect and
        // there is a running capture to stop.
        f.service.hold(f.route("POST", "/token"));
        f.session->join(test::kHangout, "Book club");
        ASSERT_TRUE(f.until([&] { return !f.session->ownerId().empty(); }));
        f.service.release(f.route("POST", "/token"));
        ASSERT_TRUE(f.until([&] { return f.session->publishing(); }));
        bool roomStillThere = false;
        // Looks at the room at the very moment the capture stops. The flag starts as false, so a
        // capture that is never stopped fails the test just like one stopped too late.
        f.mic->onStop = [&] { roomStillThere = !f.space->identities().empty(); };
        if (std::string(way) == "leave") {
            f.session->leave();
        } else if (std::string(way) == "rejoin") {
            // Tells only the session's delegate of the loss and leaves the member in the space.
            // The member then goes when the session lets its room go, and that is the moment whose
            // order is being checked.
            f.space->fire("me", [](rtc::Room& r, rtc::RoomDelegate& d) {
                d.onDisconnected(r, {rtc::DisconnectReason::ServerShutdown});
            });
            ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        } else {
            // Destroying the session without a leave must keep the same order, so this depends on
            // what its destructor does and in what order.
            f.session.reset();
        }
        EXPECT_TRUE(roomStillThere);
        if (f.session) { // a destroyed session took its microphone with it
            EXPECT_FALSE(f.mic->running());
        }
    }
}

TEST(HangoutSession, ACaptureThatCannotReopenShowsTheMicrophoneOff) {
    SessionFixture f;
    f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                        {"title", "Book club"},
                                                        {"owner", test::profile("me", "Me")}})});
    f.service.hold(f.route("POST", "/token"));
    f.session->join(test::kHangout, "Book club");
    ASSERT_TRUE(f.until([&] { return !f.session->ownerId().empty(); }));
    f.service.release(f.route("POST", "/token"));
    ASSERT_TRUE(f.until([&] { return f.session->publishing(); }));
    f.session->setMicMuted(false);
    ASSERT_FALSE(f.session->micMuted());
    // A copy of the present settings with only the input device changed, so the reopening comes
    // from that one difference.
    auto prefs = f.session->audioPrefs();
    prefs.inputDevice = "USB headset";
    // Set after the microphone has opened for the join, so the one failure falls on the reopening
    // and no other open is affected.
    f.mic->failOpens = 1;
    f.session->applyAudioPrefs(prefs);
    EXPECT_EQ(f.announcer.spoken.back().text, "Couldn't open the microphone: it isn't there.");
    // The member had turned the microphone on. With no capture behind it the session has to show
    // it muted again, in its own state, in the list of people and in the room.
    EXPECT_TRUE(f.session->micMuted());
    const auto people = f.session->people();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_TRUE(people[0].muted);
    // The mute reaches the room later than the session's own state, so it is waited for. The
    // published microphone stays there, muted.
    ASSERT_TRUE(
        f.space->waitFor([&] { return f.space->microphoneOf("me") && f.space->microphoneOf("me")->muted; }));
}

// A host whose microphone failed to open at the join is on the stage, not in the audience: the mute key
// tries the microphone again and says why when it still can't open.
TEST(HangoutSession, TheMuteKeyRetriesAMicrophoneThatFailedAtTheJoin) {
    SessionFixture f;
    f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                        {"title", "Book club"},
                                                        {"owner", test::profile("me", "Me")}})});
    // Each of the join's replies that comes after the connect tries the microphone again; the
    // connect waits for all three, so the join opens it once.
    f.service.set(
        f.route("GET", "/memberships"),
        {200, test::envelope({{"memberships", nlohmann::json::array({{{"profile_id", "me"},
                                                                      {"role", "owner"},
                                                                      {"profile", test::profile("me", "Me")},
                                                                      {"hangout_id", test::kHangout}}})}})});
    f.service.set(f.route("GET", "/state"),
                  {200, test::envelope({{"participants",
                                         nlohmann::json::array({test::participant("me", "Me", true)})}})});
    f.service.hold(f.route("POST", "/token"));
    // Failures are used up one at a time: the join's open takes the first, the first press of the
    // mute key the second, and the next press finds a microphone that opens.
    f.mic->failOpens = 2;
    f.session->join(test::kHangout, "Book club");
    ASSERT_TRUE(f.until([&] {
        const auto* me = f.session->person("me");
        return !f.session->ownerId().empty() && me && me->role == "owner" && me->onStage;
    }));
    f.service.release(f.route("POST", "/token"));
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
    ASSERT_TRUE(f.session->onStage());
    // An open that failed is recorded too, so a size of 1 means the join has tried once and the
    // second failure is still left for the mute key.
    ASSERT_EQ(f.mic->opened.size(), 1u);
    EXPECT_FALSE(f.session->publishing());

    // Nothing is published, so there is no mute to undo. The call has to open the microphone and
    // publish it, and when that fails the session stays unpublished, ready for another try.
    f.session->setMicMuted(false);
    ASSERT_FALSE(f.announcer.spoken.empty());
    EXPECT_EQ(f.announcer.spoken.back().text, "Couldn't open the microphone: it isn't there.");
    EXPECT_EQ(f.mic->opened.size(), 2u);
    EXPECT_FALSE(f.session->publishing());

    // The third open succeeds, so this one call both publishes the microphone and turns it on,
    // with no separate unmute.
    f.session->setMicMuted(false);
    EXPECT_EQ(f.announcer.spoken.back().text, "Microphone on");
    EXPECT_TRUE(f.session->publishing());
    EXPECT_FALSE(f.session->micMuted());
}

// The room's keys are secrets: the media address, the token and the ICE credential stay out of
// the log from the token's issue to the leave.
TEST(HangoutSession, NoRoomAddressTokenOrIceCredentialIsLogged) {
    SessionFixture f;
    // The reply carries values that are easy to search for: the username and the credential both
    // contain the word "secret", so one search covers the two.
    f.service.set(
        f.route("POST", "/token"),
        {200, test::envelope({{"token", rtc::loopbackToken("me", "Me")},
                              {"ws_url", test::kMediaUrl},
                              {"ice_servers", nlohmann::json::array({{{"urls", "turn:127.0.0.1:3478"},
                                                                      {"username", "u-secret"},
                                                                      {"credential", "c-secret"}}})}})});
    // Started before the join, so that the token's request, the connect, the loss and the leave
    // are all in the captured lines.
    sonvela::test::LogCapture logs;
    ASSERT_TRUE(f.joinAndConnect());
    f.space->refuseConnects(1);
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    f.session->leave();
    // With nothing captured, the loop below would pass without having looked at a single line.
    ASSERT_FALSE(logs.lines().empty());
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("lb1|"), std::string::npos) << line;
        EXPECT_EQ(line.find("loopback://"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

// A backend without sound: its reason (or, when it gives none, the build's) is said once a run and
// shown while connected.
TEST(HangoutSession, ARoomWithoutSoundIsSaidOnceAndShownWhileConnected) {
    constexpr const char* kMissing =
        "Hangouts have no sound in this copy of Sonvela: its LiveKit library isn't installed.";
    // Two sources of the sentence: a backend that has no sound and a deferred one whose loader
    // fails with an error. In the second case the error's own message is what the member must
    // hear.
    const std::pair<std::shared_ptr<rtc::Backend>, std::string> cases[] = {
        {std::make_shared<rtc::NullBackend>(), "This build has no hangout audio."},
        {rtc::DeferredBackend::create([] {
             return Result<std::shared_ptr<rtc::Backend>>(Error{0, "livekit_missing", kMissing, ""});
         }),
         kMissing},
    };
    for (const auto& [silent, sentence] : cases) {
        SCOPED_TRACE(sentence);
        SessionFixture f;
        // The session again, with its rooms on the silent backend.
        f.session.reset();
        auto stageFake = std::make_unique<test::FakeStage>();
        // The plain pointer is taken before the stage is moved into the services. Moving the owner
        // does not move the object, so the pointer stays good for as long as the new session keeps
        // its stage.
        f.stage = stageFake.get();
        // Filled in by position, so the values must stay in the order of the struct's fields.
        // Several neighbours are lambdas of similar shape that are easy to swap by mistake.
        HangoutSession::Services services{
            f.executor,
            f.api,
            [] { return true; },
            [] { return std::string("me"); },
            f.events,
            f.announcer,
            [] { return false; },
            [] {},
            nullptr,
            f.clock,
            [silent](Executor& e, RtcRoom::Callbacks c) {
                return std::make_unique<RtcRoom>(e, std::move(c), RtcRoom::Options{silent, 3s});
            },
            std::move(stageFake),
            std::make_unique<test::FakeMic>(),
            std::make_unique<NoEcho>(),
            nullptr};
        f.session = std::make_unique<HangoutSession>(std::move(services));
        // Two rounds in one session: the reason must be shown again in the second, as it belongs
        // to the connection, but not spoken again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(f.joinAndConnect());
            EXPECT_EQ(f.session->noSoundReason(), sentence);
            f.session->leave();
            // Empty as soon as leave() returns, so the reason never shows while no hangout is
            // connected.
            EXPECT_EQ(f.session->noSoundReason(), "");
        }
        // Exactly one over both rounds: 0 would mean the member was never told, and 2 that the
        // second join told them again.
        EXPECT_EQ(std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                                [&](const auto& s) { return s.text == sentence; }),
                  1);
    }
}

} // namespace
} // namespace sonvela::hangout
