// The room connection over the loopback backend: what each event of the room layer becomes, the
// connect report, the microphone and the remote voices, and closing, also of a room stuck in connect.

#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/process.h"
#include "hangout/voice.h"
#include "room_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace sonvela::hangout {
namespace {

using test::RoomFixture;

// The kind follows from the source: a microphone is audio and anything else video. Sid and name
// are the same for each publication, which is enough for events that are told apart by source.
std::shared_ptr<rtc::TrackPublication> publicationOf(rtc::TrackSource source, bool muted = false) {
    const auto kind = source == rtc::TrackSource::Microphone ? rtc::TrackKind::Audio : rtc::TrackKind::Video;
    return std::make_shared<rtc::TrackPublication>("TR_x", "t", kind, source, muted);
}

// Only a duplicate identity, a removal and a deleted or closed room have an end of their own. The
// rest, down to a number outside the enum, become a lost connection.
TEST(RoomEndOf, DisconnectReasonsMapToRoomEnds) {
    const std::pair<rtc::DisconnectReason, RoomEnd> cases[] = {
        {rtc::DisconnectReason::DuplicateIdentity, RoomEnd::JoinedElsewhere},
        {rtc::DisconnectReason::ParticipantRemoved, RoomEnd::Kicked},
        {rtc::DisconnectReason::RoomDeleted, RoomEnd::HangoutEnded},
        {rtc::DisconnectReason::RoomClosed, RoomEnd::HangoutEnded},
        {rtc::DisconnectReason::ServerShutdown, RoomEnd::ConnectionLost},
        {rtc::DisconnectReason::Unknown, RoomEnd::ConnectionLost},
        {rtc::DisconnectReason::ClientInitiated, RoomEnd::ConnectionLost},
        {static_cast<rtc::DisconnectReason>(99), RoomEnd::ConnectionLost},
    };
    for (const auto& [reason, end] : cases)
        EXPECT_EQ(roomEndOf(reason), end) << static_cast<int>(reason);
}

// Fires each event of the room layer by itself at one joined room and compares the lines it
// leaves. An empty expectation means the event has to be dropped without a callback.
TEST(RtcRoom, EventsBecomeCallbacks) {
    // Participants built by hand and not members of the space, so no event comes from them except
    // those fired below.
    rtc::RemoteParticipant eve("eve", "Eve", "");
    eve.addPublication(publicationOf(rtc::TrackSource::Microphone, true));
    rtc::RemoteParticipant sam("sam", "Sam", "");
    rtc::LocalParticipant me("me", "Me", {});
    // Unmuted, unlike eve's own publication. The published and subscribed cases expect "mute eve
    // 0", so the state is taken from the event's publication and not from the participant.
    auto mic = publicationOf(rtc::TrackSource::Microphone, false);
    auto camera = publicationOf(rtc::TrackSource::Camera);
    auto track =
        std::make_shared<rtc::Track>("microphone", rtc::TrackKind::Audio, std::make_shared<rtc::FrameFeed>());
    using D = rtc::EventSink::Delivery;
    struct Case {
        const char* name;
        D delivery;
        std::vector<std::string> expected;
    };
    // The cases run in order against the same room, and the log is cleared between them. They come
    // in pairs: a microphone that is told, and a camera, a null pointer or our own participant
    // that is not. Someone without a microphone is told as muted.
    const Case cases[] = {
        {"a participant arrives with a muted microphone",
         [&](rtc::Room& r, rtc::RoomDelegate& d) { d.onParticipantConnected(r, {&eve}); },
         {"joined eve new mic muted"}},
        {"a participant without a microphone",
         [&](rtc::Room& r, rtc::RoomDelegate& d) { d.onParticipantConnected(r, {&sam}); },
         {"joined sam new nomic muted"}},
        {"no participant",
         [&](rtc::Room& r, rtc::RoomDelegate& d) { d.onParticipantConnected(r, {nullptr}); },
         {}},
        {"a participant leaves",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onParticipantDisconnected(r, {&eve, {}});
         },
         {"left eve"}},
        {"metadata changes",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onParticipantMetadataChanged(r, {&eve, "", R"({"a":1})"});
         },
         {R"(metadata eve {"a":1})"}},
        {"a microphone is published",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackPublished(r, {mic, &eve});
         },
         {"mute eve 0"}},
        {"a camera is published",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackPublished(r, {camera, &eve});
         },
         {}},
        {"a publication without participant",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackPublished(r, {mic, nullptr});
         },
         {}},
        {"a microphone is subscribed",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             // Two callbacks from one event, in this order: the voice can be played, then whether
             // it is muted.
             d.onTrackSubscribed(r, {track, mic, &eve});
         },
         {"playable eve", "mute eve 0"}},
        {"a subscription without a track",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackSubscribed(r, {nullptr, mic, &eve});
         },
         {}},
        {"a camera is subscribed",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackSubscribed(r, {track, camera, &eve});
         },
         {}},
        {"a microphone is unsubscribed",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackUnsubscribed(r, {track, mic, &eve});
         },
         {"stopped eve"}},
        {"a camera is unsubscribed",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackUnsubscribed(r, {track, camera, &eve});
         },
         {}},
        {"a remote microphone is muted",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackMuted(r, {&eve, mic});
         },
         {"mute eve 1"}},
        {"a remote microphone is unmuted",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackUnmuted(r, {&eve, mic});
         },
         {"mute eve 0"}},
        {"our own microphone is muted",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             // A local participant: our own mute is the session's doing already, so it isn't told
             // back.
             d.onTrackMuted(r, {&me, mic});
         },
         {}},
        {"a camera is muted",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onTrackMuted(r, {&eve, camera});
         },
         {}},
        {"active speakers, an empty entry skipped",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             // Our own identity stays in the speakers' list, unlike in the mute events; just the
             // null entry is passed over.
             d.onActiveSpeakersChanged(r, {{&eve, nullptr, &me}});
         },
         {"speakers eve me"}},
        {"removed by the server",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             // The number 0 is RoomEnd::Kicked, as a removal by the server maps to it.
             d.onDisconnected(r, {rtc::DisconnectReason::ParticipantRemoved});
         },
         {"ended 0"}},
        {"reconnecting",
         [&](rtc::Room& r, rtc::RoomDelegate& d) { d.onReconnecting(r, {}); },
         {"reconnecting"}},
        {"reconnected", [&](rtc::Room& r, rtc::RoomDelegate& d) { d.onReconnected(r, {}); }, {"reconnected"}},
        {"a name change is not told",
         [&](rtc::Room& r, rtc::RoomDelegate& d) {
             d.onParticipantNameChanged(r, {&eve, "E"});
         },
         {}},
    };
    RoomFixture f;
    auto room = f.joinedRoom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.lines.clear();
        // Fired from a thread of the test's own, as the room layer's threads would.
        std::thread fire([&] { ASSERT_TRUE(f.space->fire("me", c.delivery)); });
        // Joined before draining, so whatever the event posts is already in the queue and a
        // missing line can't be one that was merely late.
        fire.join();
        f.ui.drain();
        EXPECT_EQ(f.log.lines, c.expected);
    }
}

