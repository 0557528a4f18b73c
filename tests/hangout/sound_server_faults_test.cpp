// The program's sound devices against a real sound server (a private PulseAudio on a null sink)
// that fails: one that stops answering (SIGSTOP) and one that dies and comes back (SIGKILL, then a
// new daemon on the same socket). Under a stopped server every press returns while the server is
// still stopped and is carried out once it goes on; under a server that died the device says it is
// lost, and once a server is back it opens again by itself and sound flows again.
#include "audio/content_player.h"
#include "audio/recorder.h"
#include "audio/sound_player.h"
#include "audio/wav_fixture.h"
#include "hangout/mic_capture.h"
#include "hangout/stage.h"

#include "core/executor.h"
#include "core/named_thread.h"
#include "platform/audio/audio_device.h"
#include "private_sound_server.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sonvela::hangout {
namespace {

using namespace std::chrono_literals;

/// The daemon stopped (SIGSTOP) until `goOn`. Should a call hold the test's thread, a guard lets the
/// daemon go on after half a minute, so the test ends, and says that it had to.
class ServerStopped {
public:
    explicit ServerStopped(pid_t daemon) : m_daemon(daemon) {
        ::kill(m_daemon, SIGSTOP);
        m_guard = NamedThread("server-guard", [this] {
            std::unique_lock lock(m_lock);
            if (!m_wake.wait_for(lock, 30s, [this] { return m_released; }))
                m_guardFired = true;
            ::kill(m_daemon, SIGCONT);
        });
    }
    ~ServerStopped() { goOn(); }
    void goOn() {
        {
            std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_wake.notify_all();
        if (m_guard.joinable())
            m_guard.join();
    }
    /// Whether the daemon was stopped until the guard let it go: something waited on it.
    bool heldTheCaller() {
        goOn();
        return m_guardFired;
    }

private:
    pid_t m_daemon;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_guardFired = false;
    NamedThread m_guard;
};

/// How many playback streams the server has (its sink inputs), as pactl lists them.
int playbackStreams() {
    int count = 0;
    if (FILE* pipe = popen("pactl list short sink-inputs 2>/dev/null", "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            ++count;
        pclose(pipe);
    }
    return count;
}

/// Device news as a device's thread tells it, read on the test's thread.
class NewsLog {
public:
    void add(audio::DeviceNews news) {
        std::lock_guard lock(m_lock);
        m_news.push_back(news);
    }
    int count(audio::DeviceNews news) const {
        std::lock_guard lock(m_lock);
        return int(std::count(m_news.begin(), m_news.end(), news));
    }

private:
    mutable std::mutex m_lock;
    std::vector<audio::DeviceNews> m_news;
};

class WhenTheSoundServerFails : public ProgramDevicesOnTheServer {
protected:
    /// Kills the daemon, as a crash does; `comeBack` starts a new one on the same socket.
    void killServer() { m_daemon->kill(SIGKILL); }
    void comeBack() {
        m_daemon = std::make_unique<Child>(
            sonvela::test::private_pulse::daemonArgs(m_dir.path(), {"hangout_test"}, "stderr", "error"),
            sonvela::test::private_pulse::daemonEnvironment(m_dir.path()));
        ASSERT_TRUE(waitForTheDaemon());
    }

    /// A WAV of a steady tone, long enough that nothing here reaches its end.
    std::string longWav() {
        const auto path = (m_dir.path() / "long.wav").string();
        const auto bytes = test::floatWav(48000, 2, 48000 * 40, [](uint32_t f, uint16_t) {
            return 0.2f * float(std::sin(2 * 3.14159265358979 * 440 * f / 48000.0));
        });
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    static bool playingPast(const audio::ContentPlayer& player, double seconds) {
        const auto s = player.status();
        return s.state == audio::ContentPlayer::Playing && s.position >= seconds;
    }
};

// Each press on the player while the server doesn't answer: Play that must open the output again
// (closed after an idle pause), Pause, a seek and the next voxlet. None waits for the server; each
// is carried out once it goes on.
TEST_F(WhenTheSoundServerFails, ThePlayersPressesReturnUnderAStoppedServerAndAreCarriedOutAfter) {
    struct Press {
        const char* what;
        bool closeTheOutputFirst;
        std::function<void(audio::ContentPlayer&)> press;
        std::function<bool(const audio::ContentPlayer&, double at)> done;
    };
    const std::string voxlet = longWav();
    const Press presses[] = {
        {"Play with the output closed", true, [](audio::ContentPlayer& p) { p.play(); },
         [](const audio::ContentPlayer& p, double at) { return playingPast(p, at + 0.3); }},
        {"Pause", false, [](audio::ContentPlayer& p) { p.pause(); },
         [](const audio::ContentPlayer& p, double) {
             return p.status().state == audio::ContentPlayer::Paused;
         }},
        {"a seek", false, [](audio::ContentPlayer& p) { p.seek(20.0); },
         [](const audio::ContentPlayer& p, double) { return playingPast(p, 20.3); }},
        {"the next voxlet", false, [&voxlet](audio::ContentPlayer& p) { p.open(voxlet); },
         [](const audio::ContentPlayer& p, double at) {
             const auto s = p.status();
             return s.state == audio::ContentPlayer::Playing && s.position >= 0.3 && s.position < at;
         }},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        audio::ContentPlayer player(300ms);
        player.setRetryEvery(50ms);
        player.open(voxlet);
        ASSERT_TRUE(sonvela::test::waitUntil([&] { return playingPast(player, 1.0); }));
        if (press.closeTheOutputFirst) {
            player.pause();
            ASSERT_TRUE(sonvela::test::waitUntil([] { return playbackStreams() == 0; }))
                << "the idle output closes";
        }
        const double at = player.status().position;
        ServerStopped stopped(m_daemon->pid());
        press.press(player);
        (void)player.status();
        stopped.goOn();
        EXPECT_FALSE(stopped.heldTheCaller());
        EXPECT_TRUE(sonvela::test::waitUntil([&] { return press.done(player, at); }, 20s));
        player.stop();
    }
}

// A take and a hangout's devices started while the server doesn't answer, and the outputs listed:
// the calls return (a stage stopped and started again on a chosen output too), and the
// microphone's chunks, the take's seconds and the stage's mixing begin once it goes on.
TEST_F(WhenTheSoundServerFails, DevicesStartedUnderAStoppedServerBeginOnceItGoesOn) {
    {
        SCOPED_TRACE("a recording");
        audio::Recorder recorder;
        ServerStopped stopped(m_daemon->pid());
        ASSERT_TRUE(recorder.start(m_dir.path() / "take.opus", {}));
        EXPECT_EQ(recorder.status().state, audio::Recorder::Recording);
        stopped.goOn();
        EXPECT_FALSE(stopped.heldTheCaller());
        EXPECT_TRUE(sonvela::test::waitUntil([&] { return recorder.status().seconds >= 0.5; }, 20s));
        recorder.stop();
        EXPECT_TRUE(recorder.status().saved);
    }
    {
        SCOPED_TRACE("a hangout's microphone");
        std::atomic<int> chunks{0};
        MicCapture mic;
        ServerStopped stopped(m_daemon->pid());
        EXPECT_EQ(mic.openBehind("", [&](short*, size_t) { ++chunks; }), std::nullopt);
        mic.setPaused(true);
        mic.setPaused(false);
        stopped.goOn();
        EXPECT_FALSE(stopped.heldTheCaller());
        EXPECT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= 20; }, 20s));
        mic.stop();
    }
    {
        SCOPED_TRACE("the outputs listed");
        std::vector<SvAudioDeviceInfo> outputs(16);
        uint32_t count = 0;
        ServerStopped stopped(m_daemon->pid());
        EXPECT_EQ(sv_audio_list_devices(SV_AUDIO_PLAYBACK, outputs.data(), 16, &count),
                  SV_AUDIO_ERROR_TIMED_OUT);
        stopped.goOn();
        EXPECT_FALSE(stopped.heldTheCaller());
        EXPECT_EQ(sv_audio_list_devices(SV_AUDIO_PLAYBACK, outputs.data(), 16, &count), SV_AUDIO_OK);
        EXPECT_EQ(count, 1u) << "the server's one sink";
    }
    {
        SCOPED_TRACE("a hangout's stage");
        sonvela::test::UiQueue ui;
        Executor executor{ui.poster(), 1};
        Stage stage{executor};
        NewsLog news;
        stage.openDeviceBehind([&](audio::DeviceNews n) { news.add(n); });
        ServerStopped stopped(m_daemon->pid());
        EXPECT_EQ(stage.start("", {}), std::nullopt);
        // A leave and the next join, on a chosen output, while the first output's open still waits
        // on the server; and a change of output.
        stage.stop();
        EXPECT_EQ(stage.start("Headphones", {}), std::nullopt);
        stage.setOutput("");
        stopped.goOn();
        EXPECT_FALSE(stopped.heldTheCaller());
        PbDeviceStats stats{};
        EXPECT_TRUE(sonvela::test::waitUntil(
            [&] { return pb_device_stats(&stats) == PB_OK && stats.callbacks >= 50; }, 20s));
        EXPECT_EQ(news.count(audio::DeviceNews::Failed), 0);
        stage.stop();
    }
}

// The server dies in the middle of playback, a take, and a room (its stage and microphone): each
// device is lost, said once, opens again by itself once a server is back, said once, and sound
// flows through it again.
TEST_F(WhenTheSoundServerFails, DevicesLostWithAServerThatDiedComeBackWithTheNextOne) {
    audio::ContentPlayer player;
    player.setRetryEvery(50ms);
    player.open(longWav());
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return playingPast(player, 0.5); }));

    audio::Recorder recorder;
    recorder.setRetryEvery(50ms);
    ASSERT_TRUE(recorder.start(m_dir.path() / "take.opus", {}));
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return recorder.status().seconds >= 0.2; }));

    NewsLog micNews;
    std::atomic<int> chunks{0};
    MicCapture mic;
    mic.setRetryEvery(50ms);
    ASSERT_EQ(mic.openBehind(
                  "", [&](short*, size_t) { ++chunks; }, [&](audio::DeviceNews n) { micNews.add(n); }),
              std::nullopt);
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= 10; }));

    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    Stage stage{executor};
    NewsLog stageNews;
    stage.openDeviceBehind([&](audio::DeviceNews n) { stageNews.add(n); });
    ASSERT_EQ(stage.start("", {}), std::nullopt);
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return stageNews.count(audio::DeviceNews::Opened) == 1; }));

    killServer();
    EXPECT_TRUE(sonvela::test::waitUntil([&] {
        return player.status().deviceLost && recorder.status().deviceLost &&
               micNews.count(audio::DeviceNews::Lost) == 1 && stageNews.count(audio::DeviceNews::Lost) == 1;
    }));
    EXPECT_EQ(player.status().state, audio::ContentPlayer::Playing) << "it waits where it was";
    EXPECT_EQ(recorder.status().state, audio::Recorder::Recording) << "the take goes on after a gap";
    const double position = player.status().position;
    const double seconds = recorder.status().seconds;

    comeBack();
    EXPECT_TRUE(sonvela::test::waitUntil(
        [&] {
            return !player.status().deviceLost && !recorder.status().deviceLost &&
                   micNews.count(audio::DeviceNews::Back) == 1 &&
                   stageNews.count(audio::DeviceNews::Back) == 1;
        },
        20s));
    const int chunksBack = chunks.load();
    PbDeviceStats before{};
    ASSERT_EQ(pb_device_stats(&before), PB_OK);
    EXPECT_TRUE(sonvela::test::waitUntil(
        [&] {
            PbDeviceStats now{};
            return playingPast(player, position + 0.5) && recorder.status().seconds >= seconds + 0.5 &&
                   chunks.load() >= chunksBack + 20 && pb_device_stats(&now) == PB_OK &&
                   now.callbacks >= before.callbacks + 20;
        },
        20s))
        << "sound flows through every device again";
    // Each loss and return was told once, whatever the tries between.
    EXPECT_EQ(micNews.count(audio::DeviceNews::Lost), 1);
    EXPECT_EQ(stageNews.count(audio::DeviceNews::Lost), 1);
    EXPECT_EQ(micNews.count(audio::DeviceNews::Back), 1);
    EXPECT_EQ(stageNews.count(audio::DeviceNews::Back), 1);
    EXPECT_EQ(micNews.count(audio::DeviceNews::Failed) + stageNews.count(audio::DeviceNews::Failed), 0);

    stage.stop();
    mic.stop();
    recorder.stop();
    EXPECT_TRUE(recorder.status().saved) << "the take, with its gap, is kept";
    player.stop();
}

