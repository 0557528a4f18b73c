// The stored hangout audio choices: stored strings to values, what saving writes, and identities
// that must stay one entry each.
#include "hangout/hangout_audio_prefs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <fstream>
#include <sstream>

namespace sonvela::hangout {
namespace {

// Checks the hangout audio preferences against a real config file. Each test gets its own
// wxFileConfig on a file in a temporary folder, installed as the global config, so the load and
// save functions and the fixture's helpers work on the same entries. Some tests plant raw text
// with store() and see what the loaders make of it; others save values and look at the raw entries
// through stored() and has(). SetUp has to come before any helper, because c() dereferences the
// global config.
class HangoutPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = (m_dir.path() / "test.conf").string();
        // Set() returns the config installed before and leaves it to the caller, hence the delete;
        // a null result is fine to delete.
        delete wxConfigBase::Set(new wxFileConfig("T", "T", m_file, "", wxCONFIG_USE_LOCAL_FILE));
    }
    // Runs while m_dir and m_init still exist, which matters because a wxFileConfig writes unsaved
    // entries to its file when it is destroyed.
    void TearDown() override { delete wxConfigBase::Set(nullptr); }
    wxConfigBase& c() { return *wxConfigBase::Get(); }
    void store(const char* key, const char* text) { c().Write(key, wxString::FromUTF8(text)); }
    std::string stored(const char* key) { return c().Read(key, "<none>").utf8_string(); }
    bool has(const std::string& key) { return c().HasEntry(wxString::FromUTF8(key)); }

    // Declared first and so destroyed last: wxWidgets stays initialised for as long as the other
    // members live.
    wxInitializer m_init;
    test::TempDir m_dir;
    std::string m_file;
};

TEST_F(HangoutPrefsTest, FirstRunGivesTheDefaults) {
    EXPECT_EQ(loadHangoutAudio(), HangoutAudioPrefs{});
    EXPECT_EQ(loadMicGain(), 1.0f);
    EXPECT_FALSE(loadMixerShown());
    EXPECT_TRUE(loadExtraInputs().empty());
    EXPECT_TRUE(loadCentredPeople().empty());
    EXPECT_TRUE(loadPersonVolumes().empty());
}

TEST_F(HangoutPrefsTest, StoredTextsToValues) {
    // The words are case-sensitive, and an unknown one falls back to the default: "Speakers" means
    // headphones, "ON" means Automatic. Volume is held to 0..1, so 1.7 gives 1 and -0.2 gives 0,
    // while text that is no finite number gives the default 1.
    const struct {
        const char* key;
        const char* text;
        std::function<bool(const HangoutAudioPrefs&)> holds;
    } cases[] = {
        {hangoutkeys::kListeningOn, "speakers", [](auto& p) { return p.speakers; }},
        {hangoutkeys::kListeningOn, "Speakers", [](auto& p) { return !p.speakers; }},
        {hangoutkeys::kListeningOn, "headphones", [](auto& p) { return !p.speakers; }},
        {hangoutkeys::kEcho, "on", [](auto& p) { return p.echo == EchoMode::On; }},
        {hangoutkeys::kEcho, "off", [](auto& p) { return p.echo == EchoMode::Off; }},
        {hangoutkeys::kEcho, "ON", [](auto& p) { return p.echo == EchoMode::Automatic; }},
        {hangoutkeys::kEcho, "automatic", [](auto& p) { return p.echo == EchoMode::Automatic; }},
        {hangoutkeys::kSpatial, "1", [](auto& p) { return p.spatial; }},
        {hangoutkeys::kSpatial, "maybe", [](auto& p) { return !p.spatial; }},
        {hangoutkeys::kVolume, "1.7", [](auto& p) { return p.volume == 1.0f; }},
        {hangoutkeys::kVolume, "-0.2", [](auto& p) { return p.volume == 0.0f; }},
        {hangoutkeys::kVolume, "0.25", [](auto& p) { return p.volume == 0.25f; }},
        {hangoutkeys::kVolume, "loud", [](auto& p) { return p.volume == 1.0f; }},
        {hangoutkeys::kVolume, "nan", [](auto& p) { return p.volume == 1.0f; }},
        {hangoutkeys::kInput, "Mikrofon \xc3\xbc",
         [](auto& p) { return p.inputDevice == "Mikrofon \xc3\xbc"; }},
        {hangoutkeys::kOutput, "Headset", [](auto& p) { return p.outputDevice == "Headset"; }},
    };
    for (const auto& k : cases) {
        // Clears the key of the row before, so each row is judged with just its own entry stored.
        c().DeleteAll();
        store(k.key, k.text);
        EXPECT_TRUE(k.holds(loadHangoutAudio())) << k.key << " = " << k.text;
    }

    // The microphone gain has a wider range than the volume, 0..2: "3" becomes 2 and "-1" becomes
    // 0. Both "x" and "inf" give 1 rather than a clamped value.
    const struct {
        const char* text;
        float gain;
    } gains[] = {{"3", 2.0f}, {"-1", 0.0f}, {"1.5", 1.5f}, {"x", 1.0f}, {"inf", 1.0f}};
    for (const auto& g : gains) {
        store(hangoutkeys::kMicGain, g.text);
        EXPECT_EQ(loadMicGain(), g.gain) << g.text;
    }
}

