/*
 * Tests the announcer against recording outputs that note what is said, opened and freed, with a
 * clock moved by hand. Speech runs apart from the caller, so the tests settle the announcer, or
 * wait for its answer, before they look at what was said or which output is in use. Start and
 * output results are set on the recordings, which makes an output fail on demand. Where a test has
 * to act while an output is still opening, a Gate holds that opening.
 */
#include "a11y/prism_announcer.h"
#include "a11y/recording_backend.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace sonvela;
using namespace sonvela::a11y;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<RecordingSpeech> speech(const std::string& name) {
    auto s = std::make_shared<RecordingSpeech>();
    s->name = name;
    return s;
}

// The outputs stand in the order reader, synth, silent, and the tests expect automatic choice to
// take the first suitable one that starts. A test that calls make more than once gets new
// announcers on the same recordings, so counts and texts add up across them.
struct PrismAnnouncerTest : ::testing::Test {
    test::ManualClock clock;
    std::shared_ptr<RecordingSpeech> reader = speech("reader");
    std::shared_ptr<RecordingSpeech> synth = speech("synth");
    std::shared_ptr<RecordingSpeech> silent = speech("silent");

    std::unique_ptr<PrismAnnouncer> make() {
        // The false marks silent as an output that automatic choice passes over; it is used only
        // when named.
        std::vector<SpeechOutput> outputs{recordingOutput(reader), recordingOutput(synth),
                                          recordingOutput(silent, false)};
        return std::make_unique<PrismAnnouncer>(std::make_unique<SpeechRegistry>(std::move(outputs)), clock);
    }
};

/// Holds every opening of an output until the test lets it through, as a speech daemon that is slow
/// to start would.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;

    // Called from within an output's opening. It reports the arrival before it waits, so
    // waitForEntries can return while the opening is still held.
    void pass() {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        // Bounded, so an announcer that waits on the opening fails the test instead of hanging it.
        changed.wait_for(lock, 10s, [this] { return open; });
    }
    // True once that many openings have begun in total, false after ten seconds. Arrivals and the
    // opening of the gate share one condition variable, which is why notify_all is used:
    // notify_one could wake a waiter whose own condition has not changed.
    bool waitForEntries(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return entered >= count; });
    }
    void setOpen(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        changed.notify_all();
    }
};

// Only the start is held back; speaking, stopping and the name go straight to the recording
// backend.
class GatedBackend final : public SpeechBackend {
public:
    GatedBackend(std::shared_ptr<Gate> gate, std::shared_ptr<RecordingSpeech> speech)
        : m_gate(std::move(gate)), m_inner(std::move(speech)) {}
    int initialize() override {
        m_gate->pass();
        return m_inner.initialize();
    }
    int output(const std::string& text, bool interrupt) override { return m_inner.output(text, interrupt); }
    void stop() override { m_inner.stop(); }
    std::string name() const override { return m_inner.name(); }

private:
    std::shared_ptr<Gate> m_gate;
    RecordingBackend m_inner;
};

/// Lets the speech thread finish what was queued, so its outputs can be read.
void settle(PrismAnnouncer& announcer) {
    // ASSERT_TRUE ends only this helper, not the test that called it; the test goes on with a
    // failure noted.
    ASSERT_TRUE(announcer.waitUntilIdle(std::chrono::seconds(10)));
}

} // namespace

TEST_F(PrismAnnouncerTest, StartsOnTheBestOutputAndSpeaksWithOrWithoutInterrupt) {
    test::LogCapture log;
    auto announcer = make();
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "reader");
    EXPECT_TRUE(log.contains("prism: using reader"));
    announcer->speak("first", kQueue);
    announcer->speak("second", kInterrupt);
    announcer->speak("third", 7); // anything but 1 queues
    settle(*announcer);
    ASSERT_EQ(reader->spoken.size(), 3u);
    EXPECT_EQ(reader->spoken[0].text, "first");
    EXPECT_FALSE(reader->spoken[0].interrupt);
    EXPECT_TRUE(reader->spoken[1].interrupt);
    EXPECT_FALSE(reader->spoken[2].interrupt);
    EXPECT_EQ(announcer->lastText(), "third");
    announcer->stop();
    settle(*announcer);
    EXPECT_EQ(reader->stops, 1);
}

