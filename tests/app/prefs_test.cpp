#include "context/prefs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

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