TEST(RtcRoom, PeopleAlreadyThereAreToldBeforeTheConnect) {
    RoomFixture f;
    auto eve = f.space->addParticipant("eve", "Eve");
    // Published unmuted, so the line says "open"; sam has no microphone and is told as muted.
    eve->publishMic(false);
    f.space->addParticipant("sam", "Sam");
    auto room = f.joinedRoom();
    // The subscription of eve's track may come before the report; the report is one task.
    std::vector<std::string> report(f.log.lines.end() - 3, f.log.lines.end());
    // Only the last three lines are compared, with the people first and "connected" after them. A
    // listener can thus fill its member list before it treats the room as joined.
    EXPECT_EQ(report, (std::vector<std::string>{"joined eve here mic open", "joined sam here nomic muted",
                                                "connected"}));
    EXPECT_TRUE(room->carriesMedia());
}

TEST(RtcRoom, AFailedConnectSaysSoAndNothingElse) {
    RoomFixture f;
    sonvela::test::LogCapture logs;
    // Refuses a single connect, the one joinedRoom makes; its wait also accepts "connect failed".
    f.space->refuseConnects(1);
    auto room = f.joinedRoom();
    EXPECT_EQ(f.log.lines, std::vector<std::string>{"connect failed"});
    EXPECT_TRUE(logs.contains("hangout: LiveKit connect failed"));
    // Both commands reach a room that has no connection and must come to nothing.
    room->publishMic();
    room->attachVoice("eve", std::make_shared<Voice>());
    // Destroying the room waits for its worker, so the two commands have run by the time the
    // microphone is looked up.
    room.reset();
    EXPECT_FALSE(f.space->microphoneOf("me"));
}

