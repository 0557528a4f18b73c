// How long the UI thread stops answering when the sound server stops for 8 s during each thing a
// member does with a sound device: Play (after a pause long enough for the output to close), Pause,
// a seek, the next voxlet, a recording's start, a hangout join as its owner, a move to the stage and
// an unmute. The devices are the program's own (the content player, the recorder, and a hangout
// session with the engine's stage, microphone, echo canceller and send mix over a loopback room) on a
// private PulseAudio server on null sinks, which the benchmark stops with SIGSTOP just before the
// action and lets go on with SIGCONT 8 s later. The UI thread here is the benchmark's main thread: it
// runs the action, every task posted to it and the 250 ms ticks the program runs (the player's
// status, the session's tick); the longest of those from the action until its outcome arrived (or 15
// s after SIGCONT) is the stall. Prints a table; asserts nothing. Run by hand.

#include "audio/content_player.h"
#include "audio/opus_fixture.h"
#include "audio/recorder.h"
#include "own_devices_session.h"
#include "support/temp_dir.h"

#include "core/named_thread.h"
#include "platform/audio/audio_device.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sonvela;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kServerStop = 8s;
constexpr auto kOutcomeWait = 15s;
constexpr auto kTickEvery = 250ms;

/// The UI thread: every call and task on it is timed, and the longest is kept.
class UiThread {
public:
    explicit UiThread(sonvela::test::UiQueue& queue) : m_queue(queue) {}

    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

    template <class F> void run(F&& work) {
        const auto from = Clock::now();
        work();
        note(Clock::now() - from);
    }
    /// Runs the queue and the ticks until `done` holds or `limit` passes; true when it holds.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        for (;;) {
            if (done && done())
                return true;
            const auto now = Clock::now();
            if (now >= end)
                return false;
            if (now >= m_nextTick) {
                if (m_tick)
                    run(m_tick);
                m_nextTick = Clock::now() + kTickEvery;
            }
            const auto until = std::min({end, m_nextTick, Clock::now() + 5ms});
            while (Clock::now() < until) {
                if (m_queue.pending() == 0) {
                    m_queue.waitPending(
                        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + 1ms);
                    if (m_queue.pending() == 0)
                        break;
                }
                const auto from = Clock::now();
                // One task at a time, so each is timed on its own.
                runOne();
                note(Clock::now() - from);
            }
        }
    }
    void idle(std::chrono::milliseconds span) { pump({}, span); }
    /// The longest call or task since the last take, in ms.
    double take() {
        const double out = m_longest;
        m_longest = 0;
        return out;
    }

private:
    /// One pass of the loop: what waits now, as an event loop's iteration runs it.
    void runOne() { m_queue.drain(); }
    void note(Clock::duration d) {
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(d).count());
    }

    sonvela::test::UiQueue& m_queue;
    std::function<void()> m_tick;
    Clock::time_point m_nextTick{};
    double m_longest = 0;
};

struct Row {
    std::string action;
    double stallMs = 0;
    bool outcome = false;
    double outcomeAfterContMs = -1;
};

/// Stops the server, runs `action` (whose presses are each run, and timed, on the UI thread), lets the
/// server go on 8 s later (from a thread of its own, so a press that holds the UI thread until then
/// is measured, not stuck) and waits for `outcome`.
Row underAStoppedServer(const std::string& name, UiThread& ui, pid_t server,
                        const std::function<void()>& action, const std::function<bool()>& outcome) {
    Row row{name};
    ui.take();
    kill(server, SIGSTOP);
    const auto stoppedAt = Clock::now();
    const auto resumedAt = stoppedAt + kServerStop;
    NamedThread resume("server-resume", [server, resumedAt] {
        std::this_thread::sleep_until(resumedAt);
        kill(server, SIGCONT);
    });
    action();
    ui.idle(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(resumedAt - Clock::now(), Clock::duration::zero())));
    resume.join();
    const auto resumed = Clock::now();
    row.outcome = ui.pump(outcome, kOutcomeWait);
    if (row.outcome)
        row.outcomeAfterContMs = std::chrono::duration<double, std::milli>(Clock::now() - resumed).count();
    row.stallMs = ui.take();
    return row;
}

bool playingAt(const audio::ContentPlayer& player, double atLeast) {
    const auto s = player.status();
    return s.state == audio::ContentPlayer::Playing && s.position >= atLeast;
}

} // namespace

