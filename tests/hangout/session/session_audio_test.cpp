// The session's sound across a rejoin: the microphone keeps the mute it had, and the voices of the
// room that went leave the stage, so only those found again play. And the extra sources of a build
// that sends the microphone alone.

#include "audio/device_words.h"
#include "hangout/stage.h"
#include "session_fixture.h"
#include "support/log_capture.h"
#include "throwing_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace sonvela::hangout {
namespace {

using namespace std::chrono_literals;
using test::SessionFixture;

void answerDetails(SessionFixture& f, const std::string& owner) {
    f.service.set(f.route("GET"), {200, test::envelope({{"id", test::kHangout},
                                                        {"title", "Book club"},
                                                        {"owner", test::profile(owner, "O")}})});
}

/// Joined on the stage (as the owner, or as a speaker of Olive's hangout), publishing.
bool joinOnStage(SessionFixture& f, bool owner) {
    answerDetails(f, owner ? "me" : "olive");
    f.service.set(f.route("GET", "/state"),
                  {200, test::envelope({{"participants",
                                         nlohmann::json::array({test::participant("me", "Me", !owner)})}})});
    // The connect waits until the details and the state have come, so the stage is known at it.
    f.service.hold(f.route("POST", "/token"));
    f.session->join(test::kHangout, "Book club");
    if (!f.until([&] {
            return !f.session->ownerId().empty() && f.service.answered(f.route("GET", "/state")) == 1 &&
                   f.session->person("me");
        }))
        return false;
    f.ui.drain();
    f.service.release(f.route("POST", "/token"));
    return f.until([&] { return f.session->publishing(); });
}

bool trackMuted(SessionFixture& f, bool muted) {
    return f.space->waitFor([&] {
        const auto mic = f.space->microphoneOf("me");
        return mic && mic->muted == muted;
    });
}

/// Loses the connection and lets the rejoin run; `failures` attempts are refused first.
bool loseAndRejoin(SessionFixture& f, int failures) {
    sonvela::test::LogCapture logs;
    f.space->refuseConnects(failures);
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    if (!f.until([&] { return f.session->state() == HangoutState::Reconnecting; }))
        return false;
    const std::pair<std::chrono::seconds, const char*> attempts[] = {
        {3s, "hangout: rejoining in 10 s (attempt 2)"}, {10s, "hangout: rejoining in 30 s (attempt 3)"}};
    for (int attempt = 0; attempt <= failures; ++attempt) {
        f.clock.advance(attempts[attempt].first);
        f.session->tick();
        // A refused attempt plans the next one before the clock moves on.
        if (attempt < failures && !f.until([&] { return logs.contains(attempts[attempt].second); }))
            return false;
    }
    return f.until([&] { return f.session->state() == HangoutState::Connected && f.session->publishing(); });
}

int saidTimes(const SessionFixture& f, const std::string& text) {
    return static_cast<int>(std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                                          [&](const auto& s) { return s.text == text; }));
}

/// What one chunk of the microphone becomes in the room.
std::optional<int16_t> sentSample(SessionFixture& f) {
    f.space->takeFrames("me");
    if (!f.mic->pump(9000))
        return std::nullopt;
    std::vector<rtc::AudioFrame> frames;
    if (!f.space->waitFor([&] {
            frames = f.space->takeFrames("me");
            return !frames.empty();
        }))
        return std::nullopt;
    return frames.back().data()[0];
}

// A microphone that reaches nobody even published once more: the session joins the room afresh and
// the microphone comes back as it was. A room joined afresh where it still reaches nobody is kept:
// one such rejoin in ten minutes.
TEST(HangoutSessionAudio, AMicrophoneThatReachesNobodyIsJoinedAfreshOnce) {
    SessionFixture f;
    sonvela::test::LogCapture logs;
    f.heardWait = 100ms;
    f.space->tellFirstSubscriptions(false);
    auto eve = f.space->addParticipant("eve", "Eve");
    ASSERT_TRUE(joinOnStage(f, true));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    // The member talks all along.
    const auto talkUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end && !done()) {
            f.mic->pump(9000);
            f.ui.runUntil([] { return false; }, 10ms);
        }
        return done();
    };
    ASSERT_TRUE(talkUntil([&] { return f.session->state() == HangoutState::Reconnecting; }));
    EXPECT_TRUE(logs.contains("hangout: the microphone reaches nobody; joining the room afresh"));
    EXPECT_TRUE(f.said("Lost the connection to the hangout. Rejoining\u2026"));

    f.clock.advance(3s);
    f.session->tick();
    ASSERT_TRUE(
        f.until([&] { return f.session->state() == HangoutState::Connected && f.session->publishing(); }));
    EXPECT_TRUE(trackMuted(f, false)) << "the microphone comes back as it was";
    EXPECT_TRUE(talkUntil([&] {
        return logs.contains(
            "hangout: the microphone reaches nobody after a rejoin as well; staying in this room");
    }));
    EXPECT_EQ(f.session->state(), HangoutState::Connected);
}