TEST(RtcRoom, TheMicrophoneIsPublishedFedAndMuted) {
    RoomFixture f;
    auto room = f.joinedRoom();
    // Each chunk is 480 frames of two channels. One value counts as sound and the other doesn't.
    std::vector<int16_t> loud(480 * 2, 8000), quiet(480 * 2, 100);
    room->setMicMuted(true); // before publishing: lost
    room->pushMic(loud.data(), 480);
    // The epoch value means no sound yet: a loud chunk pushed before there is a microphone doesn't
    // count.
    EXPECT_EQ(room->lastMicSound(), std::chrono::steady_clock::time_point{});
    room->publishMic();
    room->publishMic(); // a second publish does nothing
    // Publishing runs on the room's worker, so its effect has to be waited for and can't be read
    // right after the call.
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
    // The earlier mute had no microphone to act on and isn't remembered; whoever wants a muted
    // start has to ask for it in publishMic.
    EXPECT_FALSE(f.space->microphoneOf("me")->muted);
    room->setMicMuted(true);
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me")->muted; }));

    room->pushMic(quiet.data(), 480);
    EXPECT_EQ(room->lastMicSound(), std::chrono::steady_clock::time_point{}) << "quiet chunks are no sound";
    room->pushMic(loud.data(), 480);
    EXPECT_NE(room->lastMicSound(), std::chrono::steady_clock::time_point{});
    const auto sent = f.space->takeFrames("me");
    // Two frames, the quiet and the loud one: quiet sound is sent like any other and is left out
    // only of lastMicSound. The chunk pushed before the publish is not among them.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].numChannels(), 2);
    EXPECT_EQ(sent[1].samplesPerChannel(), 480);
    // Index 3 is the right channel of the second frame, so the interleaved samples arrived in
    // place.
    EXPECT_EQ(sent[1].data()[3], 8000);

    room->unpublishMic();
    ASSERT_TRUE(f.space->waitFor([&] { return !f.space->microphoneOf("me"); }));
    room->pushMic(loud.data(), 480);
    // After the unpublish a pushed chunk goes nowhere and is not kept for a later publish.
    EXPECT_TRUE(f.space->takeFrames("me").empty());
}

// The microphone goes out as the session wants it from the start: no mute follows its publish.
TEST(RtcRoom, TheMicrophoneIsPublishedMutedWhenAskedSo) {
    RoomFixture f;
    auto room = f.joinedRoom();
    // The flag goes with the publish, so others never see an open microphone for a moment, as they
    // could if a mute came after it.
    room->publishMic(true);
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
    EXPECT_TRUE(f.space->microphoneOf("me")->muted);
    room->setMicMuted(false);
    ASSERT_TRUE(f.space->waitFor([&] { return !f.space->microphoneOf("me")->muted; }));
}

