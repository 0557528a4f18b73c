// What a member hears when the sound server dies in the middle of things and a new one starts 2 s
// later: a voxlet playing, a recording under way, and a hangout room (its stage output and its
// microphone sending to the room). The devices are the program's own, as in the stall benchmark, on
// a private PulseAudio server on null sinks; the benchmark kills it with SIGKILL and starts a new
// daemon on the same socket. For each device it prints when the loss was noticed (from the kill),
// when the device said it was back and when sound flowed through it again (both from the moment
// the new server took connections), and how many times the loss and the return would be said.
// Sound flowing again: the player's position moves, the take's seconds grow, the engine's mixer is
// called, the room receives frames from the microphone. Prints a table; asserts nothing. Run by
// hand.

#include "audio/content_player.h"
#include "audio/device_words.h"
#include "audio/opus_fixture.h"
#include "audio/recorder.h"
#include "own_devices_session.h"
#include "support/temp_dir.h"

#include "platform/audio/audio_device.h"
#include "purlbeam/purlbeam.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sonvela;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDeadFor = 2s;
constexpr auto kWatchFor = 15s;
constexpr auto kTickEvery = 250ms;

/// One device's timeline: when the loss and the return were seen, when sound flowed again, and how
/// many times its "lost" and "back" changed (each change is said once).
struct Timeline {
    std::string device;
    std::optional<Clock::time_point> lost, back, sound;
    int saidLost = 0;
    int saidBack = 0;
};

double msBetween(Clock::time_point from, const std::optional<Clock::time_point>& to) {
    return to ? std::chrono::duration<double, std::milli>(*to - from).count() : -1.0;
}

/// Follows a device by polling: `isLost` says whether it is away now, `flowMark` a number that
/// grows while sound goes through it.
class Watch {
public:
    Watch(std::string device, std::function<bool()> isLost, std::function<double()> flowMark)
        : m_isLost(std::move(isLost)), m_flowMark(std::move(flowMark)) {
        m_line.device = std::move(device);
    }
    void look(Clock::time_point now, std::optional<Clock::time_point> serverBack) {
        const bool lost = m_isLost();
        if (lost != m_wasLost) {
            m_wasLost = lost;
            (lost ? m_line.saidLost : m_line.saidBack)++;
            if (lost && !m_line.lost)
                m_line.lost = now;
            if (!lost && serverBack && !m_line.back)
                m_line.back = now;
        }
        const double mark = m_flowMark();
        if (!serverBack)
            m_movedWhileAway = m_movedWhileAway || (m_line.lost && m_lastMark && mark != *m_lastMark);
        // Sound again: the mark moves between two looks after the new server answered, the device
        // back.
        if (serverBack && !lost && !m_line.sound && m_lastMark && mark != *m_lastMark)
            m_line.sound = now;
        m_lastMark = mark;
    }
    /// Whether the mark moved while the server was away (sound that went nowhere, or none).
    bool movedWhileAway() const { return m_movedWhileAway; }
    bool done() const { return m_line.sound.has_value(); }
    const Timeline& line() const { return m_line; }

private:
    std::function<bool()> m_isLost;
    std::function<double()> m_flowMark;
    Timeline m_line;
    bool m_wasLost = false;
    bool m_movedWhileAway = false;
    std::optional<double> m_lastMark;
};

} // namespace