// A rejoin brings the microphone back as the member left it, the owner's too, also after attempts
// that failed in between; the first connect opens every microphone muted.
TEST(HangoutSessionAudio, ARejoinKeepsTheMicrophonesMute) {
    struct Row {
        const char* name;
        bool owner;
        bool mutedBefore;
        int failedAttempts;
    };
    const Row rows[] = {
        {"the owner, muted", true, true, 0},    {"the owner, muted, after a failed attempt", true, true, 1},
        {"the owner, talking", true, false, 0}, {"a speaker, talking", false, false, 0},
        {"a speaker, muted", false, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        ASSERT_TRUE(joinOnStage(f, row.owner));
        EXPECT_TRUE(f.session->micMuted()) << "the first connect opens every microphone muted";
        f.session->setMicMuted(row.mutedBefore);
        ASSERT_TRUE(trackMuted(f, row.mutedBefore));

        ASSERT_TRUE(loseAndRejoin(f, row.failedAttempts));
        EXPECT_EQ(f.session->micMuted(), row.mutedBefore);
        EXPECT_TRUE(trackMuted(f, row.mutedBefore));
        EXPECT_EQ(sentSample(f), row.mutedBefore ? std::nullopt : std::optional<int16_t>(9000))
            << "nothing leaves a muted microphone";
    }
}

// What the session says of the microphone on a move to the stage is what the room gets: muted when it
// opens (at the join, for the owner too), on when the member had already opened it, and muted again
// after a rejoin for a member who left the stage meanwhile, however they talked before.
TEST(HangoutSessionAudio, TheStageSentenceSaysWhatTheMicrophoneSends) {
    constexpr const char* kMuted =
        "You moved to the stage. Your microphone is muted: Control Shift M to talk.";
    constexpr const char* kOn = "You moved to the stage. Your microphone is on: Control Shift M to mute.";
    const auto toStage = [](SessionFixture& f, bool speaker) {
        f.publish("hangout.state", nlohmann::json{{"hangout_id", test::kHangout},
                                                  {"participant", test::participant("me", "Me", speaker)}});
    };
    {
        SCOPED_TRACE("the owner, as the service puts them on the stage after the connect");
        SessionFixture f;
        ASSERT_TRUE(joinOnStage(f, true));
        toStage(f, true);
        EXPECT_EQ(f.announcer.lastText(), kMuted);
        EXPECT_TRUE(f.session->micMuted());
        EXPECT_TRUE(trackMuted(f, true));
        EXPECT_EQ(sentSample(f), std::nullopt);
    }
    {
        // The join said it already; the service's word that comes after is no move.
        SCOPED_TRACE("the owner, already talking, as the service's word comes late");
        SessionFixture f;
        ASSERT_TRUE(joinOnStage(f, true));
        f.session->setMicMuted(false);
        ASSERT_TRUE(trackMuted(f, false));
        toStage(f, true);
        EXPECT_EQ(f.announcer.lastText(), "Microphone on");
        EXPECT_EQ(saidTimes(f, kMuted), 1);
        EXPECT_FALSE(f.said(kOn));
        EXPECT_FALSE(f.session->micMuted());
        EXPECT_EQ(sentSample(f), std::optional<int16_t>(9000));
    }
    {
        SCOPED_TRACE("a speaker who talked, moved off and back on the stage during a rejoin");
        SessionFixture f;
        ASSERT_TRUE(joinOnStage(f, false));
        f.session->setMicMuted(false);
        f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        toStage(f, false);
        EXPECT_EQ(f.announcer.lastText(), "You moved to the audience.");
        toStage(f, true);
        EXPECT_EQ(f.announcer.lastText(), kMuted);
        f.clock.advance(3s);
        f.session->tick();
        ASSERT_TRUE(f.until(
            [&] { return f.session->state() == HangoutState::Connected && f.session->publishing(); }));
        EXPECT_TRUE(f.session->micMuted());
        EXPECT_TRUE(trackMuted(f, true));
        EXPECT_EQ(sentSample(f), std::nullopt);
    }
}

// During a rejoin's wait the mute key says the member is rejoining and turns over the microphone the
// rejoin brings back, rather than sending a speaker to the audience: each press reads what the last
// one set (as the button does), and the room comes back with it, said once as it does.
TEST(HangoutSessionAudio, TheMuteKeyDuringARejoinSetsTheMicrophoneItBringsBack) {
    struct Row {
        const char* name;
        bool owner;
        bool mutedBefore;
        int presses;
    };
    const Row rows[] = {
        {"the owner, talking, pressed once", true, false, 1},
        {"the owner, talking, pressed twice", true, false, 2},
        {"the owner, muted, pressed once", true, true, 1},
        {"the owner, muted, pressed twice", true, true, 2},
        {"a speaker, muted, pressed three times", false, true, 3},
        {"a speaker, talking, not pressed", false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        ASSERT_TRUE(joinOnStage(f, row.owner));
        f.session->setMicMuted(row.mutedBefore);
        ASSERT_TRUE(trackMuted(f, row.mutedBefore));
        f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        EXPECT_EQ(f.session->micMuted(), row.mutedBefore) << "the button reads what the rejoin brings back";

        bool muted = row.mutedBefore;
        for (int press = 0; press < row.presses; ++press) {
            int changes = 0;
            auto conn = f.session->changed.connect([&] { ++changes; });
            f.session->setMicMuted(!f.session->micMuted());
            muted = !muted;
            EXPECT_EQ(f.session->micMuted(), muted);
            EXPECT_GT(changes, 0) << "the button is told";
            EXPECT_EQ(f.announcer.lastText(), muted ? "Rejoining the hangout. Your microphone will be muted."
                                                    : "Rejoining the hangout. Your microphone will be on.");
            EXPECT_EQ(f.session->state(), HangoutState::Reconnecting);
            EXPECT_TRUE(f.session->onStage()) << "a press is no move to the audience";
        }
        const auto saidBefore = f.announcer.spoken.size();
        f.clock.advance(3s);
        f.session->tick();
        ASSERT_TRUE(f.until(
            [&] { return f.session->state() == HangoutState::Connected && f.session->publishing(); }));
        EXPECT_EQ(f.session->micMuted(), muted);
        EXPECT_TRUE(trackMuted(f, muted));
        EXPECT_EQ(sentSample(f), muted ? std::nullopt : std::optional<int16_t>(9000));
        const std::string words = muted ? "Your microphone is muted: Control Shift M to talk."
                                        : "Your microphone is on: Control Shift M to mute.";
        int times = 0;
        for (auto i = saidBefore; i < f.announcer.spoken.size(); ++i)
            times += f.announcer.spoken[i].text == words;
        EXPECT_EQ(times, 1) << "the rejoin names the microphone it brought back, once";
    }
}

// Whichever way the service's answers, its live word of the stage and the connect fall at a join, the
// member on the stage hears once that the microphone is muted and how to talk. Fifty joins, the
// orders taken in turn.
TEST(HangoutSessionAudio, EveryJoinOnTheStageSaysTheMicrophonesStateOnce) {
    constexpr const char* kMuted =
        "You moved to the stage. Your microphone is muted: Control Shift M to talk.";
    enum class Order {
        StateThenConnect,  // the state read says speaker before the connect
        ConnectThenState,  // the connect comes before the state read's answer
        WordBeforeConnect, // the state read says audience; the live word moves the member before the connect
        WordAfterConnect,  // … and after it
        OwnerWordLate,     // the owner, and the service's word of the stage comes after the connect
        OwnerDetailsLate,  // the owner, known as such only after the connect
    };
    constexpr int kOrders = 6;
    const char* const names[kOrders] = {"the state, then the connect",      "the connect, then the state",
                                        "the live word before the connect", "the live word after the connect",
                                        "the owner, the live word late",    "the owner, the details late"};
    const auto toStage = [](SessionFixture& f) {
        f.publish("hangout.state", nlohmann::json{{"hangout_id", test::kHangout},
                                                  {"participant", test::participant("me", "Me", true)}});
    };
    for (int join = 0; join < 50; ++join) {
        const auto order = static_cast<Order>(join % kOrders);
        SCOPED_TRACE("join " + std::to_string(join) + ": " + names[join % kOrders]);
        SessionFixture f;
        const bool owner = order == Order::OwnerWordLate || order == Order::OwnerDetailsLate;
        const bool speakerAtRead = order == Order::StateThenConnect || order == Order::ConnectThenState;
        answerDetails(f, owner ? "me" : "olive");
        f.service.set(
            f.route("GET", "/state"),
            {200, test::envelope({{"participants",
                                   nlohmann::json::array({test::participant("me", "Me", speakerAtRead)})}})});
        const bool beforeTheConnect = order == Order::StateThenConnect || order == Order::WordBeforeConnect ||
                                      order == Order::OwnerWordLate;
        if (beforeTheConnect)
            f.service.hold(f.route("POST", "/token"));
        else if (order == Order::ConnectThenState)
            f.service.hold(f.route("GET", "/state"));
        else if (order == Order::OwnerDetailsLate)
            f.service.hold(f.route("GET"));
        f.session->join(test::kHangout, "Book club");
        if (beforeTheConnect) {
            ASSERT_TRUE(f.until([&] {
                return !f.session->ownerId().empty() && f.service.answered(f.route("GET", "/state")) == 1 &&
                       f.session->person("me");
            }));
            if (order == Order::WordBeforeConnect)
                toStage(f);
            f.ui.drain();
        }
        if (beforeTheConnect || order == Order::WordAfterConnect)
            f.service.releaseAll();
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        f.service.releaseAll();
        if (order == Order::WordAfterConnect || order == Order::OwnerWordLate) {
            ASSERT_TRUE(f.until([&] { return f.service.answered(f.route("GET", "/state")) == 1; }));
            f.ui.drain();
            toStage(f);
        }
        ASSERT_TRUE(f.until([&] { return f.session->publishing(); }));
        EXPECT_TRUE(trackMuted(f, true));
        f.ui.drain();
        EXPECT_EQ(saidTimes(f, kMuted), 1);
        EXPECT_FALSE(f.said("You moved to the stage. Your microphone is on: Control Shift M to mute."));
        EXPECT_TRUE(f.session->micMuted());
    }
}

// When the server takes the microphone's track out of the room (it took the right to publish away),
// the member hears that the microphone is off, nothing is captured or sent, and the key shows it off.
// Back on the stage later, the microphone opens again, muted, and that is said.
TEST(HangoutSessionAudio, AMicrophoneTheServerTakesAwayIsSaidOffAndStopsSending) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, false));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    ASSERT_EQ(sentSample(f), std::optional<int16_t>(9000));

    f.space->takeMicAway("me");
    ASSERT_TRUE(f.until([&] { return f.said("Your microphone was turned off by the hangout."); }));
    EXPECT_FALSE(f.session->publishing());
    EXPECT_TRUE(f.session->micMuted());
    EXPECT_FALSE(f.mic->pump(9000)) << "the microphone is no longer taken";
    EXPECT_FALSE(f.space->microphoneOf("me"));

    // The service's word of the move follows; then a move back opens it again, muted.
    const auto move = [&](bool speaker) {
        f.publish("hangout.state", nlohmann::json{{"hangout_id", test::kHangout},
                                                  {"participant", test::participant("me", "Me", speaker)}});
    };
    move(false);
    EXPECT_EQ(f.announcer.lastText(), "You moved to the audience.");
    move(true);
    ASSERT_TRUE(f.until([&] { return f.session->publishing(); }));
    EXPECT_EQ(f.announcer.lastText(),
              "You moved to the stage. Your microphone is muted: Control Shift M to talk.");
    EXPECT_TRUE(trackMuted(f, true));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    EXPECT_EQ(sentSample(f), std::optional<int16_t>(9000));
}