// A microphone that sends, with someone in the room, and reaches nobody never reached the media
// server: it is published once more, as it is wanted then, without the session hearing of it. One
// muted from the start that sent nothing, one alone in the room and one someone receives stay as
// they are.
TEST(RtcRoom, AMicrophoneNobodyReceivesIsPublishedOnceMoreOnceItSends) {
    using namespace std::chrono_literals;
    RoomFixture f;
    // The publisher isn't told that anyone subscribed, which the room takes as reaching nobody.
    f.space->tellFirstSubscriptions(false);
    // Someone has to be in the room, since a microphone that is alone there isn't published again.
    auto eve = f.space->addParticipant("eve", "Eve");
    std::vector<std::string> told;
    auto callbacks = f.log.callbacks();
    // The fixture's log sets neither of these two callbacks. They are caught here to show that the
    // second publish stays within the room.
    callbacks.ownMicRemoved = [&] { told.push_back("own mic removed"); };
    callbacks.publishFailed = [&](const std::string& why) { told.push_back("publish failed: " + why); };
    RtcRoom::Options options{f.backend, 3s};
    // Shortened so the test needn't sit through the usual wait. The 500 ms checks below are five
    // times as long, enough for a wrong second publish to show.
    options.heardWait = 100ms;
    auto room = std::make_unique<RtcRoom>(f.executor, callbacks, options);
    room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
    ASSERT_TRUE(f.ui.runUntil([&] { return !f.log.lines.empty(); }));
    const std::vector<int16_t> chunk(480 * 2, 4000);
    // The sid tells one publish from the next: a new value means published again, and an empty one
    // that there is no microphone just now.
    const auto sid = [&] {
        const auto mic = f.space->microphoneOf("me");
        return mic ? mic->sid : std::string();
    };

    room->publishMic(true);
    ASSERT_TRUE(f.space->waitFor([&] { return !sid().empty(); }));
    const auto first = sid();
    EXPECT_FALSE(f.space->waitFor([&] { return sid() != first; }, 500ms)) << "muted, it sent nothing";

    room->setMicMuted(false);
    ASSERT_TRUE(f.space->waitFor([&] { return !f.space->microphoneOf("me")->muted; }));
    // One chunk is enough to make it a microphone that sends; without it the room would go on
    // leaving the track alone.
    room->pushMic(chunk.data(), 480);
    ASSERT_TRUE(f.space->waitFor([&] { return !sid().empty() && sid() != first; }, 5s));
    const auto second = sid();
    // The first publish asked for muted and the microphone was opened since. The second has to
    // take the present wish and not the first flag.
    EXPECT_FALSE(f.space->microphoneOf("me")->muted) << "published again as it is wanted now";
    // Empties what was sent so far, so that the count below covers only the chunk pushed to the
    // new track.
    f.space->takeFrames("me");
    room->pushMic(chunk.data(), 480);
    EXPECT_EQ(f.space->takeFrames("me").size(), 1u) << "the pump's chunks reach the new track";
    EXPECT_FALSE(f.space->waitFor([&] { return sid() != second; }, 500ms)) << "once per publish";
    f.ui.drain();
    // The message is built only when the check fails, so front() isn't read on an empty list.
    EXPECT_TRUE(told.empty()) << told.front();

    // A later publish asked for is watched anew: one someone receives, one alone in the room.
    const auto publishAnewAndSend = [&](bool received) {
        room->unpublishMic();
        // Waits for the old track to go first; otherwise the next wait could be met by the old sid
        // and the watch would be checked on the wrong track.
        EXPECT_TRUE(f.space->waitFor([&] { return sid().empty(); }));
        f.space->tellFirstSubscriptions(received);
        room->publishMic();
        EXPECT_TRUE(f.space->waitFor([&] { return !sid().empty(); }));
        room->pushMic(chunk.data(), 480);
        return sid();
    };
    const auto heard = publishAnewAndSend(true);
    EXPECT_FALSE(f.space->waitFor([&] { return sid() != heard; }, 500ms)) << "someone receives it";
    // With eve gone nobody could receive it, so the missing subscription says nothing about the
    // connection.
    eve->leave();
    const auto alone = publishAnewAndSend(false);
    EXPECT_FALSE(f.space->waitFor([&] { return sid() != alone; }, 500ms)) << "alone in the room";
}

// Someone's microphone that the room hears of and never receives is told once, the wait after it
// was published (or after the member joined, for one already there); one received in time, one
// unpublished in time and one of someone who left in time are not.
TEST(RtcRoom, AVoiceTheRoomHearsOfAndNeverReceivesIsToldOnceAfterTheWait) {
    using namespace std::chrono_literals;
    // When withheld is set, the space tells the room of eve's track but doesn't deliver it. The
    // optional step then runs well inside the wait and takes away the reason to tell.
    struct Case {
        const char* name;
        bool withheld;
        std::function<void(rtc::LoopbackPeer&, const std::string& sid)> then;
        bool told;
    };
    const Case cases[] = {
        {"never received", true, nullptr, true},
        {"received", false, nullptr, false},
        {"unpublished in time", true,
         [](rtc::LoopbackPeer& eve, const std::string& sid) { eve.unpublish(sid); }, false},
        {"its owner left in time", true, [](rtc::LoopbackPeer& eve, const std::string&) { eve.leave(); },
         false},
    };
    // The room learns of a microphone in two ways, from the list of people at the connect and from
    // a later publish, and both have to start the wait.
    for (const bool alreadyThere : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alreadyThere ? ", already there" : ", published later"));
            RoomFixture f;
            // Set before anyone joins or publishes, so it also covers a track that is there before
            // the room.
            f.space->withholdTracksFrom("me", c.withheld);
            auto eve = f.space->addParticipant("eve", "Eve");
            std::string sid;
            if (alreadyThere)
                sid = eve->publishMic();
            RtcRoom::Options options{f.backend, 3s};
            options.heardWait = 100ms;
            auto room = std::make_unique<RtcRoom>(f.executor, f.log.callbacks(), options);
            room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
            // Two lines are due, eve's join and "connected", so the room is known to be in before
            // anything is published or taken back.
            ASSERT_TRUE(f.ui.runUntil([&] { return f.log.lines.size() >= 2; }));
            if (!alreadyThere)
                sid = eve->publishMic();
            if (c.then)
                c.then(*eve, sid);
            const auto unreached = [&] {
                return std::count(f.log.lines.begin(), f.log.lines.end(), "unreached eve");
            };
            if (c.told) {
                EXPECT_TRUE(f.ui.runUntil([&] { return unreached() == 1; }));
            }
            // Long enough for a second word, or a first one not due.
            f.ui.runUntil([] { return false; }, 400ms);
            // Checked after the extra 400 ms, four times the wait, so neither a repeated nor an
            // undue line can slip past.
            EXPECT_EQ(unreached(), c.told ? 1 : 0);
        }
    }
}