int main() {
    if (!bench::PrivateSoundServer::installed()) {
        std::fprintf(stderr, "no pulseaudio here\n");
        return 1;
    }
    sonvela::test::TempDir folder;
    const auto serverFolder = folder.path() / "pulse";
    const std::vector<std::string> sinks{"speakers", "mouth"};
    auto pulse = std::make_unique<bench::PrivateSoundServer>(serverFolder, sinks);
    if (!pulse->ready()) {
        std::fprintf(stderr, "the private sound server didn't start\n");
        return 1;
    }
    bench::becomeClientOf(*pulse, "speakers", "mouth.monitor");
    sv_audio_set_backend("sdl");
    const auto voxlet = (folder.path() / "voxlet.opus").string();
    if (!sonvela::test::writeSineOpus(voxlet, 60, 440)) {
        std::fprintf(stderr, "no fixture\n");
        return 1;
    }

    // The same measure on the fresh first server, for what its null sinks take to begin.
    audio::ContentPlayer player;
    const auto openedAt = Clock::now();
    player.open(voxlet);
    std::optional<Clock::time_point> firstSound;
    while (!firstSound && Clock::now() < openedAt + 20s) {
        if (player.status().position > 0)
            firstSound = Clock::now();
        std::this_thread::sleep_for(1ms);
    }
    audio::Recorder recorder;
    recorder.start(folder.path() / "take.opus", {});

    hangout::test::SessionFixture f;
    auto& session = bench::ownDevicesSession(f);
    bench::answerAsHangout(f, "me", false);

    // The UI thread: its queue and the session's ticks, until `done` or `limit`.
    auto nextTick = Clock::now();
    const auto pump = [&](const std::function<bool()>& done, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            f.ui.drain();
            if (Clock::now() >= nextTick) {
                session.tick();
                nextTick = Clock::now() + kTickEvery;
            }
            if (done && done())
                return true;
            f.ui.pollUntil([] { return false; }, 1ms);
        }
        return done && done();
    };
    session.join(hangout::test::kHangout, "Book club");
    if (!pump([&] { return session.state() == hangout::HangoutState::Connected && session.publishing(); },
              20s)) {
        std::fprintf(stderr, "the room didn't connect\n");
        return 1;
    }
    session.setMicMuted(false);
    const auto roomFrames = std::make_shared<double>(0);
    const auto takeRoomFrames = [&] {
        *roomFrames += double(f.space->takeFrames("me").size());
        return *roomFrames;
    };
    if (!pump(
            [&] {
                const auto s = player.status();
                return s.state == audio::ContentPlayer::Playing && s.position >= 1.0 &&
                       recorder.status().seconds >= 1.0 && !session.micMuted() && takeRoomFrames() > 50;
            },
            20s)) {
        std::fprintf(stderr, "the devices didn't all start\n");
        return 1;
    }

    const auto saidInTheRoom = [&](const char* text) {
        return int(std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                                 [&](const auto& s) { return s.text == text; }));
    };
    std::vector<Watch> watches;
    watches.emplace_back(
        "voxlet playing", [&] { return player.status().deviceLost; },
        [&] { return player.status().position; });
    watches.emplace_back(
        "recording", [&] { return recorder.status().deviceLost; }, [&] { return recorder.status().seconds; });
    watches.emplace_back(
        "room: stage output", [&] { return session.soundDeviceLost(); },
        [] {
            PbDeviceStats stats{};
            return pb_device_stats(&stats) == PB_OK ? double(stats.framesMixed) : 0.0;
        });
    watches.emplace_back(
        "room: microphone", [&] { return session.soundDeviceLost(); }, takeRoomFrames);
    const int lostWordsBefore = saidInTheRoom(audio::kSoundDeviceLost);
    const int backWordsBefore = saidInTheRoom(audio::kSoundDeviceBack);

    const auto killedAt = Clock::now();
    kill(pulse->pid(), SIGKILL);
    pulse.reset(); // reaps the daemon
    std::optional<Clock::time_point> serverBack;
    const auto lookAll = [&] {
        const auto now = Clock::now();
        for (auto& w : watches)
            w.look(now, serverBack);
        return std::all_of(watches.begin(), watches.end(), [](const Watch& w) { return w.done(); });
    };
    pump(lookAll, kDeadFor);
    pulse = std::make_unique<bench::PrivateSoundServer>(serverFolder, sinks);
    if (!pulse->ready()) {
        std::fprintf(stderr, "the new sound server didn't start\n");
        return 1;
    }
    serverBack = Clock::now();
    pump(lookAll, kWatchFor);
    // A while more, to count any word said twice.
    pump(
        [&] {
            lookAll();
            return false;
        },
        2s);

    std::printf("on the first server, the voxlet's position first moved %.0f ms after it was opened\n",
                msBetween(openedAt, firstSound));
    std::printf("server killed; a new one answered %.0f ms later\n", msBetween(killedAt, serverBack));
    std::printf("%-22s %16s %18s %19s %6s %6s %12s\n", "device", "lost (ms, kill)", "back (ms, server)",
                "sound (ms, server)", "lost", "back", "moved away");
    for (const auto& w : watches) {
        const auto& l = w.line();
        std::printf("%-22s %16.0f %18.0f %19.0f %6d %6d %12s\n", l.device.c_str(),
                    msBetween(killedAt, l.lost), msBetween(*serverBack, l.back),
                    msBetween(*serverBack, l.sound), l.saidLost, l.saidBack,
                    w.movedWhileAway() ? "yes" : "no");
    }
    std::printf("the room said \"%s\" %d time(s) and \"%s\" %d time(s)\n", audio::kSoundDeviceLost,
                saidInTheRoom(audio::kSoundDeviceLost) - lostWordsBefore, audio::kSoundDeviceBack,
                saidInTheRoom(audio::kSoundDeviceBack) - backWordsBefore);

    session.leave();
    pump([&] { return session.state() == hangout::HangoutState::Idle && !session.leavePending(); }, 10s);
    recorder.stop();
    player.stop();
    return 0;
}