// A server that starts again is watched for, not waited out: with the slow tries a minute apart,
// the devices lost with the server that died open on the next one soon after it takes connections.
TEST_F(WhenTheSoundServerFails, ANewServerIsSeenAsItStartsNotAtTheNextTry) {
    audio::ContentPlayer player;
    player.setRetryEvery(60s);
    player.open(longWav());
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return playingPast(player, 0.5); }));
    NewsLog micNews;
    std::atomic<int> chunks{0};
    MicCapture mic;
    mic.setRetryEvery(60s);
    ASSERT_EQ(mic.openBehind(
                  "", [&](short*, size_t) { ++chunks; }, [&](audio::DeviceNews n) { micNews.add(n); }),
              std::nullopt);
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= 10; }));

    killServer();
    ASSERT_TRUE(sonvela::test::waitUntil(
        [&] { return player.status().deviceLost && micNews.count(audio::DeviceNews::Lost) == 1; }));
    const double position = player.status().position;
    comeBack();
    const int chunksBefore = chunks.load();
    EXPECT_TRUE(sonvela::test::waitUntil(
        [&] {
            return !player.status().deviceLost && playingPast(player, position + 0.3) &&
                   micNews.count(audio::DeviceNews::Back) == 1 && chunks.load() >= chunksBefore + 20;
        },
        20s))
        << "back on the new server well before the next try";
    mic.stop();
    player.stop();
}