// Published once more and still reaching nobody, the microphone is told unreached, once; one that
// the second publish brings to someone is not.
TEST(RtcRoom, AMicrophoneThatReachesNobodyAfterItsSecondPublishIsToldOnce) {
    using namespace std::chrono_literals;
    // Both rounds go through the same second publish; they differ in whether someone is then seen
    // to receive it.
    for (const bool secondHeard : {false, true}) {
        SCOPED_TRACE(secondHeard ? "the second publish is heard" : "nothing is heard");
        RoomFixture f;
        f.space->tellFirstSubscriptions(false);
        auto eve = f.space->addParticipant("eve", "Eve");
        RtcRoom::Options options{f.backend, 3s};
        options.heardWait = 100ms;
        auto room = std::make_unique<RtcRoom>(f.executor, f.log.callbacks(), options);
        room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
        ASSERT_TRUE(f.ui.runUntil([&] { return f.log.lines.size() >= 2; }));
        room->publishMic();
        ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
        const auto first = f.space->microphoneOf("me")->sid;
        const std::vector<int16_t> chunk(480 * 2, 4000);
        const auto unreached = [&] {
            return std::count(f.log.lines.begin(), f.log.lines.end(), "mic unreached");
        };
        // The microphone sends all along, as a member who talks.
        const auto talkFor = [&](std::chrono::milliseconds length, const std::function<bool()>& done) {
            // Pushes a chunk of 480 frames about every 10 ms, its own length at 48 kHz, and runs
            // the UI queue in between so callbacks arrive. Without a done function it talks for
            // the full length.
            const auto end = std::chrono::steady_clock::now() + length;
            while (std::chrono::steady_clock::now() < end && !(done && done())) {
                room->pushMic(chunk.data(), 480);
                f.ui.runUntil([] { return false; }, 10ms);
            }
        };
        talkFor(5s, [&] {
            // There may be no microphone for a moment between the old track and the new one, so
            // its absence counts as not yet.
            const auto mic = f.space->microphoneOf("me");
            return mic && mic->sid != first;
        });
        ASSERT_NE(f.space->microphoneOf("me")->sid, first) << "published once more";
        if (secondHeard) {
            // Switched on before eve comes back: her leaving and joining again makes a new
            // subscription, and that one is told to the publisher.
            f.space->tellFirstSubscriptions(true);
            eve->leave();
            eve = f.space->addParticipant("eve", "Eve"); // someone new receives it
        }
        // The heard round has no line to wait for, so it talks for six times the wait. The other
        // stops at the first "mic unreached", with 5 s as the limit.
        talkFor(secondHeard ? 600ms : 5s, [&] { return !secondHeard && unreached() > 0; });
        // Keeps talking past the first report, since a second one would come only from a
        // microphone that still sends.
        talkFor(400ms, nullptr);
        EXPECT_EQ(unreached(), secondHeard ? 0 : 1);
    }
}

TEST(RtcRoom, RemoteVoicesAreReadIntoTheirVoice) {
    RoomFixture f;
    auto eve = f.space->addParticipant("eve", "Eve");
    auto room = f.joinedRoom();
    auto early = std::make_shared<Voice>();
    room->attachVoice("eve", early); // no track yet: nothing
    // The worker runs commands in order, so once the microphone shows the early attach has run,
    // before eve's track came; a worker slower than the publish would give the early voice a reader.
    room->publishMic();
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
    eve->publishMic(false);
    // A reader can be attached only once the track can be played, so the test waits for that line
    // before it attaches the voice it checks.
    ASSERT_TRUE(f.ui.runUntil(
        [&] { return std::count(f.log.lines.begin(), f.log.lines.end(), "playable eve") == 1; }));
    auto voice = std::make_shared<Voice>();
    room->attachVoice("eve", voice);
    room->attachVoice("eve", voice); // the first reader is closed, one stays
    // 16 kHz mono, as some far ends send.
    const rtc::AudioFrame frame(std::vector<int16_t>(160, 16000), 16000, 1, 160);
    // The frame is fed again and again because the attach runs on the worker, and frames before
    // the reader exists are lost. A sample of 16000 is about 0.49 of full scale, above the 0.4
    // asked for.
    ASSERT_TRUE(f.space->waitFor([&] {
        eve->feed(frame);
        return voice->peak.load() > 0.4f;
    }));
    EXPECT_NE(voice->lastHeard.load(), 0);
    // The early voice stayed silent: an attach without a track isn't kept for when the track
    // comes.
    EXPECT_EQ(early->peak.load(), 0.0f);
    room->detachVoice("eve");
    // A name without a reader is accepted and ignored.
    room->detachVoice("nobody");
    room.reset();
}

