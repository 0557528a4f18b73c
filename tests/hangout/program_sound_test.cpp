// Programs that play sound: the root-process rule and the chooser's list as pure tables, then a
// private sound server (its own runtime folder and a null sink, never the user's) with a child that
// plays a sine, which is listed, found and captured at its frequency.
#include "hangout/app_capture.h"
#include "hangout/program_sound.h"
#include "support/test_paths.h"

#include "private_sound_server.h"
#include "support/log_capture.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <mutex>

// Checks how programs that play sound are matched, found, listed and captured. The first tests
// feed hand-made process and stream tables to the pure functions, and one looks up the running
// test program itself. The fixture tests then use a real private daemon, capturing a child's sine
// by process id and measuring its frequency, or killing the daemon under a capture. The last test
// points captures at sockets that never answer or don't exist. Captures progress in the
// background, so the tests poll their state with waitUntil and guard shared samples with a mutex.
extern char** environ;

namespace sonvela::hangout {
namespace {

using sonvela::test::waitUntil;

TEST(ProgramNames, SameProgramIgnoresOnlyAsciiCase) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"player", "PLAYER", true},
        {"Player.bin", "pLAYER.BIN", true},
        {"player", "player2", false},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", false}, // non-ASCII letters must match exactly
        {"\xc3\xa9T", "\xc3\xa9t", true},
        {"", "", true},
    };
    for (auto c : cases)
        EXPECT_EQ(sameProgram(c.a, c.b), c.same) << c.a << " / " << c.b;

    // The rejected rows are a byte that never occurs in UTF-8, a lead byte without its
    // continuation, an overlong form, an encoded surrogate and a value above U+10FFFF.
    const struct {
        std::string text;
        bool valid;
    } utf8[] = {
        {"plain", true}, {"\xc3\xa9", true},  {"\xf0\x9f\x8e\xb5", true}, {"bad\xff", false},
        {"\xc3", false}, {"\xc0\xaf", false}, {"\xed\xa0\x80", false},    {"\xf4\x90\x80\x80", false}};
    for (const auto& u : utf8)
        EXPECT_EQ(validUtf8(u.text), u.valid) << u.text;
}