// Interface sounds across a server that died: a cue while it is away returns and goes (it would only
// come late), the output waiting for the server opens again on the new one by itself, and the next
// cue plays there. The quiet is held (its clock never moves), so nothing closes the output between.
TEST_F(WhenTheSoundServerFails, InterfaceSoundsComeBackWithTheNextServer) {
    sonvela::test::ManualClock clock;
    auto sounds = audio::SoundPlayer::create(clock);
    const auto cue = test::levelWav(0.2f, 48000 * 3);
    ASSERT_TRUE(sounds->play(cue, 1.0f));
    ASSERT_TRUE(sonvela::test::waitUntil([] { return playbackStreams() == 1; }));

    killServer();
    EXPECT_TRUE(sounds->play(cue, 1.0f)) << "a cue while the server is away is taken and returns";
    comeBack();
    EXPECT_TRUE(sonvela::test::waitUntil([] { return playbackStreams() == 1; }, 20s))
        << "the output opened again on the new server, with no cue asking for it";
    EXPECT_TRUE(sounds->play(cue, 1.0f));
    // The cue plays: the stream on the new server is running, not corked.
    EXPECT_TRUE(sonvela::test::waitUntil(
        [] {
            bool running = false;
            if (FILE* pipe = popen("pactl list sink-inputs 2>/dev/null", "r")) {
                char line[512];
                while (fgets(line, sizeof line, pipe))
                    running = running || std::string(line).find("Corked: no") != std::string::npos;
                pclose(pipe);
            }
            return running;
        },
        20s));
    sounds.reset();
}

} // namespace
} // namespace sonvela::hangout
