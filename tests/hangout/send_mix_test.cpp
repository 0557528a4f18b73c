// The send mix: the limiter and backlog tables, a busy lock, and the sources' health over a fake
// capture factory; then the real device capture on the manual backend.
#include "hangout/send_mix.h"

#include "hangout/pcm.h"
#include "platform/audio/audio_device.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sonvela::hangout {
namespace {

using Kind = ExtraInput::Kind;

/// What the fake captures see and do, shared with the test.
struct FakeWorld {
    // Keyed by source name and read at each open, so an entry fails the opens of that name until
    // the test erases it.
    std::map<std::string, std::string> openFailure; ///< name -> text the next opens give
    // Without an entry an app capture reads Starting and a device capture Capturing; a test
    // therefore moves an app on to Capturing by hand, while a device sends at once.
    std::map<std::string, int> health;              ///< name -> health; default by kind
    std::map<std::string, std::string> text;        ///< an app capture's state text
    // The mix looks programs up here by name. A missing entry means the program isn't running, and
    // a changed id stands for a restart.
    std::map<std::string, uint32_t> running;        ///< programs and their root process ids
    // Not owned. A capture enters when its open succeeds and takes itself out in its destructor,
    // so the list shows which captures the mix holds open at this moment.
    std::vector<SendMix::Capture*> live;
    // Counts attempts, failed ones too, which lets a test show that no retry took place.
    int opens = 0;
};

// A capture that makes no sound of its own: tests push blocks through onData and steer its health
// through the shared world. It keeps a reference to that world, so the world must outlive each mix
// that owns such a capture.
class FakeCapture final : public SendMix::Capture {
public:
    FakeCapture(FakeWorld& world, Kind kind) : m_world(world), m_kind(kind) {}
    // A capture whose open failed never entered the list, and erasing it then changes nothing.
    ~FakeCapture() override { std::erase(m_world.live, this); }
    std::optional<std::string> open(const std::string& n, std::optional<unsigned> pid) override {
        ++m_world.opens;
        if (m_kind == Kind::App) {
            // An app capture must be opened with a process id, so the mix has to find the program
            // first and may not try an open when the lookup gives nothing.
            EXPECT_TRUE(pid.has_value());
            state = Starting; // as the real app capture does once started
        }
        // The failure is returned before the capture joins the live list; a failed open therefore
        // looks the same to capture() as one never made.
        if (auto it = m_world.openFailure.find(n); it != m_world.openFailure.end())
            return it->second;
        m_world.live.push_back(this);
        return std::nullopt;
    }
    int health() const override {
        // Looked up by the capture's name member and not by the argument of open, so the mix has
        // to have set the name for an entry to take effect.
        auto it = m_world.health.find(name);
        if (it != m_world.health.end())
            return it->second;
        return m_kind == Kind::App ? Starting : Capturing;
    }
    std::string failureText() const override {
        // A device has one fixed text whatever the test put in world.text; the unplugged row in
        // RefreshFollowsEndsAndFailures relies on it.
        if (m_kind == Kind::Device)
            return "isn't connected";
        auto it = m_world.text.find(name);
        return it == m_world.text.end() ? "" : it->second;
    }

private:
    FakeWorld& m_world;
    Kind m_kind;
};

class SendMixTest : public ::testing::Test {
protected:
    SendMix make(size_t channels = 2) {
        // Both callbacks hold the fixture's this pointer. That works because each test keeps its
        // mix as a local, which is destroyed before the fixture and its world.
        return SendMix(
            channels, [this](Kind k) { return std::make_unique<FakeCapture>(world, k); },
            [this](const std::string& n) -> std::optional<uint32_t> {
                auto it = world.running.find(n);
                return it == world.running.end() ? std::nullopt : std::optional<uint32_t>(it->second);
            });
    }
    SendMix::Capture* capture(const std::string& name) {
        // Searches open captures only, so nullptr means closed, failed or never opened. The
        // pointer dangles once the mix closes that source; fetch it again after a toggle or a
        // restart.
        for (auto* c : world.live)
            if (c->name == name)
                return c;
        return nullptr;
    }
    static void feed(SendMix::Capture& c, uint32_t frames, float left, float right) {
        // Samples are interleaved left, right, so 480 frames make a block of 960 floats, while
        // onData is given the count in frames.
        std::vector<float> block;
        for (uint32_t i = 0; i < frames; ++i) {
            block.push_back(left);
            block.push_back(right);
        }
        c.onData(block.data(), frames);
    }
    FakeWorld world;
};

// Shows the limiter's gain falling at once on a loud chunk and climbing back slowly, then the
// microphone's mute and gain on a mix whose limiter is still at 1.
TEST_F(SendMixTest, TheLimiterHoldsFullScaleAndRecovers) {
    auto mix = make();
    std::vector<short> mic(480, 0);
    // One full-scale sample in an otherwise silent chunk. The mono microphone goes to both
    // channels, so frame 7 comes out as samples 14 and 15.
    mic[7] = 32767;
    auto out = mix.mix(mic.data(), 480);
    ASSERT_EQ(out.size(), 960u);
    EXPECT_EQ(out[14], 32112);
    EXPECT_EQ(out[15], 32112);
    // The gain is 0.98 divided by the chunk's peak, here about 0.98003, which brings the peak down
    // to 0.98 of full scale, or 32112.
    EXPECT_FLOAT_EQ(mix.limiterGain(), 0.98f / (32767.0f / 32768.0f));

    // Quiet chunks bring the gain back by 5 % of its distance to 1 each.
    std::vector<short> quiet(480, 100);
    // The expected value is carried along in the same steps: 0.98003 becomes about 0.98103, then
    // 0.98198. Chunks of 100 stay far below 0.98, so they can't pull the gain down again.
    float g = mix.limiterGain();
    for (int i = 0; i < 4; ++i) {
        mix.mix(quiet.data(), 480);
        g = g + (1.0f - g) * 0.05f;
        EXPECT_FLOAT_EQ(mix.limiterGain(), g) << i;
    }

    // A new mix is needed because the first one's gain is still below 1 after four chunks and
    // would scale the half-scale samples.
    auto fresh = make();
    std::vector<short> half(480, 16384);
    EXPECT_EQ(fresh.mix(half.data(), 480)[0], 16384);

    fresh.micMuted.store(true);
    // The muted chunk is the one with the full-scale peak, so any leak of the microphone would
    // show as a sample other than zero.
    auto muted = fresh.mix(mic.data(), 480);
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](short s) { return s == 0; }));
    fresh.micMuted.store(false);
    fresh.micGain.store(0.5f);
    // Half of 16384 is 8192 exactly, which also needs the limiter still at 1: a gain pulled down
    // by the muted peak would make this value smaller.
    EXPECT_EQ(fresh.mix(half.data(), 480)[1], 8192);
}