int main() {
    if (!bench::PrivateSoundServer::installed()) {
        std::fprintf(stderr, "no pulseaudio here\n");
        return 1;
    }
    sonvela::test::TempDir folder;
    bench::PrivateSoundServer pulse(folder.path() / "pulse", {"speakers", "mouth"});
    if (!pulse.ready()) {
        std::fprintf(stderr, "the private sound server didn't start\n");
        return 1;
    }
    bench::becomeClientOf(pulse, "speakers", "mouth.monitor");
    sv_audio_set_backend("sdl");
    const auto first = (folder.path() / "first.opus").string();
    const auto second = (folder.path() / "second.opus").string();
    if (!sonvela::test::writeSineOpus(first, 60, 440) || !sonvela::test::writeSineOpus(second, 60, 660)) {
        std::fprintf(stderr, "no fixtures\n");
        return 1;
    }

    std::vector<Row> rows;
    {
        sonvela::test::UiQueue queue;
        UiThread ui(queue);
        audio::ContentPlayer player;
        ui.setTick([&] { (void)player.status(); });
        ui.run([&] { player.open(first); });
        if (!ui.pump([&] { return playingAt(player, 1.0); }, 20s)) {
            std::fprintf(stderr, "the first voxlet didn't play\n");
            return 1;
        }
        // Each press comes while the player is at work on its output with the server stopped: Play
        // as a pause's idle close begins; the others half a second after a Play that must open the
        // output again.
        const auto pausedPastTheClose = [&] {
            ui.run([&] { player.pause(); });
            ui.pump([&] { return player.status().state == audio::ContentPlayer::Paused; }, 5s);
            ui.idle(std::chrono::duration_cast<std::chrono::milliseconds>(
                audio::ContentPlayer::kCloseIdleOutputAfter + 1s));
        };
        const auto playThen = [&](const std::function<void()>& press) {
            return [&ui, &player, press] {
                ui.run([&] { player.play(); });
                ui.idle(500ms);
                ui.run(press);
            };
        };
        ui.run([&] { player.pause(); });
        ui.idle(std::chrono::duration_cast<std::chrono::milliseconds>(
            audio::ContentPlayer::kCloseIdleOutputAfter - 500ms));
        const double pausedAt = player.status().position;
        rows.push_back(underAStoppedServer(
            "Play", ui, pulse.pid(),
            [&] {
                ui.idle(1s);
                ui.run([&] { player.play(); });
            },
            [&] { return playingAt(player, pausedAt + 0.5); }));
        pausedPastTheClose();
        rows.push_back(underAStoppedServer("Pause", ui, pulse.pid(), playThen([&] { player.pause(); }), [&] {
            return player.status().state == audio::ContentPlayer::Paused;
        }));
        ui.run([&] { player.play(); });
        ui.pump([&] { return playingAt(player, 0.0); }, 10s);
        pausedPastTheClose();
        rows.push_back(underAStoppedServer("seek", ui, pulse.pid(), playThen([&] { player.seek(30); }),
                                           [&] { return playingAt(player, 30.5); }));
        pausedPastTheClose();
        rows.push_back(underAStoppedServer("next voxlet", ui, pulse.pid(),
                                           playThen([&] { player.open(second); }),
                                           [&] { return playingAt(player, 0.5); }));
        ui.run([&] { player.stop(); });

        audio::Recorder recorder;
        const auto take = folder.path() / "take.opus";
        rows.push_back(underAStoppedServer(
            "recording start", ui, pulse.pid(), [&] { ui.run([&] { recorder.start(take, {}); }); },
            [&] {
                const auto s = recorder.status();
                return s.state == audio::Recorder::Recording && s.seconds >= 0.5;
            }));
        ui.run([&] { recorder.stop(); });
    }

    {
        hangout::test::SessionFixture f;
        auto& session = bench::ownDevicesSession(f);
        UiThread ui(f.ui);
        ui.setTick([&] { session.tick(); });
        const auto leave = [&] {
            ui.run([&] { session.leave(); });
            ui.pump([&] { return session.state() == hangout::HangoutState::Idle && !session.leavePending(); },
                    10s);
            ui.idle(500ms);
        };
        const auto connectedAndPublishing = [&] {
            return session.state() == hangout::HangoutState::Connected && session.publishing();
        };

        // The owner's join: the server stops once the stage has come up, before the room connects
        // and the microphone opens.
        bench::answerAsHangout(f, "me", false);
        f.service.hold(f.route("POST", "/token"));
        ui.run([&] { session.join(hangout::test::kHangout, "Book club"); });
        ui.pump([&] { return f.service.count(f.route("POST", "/token")) > 0; }, 20s);
        rows.push_back(underAStoppedServer(
            "hangout join", ui, pulse.pid(),
            [&] { ui.run([&] { f.service.release(f.route("POST", "/token")); }); }, connectedAndPublishing));
        leave();

        bench::answerAsHangout(f, "olive", false);
        ui.run([&] { session.join(hangout::test::kHangout, "Book club"); });
        ui.pump([&] { return session.state() == hangout::HangoutState::Connected; }, 20s);
        ui.idle(1s);
        rows.push_back(underAStoppedServer(
            "move to the stage", ui, pulse.pid(),
            [&] {
                ui.run([&] {
                    f.publish("hangout.state",
                              nlohmann::json{{"hangout_id", hangout::test::kHangout},
                                             {"participant", hangout::test::participant("me", "Me", true)}});
                });
            },
            connectedAndPublishing));
        ui.pump(connectedAndPublishing, 10s);
        ui.idle(1s);
        rows.push_back(underAStoppedServer(
            "unmute", ui, pulse.pid(), [&] { ui.run([&] { session.setMicMuted(false); }); },
            [&] { return !session.micMuted(); }));
        leave();
    }

    std::printf("%-20s %12s %10s %22s\n", "action", "stall (ms)", "outcome", "after SIGCONT (ms)");
    for (const auto& row : rows)
        std::printf("%-20s %12.1f %10s %22.0f\n", row.action.c_str(), row.stallMs, row.outcome ? "yes" : "no",
                    row.outcomeAfterContMs);
    return 0;
}
