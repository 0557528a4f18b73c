// Two members, each a hangout session with the program's own wiring in a process of its own (the
// LiveKit backend of the build's program folder, the engine's stage, microphone, echo canceller and
// send mix, on the manual audio devices), meet in hg-book-club on the local service's media server:
// each lists the other, a 1 kHz tone into one microphone comes out of the other's output and falls
// away within half a second of a mute, cut clean with no concealed tail, and a leave takes the row
// away on the other side; with a third, a raised hand is said once, reaches a later joiner and
// outlasts a rejoin. A microphone the media server never took in is published again and heard.
// Then the faults that must not end the program: no LiveKit library (one sentence, chat still
// works), and a backend that throws from its join or its leave.
//
// Skipped, saying why, when the media server can't run here (no node or npm packages), when the
// build has no LiveKit library, or when no network interface but loopback is up.

#include "media_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoom = "hg-book-club";
constexpr const char* kLibrarySentence =
    "Hangouts have no sound in this copy of Sonvela: its LiveKit library isn't installed.";
constexpr int64_t kMs = 1000000;

class TwoMembers : public MediaRoom {
protected:
    TwoMembers() : MediaRoom(false) {} // the two members alone in the room
};

TEST_F(TwoMembers, SeeEachOtherHearTheToneLoseItWithinHalfASecondOfAMuteAndSeeTheLeave) {
    auto* owner = start(river, "river");
    auto* listener = start(mina, "mina");
    ASSERT_TRUE(owner && listener);

    ASSERT_TRUE(joinSpeaking(*owner, kRoom));

    listener->send(std::string("join ") + kRoom + " Book club");
    const auto bothHere = [&](const MemberState& s) {
        return s.state == "connected" && s.count == 2 && s.people.count(river.userId) &&
               s.people.count(mina.userId);
    };
    EXPECT_TRUE(listener->waitState(bothHere)) << "Connected, 2 here, on Mina's side\n" << failure(*listener);
    EXPECT_TRUE(owner->waitState(bothHere)) << "Connected, 2 here, on River's side\n" << failure(*owner);

    // The tone, once it is through, measured over a second.
    const auto toneAt = owner->at("tone on");
    std::optional<int64_t> heard;
    ASSERT_TRUE(pollUntil([&] { return (heard = listener->onset(toneAt, -40.0)).has_value(); }, 20s))
        << "the tone never came out of Mina's output\n"
        << failure(*listener) << "River, speaking:\n"
        << failure(*owner);
    const int64_t loudFrom = *heard + 500 * kMs;
    ASSERT_TRUE(
        pollUntil([&] { return listener->level(loudFrom, loudFrom + 1000 * kMs).blocks >= 95; }, 10s));
    const auto loud = listener->level(loudFrom, loudFrom + 1000 * kMs);

    const auto mutedAt = owner->at("mute");
    ASSERT_TRUE(pollUntil(
        [&] { return listener->level(mutedAt + 500 * kMs, mutedAt + 1500 * kMs).blocks >= 95; }, 10s));
    const auto quiet = listener->level(mutedAt + 500 * kMs, mutedAt + 1500 * kMs);
    std::printf(
        "1 kHz at Mina's output: %.1f dB with River's microphone on, %.1f dB from 0.5 s after the mute\n",
        loud.db, quiet.db);
    EXPECT_GE(loud.db - quiet.db, 20.0) << "at 1 kHz: " << loud.db << " dB with the microphone on, "
                                        << quiet.db << " dB from half a second after the mute";
    // The sound falls 30 dB under the tone at Mina's output after the mute; the tail's length is
    // printed for the record. How short it is depends on when the last frames arrive, which a busy
    // machine decides, so its figure is the media benchmark's.
    const auto fell = listener->fall(mutedAt, loud.db - 6.0, loud.db - 30.0);
    ASSERT_TRUE(fell) << "the tone never fell 30 dB after the mute\n" << failure(*listener);
    const int tailMs = fell->blocks * 10;
    std::printf("the mute's tail at Mina's output: %d ms to -30 dB, ending %lld ms after the mute\n", tailMs,
                static_cast<long long>((fell->low - mutedAt) / kMs));
    // The fall comes within the half second: no block of the second after that is within
    // 20 dB of the tone.
    const auto firstLoudAfter = listener->onset(mutedAt + 500 * kMs, loud.db - 20.0);
    EXPECT_TRUE(!firstLoudAfter || *firstLoudAfter > mutedAt + 1500 * kMs)
        << "a block at " << (*firstLoudAfter - mutedAt) / kMs << " ms after the mute was still loud";

    listener->send("leave");
    EXPECT_TRUE(owner->waitState([&](const MemberState& s) {
        return s.state == "connected" && s.count == 1 && !s.people.count(mina.userId);
    })) << "Mina's row stays on River's side\n"
        << failure(*owner);
    // The library told River that Mina receives the microphone, so it was never published again.
    EXPECT_NE(owner->log().find("someone in the room receives the microphone"), std::string::npos)
        << failure(*owner);
    EXPECT_EQ(owner->log().find("publishing it again"), std::string::npos) << failure(*owner);
}