// The two-channel probe writes one line per reader: stereo when the channels differ.
TEST(RtcRoom, ReadersTellOnceWhetherAVoiceIsStereo) {
    RoomFixture f;
    sonvela::test::LogCapture logs;
    auto eve = f.space->addParticipant("eve", "Eve");
    eve->publishMic(false);
    auto room = f.joinedRoom();
    auto voice = std::make_shared<Voice>();
    room->attachVoice("eve", voice);
    // Left and right have opposite signs, so the channels plainly differ in each frame.
    std::vector<int16_t> samples(960);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        samples[i] = 1000;
        samples[i + 1] = -1000;
    }
    ASSERT_TRUE(f.space->waitFor([&] {
        eve->feed(rtc::AudioFrame(samples, 48000, 2, 480));
        return logs.contains("hangout: eve sends stereo");
    }));
    room.reset();
    const auto lines = logs.lines();
    // Many frames were fed by then, yet only one line may mention sending, whether for stereo or
    // not. The room is closed first, so its reader can't add another while the lines are counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) { return l.find("sends") != std::string::npos; }),
              1);
}

TEST(RtcRoom, ARoomDestroyedFromItsOwnCallbackFinishesTheCallback) {
    RoomFixture f;
    // Declared before the callbacks, which hold it by reference so that the ended callback can
    // destroy the very room that calls it.
    std::unique_ptr<RtcRoom> room;
    bool after = false;
    RtcRoom::Callbacks callbacks;
    callbacks.ended = [&](RoomEnd) {
        // The code after this line still uses what the lambda captured. The room therefore has to
        // keep the running callback alive apart from itself, or the next statement would touch
        // freed memory.
        room.reset(); // as a rejoin does
        after = true;
    };
    callbacks.connected = [&](bool) { f.log.lines.push_back("connected"); };
    room = std::make_unique<RtcRoom>(f.executor, callbacks,
                                     RtcRoom::Options{f.backend, std::chrono::seconds(3)});
    room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
    ASSERT_TRUE(f.ui.runUntil([&] { return !f.log.lines.empty(); }));
    f.space->disconnect("me", rtc::DisconnectReason::ServerShutdown);
    ASSERT_TRUE(f.ui.runUntil([&] { return after; }));
    EXPECT_FALSE(room);
    // The room closed fully within its three seconds although it was destroyed from inside its own
    // callback.
    EXPECT_EQ(roomsClosing(), 0);
}

TEST(RtcRoom, OurOwnDisconnectIsNotReportedAsAnEnd) {
    RoomFixture f;
    auto room = f.joinedRoom();
    room->disconnect();
    // The leave is complete before the same room connects again, so the second join can't clash
    // with the first.
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->identities().empty(); }));
    // The room layer telling of the end after our own leave changes nothing.
    room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
    ASSERT_TRUE(
        f.ui.runUntil([&] { return std::count(f.log.lines.begin(), f.log.lines.end(), "connected") == 2; }));
    f.space->disconnect("me", rtc::DisconnectReason::RoomClosed);
    // An end that comes from the server is still told after the reconnect: having left once by our
    // own wish must not silence later ends. The number 2 is RoomEnd::HangoutEnded.
    ASSERT_TRUE(f.ui.runUntil([&] { return f.log.lines.back() == "ended 2"; }));
}

TEST(RtcRoom, ASecondConnectClosesTheVoicesAndTheOldRoomFirst) {
    RoomFixture f;
    auto eve = f.space->addParticipant("eve", "Eve");
    eve->publishMic(false);
    auto room = f.joinedRoom();
    auto voice = std::make_shared<Voice>();
    room->attachVoice("eve", voice);
    room->publishMic();
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
    // A second space on the same backend, so the test can see who is in the old room and who is in
    // the new one.
    auto other = f.backend->space("loopback://hangouts/other");
    room->connect("loopback://hangouts/other", rtc::loopbackToken("me", "Me"), {});
    ASSERT_TRUE(other->waitFor([&] { return other->identities() == std::vector<std::string>{"me"}; }));
    // Checked as soon as the new room shows us: the old one has to be left before the new one is
    // joined, not some time after.
    EXPECT_EQ(f.space->identities(), std::vector<std::string>{"eve"}) << "the old room was left";
    // The old voice's reader was closed: eve's frames no longer reach it.
    voice->peak.store(0.0f);
    // Here the wait is meant to run out. The peak was set to zero just before, so any frame that
    // still reached the voice within the 200 ms would lift it.
    EXPECT_FALSE(other->waitFor(
        [&] {
            eve->feed(rtc::AudioFrame(std::vector<int16_t>(960, 9000), 48000, 2, 480));
            return voice->peak.load() > 0.0f;
        },
        std::chrono::milliseconds(200)));
}