// A microphone the room refuses is said at once, sends nothing and never reads as the member
// speaking; asking for it again tries again, and once the room takes it, it is heard.
TEST(HangoutSessionAudio, ARefusedMicrophoneIsSaidAndNothingReadsAsSpeaking) {
    SessionFixture f;
    auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
    throwing->arm(test::ThrowingBackend::Step::Publish);
    f.roomBackend = throwing;
    constexpr const char* kRefused = "Your microphone couldn't be sent: the backend broke.";
    joinOnStage(f, true);
    ASSERT_TRUE(f.until([&] { return f.said(kRefused); }));
    EXPECT_FALSE(f.session->publishing());
    EXPECT_FALSE(f.mic->pump(9000)) << "the microphone is no longer taken";
    EXPECT_FALSE(f.space->microphoneOf("me"));
    EXPECT_EQ(f.session->speakingText(), "Nobody is speaking");

    throwing->disarmAll();
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    EXPECT_EQ(f.announcer.lastText(), "Microphone on");
    EXPECT_EQ(sentSample(f), std::optional<int16_t>(9000));
    // The room counts the microphone as published once its publish returns, a moment after the
    // track shows: the member's sound reads as speaking from then on.
    EXPECT_TRUE(f.space->waitFor(
        [&] { return f.mic->pump(9000) && f.session->speakingText() == "You are speaking"; }));
}