TEST_F(HangoutPrefsTest, ExtraInputsTextsToLists) {
    using K = ExtraInput::Kind;
    // Only a JSON array yields entries; broken JSON, a lone object or a comment inside the text
    // gives an empty list. Within an array, a missing or empty name drops the element. A missing
    // gain means 1, a missing "enabled" means true, and a kind other than the exact "app" means
    // Device. Gains are clamped to 0..2 and booleans count as 1 or 0. Duplicates are kept.
    const struct {
        const char* text;
        std::vector<ExtraInput> want;
    } cases[] = {
        {"", {}},
        {"not json", {}},
        {R"({"name":"Mic"})", {}},
        {R"([5, {"name":"Mic"}])", {{K::Device, "Mic", 1.0f, true}}},
        {R"([{"name":"player","kind":"app","gain":3.5,"enabled":false}])", {{K::App, "player", 2.0f, false}}},
        {R"([{"name":"player","kind":"APP","gain":-1}])", {{K::Device, "player", 0.0f, true}}},
        {R"([{"name":"a","gain":true},{"name":"b","gain":false}])",
         {{K::Device, "a", 1.0f, true}, {K::Device, "b", 0.0f, true}}},
        {R"([{"name":""},{"kind":"app"},{"name":"x"},{"name":"x"}])",
         {{K::Device, "x", 1.0f, true}, {K::Device, "x", 1.0f, true}}},
        // Wrong-shaped members leave their element out and keep the rest.
        {R"([{"name":5},{"name":"ok"},{"name":"k","kind":1},{"name":"g","gain":"1"},{"name":"e","enabled":1},null,[]])",
         {{K::Device, "ok", 1.0f, true}}},
        {R"([{"name":"c", "extra": {"deep": [1,2]}}])", {{K::Device, "c", 1.0f, true}}},
        {"[{\"name\":\"x\"} // comment\n]", {}},
    };
    for (const auto& k : cases) {
        store(hangoutkeys::kExtraInputs, k.text);
        EXPECT_EQ(loadExtraInputs(), k.want) << k.text;
    }
}

TEST_F(HangoutPrefsTest, SavingWritesEveryKeyAndTheCompactList) {
    saveHangoutAudio({});
    EXPECT_EQ(stored(hangoutkeys::kInput), "");
    EXPECT_EQ(stored(hangoutkeys::kOutput), "");
    EXPECT_EQ(stored(hangoutkeys::kListeningOn), "headphones");
    EXPECT_EQ(stored(hangoutkeys::kEcho), "automatic");
    EXPECT_TRUE(has(hangoutkeys::kSpatial));
    // The fallback of -5 can't be mistaken for the default volume, so reading 1.0 proves the entry
    // was written.
    EXPECT_EQ(c().ReadDouble(hangoutkeys::kVolume, -5), 1.0);

    HangoutAudioPrefs p;
    p.inputDevice = "USB Mic";
    p.outputDevice = "Headset";
    p.speakers = true;
    p.echo = EchoMode::Off;
    p.spatial = true;
    p.volume = 0.5f;
    saveHangoutAudio(p);
    EXPECT_EQ(loadHangoutAudio(), p);

    saveExtraInputs({{ExtraInput::Kind::Device, "Microphone", 1.0f, true}});
    EXPECT_EQ(stored(hangoutkeys::kExtraInputs),
              R"([{"enabled":true,"gain":1.0,"kind":"device","name":"Microphone"}])");
    saveExtraInputs({{ExtraInput::Kind::App, "pl\xc3\xa4yer", 0.8f, false}});
    EXPECT_EQ(stored(hangoutkeys::kExtraInputs),
              "[{\"enabled\":false,\"gain\":0.800000011920929,\"kind\":\"app\",\"name\":\"pl\xc3\xa4yer\"}]");
    saveExtraInputs({});
    EXPECT_EQ(stored(hangoutkeys::kExtraInputs), "[]");
    // A name with bytes that are not UTF-8 is still saved, not thrown.
    EXPECT_NO_THROW(saveExtraInputs({{ExtraInput::Kind::App, "bad\xff", 1.0f, true}}));
    EXPECT_EQ(loadExtraInputs().size(), 1u);

    // The file on disk is written at once.
    std::ifstream in(m_file);
    // The config object is still alive here, so the text can't come from the write at its
    // destruction; the save itself must have flushed it.
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ListeningOn=speakers"), std::string::npos);
}

