#include "context/prefs.h"

#include "platform/user_folders.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sonvela::app {
namespace {

wxConfigBase& config() {
    return *wxConfigBase::Get();
}

std::string readText(const char* key, const char* fallback) {
    return config().Read(wxString::FromUTF8(key), wxString::FromUTF8(fallback)).utf8_string();
}

void writeText(const char* key, const std::string& value) {
    config().Write(wxString::FromUTF8(key), wxString::FromUTF8(value));
    config().Flush();
}

double readDouble(const char* key, double fallback) {
    double value = fallback;
    if (!config().Read(wxString::FromUTF8(key), &value, fallback) || !std::isfinite(value))
        return fallback;
    return value;
}

} // namespace

CloseAction Prefs::closeAction() {
    const auto text = readText(prefkeys::kCloseAction, "ask");
    if (text == "tray")
        return CloseAction::Tray;
    if (text == "exit")
        return CloseAction::Exit;
    return CloseAction::Ask;
}

void Prefs::setCloseAction(CloseAction action) {
    writeText(prefkeys::kCloseAction, action == CloseAction::Tray   ? "tray"
                                      : action == CloseAction::Exit ? "exit"
                                                                    : "ask");
}

bool Prefs::desktopNotifications() {
    return config().ReadBool(wxString::FromUTF8(prefkeys::kDesktopNotifications), true);
}

void Prefs::setDesktopNotifications(bool on) {
    config().Write(wxString::FromUTF8(prefkeys::kDesktopNotifications), on);
    config().Flush();
}

std::string Prefs::speechOutput() {
    return readText(prefkeys::kSpeechOutput, "");
}

void Prefs::setSpeechOutput(const std::string& name) {
    if (!name.empty())
        return writeText(prefkeys::kSpeechOutput, name);
    config().DeleteEntry(wxString::FromUTF8(prefkeys::kSpeechOutput), true);
    config().Flush();
}

std::string Prefs::audioOutput() {
    return readText(prefkeys::kAudioOutput, "");
}
void Prefs::setAudioOutput(const std::string& name) {
    writeText(prefkeys::kAudioOutput, name);
}

RecordingPrefs Prefs::recording() {
    RecordingPrefs prefs;
    prefs.microphone = readText(prefkeys::kMicrophone, "");
    prefs.mono = config().ReadBool(wxString::FromUTF8(prefkeys::kMono), false);
    prefs.level = static_cast<float>(std::clamp(readDouble(prefkeys::kLevel, 1.0), 0.0, 2.0));
    return prefs;
}

void RecordingPrefs::save() const {
    config().Write(wxString::FromUTF8(prefkeys::kMicrophone), wxString::FromUTF8(microphone));
    config().Write(wxString::FromUTF8(prefkeys::kMono), mono);
    config().Write(wxString::FromUTF8(prefkeys::kLevel), static_cast<double>(level));
    config().Flush();
}

float Prefs::playbackSpeed() {
    return static_cast<float>(readDouble(prefkeys::kSpeed, 1.0));
}

void Prefs::setPlaybackSpeed(float speed) {
    config().Write(wxString::FromUTF8(prefkeys::kSpeed), static_cast<double>(speed));
    config().Flush();
}

int Prefs::skipSeconds() {
    const long value = config().ReadLong(wxString::FromUTF8(prefkeys::kSkip), 10);
    return (value == 5 || value == 10 || value == 15 || value == 30) ? static_cast<int>(value) : 10;
}

void Prefs::setSkipSeconds(int seconds) {
    config().Write(wxString::FromUTF8(prefkeys::kSkip), static_cast<long>(seconds));
    config().Flush();
}

bool Prefs::soundEnabled(const std::string& name) {
    return config().ReadBool(wxString::FromUTF8(prefkeys::kSoundPrefix + name), true);
}

void Prefs::setSoundEnabled(const std::string& name, bool on) {
    config().Write(wxString::FromUTF8(prefkeys::kSoundPrefix + name), on);
    config().Flush();
}

namespace {
float clampVolume(double value) {
    if (!std::isfinite(value))
        return 1.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}
} // namespace

float Prefs::soundsVolume() {
    double value = 1.0;
    if (!config().Read(wxString::FromUTF8(prefkeys::kSoundsVolume), &value, 1.0))
        return 1.0f;
    return clampVolume(value);
}

void Prefs::setSoundsVolume(float volume) {
    config().Write(wxString::FromUTF8(prefkeys::kSoundsVolume), static_cast<double>(clampVolume(volume)));
    config().Flush();
}

bool Prefs::feedReversed(const std::string& kindName) {
    return config().ReadBool(wxString::FromUTF8(prefkeys::kFeedReversedPrefix + kindName), false);
}

void Prefs::setFeedReversed(const std::string& kindName, bool reversed) {
    config().Write(wxString::FromUTF8(prefkeys::kFeedReversedPrefix + kindName), reversed);
    config().Flush();
}

long Prefs::homeFeed(long fallback) {
    return config().ReadLong(wxString::FromUTF8(prefkeys::kHomeFeed), fallback);
}

void Prefs::setHomeFeed(long index) {
    config().Write(wxString::FromUTF8(prefkeys::kHomeFeed), index);
    config().Flush();
}

std::string Prefs::saveAudioFolder() {
    return config().Read(wxString::FromUTF8(prefkeys::kSaveAudioFolder), wxString()).utf8_string();
}

void Prefs::setSaveAudioFolder(const std::string& folder) {
    config().Write(wxString::FromUTF8(prefkeys::kSaveAudioFolder), wxString::FromUTF8(folder));
    config().Flush();
}

std::filesystem::path exeDir() {
    return std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
}

void installConfig(const std::string& appName) {
    const auto dir = platform::userConfigFolder(appName);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto file = wxString::FromUTF8((dir / (appName + ".conf")).string());
    delete wxConfigBase::Set(new wxFileConfig(wxString::FromUTF8(appName), wxString::FromUTF8(appName), file,
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}

} // namespace sonvela::app
