#include "context/prefs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace sonvela::app;

namespace {
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = (m_dir.path() / "test.conf").string();
        delete wxConfigBase::Set(new wxFileConfig("T", "T", m_file, "", wxCONFIG_USE_LOCAL_FILE));
    }
    void TearDown() override { delete wxConfigBase::Set(nullptr); }
    void store(const char* key, const wxString& v) { wxConfigBase::Get()->Write(key, v); }
    void store(const char* key, long v) { wxConfigBase::Get()->Write(key, v); }
    void store(const char* key, double v) { wxConfigBase::Get()->Write(key, v); }

    wxInitializer m_init;
    sonvela::test::TempDir m_dir;
    std::string m_file;
};
} // namespace

TEST_F(PrefsTest, DefaultsWhenNothingIsStored) {
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Ask);
    EXPECT_TRUE(Prefs::desktopNotifications());
    EXPECT_EQ(Prefs::speechOutput(), "");
    EXPECT_EQ(Prefs::audioOutput(), "");
    const auto rec = Prefs::recording();
    EXPECT_EQ(rec.microphone, "");
    EXPECT_FALSE(rec.mono);
    EXPECT_FLOAT_EQ(rec.level, 1.0f);
    EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), 1.0f);
    EXPECT_EQ(Prefs::skipSeconds(), 10);
}

TEST_F(PrefsTest, ReadingRulesOfStoredValues) {
    store(prefkeys::kCloseAction, wxString("Tray"));
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Ask);
    store(prefkeys::kCloseAction, wxString("exit"));
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Exit);

    struct {
        long stored;
        int read;
    } skips[] = {{20, 10}, {30, 30}, {5, 5}, {-1, 10}};
    for (auto [stored, read] : skips) {
        store(prefkeys::kSkip, stored);
        EXPECT_EQ(Prefs::skipSeconds(), read) << stored;
    }
    struct {
        double stored;
        float read;
    } levels[] = {{3.5, 2.0f}, {-1.0, 0.0f}, {0.5, 0.5f}};
    for (auto [stored, read] : levels) {
        store(prefkeys::kLevel, stored);
        EXPECT_FLOAT_EQ(Prefs::recording().level, read) << stored;
    }
    store(prefkeys::kSpeed, wxString("nan"));
    EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), 1.0f); // NaN never reaches the player
}

TEST_F(PrefsTest, RoundTripsAndTheEmptySpeechOutputIsDeleted) {
    Prefs::setCloseAction(CloseAction::Tray);
    Prefs::setPlaybackSpeed(1.25f);
    Prefs::setSkipSeconds(15);
    Prefs::setDesktopNotifications(false);
    RecordingPrefs{"USB Mic", true, 1.5f}.save();
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Tray);
    EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), 1.25f);
    EXPECT_EQ(Prefs::skipSeconds(), 15);
    EXPECT_FALSE(Prefs::desktopNotifications());
    EXPECT_EQ(Prefs::recording().microphone, "USB Mic");
    EXPECT_TRUE(Prefs::recording().mono);

    Prefs::setSpeechOutput("espeak-ng");
    EXPECT_EQ(Prefs::speechOutput(), "espeak-ng");
    Prefs::setSpeechOutput("");
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry(prefkeys::kSpeechOutput));
    Prefs::setAudioOutput("");
    EXPECT_TRUE(wxConfigBase::Get()->HasEntry(prefkeys::kAudioOutput));
    EXPECT_EQ(Prefs::audioOutput(), "");

    // Setters flush: a fresh configuration object on the same file sees the values.
    delete wxConfigBase::Set(new wxFileConfig("T", "T", m_file, "", wxCONFIG_USE_LOCAL_FILE));
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Tray);
    EXPECT_EQ(Prefs::skipSeconds(), 15);
}