TEST_F(PrismAnnouncerTest, TheProgramsOwnLongSentencesAreSaidWhole) {
    // A bot round ends with the member's turn: cutting it would leave the member waiting.
    std::string round;
    for (int i = 1; i <= 3; ++i)
        round.append("Steady bot ").append(std::to_string(i)).append(" plays the Ace of clubs. ");
    // Three sentences of 37 characters, 300 times "x" and 60 closing characters make 471, with the
    // member's turn at the very end, so a cut at any shorter length would break the comparison.
    round.append(300, 'x').append(" Your turn. Follow clubs or the Ace, play an eight, or draw.");
    auto announcer = make();
    announcer->speak(round, kQueue);
    settle(*announcer);
    ASSERT_EQ(reader->spoken.size(), 1u);
    EXPECT_EQ(reader->spoken[0].text, round);
    EXPECT_EQ(announcer->lastText(), round);
}

TEST_F(PrismAnnouncerTest, EmptyTextChangesNothing) {
    auto announcer = make();
    announcer->speak("kept", kQueue);
    // Even with kInterrupt, an empty text must neither replace the one before nor reach an output.
    announcer->speak("", kInterrupt);
    settle(*announcer);
    EXPECT_EQ(announcer->lastText(), "kept");
    EXPECT_EQ(reader->spoken.size(), 1u);
}

TEST_F(PrismAnnouncerTest, BestSkipsOutputsThatDoNotStartAndNeverPicksSilent) {
    // Set before make, because the announcer starts choosing an output as soon as it is built.
    reader->initializeResult = 3;
    auto announcer = make();
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "synth");
    // synth is in use already, so its new result counts only because choosing again opens it anew.
    // With reader still failing, just silent is left, which automatic choice must not take.
    synth->initializeResult = 2;
    announcer->selectBackend("");
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "");
    announcer->speak("nobody hears this", kQueue);
    settle(*announcer);
    EXPECT_EQ(announcer->lastText(), "nobody hears this");
    EXPECT_TRUE(silent->spoken.empty());
}

TEST_F(PrismAnnouncerTest, ChoosingOutputsByName) {
    test::LogCapture log;
    auto announcer = make();
    EXPECT_EQ(announcer->backendNames(), (std::vector<std::string>{"reader", "synth", "silent"}));

    EXPECT_TRUE(announcer->selectBackend("silent"));
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "silent");
    EXPECT_TRUE(log.contains("prism: using silent"));

    // Unknown name: no output and no line from the announcer about the name.
    EXPECT_FALSE(announcer->selectBackend("nvda"));
    settle(*announcer);
    // An unknown name doesn't leave the former output in place: silent is given up.
    EXPECT_EQ(announcer->backendName(), "");
    EXPECT_TRUE(log.contains("prism: using no backend"));
    EXPECT_FALSE(log.contains("nvda"));

    // 15 counts as started; any other non-zero result does not.
    synth->initializeResult = 15;
    EXPECT_TRUE(announcer->selectBackend("synth"));
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "synth");
    reader->initializeResult = 4;
    announcer->selectBackend("reader");
    settle(*announcer);
    // selectBackend leaves nothing in use when the named output fails, unlike preferBackend and
    // switchBackend, which go on to another one.
    EXPECT_EQ(announcer->backendName(), "");
    EXPECT_TRUE(log.contains("prism: backend reader did not start (4)"));
}