TEST(ProgramRoot, TheRootIsTheLowestProcessWhoseParentIsAnotherProgram) {
    // Each table maps a process id to its parent's id and its name. A process is a candidate when
    // its parent is missing or has another name, and the lowest candidate wins. In the second row
    // 30 is lower, but its parent 90 is also "player", so 90 is the root. In the loop each process
    // has a "player" parent, which leaves no candidate.
    const struct {
        const char* label;
        ProcessTable table;
        const char* wanted;
        std::optional<uint32_t> root;
    } cases[] = {
        {"parent with children",
         {{1, {0, "init"}}, {50, {1, "player"}}, {51, {50, "player"}}, {52, {50, "player"}}},
         "player",
         50},
        {"children listed below the parent",
         {{1, {0, "init"}}, {30, {90, "player"}}, {90, {1, "player"}}},
         "player",
         90},
        {"two instances", {{1, {0, "shell"}}, {70, {1, "player"}}, {40, {1, "player"}}}, "player", 40},
        {"a parent that exited", {{1, {0, "init"}}, {60, {999, "player"}}}, "player", 60},
        {"a reused-pid loop", {{10, {20, "player"}}, {20, {10, "player"}}}, "player", std::nullopt},
        {"names differing in case", {{1, {0, "init"}}, {8, {1, "Player"}}, {9, {8, "PLAYER"}}}, "player", 8},
        {"a helper of another program",
         {{1, {0, "init"}}, {5, {1, "browser"}}, {6, {5, "player"}}},
         "player",
         6},
        {"not running", {{1, {0, "init"}}, {5, {1, "browser"}}}, "player", std::nullopt},
        {"an unreadable name", {{1, {0, "init"}}, {5, {1, ""}}}, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findRootProcess(c.table, c.wanted), c.root) << c.label;

    // Names play no part in the tree: 5 brings in its child 6 and grandchild 7, but not its
    // sibling 8. 9 and 10 are each other's parent, so the walk has to notice processes it has
    // already taken or it would never end.
    const ProcessTable tree = {{1, {0, "init"}}, {5, {1, "a"}},  {6, {5, "b"}}, {7, {6, "c"}},
                               {8, {1, "d"}},    {9, {10, "x"}}, {10, {9, "y"}}};
    EXPECT_EQ(processTree(tree, 5), (std::set<uint32_t>{5, 6, 7}));
    EXPECT_EQ(processTree(tree, 9), (std::set<uint32_t>{9, 10}));
}

TEST(ProgramList, ActiveProgramsFirstEachOnce) {
    const std::map<uint32_t, std::string> names = {{10, "player"}, {11, "Player"}, {12, "radio"},
                                                   {13, "notes"},  {14, ""},       {15, "bad\xfe"},
                                                   {16, "ours"}};
    // An unknown process gives an empty name, the same answer processExeName gives for one it
    // can't look up.
    auto nameOf = [&](uint32_t pid) {
        auto it = names.find(pid);
        return it == names.end() ? std::string() : it->second;
    };
    // The fields are the sink, the process id, whether the stream is active and whether it is an
    // event sound.
    const std::vector<SoundStream> streams = {
        {1, 13, false, false},                       // inactive, listed after the active ones
        {1, 11, false, false},                       // "Player", inactive
        {1, 12, true, false},  {1, 10, true, false}, // active "player": lands among the active, after radio
        {2, 12, true, false},                        // another sink
        {1, 0, true, false},                         // no process
        {1, 16, true, false},                        // our own
        {1, 13, true, true},                         // an event sound
        {1, 14, true, false},                        // no name
        {1, 15, true, false},                        // not UTF-8
    };
    // For sink 1 with 16 as our own process, the active streams give "radio" and "player" in
    // stream order. "Player" from process 11 comes earlier in the input but is inactive and the
    // same program, so the active spelling is the one listed. "notes" follows as the only program
    // that is just inactive.
    EXPECT_EQ(pickSoundApps(streams, 1, 16, nameOf), (std::vector<std::string>{"radio", "player", "notes"}));
    EXPECT_TRUE(pickSoundApps({}, 1, 16, nameOf).empty());
}

TEST(ProgramList, ProcessNamesComeFromTheExecutable) {
    EXPECT_EQ(processExeName(uint32_t(getpid())), "hangout_tests");
    EXPECT_EQ(processExeName(0), "");
    EXPECT_EQ(processExeName(0x7ffffff0u), "");
    const auto found = findAppProcess("hangout_tests");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(processExeName(*found), "hangout_tests"); // another run of the tests may be the root
    EXPECT_LE(*found, uint32_t(getpid()));
    EXPECT_EQ(findAppProcess("no-such-program-here"), std::nullopt);
}

/// A child process with arguments and extra environment; killed and reaped when it goes, and killed
/// by the system should this test process die first.
/// The dominant frequency of a mono signal, scanned in 10 Hz steps.
float dominantFrequency(const std::vector<float>& mono) {
    // Starting below zero lets the first step win even when the power is 0, so silence or an empty
    // signal returns 100.
    float best = 0, bestPower = -1;
    for (float f = 100; f <= 4000; f += 10) {
        // The phase advance per sample, which assumes 48 kHz input.
        const double w = 2.0 * M_PI * f / 48000.0;
        double s1 = 0, s2 = 0;
        const double k = 2.0 * std::cos(w);
        for (float x : mono) {
            // The Goertzel recurrence: a resonator tuned to f that needs just its last two states,
            // so each frequency costs one pass over the signal.
            const double s = x + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // The squared magnitude at f, taken from the two final states.
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = float(power);
            best = f;
        }
    }
    return best;
}

TEST_F(PrivateSoundServerTest, APlayingProgramIsListedFoundAndCaptured) {
    // The capture starts before the program opens its stream: the new stream is caught as it appears.
    auto child = player(1000.0f, 700);
    ASSERT_GT(child->pid(), 0);
    // Until its exec the forked child still carries this test program's name, so the lookup has to
    // be repeated.
    ASSERT_TRUE(waitUntil([] { return findAppProcess("hangout_sine_player").has_value(); }));
    EXPECT_EQ(findAppProcess("HANGOUT_SINE_PLAYER"), std::optional<uint32_t>(uint32_t(child->pid())));

    std::mutex mutex;
    std::vector<float> left;
    // Declared after the mutex and the buffer that its callback refers to, so it is destroyed
    // before them even when an ASSERT returns early.
    AppCapture capture;
    capture.start(uint32_t(child->pid()), 48000, [&](const float* s, unsigned frames) {
        std::lock_guard lock(mutex);
        // Samples are interleaved stereo, so the left one of frame i is at 2 * i.
        for (unsigned i = 0; i < frames; ++i)
            left.push_back(s[2 * i]);
    });
    ASSERT_TRUE(waitUntil([&] { return capture.state() == AppCapture::State::Capturing; }));

    ASSERT_TRUE(waitUntil([] {
        const auto apps = listSoundApps();
        return std::find(apps.begin(), apps.end(), "hangout_sine_player") != apps.end();
    }));
    // Wait for half a second of sound, after the stream's start.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        // Counting just samples above 0.1 ignores the silence before the player starts. More than
        // 12000 of them also guarantees that the 9600-sample window taken below is full.
        size_t loud = 0;
        for (float v : left)
            loud += std::fabs(v) > 0.1f;
        return loud > 12000;
    }));
    std::vector<float> window;
    {
        // Copies the window under the lock, so the slow frequency scan can run without holding up
        // the callback.
        std::lock_guard lock(mutex);
        auto firstLoud = std::find_if(left.begin(), left.end(), [](float v) { return std::fabs(v) > 0.1f; });
        window.assign(firstLoud, firstLoud + std::min<ptrdiff_t>(left.end() - firstLoud, 9600));
    }
    // The tolerance is two scan steps of 10 Hz.
    EXPECT_NEAR(dominantFrequency(window), 1000.0f, 20.0f);
    float peak = 0;
    for (float v : window)
        peak = std::max(peak, std::fabs(v));
    // The range of 0.4 to 0.6 also catches sound captured twice, which could peak near 1.0.
    EXPECT_NEAR(peak, 0.5f, 0.1f);

    capture.stop();
    EXPECT_EQ(capture.state(), AppCapture::State::Capturing);
    // Read without the lock: no callback may run once stop() has returned. Stopping a running
    // capture leaves its state at Capturing.
    const size_t after = left.size();
    child->kill(SIGKILL);
    EXPECT_EQ(left.size(), after);
}

