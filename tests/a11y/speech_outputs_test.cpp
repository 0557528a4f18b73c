/*
 * Runs the speech outputs against outcomes the tests choose, from the default registry's order to
 * what the announcer reports when none of them can speak. A probe passed in as a callable decides
 * whether espeak-ng finds a sound output, and SPEECHD_ADDRESS leads speech-dispatcher to a socket
 * path without a daemon. espeak-ng has one synthesiser for the whole process, so a holder has to
 * be gone before another can start. The announcer picks its output in the background, so its state
 * is read after waitUntilIdle().
 */
#include "a11y/espeak_backend.h"
#include "a11y/prism_announcer.h"
#include "a11y/silent_backend.h"
#include "a11y/speech_backend.h"
#include "a11y/speechd_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace sonvela::a11y {

namespace {

// The returned probe keeps the pointer, not a copy of the count, so the int behind asked has to
// outlive every output made with it.
SoundOutputProbe answering(bool opens, int* asked = nullptr) {
    return [opens, asked]() -> Result<Unit> {
        if (asked)
            ++*asked;
        if (opens)
            return Unit{};
        return Error{0, "no_sound_output", kNoSoundOutputText, "Unknown PCM default"};
    };
}

/// Points speech-dispatcher at a socket no daemon can have, so the registry's first output never starts.
class NoSpeechDaemon {
public:
    NoSpeechDaemon() {
        // The old value is copied into a string at once, because the setenv below may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv("SPEECHD_ADDRESS"))
            m_old = old;
        const auto socket = std::filesystem::temp_directory_path() / "sonvela-no-speechd" / "speechd.sock";
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
    }
    ~NoSpeechDaemon() {
        if (m_old)
            ::setenv("SPEECHD_ADDRESS", m_old->c_str(), 1);
        else
            ::unsetenv("SPEECHD_ADDRESS");
    }

private:
    // Empty means the variable was not set at all; the destructor then removes it again instead of
    // leaving an empty address behind.
    std::optional<std::string> m_old;
};

} // namespace

TEST(SpeechOutputs, DefaultRegistryNamesTheOutputsInOrder) {
    auto registry = makeDefaultSpeechRegistry();
    ASSERT_EQ(registry->count(), 3u);
    EXPECT_EQ(registry->name(registry->idAt(0)), "speech-dispatcher");
    EXPECT_EQ(registry->name(registry->idAt(1)), "espeak-ng");
    EXPECT_EQ(registry->name(registry->idAt(2)), "silent");
    EXPECT_EQ(registry->id("espeak-ng"), registry->idAt(1));
    EXPECT_FALSE(registry->exists(registry->id("nvda")));
    // Unknown ids are answered, not asserted on: 0 has no name, and 99 gives a null output.
    EXPECT_FALSE(registry->name(0).has_value());
    EXPECT_EQ(registry->acquire(99), nullptr);
}

TEST(SpeechOutputs, SilentAcceptsEverything) {
    auto silent = makeSilentBackend();
    EXPECT_EQ(silent->initialize(), kBackendStarted);
    EXPECT_EQ(silent->output("anything", true), 0);
    EXPECT_EQ(silent->name(), "silent");
}

TEST(SpeechOutputs, EspeakSynthesisesAudibleSamples) {
    long samples = 0;
    long loud = 0;
    auto espeak = makeEspeakMemoryBackend([&](const short* data, int count) {
        samples += count;
        // Counts samples beyond an amplitude of 500 on either side of zero, so a long run of
        // silence passes the check on samples but fails the one on loud.
        for (int i = 0; i < count; ++i)
            loud += std::abs(data[i]) > 500;
    });
    const int started = espeak->initialize();
    if (started != kBackendStarted)
        GTEST_SKIP() << "espeak-ng data is not installed";
    // Starting twice is told apart from a first start and leaves the synthesiser usable, as the
    // next line shows.
    EXPECT_EQ(espeak->initialize(), kBackendAlreadyStarted);
    EXPECT_EQ(espeak->output("Twelve voxlets", true), 0);
    EXPECT_GT(samples, 1000);
    EXPECT_GT(loud, 100);
    EXPECT_EQ(espeak->name(), "espeak-ng");
    // A second holder of the one synthesiser is refused while the first lives.
    auto other = makeEspeakMemoryBackend([](const short*, int) {});
    EXPECT_NE(other->initialize(), kBackendStarted);
}