TEST_F(PrismAnnouncerTest, SelectingTheSameOutputAgainLogsNothingNew) {
    test::LogCapture log;
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("reader"));
    settle(*announcer);
    // The automatic pick at the start and the explicit choice both end on reader, yet the line may
    // appear only once, so the lines are counted instead of searched with contains.
    int usingLines = 0;
    for (const auto& line : log.lines())
        usingLines += line.find("prism: using reader") != std::string::npos;
    EXPECT_EQ(usingLines, 1);
}

TEST_F(PrismAnnouncerTest, AutomaticModeRepicksOnlyAfterMoreThanFiveSeconds) {
    // The screen reader's output starts after the program: the re-pick is what finds it.
    reader->initializeResult = 3;
    auto announcer = make();
    settle(*announcer);
    ASSERT_EQ(announcer->backendName(), "synth");
    reader->initializeResult = kBackendStarted;
    // The limit is strict: at exactly 5 s the text still goes to synth. One nanosecond later the
    // next text brings a new pick, made before it is said, so reader is the one to say it.
    clock.advance(5s);
    announcer->speak("exactly five", kQueue);
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "synth");
    clock.advance(1ns);
    announcer->speak("just past", kQueue);
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "reader");
    ASSERT_EQ(synth->spoken.size(), 1u);
    EXPECT_EQ(synth->spoken[0].text, "exactly five");
    ASSERT_EQ(reader->spoken.size(), 1u);
    EXPECT_EQ(reader->spoken[0].text, "just past");
    EXPECT_EQ(synth->acquired, synth->freed) << "the output given up is closed";
}

TEST_F(PrismAnnouncerTest, TheOutputInUseStaysOpenThroughTheRepicks) {
    // The best output is in use, or the better ones still do not start: nothing is reopened.
    for (const bool readerStarts : {true, false}) {
        SCOPED_TRACE(readerStarts ? "the best in use" : "the best still down");
        reader->initializeResult = readerStarts ? kBackendStarted : 3;
        auto announcer = make();
        settle(*announcer);
        auto& inUse = readerStarts ? *reader : *synth;
        // Taken as the starting point instead of a fixed number, because both passes use the same
        // recordings and their counts are not reset.
        const int opened = inUse.acquired;
        for (int i = 0; i < 100; ++i) {
            clock.advance(6s);
            announcer->speak("said " + std::to_string(i), kQueue);
        }
        settle(*announcer);
        EXPECT_EQ(inUse.acquired, opened);
        // Every opening but the present one has been freed, so exactly one is held.
        EXPECT_EQ(inUse.freed, opened - 1);
        EXPECT_EQ(inUse.spoken.size(), 100u);
        reader->spoken.clear();
        synth->spoken.clear();
    }
}

TEST_F(PrismAnnouncerTest,
       AWaitingUtteranceOfAKindGivesWayToTheNewerOneAndProgressIsSaidAtMostEveryFewSeconds) {
    auto gate = std::make_shared<Gate>();
    auto daemon = speech("daemon");
    std::vector<SpeechOutput> outputs{
        {"daemon", true, [gate, daemon] { return std::make_unique<GatedBackend>(gate, daemon); }}};
    PrismAnnouncer announcer(std::make_unique<SpeechRegistry>(std::move(outputs)), clock);
    // The opening is now held at the gate, so everything said below stays queued until the gate
    // opens.
    ASSERT_TRUE(gate->waitForEntries(1));
    // Stopping a recording: everything comes within a fraction of a second, while speech still opens.
    announcer.speak("Stopped, 0:24", kQueue);
    announcer.speakLatest("Uploading\u2026", "upload", false);
    announcer.speakLatest("Uploading 32%", "upload", true);
    announcer.speakLatest("Uploading 65%", "upload", true);
    announcer.speak("Message from Mina", kQueue);
    // The newest text of a kind takes over the place of the waiting one: this text is given last
    // but said second, where the first upload text stood in the queue, ahead of the message. The
    // percentages are not heard at all.
    announcer.speakLatest("Processing\u2026", "upload", false);
    EXPECT_EQ(announcer.lastText(), "Processing\u2026");
    gate->setOpen(true);
    settle(announcer);
    std::vector<std::string> heard;
    for (const auto& u : daemon->spoken)
        heard.push_back(u.text);
    EXPECT_EQ(heard, (std::vector<std::string>{"Stopped, 0:24", "Processing\u2026", "Message from Mina"}));

    // Once said, a progress of the kind waits three seconds before the next one is said.
    daemon->spoken.clear();
    clock.advance(3s);
    // Said at 3 s, counted from the block above. 20% comes at 5 s, only two seconds later, and is
    // not said; 30% comes at 6 s, three seconds after the last progress heard, and is.
    announcer.speakLatest("Uploading 10%", "upload", true);
    settle(announcer);
    clock.advance(2s);
    announcer.speakLatest("Uploading 20%", "upload", true);
    settle(announcer);
    clock.advance(1s);
    announcer.speakLatest("Uploading 30%", "upload", true);
    announcer.speakLatest("Ready to publish", "other kind", false);
    settle(announcer);
    heard.clear();
    for (const auto& u : daemon->spoken)
        heard.push_back(u.text);
    EXPECT_EQ(heard, (std::vector<std::string>{"Uploading 10%", "Uploading 30%", "Ready to publish"}));
}