TEST(RtcRoom, ARoomStuckInConnectIsLeftBehindAndCallsNothing) {
    RoomFixture f;
    sonvela::test::LogCapture logs;
    f.space->holdConnects(true);
    // With no time to wait, destroying the room gives up on the stuck worker at once and leaves it
    // to finish by itself.
    auto room = f.makeRoom(std::chrono::milliseconds(0));
    room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
    // Makes sure the worker is inside the connect; a room destroyed before that could close
    // normally and nothing would be left behind.
    ASSERT_TRUE(f.space->waitFor([&] { return f.space->waitingJoins() == 1; }));
    room.reset();
    EXPECT_TRUE(logs.contains("it finishes closing behind"));
    // The count still includes a room whose owner has gone; shutdownSdk depends on that.
    EXPECT_EQ(roomsClosing(), 1);

    // At exit, a room still closing keeps the room layer up; a second shutdown does nothing. The
    // layer shuts down once per process, so only the first run of this test sees it.
    static bool shutDownBefore = false;
    if (!shutDownBefore) {
        shutDownBefore = true;
        // With zero patience it finds the room still closing and leaves the layer up, as the
        // worker will call into it once the connect returns.
        shutdownSdk(std::chrono::milliseconds(0));
        EXPECT_TRUE(logs.contains("hangout: a room is still closing, so LiveKit isn't shut down"));
        EXPECT_TRUE(rtc::initialized());
        // The second call is judged by its silence: it may add no line.
        const auto lineCount = logs.lines().size();
        shutdownSdk(std::chrono::milliseconds(0));
        EXPECT_EQ(logs.lines().size(), lineCount);
    }

    // Releases the held connect, so the worker can leave the room it has just joined and finish.
    f.space->holdConnects(false);
    ASSERT_TRUE(f.space->waitFor([&] { return roomsClosing() == 0; }));
    // Waited for separately from the count, as the line is written by the worker and may come a
    // little after the count has dropped.
    ASSERT_TRUE(f.space->waitFor([&] { return logs.contains("hangout: the room left behind has closed"); }));
    EXPECT_TRUE(f.space->identities().empty()) << "the close step left the room once the connect returned";
    f.ui.drain();
    // The connect did return in the end, but its owner had gone, so not even "connected" may be
    // told.
    EXPECT_TRUE(f.log.lines.empty());
}