TEST_F(SendMixTest, ABacklogIsCutTo20MsAndAShortSourceFillsTheStart) {
    // All three counts are in frames. Up to 1920 waiting frames are left alone, so 1920 leaves
    // 1440 after one chunk of 480. With 1921 the backlog is first cut to 960, which is 20 ms at 48
    // kHz, and 480 remain after the chunk.
    const struct {
        uint32_t waiting;
        uint32_t mixed;
        uint32_t remaining;
    } cases[] = {
        {3000, 480, 480}, // 2040 thrown away
        {1920, 480, 1440}, {1921, 480, 480}, {100, 100, 0}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        auto mix = make();
        ASSERT_TRUE(mix.addSource({Kind::Device, "Line In", 1.0f, true}));
        // Adding a source to an inactive mix opens nothing; activating it does, and only then is
        // there a capture to feed.
        mix.setActive(true);
        auto* src = capture("Line In");
        ASSERT_NE(src, nullptr);
        feed(*src, c.waiting, 0.25f, 0.25f);
        std::vector<short> mic(480, 0);
        auto out = mix.mix(mic.data(), 480);
        // The value 0.25 becomes 8192. With 100 frames waiting, frames 0 to 99 carry it and the
        // rest of the chunk is silence: the source fills the start and is not stretched or held
        // back.
        for (uint32_t i = 0; i < 480; ++i)
            ASSERT_EQ(out[2 * i], i < c.mixed ? 8192 : 0) << c.waiting << " waiting, frame " << i;
        // The ring counts samples, two to a frame, hence the division.
        EXPECT_EQ(src->ring.used() / 2, c.remaining) << c.waiting;
    }
}