// A pump that fell behind (the library slow to take each chunk, a loaded machine) holds sound that is
// late already: it is dropped rather than sent on, so the others hear the member with a delay that
// stays bounded instead of one that grows.
TEST(HangoutSessionAudio, SoundTheMicrophoneHeldTooLongIsDroppedNotSentLate) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    ASSERT_EQ(sentSample(f), std::optional<int16_t>(9000)) << "a chunk on time goes";

    f.mic->behind = kMicLateFrames + 480;
    ASSERT_TRUE(f.mic->pump(1111));
    ASSERT_TRUE(f.mic->pump(1111));
    f.mic->behind = kMicLateFrames;
    ASSERT_TRUE(f.mic->pump(2222));
    std::vector<int16_t> firsts;
    ASSERT_TRUE(f.space->waitFor([&] {
        for (const auto& frame : f.space->takeFrames("me"))
            firsts.push_back(frame.data()[0]);
        return std::find(firsts.begin(), firsts.end(), 2222) != firsts.end();
    }));
    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), 1111), 0) << "the late chunks went to the room";
}

// After a rejoin only the voices of the people found again play; the others' voices left the stage
// with the room that fed them.
TEST(HangoutSessionAudio, VoicesOfPeopleGoneAfterARejoinLeaveTheStage) {
    SessionFixture f;
    auto eve = f.space->addParticipant("eve", "Eve");
    auto sam = f.space->addParticipant("sam", "Sam");
    eve->publishMic(false);
    sam->publishMic(false);
    ASSERT_TRUE(f.joinAndConnect());
    ASSERT_TRUE(f.until([&] { return f.stage->voices.size() == 2; }));
    const auto eveBefore = f.stage->voice("eve");

    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    EXPECT_TRUE(f.stage->voices.empty()) << "no room, no voices";
    sam->leave(); // while the rejoin waits
    f.clock.advance(3s);
    f.session->tick();
    ASSERT_TRUE(
        f.until([&] { return f.session->state() == HangoutState::Connected && f.stage->voice("eve"); }));
    f.ui.runUntil([] { return false; }, 100ms);
    ASSERT_EQ(f.stage->voices.size(), 1u);
    EXPECT_EQ(f.stage->voices.begin()->first, "eve");
    const auto eveNow = f.stage->voice("eve");
    EXPECT_NE(eveNow, eveBefore) << "a fresh voice for the new room's stream";
    // And the fresh voice is fed by the new room.
    EXPECT_TRUE(f.space->waitFor([&] {
        eve->feed(rtc::AudioFrame(std::vector<int16_t>(960, 9000), 48000, 2, 480));
        return eveNow->peak.load() > 0.0f;
    }));
}