TEST_F(PrismAnnouncerTest, PreferredOutputIsNeverRepickedOnItsOwn) {
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("synth"));
    settle(*announcer);
    const int acquired = synth->acquired;
    // Sixty seconds is far past the limit after which automatic mode picks again, and reader would
    // start, yet the named output stays open and is not opened anew.
    clock.advance(60s);
    announcer->speak("hello", kQueue);
    settle(*announcer);
    EXPECT_EQ(synth->acquired, acquired);
    EXPECT_EQ(synth->spoken.size(), 1u);
}

TEST_F(PrismAnnouncerTest, FailedOutputReselectsAndRetriesOnce) {
    test::LogCapture log;
    auto announcer = make();
    settle(*announcer);
    // Results are used up one per output call; once the list is empty, speaking succeeds.
    reader->outputResults = {9};
    announcer->speak("retry me", kInterrupt);
    settle(*announcer);
    // The recording also notes attempts that fail, so one text counts twice: the failed try and
    // the repeat, which keeps its interrupt flag.
    ASSERT_EQ(reader->spoken.size(), 2u);
    EXPECT_TRUE(reader->spoken[1].interrupt);
    EXPECT_TRUE(log.contains("prism: output failed on reader (9), reselecting"));

    // Fails again after the re-selection: exactly two attempts for that text.
    reader->outputResults = {9, 9};
    announcer->speak("twice", kQueue);
    settle(*announcer);
    // Two entries come from the first text and two from this one. A third try would have found the
    // list empty and made it five.
    EXPECT_EQ(reader->spoken.size(), 4u);
    EXPECT_TRUE(reader->outputResults.empty());
}

TEST_F(PrismAnnouncerTest, APreferredOutputThatStopsAndWillNotRestartGivesWayToTheBest) {
    test::LogCapture log;
    auto announcer = make();
    ASSERT_TRUE(announcer->selectBackend("synth"));
    settle(*announcer);
    const auto heardBefore = reader->spoken.size();
    // The output call fails with 1, the restart of synth then fails with 5, and the same text goes
    // to reader, the automatic choice, so each of the two notes it once.
    synth->outputResults = {1};
    synth->initializeResult = 5; // the re-selection of the same name fails to start
    announcer->speak("not lost", kQueue);
    settle(*announcer);
    EXPECT_EQ(synth->spoken.size(), 1u);
    EXPECT_TRUE(log.contains("prism: synth didn't start again, using automatic"));
    EXPECT_EQ(announcer->backendName(), "reader");
    ASSERT_EQ(reader->spoken.size(), heardBefore + 1);
    EXPECT_EQ(reader->spoken.back().text, "not lost");
    // Automatic from here on: later texts are heard as well.
    announcer->speak("and later", kQueue);
    settle(*announcer);
    EXPECT_EQ(reader->spoken.back().text, "and later");
}

