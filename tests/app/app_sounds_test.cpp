/*
 * Tests the interface sounds with their clock, player and hangout route replaced, then checks the
 * real pack made by the build. The fixture's pack holds words in place of audio, so the recorded
 * bytes tell which entry was played. Settings go through the global wxConfig, which points at a
 * file in the temporary folder, while make() builds the object under test around the fixture's
 * pack and clock. The later tests use none of this: they decode the built entries and measure
 * length and loudness.
 */
#include "app/interface_sounds.h"
#include "support/test_paths.h"
#include "audio/sound_pack.h"
#include "games/sound_cues.h"
#include "platform/audio/decoder.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "ui/games/game_sounds_bank.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace sonvela::app;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

class AppSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local file keeps the tests away from the user's own settings.
        config = new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE);
        // Set() hands back the previous config, which the caller then owns; deleting null is
        // harmless.
        delete wxConfigBase::Set(config);
        ASSERT_TRUE(sonvela::audio::writeSoundPack(dir.path() / "sounds.pak",
                                                   {{"app/new-message.wav", bytesOf("message")},
                                                    {"app/new-notification.wav", bytesOf("notification")},
                                                    {"app/new-voxlet.wav", bytesOf("voxlet")}}));
        pack = std::make_unique<sonvela::audio::SoundPack>(dir.path() / "sounds.pak");
    }
    void TearDown() override {
        // The sounds object goes first, while the config, clock and pack it works with still
        // exist. Set(nullptr) then returns the fixture's config for deletion.
        sounds.reset();
        delete wxConfigBase::Set(nullptr);
    }

    // A second call in one test destroys the earlier object, so references from the first call
    // must not be used again. The recorded plays carry on.
    InterfaceSounds& make(HangoutClipRoute hangout = {}) {
        InterfaceSounds::Seams seams;
        seams.hangout = std::move(hangout);
        seams.play = [this](std::vector<std::uint8_t> bytes, float volume) {
            played.push_back(std::string(bytes.begin(), bytes.end()));
            volumes.push_back(volume);
            return true;
        };
        seams.clock = &clock;
        // The pack is borrowed: a test that replaces it has to call make() before playing again.
        seams.pack = pack.get();
        sounds = std::make_unique<InterfaceSounds>(std::move(seams));
        return *sounds;
    }

    // Declared first, so wxWidgets is initialised before the other members are built and shut down
    // after they are gone.
    wxInitializer init;
    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    std::unique_ptr<sonvela::audio::SoundPack> pack;
    sonvela::test::ManualClock clock;
    std::unique_ptr<InterfaceSounds> sounds;
    std::vector<std::string> played;
    std::vector<float> volumes;
};

TEST_F(AppSoundsTest, RowsNameThePackEntriesAndKeys) {
    const char* const names[] = {"new-message", "new-notification", "new-voxlet"};
    const char* const labels[] = {"New message", "New notification", "New voxlet"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = appSoundRows()[i];
        // The enum values double as indexes into the rows, so reordering one without the other
        // fails here.
        EXPECT_EQ(static_cast<std::size_t>(row.sound), i);
        EXPECT_STREQ(row.name, names[i]);
        EXPECT_STREQ(row.label, labels[i]);
        EXPECT_STREQ(appSoundRow(row.sound).name, names[i]);
    }
}

TEST_F(AppSoundsTest, EachSoundIsThrottledOnItsOwnFromItsLastRealPlay) {
    auto& s = make();
    s.play(AppSound::NewMessage); // t = 0: the first play always sounds
    // Another sound at the same moment isn't held back: each sound keeps its own time.
    s.play(AppSound::NewNotification);
    clock.advance(499ms);
    s.play(AppSound::NewMessage); // 499 ms: silent
    clock.advance(101ms);
    s.play(AppSound::NewMessage); // 600 ms after the first, the second having been silent: sounds
    clock.advance(499ms);
    s.play(AppSound::NewMessage); // 499 ms after the last real play: silent
    clock.advance(1ms);
    s.play(AppSound::NewMessage); // exactly 500 ms: sounds
    // Six calls give four sounds: the message at 0, 600 and 1100 ms and the notification at 0.
    EXPECT_EQ(played, (std::vector<std::string>{"message", "notification", "message", "message"}));
}