// A rejoin is said back ("Reconnected") once the room's sound is: when someone unmuted is there, at
// the first of their sound to reach the member; until then the session shows the sound as stopped.
// With nobody to hear, it is said at the connect.
TEST(HangoutSessionAudio, ARejoinIsSaidBackOnceItsSoundIsBack) {
    struct Row {
        const char* name;
        std::optional<bool> eveMuted; // none: Eve isn't there
    };
    const Row rows[] = {{"Eve talking", false}, {"Eve muted", true}, {"nobody else", std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        std::shared_ptr<rtc::LoopbackPeer> eve;
        if (row.eveMuted) {
            eve = f.space->addParticipant("eve", "Eve");
            eve->publishMic(*row.eveMuted);
        }
        ASSERT_TRUE(joinOnStage(f, true));
        f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
        f.clock.advance(3s);
        f.session->tick();
        ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Connected; }));
        f.ui.drain();
        if (row.eveMuted != std::optional<bool>(false)) {
            EXPECT_TRUE(f.said("Reconnected")) << "nobody to wait for";
            EXPECT_FALSE(f.session->soundStopped());
            continue;
        }
        ASSERT_TRUE(f.until([&] { return f.stage->voice("eve") != nullptr; }));
        for (int i = 0; i < 4; ++i) {
            f.clock.advance(250ms);
            f.session->tick();
            f.ui.drain();
        }
        EXPECT_FALSE(f.said("Reconnected")) << "no sound came yet";
        EXPECT_TRUE(f.session->soundStopped());
        auto voice = f.stage->voice("eve");
        ASSERT_TRUE(f.space->waitFor([&] {
            eve->feed(rtc::AudioFrame(std::vector<int16_t>(960, 900), 48000, 2, 480));
            return voice->peak.load() > 0.0f;
        }));
        f.clock.advance(250ms);
        f.session->tick();
        f.ui.drain();
        EXPECT_EQ(saidTimes(f, "Reconnected"), 1);
        EXPECT_FALSE(f.session->soundStopped());
        f.clock.advance(250ms);
        f.session->tick();
        f.ui.drain();
        EXPECT_EQ(saidTimes(f, "Reconnected"), 1);
    }
}