TEST_F(PrismAnnouncerTest, SwitchingReportsWhetherTheOutputStartedAndFallsBackWhenItDidNot) {
    struct Case {
        const char* name;
        const char* fallback;
        int synthStarts; ///< initialise result of "synth"
        bool started;
        const char* inUse;
    };
    // Each row gives the name asked for, the fallback, synth's start result, the expected answer
    // and the output then in use. An empty name or fallback stands for automatic choice, which
    // ends on reader here.
    const std::vector<Case> cases{
        {"synth", "", kBackendStarted, true, "synth"},
        {"synth", "", 7, false, "reader"},       // automatic after a failure
        {"synth", "silent", 7, false, "silent"}, // the stored output after a failure
        {"nvda", "silent", kBackendStarted, false, "silent"},
        {"synth", "synth", 7, false, "reader"}, // the fallback that just failed is not tried again
        {"", "", kBackendStarted, true, "reader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " then " + c.fallback);
        auto announcer = make();
        synth->initializeResult = c.synthStarts;
        std::promise<bool> outcome;
        announcer->switchBackend(c.name, c.fallback, [&](bool started) { outcome.set_value(started); });
        auto answer = outcome.get_future();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.started);
        EXPECT_EQ(announcer->backendName(), c.inUse) << "in use once the answer came";
        announcer->speak("still heard", kQueue);
        settle(*announcer);
        auto& heard = std::string(c.inUse) == "synth"    ? *synth
                      : std::string(c.inUse) == "silent" ? *silent
                                                         : *reader;
        ASSERT_FALSE(heard.spoken.empty());
        EXPECT_EQ(heard.spoken.back().text, "still heard");
        // The recordings outlive the case, so a failing start would carry over into the next one.
        synth->initializeResult = kBackendStarted;
    }
}

TEST_F(PrismAnnouncerTest, ASwitchQueuedBehindASlowOutputNeverHoldsUpTheCaller) {
    auto gate = std::make_shared<Gate>();
    auto daemon = speech("daemon");
    auto fallback = speech("fallback");
    // Once let through, daemon fails to start, so the answer has to be false and the empty
    // fallback leads to automatic choice.
    daemon->initializeResult = 1;
    // daemon is marked as not for automatic choice, so building the announcer doesn't run into the
    // gate and the first entry comes from the switch.
    std::vector<SpeechOutput> outputs{
        recordingOutput(fallback),
        {"daemon", false, [gate, daemon] { return std::make_unique<GatedBackend>(gate, daemon); }}};
    PrismAnnouncer announcer(std::make_unique<SpeechRegistry>(std::move(outputs)), clock);
    // Atomic, because the callback can run on another thread than the test. started begins as
    // true, so a false can only come from the callback, which sets it before it counts the answer.
    std::atomic<int> answers{0};
    std::atomic<bool> started{true};
    announcer.switchBackend("daemon", "", [&](bool ok) {
        started = ok;
        ++answers;
    });
    ASSERT_TRUE(gate->waitForEntries(1));
    announcer.speak("said after the switch", kQueue);
    EXPECT_EQ(answers.load(), 0) << "the answer waits for the output, the caller does not";
    gate->setOpen(true);
    settle(announcer);
    EXPECT_EQ(answers.load(), 1);
    EXPECT_FALSE(started.load());
    ASSERT_FALSE(fallback->spoken.empty());
    EXPECT_EQ(fallback->spoken.back().text, "said after the switch");
}

