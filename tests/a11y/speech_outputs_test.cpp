#include "a11y/espeak_backend.h"
#include "a11y/silent_backend.h"
#include "a11y/speech_backend.h"
#include "a11y/speechd_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace sonvela::a11y {

TEST(SpeechOutputs, DefaultRegistryNamesTheOutputsInOrder) {
    auto registry = makeDefaultSpeechRegistry();
    ASSERT_EQ(registry->count(), 3u);
    EXPECT_EQ(registry->name(registry->idAt(0)), "speech-dispatcher");
    EXPECT_EQ(registry->name(registry->idAt(1)), "espeak-ng");
    EXPECT_EQ(registry->name(registry->idAt(2)), "silent");
    EXPECT_EQ(registry->id("espeak-ng"), registry->idAt(1));
    EXPECT_FALSE(registry->exists(registry->id("nvda")));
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
        for (int i = 0; i < count; ++i)
            loud += std::abs(data[i]) > 500;
    });
    const int started = espeak->initialize();
    if (started != kBackendStarted)
        GTEST_SKIP() << "espeak-ng data is not installed";
    EXPECT_EQ(espeak->initialize(), kBackendAlreadyStarted);
    EXPECT_EQ(espeak->output("Twelve voxlets", true), 0);
    EXPECT_GT(samples, 1000);
    EXPECT_GT(loud, 100);
    EXPECT_EQ(espeak->name(), "espeak-ng");
    // A second holder of the one synthesiser is refused while the first lives.
    auto other = makeEspeakMemoryBackend([](const short*, int) {});
    EXPECT_NE(other->initialize(), kBackendStarted);
}

TEST(SpeechOutputs, SpeechDispatcherWithoutADaemonDoesNotStart) {
    const auto socket = std::filesystem::temp_directory_path() / "sonvela-no-speechd" / "speechd.sock";
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
    auto speechd = makeSpeechDispatcherBackend();
    EXPECT_NE(speechd->initialize(), kBackendStarted);
    EXPECT_NE(speechd->output("unheard", false), 0);
    speechd->stop();
    ::unsetenv("SPEECHD_ADDRESS");
}

} // namespace sonvela::a11y