// While the media server is stopped nothing comes from anyone: a few seconds of it are said, nobody
// shows as speaking meanwhile, and the sound's return is said too, each once.
TEST(HangoutSessionAudio, SoundThatStopsComingIsSaidAndSoIsItsReturn) {
    SessionFixture f;
    auto eve = f.space->addParticipant("eve", "Eve");
    eve->publishMic(false);
    ASSERT_TRUE(f.joinAndConnect());
    ASSERT_TRUE(f.until([&] { return f.stage->voice("eve") != nullptr; }));
    f.space->setActiveSpeakers({"eve"});
    ASSERT_TRUE(f.until([&] { return f.session->person("eve") && f.session->person("eve")->speaking; }));
    const auto count = [&](const std::string& text) {
        return std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                             [&](const auto& s) { return s.text == text; });
    };
    // Every 250 ms the main window ticks; while sound comes, a frame of it reaches the voice first.
    const auto ticks = [&](std::chrono::milliseconds span, bool sound) {
        for (auto passed = 0ms; passed < span; passed += 250ms) {
            if (sound) {
                auto voice = f.stage->voice("eve");
                ASSERT_TRUE(voice);
                voice->peak = 0.0f;
                ASSERT_TRUE(f.space->waitFor([&] {
                    eve->feed(rtc::AudioFrame(std::vector<int16_t>(960, 900), 48000, 2, 480));
                    return voice->peak.load() > 0.0f;
                }));
            }
            f.clock.advance(250ms);
            f.session->tick();
            f.ui.drain();
        }
    };
    const std::string stopped = "The hangout's sound stopped; reconnecting\u2026";
    const std::string back = "The hangout's sound is back.";
    ASSERT_NO_FATAL_FAILURE(ticks(3s, true));
    EXPECT_EQ(count(stopped), 0);

    ASSERT_NO_FATAL_FAILURE(ticks(6s, false));
    EXPECT_EQ(count(stopped), 1);
    EXPECT_FALSE(f.session->person("eve")->speaking);
    EXPECT_EQ(f.session->speakingText(), "Nobody is speaking");

    ASSERT_NO_FATAL_FAILURE(ticks(1s, true));
    EXPECT_EQ(count(back), 1);
    ASSERT_NO_FATAL_FAILURE(ticks(3s, true));
    EXPECT_EQ(count(stopped), 1);
    EXPECT_EQ(count(back), 1);
}

// Without a send mix that can carry extra sources, an enabled source shows as not running until
// the sources become active, then as failed; turning it off shows it off.
// While the library resumes a dropped connection the room can't publish; a move to the stage that
// comes then publishes the microphone, muted as it was said, once the room is back.
TEST(HangoutSessionAudio, AMoveToTheStageDuringTheLibrarysReconnectPublishesWhenItEnds) {
    SessionFixture f;
    ASSERT_TRUE(f.joinAndConnect());
    ASSERT_FALSE(f.session->publishing());
    f.space->reconnecting("me");
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Reconnecting; }));
    f.publish("hangout.state", nlohmann::json{{"hangout_id", test::kHangout},
                                              {"participant", test::participant("me", "Me", true)}});
    ASSERT_TRUE(f.until([&] { return f.session->onStage(); }));
    EXPECT_FALSE(f.session->publishing()) << "nothing to publish on while the library reconnects";
    f.space->reconnected("me");
    ASSERT_TRUE(
        f.until([&] { return f.session->state() == HangoutState::Connected && f.session->publishing(); }));
    EXPECT_TRUE(trackMuted(f, true));
    EXPECT_TRUE(f.session->micMuted());
}

