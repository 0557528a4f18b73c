// Game sounds with a manual clock, timer and random source: the bank's lenient reading, the take
// chosen each time, the 150 ms pacing, the 100 ms gap and where each sound is played.
#include "ui/games/game_sounds.h"
#include "ui/games/game_sounds_bank.h"

#include "ui/manual_view_timer.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;

// The expected bank shows which failures are partial and which are total. A sound whose takes
// array yields no usable file stays in the map with an empty list, while a sound with no takes
// array at all is left out and its neighbours survive. When the text as a whole is rejected, found
// is false and number is 0, even where a bank number was readable, as in the "sounds not an
// object" case.
TEST(SoundBankParse, ReadsWhatItCanAndNeverThrows) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
        std::int64_t number;
        SoundBank sounds;
    };
    // A pack is a file the member chooses: its bank is outside JSON, read under the depth limit.
    const std::string deepBank = R"({"sounds":{"a":{"takes":[{"file":"x"}]}},"x":)" +
                                 std::string(60000, '[') + std::string(60000, ']') + "}";
    // The last case stores a pointer into deepBank, so that string has to be declared before the
    // table and stay unchanged until the loop ends.
    const std::vector<Case> cases = {
        {"plain",
         R"({"bank":3,"sounds":{"tap":{"takes":[{"file":"tap1"},{"file":"tap2"}]}}})",
         true,
         3,
         {{"tap", {"tap1", "tap2"}}}},
        {"no number", R"({"sounds":{}})", true, 0, {}},
        {"number of the wrong type",
         R"({"bank":"seven","sounds":{"a":{"takes":[{"file":"x"}]}}})",
         true,
         0,
         {{"a", {"x"}}}},
        {"duplicates kept in order",
         R"({"sounds":{"a":{"takes":[{"file":"x"},{"file":"y"},{"file":"x"}]}}})",
         true,
         0,
         {{"a", {"x", "y", "x"}}}},
        {"takes without a string file",
         R"({"sounds":{"a":{"takes":[{"file":5},{"name":"x"},"x",null]}}})",
         true,
         0,
         {{"a", {}}}},
        {"empty takes", R"({"sounds":{"a":{"takes":[]}}})", true, 0, {{"a", {}}}},
        {"sounds that are not objects with takes",
         R"({"sounds":{"a":"tap","b":{"takes":{"file":"x"}},"c":{},"d":{"takes":[{"file":"d1"}]}}})",
         true,
         0,
         {{"d", {"d1"}}}},
        {"sounds not an object", R"({"bank":1,"sounds":[]})", false, 0, {}},
        {"not an object", R"([1,2])", false, 0, {}},
        {"malformed", R"({"sounds":)", false, 0, {}},
        {"trailing comment", R"({"sounds":{}} // note)", false, 0, {}},
        {"empty", "", false, 0, {}},
        {"nested too deep", deepBank.c_str(), false, 0, {}},
    };
    for (const auto& c : cases) {
        const auto bank = parseSoundBank(c.text);
        EXPECT_EQ(bank.found, c.found) << c.name;
        EXPECT_EQ(bank.number, c.number) << c.name;
        EXPECT_EQ(bank.sounds, c.sounds) << c.name;
    }
}