TEST_F(PrismAnnouncerTest, WithoutTheSpeechLayerTheAnnouncerIsMute) {
    test::LogCapture log;
    // A null registry stands for a speech layer that did not come up. Texts are still recorded,
    // but there are no outputs to name or choose, and nothing is left pending, so waiting with no
    // time allowed succeeds.
    PrismAnnouncer announcer(nullptr, clock);
    EXPECT_TRUE(log.contains("prism: init failed, announcements are disabled"));
    announcer.speak("recorded", kQueue);
    EXPECT_EQ(announcer.lastText(), "recorded");
    EXPECT_FALSE(announcer.selectBackend(""));
    EXPECT_TRUE(announcer.backendNames().empty());
    EXPECT_EQ(announcer.backendName(), "");
    announcer.stop();
    EXPECT_TRUE(announcer.waitUntilIdle(0ms));
}

TEST_F(PrismAnnouncerTest, FreesTheOutputOnEveryReselectionAndAtTheEnd) {
    {
        // The inner block destroys the announcer before the counts are read, so the output in use
        // at the end must have been freed too.
        auto announcer = make();
        announcer->selectBackend("reader");
        announcer->selectBackend("synth");
        settle(*announcer);
    }
    EXPECT_EQ(reader->acquired, reader->freed);
    EXPECT_EQ(synth->acquired, synth->freed);
}

TEST_F(PrismAnnouncerTest, SpeakingWhileAnOutputOpensReturnsAtOnceAndIsSaidOnceItIsUp) {
    auto gate = std::make_shared<Gate>();
    auto daemon = speech("daemon");
    std::vector<SpeechOutput> outputs{
        {"daemon", true, [gate, daemon] { return std::make_unique<GatedBackend>(gate, daemon); }}};
    PrismAnnouncer announcer(std::make_unique<SpeechRegistry>(std::move(outputs)), clock);

    // Built while its output is still opening; everything said meanwhile waits in order.
    ASSERT_TRUE(gate->waitForEntries(1));
    announcer.speak("first", kQueue);
    announcer.speak("second", kInterrupt);
    // While the opening is held, no output is in use and the announcer isn't idle, but lastText
    // already holds the newest text.
    EXPECT_EQ(announcer.lastText(), "second");
    EXPECT_EQ(announcer.backendName(), "");
    EXPECT_FALSE(announcer.waitUntilIdle(0ms));
    gate->setOpen(true);
    settle(announcer);
    ASSERT_EQ(daemon->spoken.size(), 2u);
    // The interrupting second text does not throw out the first, which was still waiting.
    EXPECT_EQ(daemon->spoken[0].text, "first");
    EXPECT_EQ(daemon->spoken[1].text, "second");
    EXPECT_TRUE(daemon->spoken[1].interrupt);
    EXPECT_EQ(announcer.backendName(), "daemon");

    // The automatic re-pick finds nothing better and leaves the output open: no new opening.
    gate->setOpen(false);
    clock.advance(6s);
    announcer.speak("after the re-pick", kQueue);
    announcer.speak("and after that", kQueue);
    settle(announcer);
    EXPECT_EQ(gate->entered, 1);
    ASSERT_EQ(daemon->spoken.size(), 4u);
    EXPECT_EQ(daemon->spoken[2].text, "after the re-pick");
    EXPECT_EQ(daemon->spoken[3].text, "and after that");
}

TEST_F(PrismAnnouncerTest, APreferredOutputThatDoesNotStartFallsBackToAutomatic) {
    test::LogCapture log;
    auto announcer = make();
    synth->initializeResult = 3;
    // A preferred output that fails gives way to automatic choice before the queued text is said,
    // so the text is not lost.
    announcer->preferBackend("synth");
    announcer->speak("heard anyway", kQueue);
    settle(*announcer);
    EXPECT_TRUE(log.contains("prism: synth didn't start, using automatic"));
    EXPECT_EQ(announcer->backendName(), "reader");
    ASSERT_FALSE(reader->spoken.empty());
    EXPECT_EQ(reader->spoken.back().text, "heard anyway");

    // Automatic choice passes over silent, but a preference by name is followed.
    announcer->preferBackend("silent");
    settle(*announcer);
    EXPECT_EQ(announcer->backendName(), "silent");
}