TEST_F(PrivateSoundServerTest, ALostServerEndsTheCaptureOnce) {
    sonvela::test::LogCapture log;
    AppCapture capture;
    // Captures this test process, which plays nothing here: reaching Capturing takes a working
    // server, not a sounding program. The empty callback is accepted.
    capture.start(uint32_t(getpid()), 48000, {});
    ASSERT_TRUE(waitUntil([&] { return capture.state() == AppCapture::State::Capturing; }));
    // Also reaps the daemon and clears its id, so the second kill in TearDown does nothing.
    m_daemon->kill(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return capture.state() == AppCapture::State::Ended; }));
    EXPECT_EQ(capture.stateText(), "stopped");
    const auto lines = log.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("send: app capture ended (0x") != l.npos; }),
        1);
    // With no server the chooser gets nothing.
    EXPECT_FALSE(canCaptureApps());
    EXPECT_TRUE(listSoundApps().empty());
}

/// A socket that takes connections and never answers, so the server's greeting never comes.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Nothing ever calls accept(): the kernel completes connections into the backlog, so a
        // client connects and then waits for a reply.
        listen(m_fd, 4);
    }
    ~SilentServer() { close(m_fd); }

private:
    int m_fd = -1;
};

TEST(AppCaptureOpening, ASilentServerTimesOutAndAStopEndsTheWaitAtOnce) {
    sonvela::test::TempDir dir;
    const auto path = (dir.path() / "silent").string();
    SilentServer server(path);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
    setenv("PULSE_COOKIE", (dir.path() / "client-cookie").c_str(), 1);

    // The constructor's argument limits how long opening may take; 150 ms keeps the timeout case
    // quick.
    AppCapture slow(std::chrono::milliseconds(150));
    slow.start(1, 48000, {});
    ASSERT_TRUE(waitUntil([&] { return slow.state() == AppCapture::State::Failed; }));
    EXPECT_EQ(slow.stateText(), "didn't open in time");

    // With a limit of 60 s, a stop() that returns within 30 s can't have waited for the timeout.
    AppCapture stopped(std::chrono::seconds(60));
    stopped.start(1, 48000, {});
    const auto before = std::chrono::steady_clock::now();
    stopped.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)); // not the 60 s wait
    // A stop while still opening ends in Failed, unlike one after Capturing; the text "stopped"
    // tells it from a timeout.
    EXPECT_EQ(stopped.state(), AppCapture::State::Failed);
    EXPECT_EQ(stopped.stateText(), "stopped");

    // A new start keeps the old text until something new happens.
    stopped.start(1, 48000, {});
    EXPECT_EQ(stopped.state(), AppCapture::State::Starting);
    EXPECT_EQ(stopped.stateText(), "stopped");
    stopped.stop();

    // No socket exists at this path, so connecting fails outright and the text is "didn't open",
    // not "didn't open in time".
    setenv("PULSE_SERVER", ("unix:" + (dir.path() / "nothing").string()).c_str(), 1);
    sonvela::test::LogCapture log;
    AppCapture refused;
    refused.start(1, 48000, {});
    ASSERT_TRUE(waitUntil([&] { return refused.state() == AppCapture::State::Failed; }));
    EXPECT_EQ(refused.stateText(), "didn't open");
    EXPECT_TRUE(log.contains("send: app loopback didn't open: 0x"));
    // The environment belongs to the whole process, so these settings would otherwise steer the
    // clients of later tests.
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_CLIENTCONFIG");
    unsetenv("PULSE_COOKIE");

    // A capture that was never started must also be destroyed without trouble.
    AppCapture never;
}

} // namespace
} // namespace sonvela::hangout