// A backend that throws costs the one command it threw in: the worker logs it and goes on, a join
// that throws is a failed join, and a room whose leave throws still closes.
TEST(RtcRoom, ABackendThatThrowsCostsOnlyThatCommand) {
    using Step = test::ThrowingBackend::Step;
    // One failure and what it should cost: the single callback line the session hears, and the
    // line in the log that names the cause. Without an exception object there is no text to log,
    // and "an unknown failure" stands in for it.
    struct Row {
        const char* name;
        std::vector<std::pair<Step, bool>> armed; // the step, and whether it throws an exception
        bool thenDisconnect;
        bool thenPublish;
        const char* heard;
        const char* logged;
    };
    const Row rows[] = {
        {"the join throws",
         {{Step::Join, true}},
         false,
         false,
         "connect failed",
         "hangout: LiveKit connect failed: the backend broke"},
        {"the join throws something that is no exception",
         {{Step::Join, false}},
         false,
         false,
         "connect failed",
         "hangout: LiveKit connect failed: an unknown failure"},
        {"the start after the join throws",
         {{Step::Start, true}},
         false,
         false,
         "connect failed",
         "hangout: LiveKit connect failed: the backend broke"},
        {"the start throws and so does leaving the half-joined room",
         {{Step::Start, true}, {Step::Leave, true}},
         false,
         false,
         "connect failed",
         "hangout: leaving the room failed: the backend broke"},
        {"listing who is there throws",
         {{Step::Participants, true}},
         false,
         false,
         "connect failed",
         "hangout: LiveKit connect failed: the backend broke"},
        {"finding our participant to publish throws",
         {{Step::Local, true}},
         false,
         true,
         "connected",
         "hangout: couldn't publish the microphone: the backend broke"},
        {"leaving throws",
         {{Step::Leave, true}},
         true,
         false,
         "connected",
         "hangout: leaving the room failed: the backend broke"},
        {"leaving throws something that is no exception",
         {{Step::Leave, false}},
         true,
         false,
         "connected",
         "hangout: leaving the room failed: an unknown failure"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RoomFixture f;
        sonvela::test::LogCapture logs;
        // Wraps the fixture's backend, so people and microphones still show in f.space while
        // chosen steps throw.
        auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
        auto room = std::make_unique<RtcRoom>(f.executor, f.log.callbacks(),
                                              RtcRoom::Options{throwing, std::chrono::seconds(3)});
        // Armed before the connect, so that even the first step of the join can fail. Leave and
        // publish failures wait until their commands come.
        for (const auto& [step, standard] : row.armed)
            throwing->arm(step, standard);
        room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
        if (row.thenPublish)
            room->publishMic();
        if (row.thenDisconnect)
            room->disconnect();
        // The worker writes the line; the callback comes through the UI queue.
        ASSERT_TRUE(f.space->waitFor([&] { return logs.contains(row.logged); }));
        ASSERT_TRUE(f.ui.runUntil([&] { return !f.log.lines.empty(); }));
        f.ui.drain();
        // Exactly one line: a failure after the connect isn't told as an end or as a second
        // connect result.
        EXPECT_EQ(f.log.lines, std::vector<std::string>{row.heard});
        EXPECT_FALSE(f.space->microphoneOf("me")) << "nothing was published";
        // Holds for the rows where leaving itself throws as well. The space shows nobody, so no
        // half-joined member stays behind to clash with the next connect.
        if (row.thenDisconnect || std::string(row.heard) == "connect failed") {
            EXPECT_TRUE(f.space->identities().empty()) << "the room was let go";
        }

        // The worker goes on: the same room connects and publishes once the backend behaves.
        throwing->disarmAll();
        // Cleared so that the comparison below can only be met by the second connect.
        f.log.lines.clear();
        room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
        room->publishMic();
        // Joining works on the same room object, which shows that its worker outlived the throw
        // and that no half-closed state is in the way.
        ASSERT_TRUE(f.ui.runUntil([&] { return f.log.lines == std::vector<std::string>{"connected"}; }));
        ASSERT_TRUE(f.space->waitFor([&] { return f.space->microphoneOf("me").has_value(); }));
        EXPECT_EQ(f.space->identities(), std::vector<std::string>{"me"});
    }
}

TEST(RtcRoom, ARoomWhoseLeaveThrowsStillClosesWhenDestroyed) {
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "an exception" : "something else");
        RoomFixture f;
        sonvela::test::LogCapture logs;
        auto throwing = std::make_shared<test::ThrowingBackend>(f.backend);
        auto room = std::make_unique<RtcRoom>(f.executor, f.log.callbacks(),
                                              RtcRoom::Options{throwing, std::chrono::seconds(3)});
        room->connect(test::kRoomAddress, rtc::loopbackToken("me", "Me"), {});
        ASSERT_TRUE(f.ui.runUntil([&] { return f.log.lines == std::vector<std::string>{"connected"}; }));
        // Armed only after the join, so the failure falls into the closing that the destructor
        // starts.
        throwing->arm(test::ThrowingBackend::Step::Leave, standard);
        room.reset();
        // The throw mustn't keep the room counted as closing, or shutdownSdk would find it there
        // and leave the layer up.
        EXPECT_EQ(roomsClosing(), 0);
        // The room closed within its wait: the failed leave was logged and the worker went on to
        // its end.
        EXPECT_FALSE(logs.contains("it finishes closing behind"));
        EXPECT_TRUE(logs.contains("hangout: leaving the room failed"));
        EXPECT_TRUE(f.space->identities().empty());
    }
}

TEST(RtcRoom, ARoomDestroyedAtOnceClosesQuietly) {
    RoomFixture f;
    sonvela::test::LogCapture logs;
    { auto room = f.makeRoom(); }
    EXPECT_EQ(roomsClosing(), 0);
    // A room that never connected has nothing to leave, so it neither waits nor writes a line.
    EXPECT_TRUE(logs.lines().empty());
    // Matches the chunks that the tests push, which hold two samples for each frame.
    EXPECT_EQ(RtcRoom::micChannels(), 2);
}

} // namespace
} // namespace sonvela::hangout