// The server may mute the member's own track (a moderator's mute): the member's row, the mute key's
// state and the spoken word follow it, and the microphone captures nothing.
TEST(HangoutSessionAudio, AServerMuteOfTheMembersOwnTrackReachesTheirScreenAndSpeech) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    ASSERT_EQ(sentSample(f), std::optional<int16_t>(9000));
    int changes = 0;
    auto conn = f.session->changed.connect([&] { ++changes; });

    // Word of the track right after the member's own ask is its echo (a publish's muted track is
    // told late), not a mute from outside.
    f.space->serverMuteMic("me", true);
    EXPECT_FALSE(f.ui.runUntil([&] { return f.session->micMuted(); }, 300ms));
    f.space->serverMuteMic("me", false);
    EXPECT_FALSE(f.ui.runUntil([&] { return f.session->micMuted(); }, 300ms));
    EXPECT_NE(f.announcer.lastText(), "Your microphone was muted by the hangout: Control Shift M to talk.");

    // Past the moments after the member's own unmute, whose echo the session waits out.
    f.clock.advance(3s);
    f.space->serverMuteMic("me", true);
    ASSERT_TRUE(f.until([&] { return f.session->micMuted(); }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(f.announcer.lastText(), "Your microphone was muted by the hangout: Control Shift M to talk.");
    const auto* me = f.session->person("me");
    ASSERT_TRUE(me);
    const auto people = f.session->people();
    const auto row = std::find_if(people.begin(), people.end(), [](const auto& p) { return p.isMe; });
    ASSERT_NE(row, people.end());
    EXPECT_TRUE(row->muted) << "the member's row";
    EXPECT_TRUE(f.mic->paused()) << "nothing is captured";
    EXPECT_EQ(sentSample(f), std::nullopt);

    // The member unmutes again as usual.
    f.session->setMicMuted(false);
    EXPECT_TRUE(trackMuted(f, false));
    EXPECT_EQ(sentSample(f), std::optional<int16_t>(9000));
}

// A moderator's mute that comes right after the member's own unmute, once the room has echoed the
// member's asks, is the moderator's: the microphone shows and says muted, and nothing goes out. The
// clock does not move, so no time window can tell it apart.
TEST(HangoutSessionAudio, AModeratorsMuteRightAfterTheMembersOwnUnmuteIsHeld) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    // The room's echoes of the publish's muted track and of the unmute, as the library tells them.
    f.space->serverMuteMic("me", true);
    f.ui.drain();
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    f.space->serverMuteMic("me", false);
    f.ui.drain();
    ASSERT_FALSE(f.session->micMuted());

    f.space->serverMuteMic("me", true);
    ASSERT_TRUE(f.until([&] { return f.session->micMuted(); }))
        << "the moderator's mute was taken as an echo";
    EXPECT_EQ(f.announcer.lastText(), "Your microphone was muted by the hangout: Control Shift M to talk.");
    EXPECT_EQ(sentSample(f), std::nullopt) << "nothing is captured";
}

// While the member sends nothing, nothing is captured: the microphone's device is paused (and the
// echo canceller with it) from the moment it is published muted, at each mute, and while a muted
// microphone's extra sources stop sending. The track stays published: what the member says right
// after an unmute reaches the room.
TEST(HangoutSessionAudio, AMutedMicrophoneCapturesNothingAndItsUnmuteSendsAtOnce) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    ASSERT_TRUE(f.session->micMuted());
    const auto paused = [&] { return f.mic->paused() && f.echo->paused(); };
    const auto running = [&] { return !f.mic->paused() && !f.echo->paused(); };
    EXPECT_TRUE(paused()) << "published muted";
    EXPECT_FALSE(f.mic->pump(9000));

    struct Step {
        const char* name;
        std::function<void()> act;
        bool capturing;
        std::optional<int16_t> sent;
    };
    const Step steps[] = {
        {"unmuted", [&] { f.session->setMicMuted(false); }, true, 9000},
        {"muted", [&] { f.session->setMicMuted(true); }, false, std::nullopt},
        {"unmuted again", [&] { f.session->setMicMuted(false); }, true, 9000},
        {"muted, extra sources sending",
         [&] {
             f.send->sending = true;
             ASSERT_TRUE(f.session->addSource({ExtraInput::Kind::Device, "Cable", 1.0f, true}));
             f.session->setSendExtras(true);
             f.session->setMicMuted(true);
         },
         true, 0},
        {"muted, the extra sources off", [&] { f.session->setSendExtras(false); }, false, std::nullopt},
        {"unmuted, the extra sources off", [&] { f.session->setMicMuted(false); }, true, 9000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(step.capturing ? running() : paused());
        // The track stays published, muted only while nothing is sent.
        EXPECT_TRUE(trackMuted(f, !step.capturing));
        EXPECT_EQ(sentSample(f), step.sent);
    }
}

// A muted member who checks the microphone's level (the mixer's meter, a level check) wakes the
// capture for a few seconds: the level comes, and still nothing but silence reaches the room. Once
// the reads stop, the capture sleeps again.
TEST(HangoutSessionAudio, ReadingTheLevelWakesAMutedCaptureForAWhile) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    ASSERT_TRUE(trackMuted(f, true));
    ASSERT_TRUE(f.mic->paused());
    f.session->micLevel();
    EXPECT_FALSE(f.mic->paused());
    EXPECT_FALSE(f.echo->paused());
    EXPECT_EQ(sentSample(f), std::optional<int16_t>(0)) << "muted still";
    f.clock.advance(2s);
    f.session->micLevel();
    f.clock.advance(2s);
    f.session->tick();
    EXPECT_FALSE(f.mic->paused()) << "read two seconds ago";
    f.clock.advance(1s);
    f.session->tick();
    EXPECT_TRUE(f.mic->paused());
    EXPECT_TRUE(f.echo->paused());
    EXPECT_EQ(sentSample(f), std::nullopt);
}