TEST_F(SendMixTest, ABusyLockSendsTheMicrophoneAlone) {
    auto mix = make();
    mix.addSource({Kind::Device, "Line In", 1.0f, true});
    mix.setActive(true);
    feed(*capture("Line In"), 480, 0.25f, 0.25f);
    std::vector<short> mic(480, 3277);
    {
        // The lock is held by the same thread that calls mix, so mix may only try for it. Waiting
        // for the lock here would never end, as it would stall the audio in use.
        std::lock_guard lock(mix.capturesMutex());
        auto out = mix.mix(mic.data(), 480);
        EXPECT_EQ(out[0], 3277);
    }
    // The skipped chunk took nothing from the source: 480 frames, or 960 samples, still wait for
    // the next mix.
    EXPECT_EQ(capture("Line In")->ring.used(), 960u);
    // With the lock free, the two are added: 3277 from the microphone and 8192 from the source.
    EXPECT_EQ(mix.mix(mic.data(), 480)[0], 3277 + 8192);
}

TEST_F(SendMixTest, GainsChannelsAndLevels) {
    // With one output channel a chunk of 480 frames is 480 samples, and the source's left and
    // right are averaged.
    auto mono = make(1);
    mono.addSource({Kind::Device, "Line In", 0.5f, true});
    mono.setActive(true);
    feed(*capture("Line In"), 480, 0.4f, 0.8f);
    std::vector<short> mic(480, 0);
    auto out = mono.mix(mic.data(), 480);
    ASSERT_EQ(out.size(), 480u);
    // The average of 0.4 and 0.8 is 0.6, and the source's gain of 0.5 makes it 0.3.
    EXPECT_EQ(out[0], toPcm16(0.3f));
    // The level is the louder channel before gain and averaging: 0.8, not the 0.4 or 0.3 that
    // would be measured later.
    EXPECT_FLOAT_EQ(mono.level("Line In"), 0.8f);
    mono.resetLevel("Line In");
    EXPECT_EQ(mono.level("Line In"), 0.0f);
    EXPECT_EQ(mono.level("nothing"), 0.0f);

    const struct {
        float set, stored;
    } gains[] = {{3.5f, 2.0f}, {-1.0f, 0.0f}, {1.25f, 1.25f}, {std::nanf(""), 1.0f}};
    // Gains are held between 0 and 2, and a NaN is stored as 1. Each value must reach both the
    // listed source and its open capture, or a change would show on screen and not be heard, or
    // the reverse.
    for (auto g : gains) {
        mono.setSourceGain("Line In", g.set);
        EXPECT_EQ(mono.sources()[0].gain, g.stored);
        EXPECT_EQ(capture("Line In")->gain.load(), g.stored);
    }
    // An unknown name is ignored.
    mono.setSourceGain("nothing", 1.0f);
}

