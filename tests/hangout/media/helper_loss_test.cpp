// The LiveKit helper (the process that runs the library for a member) killed mid-room with SIGKILL,
// and what the member and the room make of it, heard by the official SDK's own member beside the
// program's (sdk_ear.mjs): the member hears that the connection was lost, a new helper starts, the
// room is joined again by itself and the member hears the others again, with the microphone as the
// member had it (a muted one stays muted, also when nobody in the room makes a sound), and
// "Reconnected" only once the sound is back. Then the same loss with Control Shift M pressed once
// and twice while the room is rejoined: what the room comes back with is what the member last said.
// And the media server taking the member's right to publish away: its track leaves the room, and
// the member hears the microphone is off. And the media server telling the member to join afresh, as
// LiveKit's server does when a negotiation fails: the room comes back by itself, both ways heard,
// the microphone as it was. And a first connection that is told of a voice and never receives it:
// the room is joined afresh, and the voice heard.
//
// Skipped, saying why, where the media tests can't run (media_room.h).

#include "fakeservice/media_server.h"
#include "fakeservice/media_token.h"
#include "media_room.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLossRoom = "hg-book-club";
constexpr const char* kEar = "sdk_ear";
constexpr const char* kLost = "Lost the connection to the hangout. Rejoining\u2026";
constexpr const char* kMicMuted = "Your microphone is muted: Control Shift M to talk.";
constexpr const char* kMicOn = "Your microphone is on: Control Shift M to mute.";
// The member's tone is at half of full scale (-6 dB); a muted track carries nothing.
constexpr double kHeardDb = -40.0;
constexpr double kQuietDb = -60.0;
constexpr int64_t kNsPerMs = 1000000;

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// What the SDK's member wrote so far: its lines, and its 100 ms windows of each voice.
struct EarLog {
    struct Window {
        std::string who;
        int64_t at = 0;
        double db = -160;
    };
    std::vector<std::string> lines;
    std::vector<Window> windows;

    static EarLog read(const std::filesystem::path& file) {
        EarLog log;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("level ", 0) == 0) {
                std::istringstream fields(line.substr(6));
                Window window;
                if (fields >> window.who >> window.at >> window.db)
                    log.windows.push_back(window);
                continue;
            }
            log.lines.push_back(line);
        }
        return log;
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    int tracksOf(const std::string& who) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const auto& l) { return l.rfind("track " + who + " ", 0) == 0; }));
    }
    /// The windows of `who` that ended after `after`.
    std::vector<Window> of(const std::string& who, int64_t after) const {
        std::vector<Window> out;
        for (const auto& w : windows)
            if (w.who == who && w.at > after)
                out.push_back(w);
        return out;
    }
};

/// The helper of a member: its one child process, named "sonvela-livekit-host" (cut to 15) as it
/// starts and "livekit-host" once it runs.
pid_t helperOf(MemberProcess& member) {
    for (const auto& [pid, name] : childrenOf(member.pid()))
        if (name == "sonvela-livekit" || name == "livekit-host")
            return pid;
    return -1;
}

class HelperLoss : public MediaRoom {
protected:
    HelperLoss() : MediaRoom(false) {}

    /// The SDK's member in the room, its own tone on, muted, or none.
    bool startEar(const std::string& tone) {
        auto setup = fakeservice::resolveMediaSetup({"", {}, service->mediaKeys()});
        if (!setup) {
            ADD_FAILURE() << setup.error().message;
            return false;
        }
        earLog = dir.path() / "sdk_ear.log";
        ear = std::make_unique<QuietChild>(
            std::vector<std::string>{setup.value().node, sourcePath("tests/hangout/media/sdk_ear.mjs").string(),
                                     "--url", fakeservice::mediaRoomUrl(service->ports().media, kLossRoom), "--room",
                                     kLossRoom, "--api-key", setup.value().keys.apiKey, "--tone", tone},
            std::vector<std::string>{"SONVELA_MEDIA_API_SECRET=" + setup.value().keys.apiSecret,
                                     "SONVELA_NPM_DIR=" + setup.value().paths.npmDir},
            earLog);
        const std::string ready = tone == "none" ? "joined" : "publishing";
        return ear->started() && pollUntil([&] { return heard().has(ready); }, 60s);
    }
    EarLog heard() const { return EarLog::read(earLog); }
    std::string earText() const {
        std::ifstream in(earLog);
        std::string text, line;
        int kept = 0;
        while (std::getline(in, line))
            if (line.rfind("level ", 0) != 0 && ++kept < 200)
                text += "  " + line + "\n";
        return "the SDK member's lines:\n" + text;
    }