TEST(SpeechOutputs, EspeakPlaysOnlyWhereASoundOutputOpens) {
    int asked = 0;
    auto mute = makeEspeakBackend(answering(false, &asked));
    EXPECT_EQ(mute->initialize(), kBackendFailed);
    EXPECT_EQ(asked, 1) << "asked before espeak-ng starts";
    EXPECT_EQ(mute->whyNotStarted(), kNoSoundOutputText);
    // An output that failed to start refuses text with a non-zero result, and stop() may still be
    // called on it.
    EXPECT_NE(mute->output("unheard", false), 0);
    mute->stop();
    // Refused before it took the synthesiser: another output can still have it.
    auto playing = makeEspeakBackend(answering(true, &asked));
    EXPECT_EQ(playing->initialize(), kBackendStarted);
    // The counter is shared with the refused output above, so 2 means one question for each of the
    // two starts.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(playing->whyNotStarted(), "");
    // Freed and taken again, as every re-pick does: the synthesiser still speaks and answers a cancel.
    playing.reset();
    playing = makeEspeakBackend(answering(true));
    EXPECT_EQ(playing->initialize(), kBackendStarted);
    EXPECT_EQ(playing->output("Twelve voxlets", true), 0);
    playing->stop();
}

TEST(SpeechOutputs, WithoutASoundOutputTheAnnouncerStartsNoEspeakAndSaysWhy) {
    NoSpeechDaemon noDaemon;
    struct Case {
        bool soundOpens;
        std::string inUse;
        std::string why;
    };
    // With speech-dispatcher out of reach the choice rests on the probe: false leaves no output
    // name and a reason, true gives "espeak-ng" and an empty reason.
    for (const auto& c : {Case{false, "", kNoSoundOutputText}, Case{true, "espeak-ng", ""}}) {
        SCOPED_TRACE(c.soundOpens ? "a sound output opens" : "no sound output opens");
        int asked = 0;
        PrismAnnouncer announcer(makeDefaultSpeechRegistry(answering(c.soundOpens, &asked)));
        ASSERT_TRUE(announcer.waitUntilIdle(std::chrono::seconds(30)));
        EXPECT_EQ(announcer.backendName(), c.inUse);
        EXPECT_EQ(announcer.whyNoOutput(), c.why);
        // Falling through the registry asks the probe once, not once for each output tried.
        EXPECT_EQ(asked, 1);
        // A preferred espeak-ng goes the same way, and so does the automatic choice it falls back to.
        announcer.preferBackend("espeak-ng");
        ASSERT_TRUE(announcer.waitUntilIdle(std::chrono::seconds(30)));
        EXPECT_EQ(announcer.backendName(), c.inUse);
        EXPECT_EQ(announcer.whyNoOutput(), c.why);
        announcer.speak("Twelve voxlets", kInterrupt);
        announcer.stop();
        EXPECT_TRUE(announcer.waitUntilIdle(std::chrono::seconds(30)))
            << "the output answers after a re-pick";
    }
}

TEST(SpeechOutputs, SpeechDispatcherWithoutADaemonDoesNotStart) {
    const auto socket = std::filesystem::temp_directory_path() / "sonvela-no-speechd" / "speechd.sock";
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
    auto speechd = makeSpeechDispatcherBackend();
    // Any result but a start will do here, since the kind of failure is not what matters.
    EXPECT_NE(speechd->initialize(), kBackendStarted);
    EXPECT_NE(speechd->output("unheard", false), 0);
    speechd->stop();
    ::unsetenv("SPEECHD_ADDRESS");
}

} // namespace sonvela::a11y