TEST_F(SendMixTest, SourceStatesAsTheScreensShowThem) {
    auto mix = make();
    EXPECT_EQ(mix.sourceState("nothing").state, SendMix::SourceState::Off);
    EXPECT_TRUE(mix.addSource({Kind::Device, "Line In", 1.0f, true}));
    // Names are unique across kinds: an app called as an existing device is turned away, and the
    // list keeps its first entry.
    EXPECT_FALSE(mix.addSource({Kind::App, "Line In", 0.5f, true}));
    EXPECT_EQ(mix.sources().size(), 1u);
    mix.addSource({Kind::App, "player", 1.0f, true});
    mix.addSource({Kind::Device, "Off One", 1.0f, false});
    // An enabled source reads NotRunning while the mix is inactive; a disabled or unknown one
    // reads Off.
    EXPECT_EQ(mix.sourceState("Line In").state, SendMix::SourceState::NotRunning);
    EXPECT_EQ(mix.sourceState("Off One").state, SendMix::SourceState::Off);
    EXPECT_FALSE(mix.isSending());

    // Set before activating, since the process id is looked up when the source is opened.
    world.running["player"] = 42;
    mix.setActive(true);
    EXPECT_EQ(mix.sourceState("Line In").state, SendMix::SourceState::Sending);
    EXPECT_EQ(mix.sourceState("player").state, SendMix::SourceState::Opening);
    EXPECT_EQ(capture("player")->processId, std::optional<unsigned>(42));
    EXPECT_TRUE(mix.isSending());

    // The app capture still reads Starting, so there is nothing to report. Only the refresh that
    // first sees it Capturing lists it as opened.
    auto report = mix.refresh();
    EXPECT_TRUE(report.opened.empty());
    world.health["player"] = SendMix::Capture::Capturing;
    report = mix.refresh();
    EXPECT_EQ(report.opened, std::vector<std::string>{"player"});
    EXPECT_EQ(mix.sourceState("player").state, SendMix::SourceState::Sending);

    mix.setSourceEnabled("Line In", false);
    // Disabling destroys the capture and doesn't merely silence it, so the device is let go.
    EXPECT_EQ(capture("Line In"), nullptr);
    EXPECT_EQ(mix.sourceState("Line In").state, SendMix::SourceState::Off);
    mix.removeSource("player");
    EXPECT_EQ(capture("player"), nullptr);
    // The disabled sources stay in the list; only removal takes an entry out.
    EXPECT_EQ(mix.sources().size(), 2u);

    mix.setActive(false);
    EXPECT_TRUE(world.live.empty());
    EXPECT_FALSE(mix.isSending());
    // An inactive mix reopens nothing in its health check, even for sources that are still
    // enabled.
    EXPECT_TRUE(mix.checkHealth().sending.empty());
}

TEST_F(SendMixTest, AProgramThatIsNotRunningComesBackThroughTheHealthCheck) {
    sonvela::test::LogCapture log;
    auto mix = make();
    mix.addSource({Kind::App, "player", 1.0f, true});
    mix.setActive(true);
    EXPECT_EQ(mix.sourceState("player").state, SendMix::SourceState::Failed);
    // This detail is one of those the health check retries, along with "isn't connected".
    EXPECT_EQ(mix.sourceState("player").detail, "isn't running");
    EXPECT_TRUE(log.contains("send: player isn't running"));

    auto health = mix.checkHealth();
    // A source that was down and still is counts neither as sending nor as stopped, so a repeated
    // check stays silent.
    EXPECT_TRUE(health.sending.empty() && health.stopped.empty());
    EXPECT_EQ(mix.sourceState("player").detail, "isn't running");

    world.running["player"] = 77;
    health = mix.checkHealth();
    // The check has reopened the capture, but an app only starts here. The news comes from a later
    // refresh, once it captures.
    EXPECT_TRUE(health.sending.empty());
    EXPECT_EQ(mix.sourceState("player").state, SendMix::SourceState::Opening);
    EXPECT_TRUE(mix.refresh().restarted.empty());
    world.health["player"] = SendMix::Capture::Capturing;
    auto report = mix.refresh();
    // It had failed before, so it is listed as restarted and not also as opened; a listener hears
    // of it once.
    EXPECT_EQ(report.restarted, std::vector<std::string>{"player"});
    EXPECT_TRUE(report.opened.empty());

    // Restarted under a new process: closed and opened again.
    world.running["player"] = 91;
    // Nothing ended in the capture itself: the check compares its process id, 77, with the 91
    // found now under the same name.
    mix.checkHealth();
    EXPECT_TRUE(log.contains("send: player restarted"));
    EXPECT_EQ(capture("player")->processId, std::optional<unsigned>(91));

    // Closed: reported stopped by the check, and retried while it stays "isn't running".
    world.running.erase("player");
    health = mix.checkHealth();
    EXPECT_EQ(health.stopped, std::vector<std::string>{"player"});
    EXPECT_EQ(mix.sourceState("player").detail, "isn't running");
}