    /// Waits for the owner, River, connected with the microphone published, muted as asked and
    /// with the tone going in.
    MemberProcess* riverOnTheStage(bool muted) {
        auto* river = start(this->river, "river");
        if (!river)
            return nullptr;
        river->send(std::string("join ") + kLossRoom + " Book club");
        if (!river->waitState([](const MemberState& s) { return s.state == "connected" && s.publishing; }, 60s)) {
            ADD_FAILURE() << failure(*river);
            return nullptr;
        }
        if (!muted)
            river->send("unmute");
        if (!river->waitState([&](const MemberState& s) { return s.muted == muted; })) {
            ADD_FAILURE() << failure(*river);
            return nullptr;
        }
        river->at("tone on");
        return river;
    }

    /// River as the SDK's member hears it: the tone comes through a track that came after `since`,
    /// or, muted, that track carries nothing for two seconds.
    ::testing::AssertionResult earHearsRiver(bool muted, int64_t since, int tracksBefore) {
        const auto& who = river.userId;
        if (!pollUntil([&] { return heard().tracksOf(who) > tracksBefore; }, 60s))
            return ::testing::AssertionFailure() << "no new track of River's reached the SDK's member\n"
                                                 << earText();
        if (!muted) {
            double loudest = -160;
            if (!pollUntil(
                    [&] {
                        for (const auto& w : heard().of(who, since))
                            loudest = std::max(loudest, w.db);
                        return loudest >= kHeardDb;
                    },
                    30s))
                return ::testing::AssertionFailure() << "River's tone never reached the SDK's member\n" << earText();
            std::printf("River's tone at the SDK's member: %.1f dB\n", loudest);
            return ::testing::AssertionSuccess();
        }
        // Two seconds of River's new track, every window of it quiet.
        std::vector<EarLog::Window> windows;
        if (!pollUntil(
                [&] {
                    windows = heard().of(who, since);
                    return windows.size() >= 20;
                },
                30s))
            return ::testing::AssertionFailure() << "River's new track sent the SDK's member no frames\n" << earText();
        double loudest = -160;
        for (const auto& w : windows)
            loudest = std::max(loudest, w.db);
        std::printf("River's muted microphone at the SDK's member: loudest 100 ms at %.1f dB\n", loudest);
        if (loudest >= kQuietDb)
            return ::testing::AssertionFailure() << "River's muted microphone reached the SDK's member at " << loudest
                                                 << " dB";
        return ::testing::AssertionSuccess();
    }

    /// Asks the media server's control endpoint to do `action` to River, with that JSON body.
    httplib::Result controlRiver(const std::string& action, const std::string& body = {}) {
        httplib::Client media("127.0.0.1", service->ports().media);
        const httplib::Headers headers{
            {"Authorization", "Bearer " + fakeservice::mediaAdminToken(service->mediaKeys(), kLossRoom,
                                                                       std::chrono::system_clock::now())}};
        return media.Post(std::string("/control/rooms/") + kLossRoom + "/participants/" + river.userId + "/" +
                              action,
                          headers, body, "application/json");
    }

    std::unique_ptr<QuietChild> ear;
    std::filesystem::path earLog;
};