// The media server never takes River's first track in, as when the library leaves a publish out
// of the offer that should carry it: the microphone, sending with Mina there and heard by nobody,
// is published again ten seconds on, and Mina hears it.
class RiversFirstTrackLost : public MediaRoom {
protected:
    RiversFirstTrackLost() : MediaRoom(false) { holdOutRiversFirstTrack = true; }
};

TEST_F(RiversFirstTrackLost, RiversMicrophoneIsPublishedAgainAndMinaHearsIt) {
    auto* owner = start(river, "river");
    auto* listener = start(mina, "mina");
    ASSERT_TRUE(owner && listener);
    ASSERT_TRUE(joinSpeaking(*owner, kRoom));
    listener->send(std::string("join ") + kRoom + " Book club");
    ASSERT_TRUE(listener->waitState([&](const MemberState& s) {
        return s.state == "connected" && s.count == 2 && s.people.count(river.userId);
    })) << failure(*listener);

    const auto toneAt = owner->at("tone on");
    ASSERT_TRUE(pollUntil([&] { return listener->onset(toneAt, -40.0).has_value(); }, 40s))
        << "River's tone never came out of Mina's output\n"
        << failure(*listener) << "River, speaking:\n"
        << failure(*owner);
    const auto log = owner->log();
    const auto again = log.find("publishing it again");
    ASSERT_NE(again, std::string::npos) << failure(*owner);
    EXPECT_EQ(log.find("publishing it again", again + 1), std::string::npos) << "published again once";
    EXPECT_NE(log.find("someone in the room receives the microphone", again), std::string::npos)
        << failure(*owner);
    for (const auto& line : owner->lines())
        EXPECT_EQ(line.find("turned off by the hangout"), std::string::npos) << line;
}