namespace {
/// What reached the toolkit's log while a test ran: a box of the toolkit's would show it.
class CaughtToolkitLog final : public wxLog {
public:
    CaughtToolkitLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CaughtToolkitLog() override { wxLog::SetActiveTarget(m_previous); }
    int complaints = 0;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString&) override {
        if (level <= wxLOG_Warning)
            ++complaints;
    }

private:
    wxLog* m_previous;
};

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// A file the toolkit reads with complaints (each case one kind of damage) is set aside whole, and
// the run starts from the defaults in a new file that takes changes again.
TEST_F(PrefsTest, ADamagedFileIsSetAsideAndTheRunStartsFromTheDefaults) {
    const struct {
        const char* name;
        std::string text;
    } damages[] = {
        {"a group header left open", "[Window]\nCloseAction=exit\n[Audio\nMono=1\n"},
        {"a line without a key", "[Window]\nCloseAction=exit\n=broken\n"},
        {"bytes that aren't text", std::string("[Window]\nCloseAction=exit\n\xff\xfe\x80junk\n", 28)},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        sonvela::test::TempDir dir;
        const auto folder = dir.path() / "Sonvela";
        std::filesystem::create_directories(folder);
        writeText(folder / "T.conf", damage.text);
        CaughtToolkitLog caught;
        const auto start = installConfig(folder, "T");
        EXPECT_TRUE(start.kept);
        EXPECT_EQ(start.setAside, folder / "T.conf.damaged");
        EXPECT_EQ(readText(folder / "T.conf.damaged"), damage.text) << "set aside as it was";
        EXPECT_EQ(Prefs::closeAction(), CloseAction::Ask) << "the defaults, not half a file";
        Prefs::setSkipSeconds(15);
        EXPECT_NE(readText(folder / "T.conf").find("Skip=15"), std::string::npos)
            << "the new file keeps changes";
        EXPECT_EQ(caught.complaints, 0) << "the toolkit's complaints stay out of its log, so out of any box";
    }
    sonvela::test::TempDir dir;
    writeText(dir.path() / "T.conf", "[Window]\nCloseAction=exit\n");
    EXPECT_TRUE(installConfig(dir.path(), "T").setAside.empty()) << "a sound file stays";
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Exit);
}

// A folder that takes no files is known at the start (and said there, so not again); one that stops
// taking them later is told once, at the first change that isn't kept.
TEST_F(PrefsTest, PreferencesThatCantBeKeptAreToldOnce) {
    int told = 0;
    onPreferencesNotKept([&] { ++told; });
    writeText(m_dir.path() / "not-a-folder", "x");
    auto start = installConfig(m_dir.path() / "not-a-folder", "T");
    EXPECT_FALSE(start.kept);
    Prefs::setSkipSeconds(15);
    EXPECT_EQ(Prefs::skipSeconds(), 15) << "kept for the run";
    EXPECT_EQ(told, 0) << "the start said it already";

    const auto folder = m_dir.path() / "fills-up";
    start = installConfig(folder, "T");
    EXPECT_TRUE(start.kept);
    std::filesystem::remove_all(folder);
    writeText(folder, "x"); // the folder is gone from under it, as on a full or unmounted disk
    CaughtToolkitLog caught;
    Prefs::setSkipSeconds(30);
    Prefs::setCloseAction(CloseAction::Tray);
    EXPECT_EQ(told, 1);
    onPreferencesNotKept({});
}

// What the member chose is kept as they wrote it: a folder or a device name with "$HOME", "${VAR}"
// or "\$" in it comes back unchanged, in this run and after a restart, never with the environment
// put in.
TEST_F(PrefsTest, NamesWithDollarSignsComeBackAsTheyWereSaved) {
    const std::string texts[] = {"$HOME/Music", "/srv/${USER}/takes", R"(C:\$Recycle\a$b)", "$"};
    sonvela::test::TempDir dir;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        installConfig(dir.path(), "T");
        Prefs::setAudioFileFolder(text);
        Prefs::setSpeechOutput(text);
        RecordingPrefs recording;
        recording.microphone = text;
        recording.save();
        EXPECT_EQ(Prefs::audioFileFolder(), text);
        delete wxConfigBase::Set(nullptr); // written out, as at the exit
        installConfig(dir.path(), "T");
        EXPECT_EQ(Prefs::audioFileFolder(), text) << "after a restart";
        EXPECT_EQ(Prefs::speechOutput(), text);
        EXPECT_EQ(Prefs::recording().microphone, text);
    }
}
