#include "a11y/prism_announcer.h"
#include "a11y/recording_backend.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

using namespace sonvela;
using namespace sonvela::a11y;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<RecordingSpeech> speech(const std::string& name) {
    auto s = std::make_shared<RecordingSpeech>();
    s->name = name;
    return s;
}

struct PrismAnnouncerTest : ::testing::Test {
    test::ManualClock clock;
    std::shared_ptr<RecordingSpeech> reader = speech("reader");
    std::shared_ptr<RecordingSpeech> synth = speech("synth");
    std::shared_ptr<RecordingSpeech> silent = speech("silent");

    std::unique_ptr<PrismAnnouncer> make() {
        std::vector<SpeechOutput> outputs{recordingOutput(reader), recordingOutput(synth),
                                          recordingOutput(silent, false)};
        return std::make_unique<PrismAnnouncer>(std::make_unique<SpeechRegistry>(std::move(outputs)), clock);
    }
};

} // namespace

TEST_F(PrismAnnouncerTest, StartsOnTheBestOutputAndSpeaksWithOrWithoutInterrupt) {
    test::LogCapture log;
    auto announcer = make();
    EXPECT_EQ(announcer->backendName(), "reader");
    EXPECT_TRUE(log.contains("prism: using reader"));
    announcer->speak("first", kQueue);
    announcer->speak("second", kInterrupt);
    announcer->speak("third", 7); // anything but 1 queues
    ASSERT_EQ(reader->spoken.size(), 3u);
    EXPECT_EQ(reader->spoken[0].text, "first");
    EXPECT_FALSE(reader->spoken[0].interrupt);
    EXPECT_TRUE(reader->spoken[1].interrupt);
    EXPECT_FALSE(reader->spoken[2].interrupt);
    EXPECT_EQ(announcer->lastText(), "third");
    announcer->stop();
    EXPECT_EQ(reader->stops, 1);
}

TEST_F(PrismAnnouncerTest, EmptyTextChangesNothing) {
    auto announcer = make();
    announcer->speak("kept", kQueue);
    announcer->speak("", kInterrupt);
    EXPECT_EQ(announcer->lastText(), "kept");
    EXPECT_EQ(reader->spoken.size(), 1u);
}

TEST_F(PrismAnnouncerTest, BestSkipsOutputsThatDoNotStartAndNeverPicksSilent) {
    reader->initializeResult = 3;
    auto announcer = make();
    EXPECT_EQ(announcer->backendName(), "synth");
    synth->initializeResult = 2;
    EXPECT_FALSE(announcer->selectBackend(""));
    EXPECT_EQ(announcer->backendName(), "");
    announcer->speak("nobody hears this", kQueue);
    EXPECT_EQ(announcer->lastText(), "nobody hears this");
    EXPECT_TRUE(silent->spoken.empty());
}

TEST_F(PrismAnnouncerTest, ChoosingOutputsByName) {
    test::LogCapture log;
    auto announcer = make();
    EXPECT_EQ(announcer->backendNames(), (std::vector<std::string>{"reader", "synth", "silent"}));

    EXPECT_TRUE(announcer->selectBackend("silent"));
    EXPECT_EQ(announcer->backendName(), "silent");
    EXPECT_TRUE(log.contains("prism: using silent"));

    // Unknown name: no output and no line from the announcer about the name.
    EXPECT_FALSE(announcer->selectBackend("nvda"));
    EXPECT_EQ(announcer->backendName(), "");
    EXPECT_TRUE(log.contains("prism: using no backend"));
    EXPECT_FALSE(log.contains("nvda"));

    // 15 counts as started; any other non-zero result does not.
    synth->initializeResult = 15;
    EXPECT_TRUE(announcer->selectBackend("synth"));
    reader->initializeResult = 4;
    EXPECT_FALSE(announcer->selectBackend("reader"));
    EXPECT_TRUE(log.contains("prism: backend reader did not start (4)"));
}

TEST_F(PrismAnnouncerTest, SelectingTheSameOutputAgainLogsNothingNew) {
    test::LogCapture log;
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("reader"));
    int usingLines = 0;
    for (const auto& line : log.lines())
        usingLines += line.find("prism: using reader") != std::string::npos;
    EXPECT_EQ(usingLines, 1);
}

TEST_F(PrismAnnouncerTest, AutomaticModeRepicksOnlyAfterMoreThanFiveSeconds) {
    auto announcer = make();
    const int acquiredAtStart = reader->acquired;
    clock.advance(5s);
    announcer->speak("exactly five", kQueue);
    EXPECT_EQ(reader->acquired, acquiredAtStart);
    clock.advance(1ns);
    announcer->speak("just past", kQueue);
    EXPECT_EQ(reader->acquired, acquiredAtStart + 1);
    clock.advance(4s);
    announcer->speak("soon after", kQueue);
    EXPECT_EQ(reader->acquired, acquiredAtStart + 1);
    EXPECT_EQ(reader->spoken.size(), 3u);
}

TEST_F(PrismAnnouncerTest, PreferredOutputIsNeverRepickedOnItsOwn) {
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("synth"));
    const int acquired = synth->acquired;
    clock.advance(60s);
    announcer->speak("hello", kQueue);
    EXPECT_EQ(synth->acquired, acquired);
    EXPECT_EQ(synth->spoken.size(), 1u);
}

TEST_F(PrismAnnouncerTest, FailedOutputReselectsAndRetriesOnce) {
    test::LogCapture log;
    auto announcer = make();
    reader->outputResults = {9};
    announcer->speak("retry me", kInterrupt);
    ASSERT_EQ(reader->spoken.size(), 2u);
    EXPECT_TRUE(reader->spoken[1].interrupt);
    EXPECT_TRUE(log.contains("prism: output failed on reader (9), reselecting"));

    // Fails again after the re-selection: exactly two attempts for that text.
    reader->outputResults = {9, 9};
    announcer->speak("twice", kQueue);
    EXPECT_EQ(reader->spoken.size(), 4u);
    EXPECT_TRUE(reader->outputResults.empty());
}

TEST_F(PrismAnnouncerTest, FailingPreferredOutputFallsBackToNothingWhenItDoesNotRestart) {
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("synth"));
    synth->outputResults = {1};
    synth->initializeResult = 5; // the re-selection of the same name fails to start
    announcer->speak("lost", kQueue);
    EXPECT_EQ(synth->spoken.size(), 1u);
    EXPECT_EQ(announcer->backendName(), "");
    EXPECT_TRUE(reader->spoken.empty());
}

TEST_F(PrismAnnouncerTest, WithoutTheSpeechLayerTheAnnouncerIsMute) {
    test::LogCapture log;
    PrismAnnouncer announcer(nullptr, clock);
    EXPECT_TRUE(log.contains("prism: init failed, announcements are disabled"));
    announcer.speak("recorded", kQueue);
    EXPECT_EQ(announcer.lastText(), "recorded");
    EXPECT_FALSE(announcer.selectBackend(""));
    EXPECT_TRUE(announcer.backendNames().empty());
    EXPECT_EQ(announcer.backendName(), "");
    announcer.stop();
}

TEST_F(PrismAnnouncerTest, FreesTheOutputOnEveryReselectionAndAtTheEnd) {
    {
        auto announcer = make();
        announcer->selectBackend("reader");
        announcer->selectBackend("synth");
    }
    EXPECT_EQ(reader->acquired, reader->freed);
    EXPECT_EQ(synth->acquired, synth->freed);
}