TEST(ChooseTake, AvoidsTheLastTakeWhenThereIsAChoice) {
    const TakePicker first = [](std::size_t) { return std::size_t{0}; };
    // A count of zero would wrap round to a huge index, so this picker is paired only with lists
    // that hold a take.
    const TakePicker lastOne = [](std::size_t n) { return n - 1; };
    struct Case {
        const char* name;
        std::vector<std::string> takes;
        std::string last;
        TakePicker pick;
        std::string chosen;
    };
    // Excluding the last take comes before picking. For x, y, x after x only y is left, so lastOne
    // gets a count of 1 and index 0, which is y; picking from all three would have given x again.
    // For x, x nothing is left, and the whole list is used instead.
    const std::vector<Case> cases = {
        {"one take always plays", {"a"}, "a", first, "a"},
        {"two takes alternate", {"a", "b"}, "a", first, "b"},
        {"two takes alternate back", {"a", "b"}, "b", lastOne, "a"},
        {"never the take just played", {"a", "b", "c"}, "a", first, "b"},
        {"every copy of the last take goes", {"x", "y", "x"}, "x", lastOne, "y"},
        {"all copies of the last: any of them", {"x", "x"}, "x", lastOne, "x"},
        {"no takes", {}, "", first, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseTake(c.takes, c.last, c.pick), c.chosen) << c.name;

    // The picker only ever sees a range that holds something.
    std::vector<std::size_t> counts;
    // Leaving out x would leave a count of 0 here, so one call with the full count of 3 is
    // expected.
    chooseTake({"x", "x", "x"}, "x", [&counts](std::size_t n) {
        counts.push_back(n);
        return std::size_t{0};
    });
    EXPECT_EQ(counts, std::vector<std::size_t>{3});
    for (int i = 0; i < 50; ++i)
        EXPECT_LT(randomTakeIndex(3), 3u);
}

// Connects GameSounds to in-memory ports. The lambdas capture the fixture, so a test can change
// the clock, the switch or the hangout between calls and the next call sees it. The three logs
// record what was staged, read and played, in order.
struct SoundsFixture : ::testing::Test {
    SoundsFixture() {
        bank = {{"tap", {"tap1", "tap2"}}, {"win", {"win1"}}, {"refused", {"no1"}}, {"silent", {}}};
        GameSoundPorts ports;
        ports.bank = &bank;
        ports.now = [this] { return clock; };
        // Always index 0, which makes the takes predictable: tap gives tap1 first, then tap2,
        // because the take just played is not on offer.
        ports.pick = [](std::size_t) { return std::size_t{0}; };
        ports.timers = feedtest::manualTimers(timers);
        ports.enabled = [this] { return enabled; };
        ports.volume = [] { return 0.4f; };
        ports.hangoutActive = [this] { return inHangout; };
        // Loads the bytes and logs the clip before answering, so a refused clip appears in staged
        // as well. The volume is cut to three characters: 0.400000 becomes 0.4.
        ports.playOnStage = [this](const std::string& clip, const ClipLoader& loader, float volume) {
            auto bytes = loader();
            staged.push_back(clip + (bytes ? "" : " (no bytes)") + " @" +
                             std::to_string(volume).substr(0, 3));
            return stageTakes;
        };
        ports.readEntry = [this](const std::string& entry) -> std::optional<std::vector<uint8_t>> {
            read.push_back(entry);
            return std::vector<uint8_t>{1, 2, 3};
        };
        // Only bytes arrive here, so the name comes from the latest read. An entry must have been
        // read first, as back() on an empty vector is undefined.
        ports.playOwn = [this](std::vector<uint8_t>, float volume) {
            own.push_back(read.back() + " @" + std::to_string(volume).substr(0, 3));
        };
        sounds = std::make_unique<GameSounds>(std::move(ports));
    }

    // at() throws if no timer has been made yet, instead of reading past the end.
    feedtest::ManualTimer& timer() { return *timers.at(0); }

    SoundBank bank;
    // Expiring a timer does not move this clock, so tests that step through a queue have to do
    // both.
    std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
    std::vector<feedtest::ManualTimer*> timers;
    bool enabled = true;
    bool inHangout = false;
    bool stageTakes = true;
    std::vector<std::string> staged;
    std::vector<std::string> read;
    std::vector<std::string> own;
    // Declared last so that it is destroyed first, while the bank, clock and logs its ports refer
    // to still exist.
    std::unique_ptr<GameSounds> sounds;
};

// With the first call at 0 ms, the plays fall at 0 (tap1), 150 (win1), 300 (no1) and 450 (tap2).
TEST_F(SoundsFixture, NamesHandedInTogetherArePaced150MsApart) {
    sounds->play({"tap", "win", "refused"});
    EXPECT_EQ(own, std::vector<std::string>{"games/tap1.flac @0.4"});
    ASSERT_TRUE(timer().isRunning);
    EXPECT_EQ(timer().last, 150ms);

    sounds->play({"tap"}); // joins the chain's end
    // The clock moves before the timer expires, so the step that runs already sees the later time.
    clock += 150ms;
    timer().expire();
    EXPECT_EQ(own.back(), "games/win1.flac @0.4");
    clock += 150ms;
    enabled = false; // switching off does not stop what was queued
    timer().expire();
    EXPECT_EQ(own.back(), "games/no1.flac @0.4");
    clock += 150ms;
    timer().expire();
    EXPECT_EQ(own.back(), "games/tap2.flac @0.4");
    // The queue is empty after the fourth sound, so nothing starts the timer again.
    EXPECT_FALSE(timer().isRunning);

    sounds->play({"tap"});
    EXPECT_EQ(own.size(), 4u);
}

// A repeat inside the gap is dropped and does not restart it: the try at 50 ms is lost, yet the
// one at 100 ms plays. That one needs no timer expiry either, since nothing is queued.
TEST_F(SoundsFixture, TheSameNameWaits100Ms) {
    sounds->play({"tap"});
    clock += 50ms;
    sounds->play({"tap"});
    EXPECT_EQ(own.size(), 1u);
    clock += 50ms; // exactly 100 ms after the first
    sounds->play({"tap"});
    EXPECT_EQ(own, (std::vector<std::string>{"games/tap1.flac @0.4", "games/tap2.flac @0.4"}));
    // A name with an empty take list and a name missing from the bank both pass without a sound.
    sounds->play({"silent", "unknown"});
    EXPECT_EQ(own.size(), 2u);
}

TEST_F(SoundsFixture, AHangoutPlaysThroughItsStageUnlessTheStageRefuses) {
    inHangout = true;
    sounds->play({"win"});
    // The stage gets a clip name, game/win1, while the bytes come from the entry games/win1.flac;
    // the two forms differ in prefix and extension.
    EXPECT_EQ(staged, std::vector<std::string>{"game/win1 @0.4"});
    EXPECT_EQ(read, std::vector<std::string>{"games/win1.flac"});
    EXPECT_TRUE(own.empty());

    stageTakes = false;
    // The clock has not moved since win played, but the gap is kept per name, so tap is not held
    // back.
    sounds->play({"tap"});
    EXPECT_EQ(staged.back(), "game/tap1 @0.4");
    EXPECT_EQ(own, std::vector<std::string>{"games/tap1.flac @0.4"});

    inHangout = false;
    // Without this step the second tap would fall inside the 100 ms gap. It then plays tap2, so
    // the last take is remembered even when the place of playing changes.
    clock += 1s;
    sounds->play({"tap"});
    EXPECT_EQ(staged.size(), 2u);
    EXPECT_EQ(own.back(), "games/tap2.flac @0.4");
}

TEST(GameSoundPrefs, VolumeIsClampedWhenReadAndWritten) {
    // A configuration read from an empty text and never written to disk: no program paths needed.
    wxStringInputStream empty(wxString{});
    auto* config = new wxFileConfig(empty);
    // Set returns the configuration that was current before, possibly null, which delete accepts.
    delete wxConfigBase::Set(config);
    EXPECT_TRUE(gameSoundsEnabled());
    EXPECT_FLOAT_EQ(gameSoundVolume(), 1.0f);
    struct Case {
        double stored;
        float read;
    };
    for (const auto& c : std::vector<Case>{{1.7, 1.0f}, {-0.2, 0.0f}, {0.35, 0.35f}}) {
        // Writes straight to the key, bypassing the setter, so that only the clamping on reading
        // is tested.
        config->Write(kGameSoundVolumeKey, c.stored);
        EXPECT_FLOAT_EQ(gameSoundVolume(), c.read) << c.stored;
    }
    EXPECT_TRUE(setGameSoundVolume(2.0f));
    double stored = 0;
    // Reads the raw value, because gameSoundVolume would clamp it and hide a 2.0 that had been
    // stored.
    config->Read(kGameSoundVolumeKey, &stored);
    EXPECT_DOUBLE_EQ(stored, 1.0);
    EXPECT_TRUE(setGameSoundsEnabled(false));
    EXPECT_FALSE(gameSoundsEnabled());
    // Takes the test's configuration out of global use before freeing it; config must not be used
    // after this.
    delete wxConfigBase::Set(nullptr);
}

} // namespace
} // namespace sonvela::ui