TEST_F(HangoutPrefsTest, GainsNearOneAreDeleted) {
    const struct {
        float gain;
        // 1.0005 is 0.0005 from one and is dropped, 0.998 is 0.002 away and stays. The 1.1 row
        // comes first so that the 1.0 row has an entry to delete.
        bool kept;
    } cases[] = {{1.1f, true}, {1.0f, false}, {1.0005f, false}, {0.998f, true}, {0.0f, true}};
    for (const auto& k : cases) {
        saveMicGain(k.gain);
        EXPECT_EQ(has(hangoutkeys::kMicGain), k.kept) << k.gain;
        if (k.kept) {
            EXPECT_EQ(loadMicGain(), k.gain);
        }
    }
    // Unlike a gain of one, the default false is stored.
    saveMixerShown(false);
    EXPECT_TRUE(has(hangoutkeys::kMixerShown));
    saveMixerShown(true);
    EXPECT_TRUE(loadMixerShown());
}

TEST_F(HangoutPrefsTest, PersonEntriesRoundTripAndEmptyGroupsGo) {
    savePersonVolume("mina", 0.5f);
    savePersonVolume("river", 3.0f);
    EXPECT_EQ(loadPersonVolumes(), (std::map<std::string, float>{{"mina", 0.5f}, {"river", 2.0f}}));
    savePersonVolume("mina", 1.0f);
    // Removing the last person must take the group along, which the HasGroup check below relies
    // on.
    savePersonVolume("river", 1.0002f);
    EXPECT_TRUE(loadPersonVolumes().empty());
    EXPECT_FALSE(c().HasGroup(hangoutkeys::kVolumes));

    savePersonCentred("nobody", false);
    EXPECT_FALSE(c().HasGroup(hangoutkeys::kCentred));
    savePersonCentred("mina", true);
    // An entry holding false doesn't centre anyone: the loader reads the value and doesn't go by
    // the key's presence.
    c().Write("/Hangouts/Centred/ghost", false);
    EXPECT_EQ(loadCentredPeople(), (std::set<std::string>{"mina"}));
    savePersonCentred("mina", false);
    EXPECT_TRUE(loadCentredPeople().empty());

    c().Write("/Hangouts/Volumes/odd", wxString("quiet"));
    EXPECT_EQ(loadPersonVolumes(), (std::map<std::string, float>{{"odd", 1.0f}}));
    // The walk leaves the current path where it was.
    c().SetPath("/Window");
    loadPersonVolumes();
    EXPECT_EQ(c().GetPath(), "/Window");
}

TEST_F(HangoutPrefsTest, IdentitiesStayOneEntryEach) {
    // Each of these could be misread as a config path or as file syntax: "/" separates groups,
    // "%2F" looks like an already escaped slash, and "=" and outer spaces matter in the file's
    // lines.
    const char* identities[] = {"a/b", "50%", "%2F", "x/../y", "\xc3\xa9mile", " spaced ", "a=b", "..x"};
    for (const char* id : identities) {
        savePersonVolume(id, 0.25f);
        savePersonCentred(id, true);
    }
    const auto volumes = loadPersonVolumes();
    const auto centred = loadCentredPeople();
    for (const char* id : identities) {
        EXPECT_EQ(volumes.count(id), 1u) << id;
        EXPECT_EQ(centred.count(id), 1u) << id;
    }
    // The total catches stray extra entries, which the lookups by name above would miss.
    EXPECT_EQ(volumes.size(), std::size(identities));
    // Nothing was written outside the two groups.
    EXPECT_FALSE(c().HasGroup("/Hangouts/Volumes/a"));
    EXPECT_FALSE(c().HasEntry("/Hangouts/y"));

    // These can't name an entry, so there is no key for them and both saves must leave the config
    // as it was.
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_EQ(prefEntryKey(hangoutkeys::kVolumes, bad), std::nullopt) << bad;
        savePersonVolume(bad, 0.5f);
        savePersonCentred(bad, true);
    }
    EXPECT_EQ(loadPersonVolumes().size(), std::size(identities));
    EXPECT_FALSE(c().HasEntry("/Hangouts/Volumes"));
    EXPECT_FALSE(c().HasEntry("/Hangouts"));
}

} // namespace
} // namespace sonvela::hangout