struct LossCase {
    const char* name;
    bool muted;      ///< River's microphone before the loss
    const char* ear; ///< the SDK member's own tone
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class HelperKilled : public HelperLoss, public ::testing::WithParamInterface<LossCase> {};

TEST_P(HelperKilled, TheRoomRejoinsByItselfWithTheMicrophoneAsItWas) {
    const auto& c = GetParam();
    ASSERT_TRUE(startEar(c.ear));
    auto* member = riverOnTheStage(c.muted);
    ASSERT_TRUE(member);
    const bool earSpeaks = std::string(c.ear) == "on";
    if (earSpeaks) {
        ASSERT_TRUE(pollUntil([&] { return member->onset(0, kHeardDb).has_value(); }, 30s))
            << "River never heard the SDK's member\n"
            << failure(*member);
    }
    ASSERT_TRUE(earHearsRiver(c.muted, 0, 0));

    const pid_t helper = helperOf(*member);
    ASSERT_GT(helper, 0) << "River's helper isn't running";
    const int tracksBefore = heard().tracksOf(river.userId);
    const int reconnectedBefore = member->said("Reconnected");
    const int64_t killedAt = steadyNowNs();
    ASSERT_EQ(::kill(helper, SIGKILL), 0);

    EXPECT_TRUE(member->waitLine([](const std::string& l) { return l == std::string("say ") + kLost; }))
        << failure(*member);
    ASSERT_TRUE(member->waitState([](const MemberState& s) { return s.state == "reconnecting"; }))
        << failure(*member);
    const int64_t lostAt = steadyNowNs();
    std::printf("River's room lost %.0f ms after the helper was killed\n",
                static_cast<double>(lostAt - killedAt) / kNsPerMs);
    ASSERT_TRUE(member->waitState([&](const MemberState& s) {
        return s.state == "connected" && s.publishing && s.muted == c.muted;
    }, 60s)) << failure(*member);
    const pid_t next = helperOf(*member);
    EXPECT_GT(next, 0) << "no new helper runs";
    EXPECT_NE(next, helper);

    // "Reconnected" once the sound is back: River's output carries the SDK member's tone by then.
    ASSERT_TRUE(member->waitLineTimes("say Reconnected", reconnectedBefore + 1, 60s)) << failure(*member);
    const int64_t saidBy = steadyNowNs();
    EXPECT_TRUE(earHearsRiver(c.muted, killedAt, tracksBefore));
    if (earSpeaks) {
        // The rejoin waits 3 s before it joins again: the first second after the loss holds only
        // what is left of the lost room's sound in River's output.
        const auto back = member->onset(lostAt + 1000 * kNsPerMs, kHeardDb);
        ASSERT_TRUE(back.has_value()) << "River doesn't hear the SDK's member again\n" << failure(*member);
        EXPECT_LT(*back, saidBy) << "\"Reconnected\" came before the sound";
        std::printf("River hears the SDK member again %.0f ms after the helper was killed\n",
                    static_cast<double>(*back - killedAt) / kNsPerMs);
    }
    std::printf("River hears \"Reconnected\" by %.0f ms after the helper was killed\n",
                static_cast<double>(saidBy - killedAt) / kNsPerMs);
    EXPECT_GE(member->said(c.muted ? kMicMuted : kMicOn), 1) << "the rejoin names the microphone's state\n"
                                                              << failure(*member);
    EXPECT_EQ(member->said(c.muted ? kMicOn : kMicMuted), 0) << failure(*member);
}

INSTANTIATE_TEST_SUITE_P(Media, HelperKilled,
                         ::testing::Values(LossCase{"Unmuted", false, "on"}, LossCase{"Muted", true, "on"},
                                           LossCase{"MutedWithEveryoneMuted", true, "muted"}),
                         [](const auto& info) { return std::string(info.param.name); });

class HelperKilledWhileTheMemberPresses : public HelperLoss, public ::testing::WithParamInterface<int> {};

TEST_P(HelperKilledWhileTheMemberPresses, ControlShiftMDuringTheRejoinSetsWhatTheRoomComesBackWith) {
    const int presses = GetParam();
    const bool backMuted = presses % 2 == 0;
    ASSERT_TRUE(startEar("on"));
    auto* member = riverOnTheStage(true);
    ASSERT_TRUE(member);
    ASSERT_TRUE(earHearsRiver(true, 0, 0));
    const pid_t helper = helperOf(*member);
    ASSERT_GT(helper, 0);
    const int tracksBefore = heard().tracksOf(river.userId);
    const int64_t killedAt = steadyNowNs();
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_TRUE(member->waitState([](const MemberState& s) { return s.state == "reconnecting"; })) << failure(*member);

    // Pressed while the rejoin waits its three seconds: each press turns the microphone the room
    // comes back with over, and says so; the state (what the button reads) follows.
    for (int i = 1; i <= presses; ++i) {
        const bool on = i % 2 == 1;
        member->at("toggle");
        const std::string words = std::string("say Rejoining the hangout. Your microphone will be ") +
                                  (on ? "on." : "muted.");
        EXPECT_TRUE(member->waitLineTimes(words, (i + 1) / 2)) << failure(*member);
        EXPECT_TRUE(member->waitState([&](const MemberState& s) { return s.state == "reconnecting" && s.muted == !on; }))
            << failure(*member);
    }
    ASSERT_TRUE(member->waitState([&](const MemberState& s) {
        return s.state == "connected" && s.publishing && s.muted == backMuted;
    }, 60s)) << failure(*member);
    EXPECT_TRUE(earHearsRiver(backMuted, killedAt, tracksBefore));
    EXPECT_GE(member->said(backMuted ? kMicMuted : kMicOn), 1) << failure(*member);
}

INSTANTIATE_TEST_SUITE_P(Media, HelperKilledWhileTheMemberPresses, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Once") : std::string("Twice"); });

class ServerAsksToJoinAfresh : public HelperLoss, public ::testing::WithParamInterface<LossCase> {};

TEST_P(ServerAsksToJoinAfresh, TheRoomComesBackByItselfHeardBothWaysWithTheMicrophoneAsItWas) {
    const auto& c = GetParam();
    ASSERT_TRUE(startEar(c.ear));
    auto* member = riverOnTheStage(c.muted);
    ASSERT_TRUE(member);
    ASSERT_TRUE(pollUntil([&] { return member->onset(0, kHeardDb).has_value(); }, 30s))
        << "River never heard the SDK's member\n"
        << failure(*member);
    ASSERT_TRUE(earHearsRiver(c.muted, 0, 0));
    const int tracksBefore = heard().tracksOf(river.userId);
    const pid_t helper = helperOf(*member);

    const int64_t askedAt = steadyNowNs();
    const auto asked = controlRiver("reconnect");
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->status, 200) << asked->body;

    // Only the new track's frames count: those of the old one came in after the ask as well.
    ASSERT_TRUE(pollUntil([&] { return heard().tracksOf(river.userId) > tracksBefore; }, 60s))
        << "no new track of River's reached the SDK's member\n"
        << earText();
    EXPECT_TRUE(earHearsRiver(c.muted, steadyNowNs(), tracksBefore));
    ASSERT_TRUE(member->waitState([&](const MemberState& s) {
        return s.state == "connected" && s.publishing && s.muted == c.muted;
    }, 60s)) << failure(*member);
    // The SDK's member's tone, in River's output once the room is back.
    const int64_t backAt = steadyNowNs();
    const auto heardAgain = [&] { return member->onset(backAt, kHeardDb).has_value(); };
    EXPECT_TRUE(pollUntil(heardAgain, 30s)) << "River doesn't hear the SDK's member again\n" << failure(*member);
    std::printf("River's room back %.0f ms after the server asked\n",
                static_cast<double>(backAt - askedAt) / kNsPerMs);
    EXPECT_EQ(helperOf(*member), helper) << "the helper was started again for a rejoin the library makes itself";
    EXPECT_TRUE(member->waitLine([](const std::string& l) { return l == "say Reconnected"; })) << failure(*member);
    EXPECT_EQ(member->said(c.muted ? kMicOn : kMicMuted), 0) << failure(*member);
}

INSTANTIATE_TEST_SUITE_P(Media, ServerAsksToJoinAfresh,
                         ::testing::Values(LossCase{"Unmuted", false, "on"}, LossCase{"Muted", true, "on"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The media server tells River's first connection of the SDK member's microphone and never sends it
// (a negotiation the library lost leaves a member so, and nothing asks again): River's room gives
// it its wait, joins afresh, and then hears it, with the microphone as it was.
class RiversFirstJoinDeaf : public HelperLoss {
protected:
    RiversFirstJoinDeaf() { deafenRiversFirstJoin = true; }
};

TEST_F(RiversFirstJoinDeaf, TheRoomIsJoinedAfreshAndTheVoiceIsHeard) {
    ASSERT_TRUE(startEar("on"));
    auto* member = riverOnTheStage(false);
    ASSERT_TRUE(member);
    const int64_t joinedAt = steadyNowNs();
    EXPECT_TRUE(member->waitLine([](const std::string& l) { return l == std::string("say ") + kLost; }, 30s))
        << failure(*member);
    EXPECT_FALSE(member->onset(0, kHeardDb).has_value()) << "the deaf connection brought a sound";
    ASSERT_TRUE(member->waitState(
        [](const MemberState& s) { return s.state == "connected" && s.publishing && !s.muted; }, 60s))
        << failure(*member);
    ASSERT_TRUE(member->waitLine([](const std::string& l) { return l == "say Reconnected"; }, 60s))
        << failure(*member);
    ASSERT_TRUE(pollUntil([&] { return member->onset(0, kHeardDb).has_value(); }, 30s))
        << "River doesn't hear the SDK's member after joining afresh\n"
        << failure(*member);
    std::printf("River hears the SDK's member %.0f ms after joining\n",
                static_cast<double>(*member->onset(0, kHeardDb) - joinedAt) / kNsPerMs);
    EXPECT_EQ(member->said(kMicMuted), 0) << failure(*member);
    EXPECT_TRUE(earHearsRiver(false, 0, 0));
}

class RightToPublishTakenAway : public HelperLoss {};

TEST_F(RightToPublishTakenAway, TheMicrophonesTrackLeavesTheRoomAndTheMemberHearsItOff) {
    ASSERT_TRUE(startEar("none"));
    auto* member = riverOnTheStage(false);
    ASSERT_TRUE(member);
    ASSERT_TRUE(earHearsRiver(false, 0, 0));
    std::string track;
    for (const auto& line : heard().lines)
        if (line.rfind("track " + river.userId + " ", 0) == 0)
            track = line.substr(line.rfind(' ') + 1);

    const auto taken = controlRiver("update", R"({"canPublish":false})");
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->status, 200) << taken->body;
    const int64_t takenAt = steadyNowNs();

    EXPECT_TRUE(member->waitLine([](const std::string& l) {
        return l == "say Your microphone was turned off by the hangout.";
    })) << failure(*member);
    EXPECT_TRUE(member->waitState([](const MemberState& s) { return !s.publishing && s.muted; }))
        << "the microphone shows off\n"
        << failure(*member);
    EXPECT_TRUE(pollUntil([&] { return heard().has("untrack " + river.userId + " " + track); }, 30s))
        << "River's track never left the room\n"
        << earText();
    // Nothing of River reaches the SDK's member from then on, though the tone still goes in.
    const auto after = heard().of(river.userId, takenAt + 500 * kNsPerMs);
    double loudest = -160;
    for (const auto& w : after)
        loudest = std::max(loudest, w.db);
    std::printf("River at the SDK's member after the right went: %zu windows, loudest %.1f dB\n", after.size(),
                loudest);
    EXPECT_LT(loudest, kQuietDb);
}

} // namespace
} // namespace sonvela::test