TEST_F(AppSoundsTest, SwitchedOffSoundIsSilentForEventsButPreviews) {
    auto& s = make();
    EXPECT_TRUE(AppSounds::isEnabled(AppSound::NewVoxlet));
    AppSounds::setEnabled(AppSound::NewVoxlet, false);
    // Read straight from the config, so the key and the stored form are checked as well as the
    // getter.
    EXPECT_EQ(config->Read("/Sounds/new-voxlet", "<absent>"), "0");
    s.play(AppSound::NewVoxlet);
    EXPECT_TRUE(played.empty());
    s.preview(AppSound::NewVoxlet);
    EXPECT_EQ(played, std::vector<std::string>{"voxlet"});

    // A silent call leaves no time behind: switched on again, the next event sounds at once.
    AppSounds::setEnabled(AppSound::NewVoxlet, true);
    EXPECT_EQ(config->Read("/Sounds/new-voxlet", "<absent>"), "1") << "written also when it is the default";
    // The clock hasn't moved since the preview, so this also shows that a preview doesn't start
    // the throttle.
    s.play(AppSound::NewVoxlet);
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(AppSoundsTest, VolumeIsClampedOnReadAndWriteAndZeroStillPlays) {
    EXPECT_FLOAT_EQ(AppSounds::volume(), 1.0f);
    const struct {
        double stored;
        float read;
    } reads[] = {{1.7, 1.0f}, {-3.0, 0.0f}, {0.25, 0.25f}};
    for (const auto& c : reads) {
        config->Write("/Sounds/Volume", c.stored);
        EXPECT_FLOAT_EQ(AppSounds::volume(), c.read) << c.stored;
    }
    // Text that isn't a number gives the same 1.0 as no entry at all.
    config->Write("/Sounds/Volume", wxString("loud"));
    EXPECT_FLOAT_EQ(AppSounds::volume(), 1.0f);

    AppSounds::setVolume(-0.2f);
    // The raw stored value is read because volume() clamps and would hide a bad one.
    double stored = -1;
    ASSERT_TRUE(config->Read("/Sounds/Volume", &stored));
    EXPECT_DOUBLE_EQ(stored, 0.0);
    // NaN compares false with both limits, so a plain range check could let it through. The test
    // asks for a finite value, without saying which.
    AppSounds::setVolume(std::nanf(""));
    ASSERT_TRUE(config->Read("/Sounds/Volume", &stored));
    EXPECT_TRUE(std::isfinite(stored));

    AppSounds::setVolume(0.0f);
    make().play(AppSound::NewMessage);
    EXPECT_EQ(volumes, std::vector<float>{0.0f});
}

TEST_F(AppSoundsTest, InAHangoutTheCueGoesToItsOutputUnlessTheStageCannotPlayIt) {
    bool stageRunning = true;
    std::vector<std::string> routed;
    // The return value decides: true means the stage took the clip, false sends it to the own
    // player as well.
    auto& s = make([&](const std::string& entry, const ClipLoader& loader, float volume) {
        routed.push_back(entry);
        const auto bytes = loader();
        EXPECT_TRUE(bytes);
        EXPECT_FLOAT_EQ(volume, 0.5f);
        return stageRunning;
    });
    // Set after make() and still passed on as 0.5, so the volume is read at the time of each play.
    AppSounds::setVolume(0.5f);
    s.preview(AppSound::NewVoxlet);
    EXPECT_EQ(routed, std::vector<std::string>{"app/new-voxlet.wav"});
    EXPECT_TRUE(played.empty());

    stageRunning = false; // joining, stage not started yet: the own player takes it
    s.preview(AppSound::NewMessage);
    EXPECT_EQ(played, std::vector<std::string>{"message"});
    EXPECT_EQ(volumes, std::vector<float>{0.5f});
}

TEST_F(AppSoundsTest, MissingPackOrEntryIsSilent) {
    ASSERT_TRUE(
        sonvela::audio::writeSoundPack(dir.path() / "other.pak", {{"app/new-message.wav", bytesOf("m")}}));
    pack = std::make_unique<sonvela::audio::SoundPack>(dir.path() / "other.pak");
    auto& s = make();
    s.preview(AppSound::NewNotification);
    EXPECT_TRUE(played.empty());

    // The previous sounds object still points at the pack replaced here, so make() comes before
    // the next play.
    pack = std::make_unique<sonvela::audio::SoundPack>(dir.path() / "nowhere.pak");
    auto& missing = make();
    missing.play(AppSound::NewMessage);
    missing.preview(AppSound::NewVoxlet);
    EXPECT_TRUE(played.empty());
}

// The pack the build puts beside the program holds the three cues as short, audible sounds.
TEST(BuiltSoundPack, HoldsEveryInterfaceSoundAsAudibleAudio) {
    const sonvela::audio::SoundPack built(sonvela::test::builtSoundsPak());
    for (const auto& row : appSoundRows()) {
        const std::string entry = std::string("app/") + row.name + ".wav";
        const auto bytes = built.read(entry);
        ASSERT_TRUE(bytes) << entry;
        // Decoded at 48000 frames a second, so frame counts can stand for time: 4800 frames are
        // 100 ms.
        auto decoder = sonvela::audio::Decoder::openMemory(bytes->data(), bytes->size(), 48000);
        ASSERT_NE(decoder, nullptr) << entry;
        // read() counts frames, so the buffer needs 4096 times the number of channels.
        std::vector<float> samples(4096 * decoder->channels());
        std::uint64_t frames = 0;
        float peak = 0;
        while (const auto got = decoder->read(samples.data(), 4096)) {
            frames += got;
            for (std::size_t i = 0; i < got * decoder->channels(); ++i)
                peak = std::max(peak, std::abs(samples[i]));
        }
        EXPECT_GT(peak, 0.3f) << entry;
        EXPECT_GT(frames, 48000u / 10) << entry << " lasts at least 100 ms";
        EXPECT_LT(frames, 48000u) << entry << " is a short cue";
    }
}

/// Every sound name the games core's own sounds document can ask for.
void collectNames(const nlohmann::json& value, std::set<std::string>& names) {
    // Only string values are collected; object keys, numbers and booleans are passed over. The set
    // drops repeats.
    if (value.is_string())
        names.insert(value.get<std::string>());
    else if (value.is_object() || value.is_array())
        for (const auto& child : value)
            collectNames(child, names);
}

// The game bank lists every sound the games core names, each with two takes that decode as short,
// audible FLAC.
TEST(BuiltSoundPack, HoldsEveryGameSoundInTwoAudibleTakes) {
    const sonvela::audio::SoundPack built(sonvela::test::builtSoundsPak());
    const auto text = built.read("games/bank.json");
    ASSERT_TRUE(text);
    // The view points into text, which has to outlive the parsing.
    const auto bank = sonvela::ui::parseSoundBank(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    ASSERT_TRUE(bank.found);
    std::set<std::string> wanted;
    const auto& defaults = sonvela::games::defaultSoundConfig();
    // The document is const, so [] can't add a missing key: all four sections have to be there.
    for (const char* section : {"cues", "events", "tokens", "local"})
        collectNames(defaults[section], wanted);
    for (const auto& name : wanted) {
        // The check runs one way: a bank sound that no section names isn't looked at.
        const auto found = bank.sounds.find(name);
        ASSERT_NE(found, bank.sounds.end()) << name;
        EXPECT_EQ(found->second.size(), 2u) << name;
        for (const auto& take : found->second) {
            const std::string entry = "games/" + take + ".flac";
            const auto bytes = built.read(entry);
            ASSERT_TRUE(bytes) << entry;
            auto decoder = sonvela::audio::Decoder::openMemory(bytes->data(), bytes->size(), 48000);
            ASSERT_NE(decoder, nullptr) << entry;
            std::vector<float> samples(4096 * decoder->channels());
            std::uint64_t frames = 0;
            float peak = 0;
            while (const auto got = decoder->read(samples.data(), 4096)) {
                frames += got;
                for (std::size_t i = 0; i < got * decoder->channels(); ++i)
                    peak = std::max(peak, std::abs(samples[i]));
            }
            EXPECT_GT(peak, 0.3f) << entry;
            // Game sounds may be shorter than the interface cues: 960 frames, or 20 ms, is the
            // lower limit.
            EXPECT_GT(frames, 48000u / 50) << entry << " lasts at least 20 ms";
            EXPECT_LT(frames, 48000u) << entry << " is a short cue";
        }
    }
}

} // namespace