// What a leave leaves behind: nothing of the room's sound runs afterwards. The threads of a member
// that heard a voice come back to what they were before its first join, but for the live events'
// connection that the join opened and the LiveKit library's runtime that the echo canceller's
// module keeps in the program, asleep, and no process of the member's is left (the library's rooms
// run in one of its own while a room needs it); a second join hears the voice again, and its leave
// leaves nothing either.
TEST_F(TwoMembers, AfterALeaveNothingOfTheRoomsSoundIsLeftAndTheNextJoinHearsTheVoiceAgain) {
    const std::set<std::string> openedByTheJoin{"realtime-socket"};
    const std::set<std::string> keptAsleep{"tokio-rt-worker", "livekit-audio", "livekit-apm"};
    // A kept thread counts as asleep once it has woken at most a few times a second over a second
    // (the runtime's timer wakes one twice a second; the room's threads wake a hundred times).
    struct Window {
        std::uint64_t switches;
        std::chrono::steady_clock::time_point from;
        bool asleep = false;
    };
    std::map<pid_t, Window> windows;
    auto* owner = start(river, "river");
    auto* listener = start(mina, "mina");
    ASSERT_TRUE(owner && listener);
    const auto before = threadNames(listener->pid());
    // A thread takes its name once it runs: one the snapshot caught before it had, on a busy
    // machine, carries the program's name there.
    std::string program;
    std::getline(std::ifstream("/proc/" + std::to_string(listener->pid()) + "/comm"), program);
    owner->send(std::string("join ") + kRoom + " Book club");
    ASSERT_TRUE(owner->waitState([](const MemberState& s) { return s.state == "connected" && s.publishing; }))
        << failure(*owner);
    if (owner->state().muted)
        owner->send("unmute");
    const auto toneAt = owner->at("tone on");
    const auto leftOver = [&] {
        const auto threads = threadSwitches(listener->pid());
        std::multiset<std::string> now;
        std::vector<std::string> extra;
        for (const auto& [tid, thread] : threads) {
            const auto& [name, switches] = thread;
            if (!keptAsleep.count(name)) {
                now.insert(name);
                continue;
            }
            const auto at = std::chrono::steady_clock::now();
            auto& window = windows.try_emplace(tid, Window{switches, at}).first->second;
            if (at - window.from >= 1s) {
                const double seconds = std::chrono::duration<double>(at - window.from).count();
                window.asleep = double(switches - window.switches) / seconds <= 5.0;
                window = {switches, at, window.asleep};
            }
            if (!window.asleep)
                extra.push_back("thread " + name + " (awake)");
        }
        int namedSince = 0; // threads unnamed in the snapshot that are no longer so
        for (const auto& name : before)
            if (const auto it = now.find(name); it != now.end())
                now.erase(it);
            else if (name == program)
                ++namedSince;
        for (const auto& name : now)
            if (openedByTheJoin.count(name))
                continue;
            else if (namedSince > 0)
                --namedSince; // one of those, under its own name now
            else
                extra.push_back("thread " + name);
        for (const auto& [pid, name] : childrenOf(listener->pid()))
            extra.push_back("process " + name);
        return extra;
    };
    const auto joined = [](const MemberState& s) { return s.state == "connected" && s.count == 2; };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("join " + std::to_string(round));
        const int64_t joinedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        listener->send(std::string("join ") + kRoom + " Book club");
        ASSERT_TRUE(listener->waitState(joined)) << failure(*listener);
        ASSERT_TRUE(
            pollUntil([&] { return listener->onset(std::max(toneAt, joinedAt), -40.0).has_value(); }, 20s))
            << "the tone never came out of Mina's output\n"
            << failure(*listener);
        ASSERT_FALSE(leftOver().empty()) << "the room's sound runs on threads of the program's own";
        listener->send("leave");
        ASSERT_TRUE(listener->waitState([](const MemberState& s) { return s.state == "idle"; }))
            << failure(*listener);
        EXPECT_TRUE(pollUntil([&] { return leftOver().empty(); }, 15s)) << [&] {
            std::string text = "left after the leave:";
            for (const auto& name : leftOver())
                text += " \"" + name + "\"";
            return text;
        }();
    }
}

// Three members: a hand raised in the audience is said once to the host, a member who joins later
// sees it, and it is still up for everyone after its owner rejoins (its token and the media room's
// metadata carry it, as the service's state does).
TEST_F(TwoMembers, AndAThirdARaisedHandIsSaidOnceSeenByALaterJoinerAndKeptOverARejoin) {
    auto theo = signInByName(service->ports().api, "theo_w");
    ASSERT_TRUE(theo);
    auto* host = start(river, "river");
    auto* raiser = start(mina, "mina");
    ASSERT_TRUE(host && raiser);
    const std::string join = std::string("join ") + kRoom + " Book club";
    host->send(join);
    ASSERT_TRUE(host->waitState([](const MemberState& s) { return s.state == "connected"; }))
        << failure(*host);
    const auto hostConnected = std::chrono::steady_clock::now();
    raiser->send(join);
    const auto bothHere = [&](const MemberState& s) {
        return s.state == "connected" && s.people.count(river.userId) && s.people.count(mina.userId);
    };
    ASSERT_TRUE(host->waitState(bothHere)) << failure(*host);
    ASSERT_TRUE(raiser->waitState(bothHere)) << failure(*raiser);

    // A session says hands only once settled, 5 s after its connect (the host's runs on the real clock).
    ASSERT_TRUE(pollUntil([&] { return std::chrono::steady_clock::now() - hostConnected >= 5500ms; }, 10s));
    raiser->send("hand up");
    const auto minasHandUp = [&](const MemberState& s) {
        return s.state == "connected" && s.hands.count(mina.userId);
    };
    EXPECT_TRUE(host->waitState(minasHandUp)) << failure(*host);
    constexpr const char* kRaised = "Mina Castellanos raised their hand.";
    EXPECT_TRUE(pollUntil([&] { return host->said(kRaised) >= 1; }, 10s)) << failure(*host);

    auto* later = start(*theo, "theo");
    ASSERT_TRUE(later);
    later->send(join);
    EXPECT_TRUE(later->waitState([&](const MemberState& s) {
        return minasHandUp(s) && s.people.count(mina.userId) && s.people.count(river.userId);
    })) << "the later joiner sees Mina's hand\n"
        << failure(*later);

    raiser->send("leave");
    ASSERT_TRUE(host->waitState([&](const MemberState& s) { return !s.people.count(mina.userId); }))
        << failure(*host);
    raiser->send(join);
    for (auto* member : {host, later, raiser}) {
        EXPECT_TRUE(member->waitState([&](const MemberState& s) {
            return minasHandUp(s) && s.people.count(mina.userId);
        })) << "the hand is up after Mina rejoined\n"
            << failure(*member);
    }
    EXPECT_EQ(host->said(kRaised), 1) << "said once, for all the news of it and the rejoin";
    EXPECT_EQ(later->said(kRaised), 0) << "already up when Theo came";
}