TEST_F(SendMixTest, RefreshFollowsEndsAndFailures) {
    // Whether an end is told as stopped or failed depends on whether the source had captured
    // before: the second and third rows differ in nothing else.
    const struct {
        const char* label;
        Kind kind;
        bool capturedFirst;
        int health;
        const char* text;
        const char* reported; ///< "failed" or "stopped"
        const char* recorded;
    } cases[] = {
        {"device unplugged", Kind::Device, true, SendMix::Capture::Ended, "", "stopped", "isn't connected"},
        {"app ended", Kind::App, true, SendMix::Capture::Ended, "stopped", "stopped", "stopped"},
        {"app ended before capturing", Kind::App, false, SendMix::Capture::Ended, "stopped", "failed",
         "stopped"},
        {"app failed", Kind::App, false, SendMix::Capture::Failed, "didn't open in time", "failed",
         "didn't open in time"},
    };
    for (const auto& c : cases) {
        // The last round's mix died with its loop body and took its captures with it, so replacing
        // the world leaves no dangling entries.
        world = {};
        world.running["src"] = 5;
        auto mix = make();
        mix.addSource({c.kind, "src", 1.0f, true});
        mix.setActive(true);
        // An app counts as captured only after a refresh has seen it Capturing. A device reads so
        // from the open on and needs no extra step.
        if (c.capturedFirst && c.kind == Kind::App) {
            world.health["src"] = SendMix::Capture::Capturing;
            mix.refresh();
        }
        world.health["src"] = c.health;
        world.text["src"] = c.text;
        auto report = mix.refresh();
        if (std::string(c.reported) == "stopped") {
            EXPECT_EQ(report.stopped, std::vector<std::string>{"src"}) << c.label;
            EXPECT_TRUE(report.failed.empty()) << c.label;
        } else {
            ASSERT_EQ(report.failed.size(), 1u) << c.label;
            // The pair holds the source's name and the failure text.
            EXPECT_EQ(report.failed[0].second, c.text) << c.label;
        }
        EXPECT_EQ(capture("src"), nullptr) << c.label;
        EXPECT_EQ(mix.sourceState("src").detail, c.recorded) << c.label;
        // The first refresh closed the capture, so there is no longer anything whose end could be
        // seen again.
        EXPECT_TRUE(mix.refresh().stopped.empty()) << c.label << ": reported once";
    }
}