// The member's own speaking ends with the mute, though the room's list of speakers and the last
// sound sent are still fresh.
TEST(HangoutSessionAudio, TheMembersOwnSpeakingEndsWithTheMute) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    f.session->setMicMuted(false);
    ASSERT_TRUE(trackMuted(f, false));
    ASSERT_EQ(sentSample(f), std::optional<int16_t>(9000));
    f.space->setActiveSpeakers({"me"});
    ASSERT_TRUE(f.until([&] { return f.session->speakingText() == "You are speaking"; }))
        << f.session->speakingText();

    f.session->setMicMuted(true);
    EXPECT_EQ(f.session->speakingText(), "Nobody is speaking");
    const auto people = f.session->people();
    const auto me = std::find_if(people.begin(), people.end(), [](const auto& p) { return p.isMe; });
    ASSERT_NE(me, people.end());
    EXPECT_FALSE(me->speaking) << "the member's row";
}

TEST(HangoutSessionAudio, ExtraSourcesOfABuildThatSendsTheMicrophoneAlone) {
    SessionFixture f;
    ASSERT_TRUE(f.session->addSource({ExtraInput::Kind::Device, "Cable", 1.0f, true}));
    ASSERT_TRUE(f.session->addSource({ExtraInput::Kind::App, "player", 1.0f, false}));
    using State = std::pair<SourceState, std::string>;
    const auto state = [&](const char* name) { return f.session->sendMix().sourceState(name); };
    EXPECT_EQ(state("Cable"), (State{SourceState::NotRunning, ""}));
    EXPECT_EQ(state("player"), (State{SourceState::Off, ""}));
    EXPECT_EQ(state("nothing"), (State{SourceState::Off, ""}));

    ASSERT_TRUE(joinOnStage(f, true));
    f.session->setSendExtras(true);
    EXPECT_EQ(f.announcer.spoken.back().text, "Extra sources on: Cable. Cable can't be sent in this build.");
    EXPECT_EQ(state("Cable"), (State{SourceState::Failed, "can't be sent in this build"}));
    f.session->setSourceEnabled("Cable", false);
    EXPECT_EQ(state("Cable"), (State{SourceState::Off, ""}));
    f.session->setSourceEnabled("Cable", true);
    f.session->setSendExtras(false);
    EXPECT_EQ(state("Cable"), (State{SourceState::NotRunning, ""}));
}

// The room's devices as their owners tell of them: the first loss is said once, however many devices
// go, and the return once the last is back; a microphone that didn't open takes the member off the
// air with a way to try again, and an output that didn't open ends the room.
TEST(SessionDevices, LossesAreSaidOnceAndFailuresEndWhatTheyMust) {
    SessionFixture f;
    ASSERT_TRUE(joinOnStage(f, true));
    const auto saidTimes = [&](const std::string& text) {
        return std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                             [&](const auto& s) { return s.text == text; });
    };
    f.stage->tell(audio::DeviceNews::Lost);
    ASSERT_TRUE(f.until([&] { return f.session->soundDeviceLost(); }));
    f.mic->tell(audio::DeviceNews::Lost);
    f.stage->tell(audio::DeviceNews::Back);
    f.ui.drain();
    EXPECT_TRUE(f.session->soundDeviceLost()) << "the microphone is still away";
    EXPECT_EQ(saidTimes(audio::kSoundDeviceLost), 1);
    EXPECT_EQ(saidTimes(audio::kSoundDeviceBack), 0);
    f.mic->tell(audio::DeviceNews::Back);
    ASSERT_TRUE(f.until([&] { return !f.session->soundDeviceLost(); }));
    EXPECT_EQ(saidTimes(audio::kSoundDeviceBack), 1);
    EXPECT_TRUE(f.session->publishing());

    f.mic->tell(audio::DeviceNews::Failed);
    ASSERT_TRUE(f.until([&] { return !f.session->publishing(); }));
    EXPECT_TRUE(f.said("Couldn't open the microphone. Control Shift M tries again."));
    EXPECT_EQ(f.session->state(), HangoutState::Connected) << "the member still hears the room";

    f.stage->tell(audio::DeviceNews::Failed);
    ASSERT_TRUE(f.until([&] { return f.session->state() == HangoutState::Idle; }));
    EXPECT_TRUE(f.said(stageStartFailure(PB_ERROR_DEVICE_FAILED)));
    // News of a room that has ended is nobody's.
    f.stage->tell(audio::DeviceNews::Lost);
    f.ui.drain();
    EXPECT_FALSE(f.session->soundDeviceLost());
    EXPECT_EQ(saidTimes(audio::kSoundDeviceLost), 1);
}

} // namespace
} // namespace sonvela::hangout