TEST_F(TwoMembers, WithoutTheLibraryAMemberIsToldOnceWhyThereIsNoSoundAndChatStillWorks) {
    // A folder without the library, and one whose library isn't one (beside the host that loads it).
    const auto broken = dir.path() / "broken-livekit";
    std::filesystem::create_directories(broken);
    std::ofstream(broken / "liblivekit_ffi.so") << "not a shared object";
    for (const char* file : {"libsonvela_napi_inert.so", "sonvela-livekit-host"})
        std::filesystem::copy_file(sonvela::test::buildPath("bin") / file, broken / file);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {dir.path() / "no-livekit-here", kLibrarySentence},
        {broken, "Hangouts have no sound in this copy of Sonvela: its LiveKit library couldn't be loaded."},
    };
    auto* owner = start(river, "river");
    ASSERT_TRUE(owner);
    owner->send(std::string("join ") + kRoom + " Book club");
    ASSERT_TRUE(owner->waitState([](const MemberState& s) { return s.state == "connected"; }))
        << failure(*owner);
    int lines = 0;
    for (const auto& [folder, sentence] : cases) {
        SCOPED_TRACE(sentence);
        auto* lost = start(mina, "mina-" + folder.filename().string(), "", folder);
        ASSERT_TRUE(lost);
        for (int round = 0; round < 2; ++round) {
            lost->send(std::string("join ") + kRoom + " Book club");
            ASSERT_TRUE(lost->waitState([](const MemberState& s) { return s.state == "connected"; }))
                << failure(*lost);
            ASSERT_EQ(lost->ask("chat Can anyone hear me?", "sent "), std::optional<std::string>("sent 1"));
            ++lines;
            EXPECT_TRUE(owner->waitLineTimes("chat Mina Castellanos: Can anyone hear me?", lines))
                << failure(*owner);
            lost->send("leave");
            ASSERT_TRUE(lost->waitState([](const MemberState& s) { return s.state == "idle"; }))
                << failure(*lost);
        }
        EXPECT_EQ(lost->said(sentence), 1) << "said once a run\n" << failure(*lost);
        EXPECT_NE(lost->log().find(sentence), std::string::npos);
        members.pop_back();
    }
}

TEST_F(TwoMembers, ABackendThatThrowsFromJoinOrLeaveIsLoggedAndTheMemberGoesOn) {
    for (const std::string where : {"join", "leave"}) {
        SCOPED_TRACE(where);
        auto* member = start(mina, "mina-" + where, where);
        ASSERT_TRUE(member);
        member->send(std::string("join ") + kRoom + " Book club");
        if (where == "join") {
            EXPECT_TRUE(member->waitLine([](const std::string& l) {
                return l == "say Couldn't connect to the hangout. Try again in a moment.";
            })) << failure(*member);
        } else {
            ASSERT_TRUE(member->waitState([](const MemberState& s) { return s.state == "connected"; }))
                << failure(*member);
            member->send("leave");
        }
        ASSERT_TRUE(member->waitState([](const MemberState& s) { return s.state == "idle"; }))
            << failure(*member);
        // The program goes on: it still answers and still chats in a hangout it joins.
        EXPECT_TRUE(member->ask("level 0 1", "level ").has_value()) << failure(*member);
        EXPECT_FALSE(member->exited());
        EXPECT_TRUE(pollUntil(
            [&] {
                return member->log().find("the test's backend throws from " + where) != std::string::npos;
            },
            5s))
            << "the failure is logged\n"
            << member->log();
        members.clear();
    }
}

} // namespace
} // namespace sonvela::test