TEST_F(SendMixTest, OnlyFailuresThatCanPassAreRetried) {
    auto mix = make();
    world.openFailure["Line In"] = "didn't open";
    mix.addSource({Kind::Device, "Line In", 1.0f, true});
    mix.setActive(true);
    EXPECT_EQ(mix.sourceState("Line In").detail, "didn't open");
    world.openFailure.clear();
    // The next open would succeed by now, so an unchanged count shows that the check never tried,
    // not that it tried and failed.
    const int opens = world.opens;
    mix.checkHealth();
    EXPECT_EQ(world.opens, opens);
    EXPECT_EQ(mix.sourceState("Line In").detail, "didn't open");
    // Toggling clears it and opens again.
    mix.setSourceEnabled("Line In", false);
    mix.setSourceEnabled("Line In", true);
    EXPECT_EQ(mix.sourceState("Line In").state, SendMix::SourceState::Sending);

    // A device that went away comes back as sending once it can be opened.
    world.health["Line In"] = SendMix::Capture::Ended;
    // The refresh closes the ended capture and records "isn't connected", which the check does
    // retry, unlike "didn't open".
    mix.refresh();
    // The health entry goes by name, so a reopened capture would read Ended as well if it stayed.
    world.health.erase("Line In");
    world.openFailure["Line In"] = "isn't connected";
    EXPECT_TRUE(mix.checkHealth().sending.empty());
    world.openFailure.clear();
    // A device captures as soon as it is open, so the check itself reports it; an app would have
    // to wait for a refresh.
    EXPECT_EQ(mix.checkHealth().sending, std::vector<std::string>{"Line In"});
    EXPECT_EQ(mix.sourceState("Line In").state, SendMix::SourceState::Sending);
}

TEST_F(SendMixTest, ReplacingTheListClosesAllAndOpensTheEnabledOnes) {
    auto mix = make();
    mix.addSource({Kind::Device, "A", 1.0f, true});
    mix.setActive(true);
    world.openFailure["B"] = "didn't start";
    // One list covers the three outcomes: B fails to open, C is disabled and left closed, and D
    // opens although B failed before it.
    mix.setSources(
        {{Kind::Device, "B", 1.0f, true}, {Kind::Device, "C", 1.0f, false}, {Kind::Device, "D", 1.0f, true}});
    EXPECT_EQ(capture("A"), nullptr);
    EXPECT_EQ(mix.sourceState("B").detail, "didn't start");
    EXPECT_EQ(capture("C"), nullptr);
    EXPECT_NE(capture("D"), nullptr);
}

// Uses the mix's own captures over the manual audio backend in place of the fakes. The backend is
// chosen once for the suite, and the device list is set anew before each test.
class SendDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        const char* names[] = {"Built-in", "USB Mic"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, names, 2);
    }
};

TEST_F(SendDeviceTest, ACaptureDeviceIsOpenedByItsExactNameAndFollowedWhenLost) {
    SendMix mix(2);
    mix.addSource({Kind::Device, "usb mic", 1.0f, true});
    mix.addSource({Kind::Device, "USB Mic", 1.0f, true});
    mix.setActive(true);
    // Only the letter case differs from a listed device, and that is enough for no match.
    EXPECT_EQ(mix.sourceState("usb mic").detail, "isn't connected");
    ASSERT_EQ(mix.sourceState("USB Mic").state, SendMix::SourceState::Sending);
    auto* device = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
    ASSERT_STREQ(sv_audio_manual_device_name(device), "USB Mic");
    // 960 floats are 480 stereo frames, one chunk; 0.25 comes out as 8192.
    std::vector<float> block(960, 0.25f);
    sv_audio_manual_push(device, block.data(), 480);
    std::vector<short> mic(480, 0);
    EXPECT_EQ(mix.mix(mic.data(), 480)[0], 8192);

    sv_audio_manual_signal_lost(device);
    auto report = mix.refresh();
    EXPECT_EQ(report.stopped, std::vector<std::string>{"USB Mic"});
    EXPECT_EQ(mix.sourceState("USB Mic").detail, "isn't connected");
    // The device is still in the backend's list after the loss, so the next check can open it
    // again and reports it in the same call.
    EXPECT_EQ(mix.checkHealth().sending, std::vector<std::string>{"USB Mic"});

    // Toggling forces a new open, which fails although the name is listed. That gives "didn't
    // open", the detail that isn't retried, and not "isn't connected".
    sv_audio_manual_fail_opens(1);
    mix.setSourceEnabled("USB Mic", false);
    mix.setSourceEnabled("USB Mic", true);
    EXPECT_EQ(mix.sourceState("USB Mic").detail, "didn't open");
}

} // namespace
} // namespace sonvela::hangout
