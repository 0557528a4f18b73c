/*
 * Turns stored preferences into typed values and back through the toolkit's global configuration
 * object, which installConfig puts in place at the start. Getters repair what they can't use,
 * since the file may hold text from anywhere, while setters write and flush before they return.
 * Opening the file collects the toolkit's complaints; one complaint is enough to move the file
 * aside and open again. A failed flush is told once per configuration object, through a notice the
 * program may register, and not at all if the folder was already found to take no files.
 */
#include "context/prefs.h"

#include "platform/user_folders.h"

#include <spdlog/spdlog.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sonvela::app {
namespace {

// Get() makes a default configuration object when none is set, so installConfig must run before
// the first preference is read or written; otherwise that access goes to the toolkit's own file.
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

// Text such as "nan" or "inf" can parse as a number, and a NaN would pass through std::clamp
// unchanged, so callers get the fallback for anything not finite.
double readDouble(const char* key, double fallback) {
    double value = fallback;
    if (!config().Read(wxString::FromUTF8(key), &value, fallback) || !std::isfinite(value))
        return fallback;
    return value;
}

} // namespace

// Any text but the two exact words reads as Ask, including "Tray" with a capital, so a damaged
// value leads to a question rather than a silent exit.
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
    // An empty name removes the key, and its group too if nothing else is left there, so
    // speechOutput() then reads as if no choice had ever been made.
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
    // The gain is limited on reading, as save() stores it unchecked: a stored 3.5 comes back as
    // 2.0, a stored -1 as 0.0, and a missing one as 1.0.
    prefs.level = static_cast<float>(std::clamp(readDouble(prefkeys::kLevel, 1.0), 0.0, 2.0));
    return prefs;
}

// The three keys go out with a single flush, so the file is rewritten once for the whole set.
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
    // Only the four offered steps are accepted, and here rather than in the setter: a stored 7
    // reads as 10, and so does 0.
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
// Both reading and writing pass through here, so neither the file nor a caller can bring in a
// volume out of range: 1.7 becomes 1.0, -0.2 becomes 0.0. The finite check must come first,
// because clamping keeps a NaN.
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

std::string Prefs::audioFileFolder() {
    return config().Read(wxString::FromUTF8(prefkeys::kAudioFileFolder), wxString()).utf8_string();
}

void Prefs::setAudioFileFolder(const std::string& folder) {
    config().Write(wxString::FromUTF8(prefkeys::kAudioFileFolder), wxString::FromUTF8(folder));
    config().Flush();
}

std::filesystem::path exeDir() {
    return std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
}

namespace {

// Looked up at the moment a flush fails, so it may be registered before or after the configuration
// object is installed; while it is empty, a failure is only logged.
std::function<void()> g_notKept;

/// The toolkit's file configuration that tells, once, when a change could not be written.
class KeptConfig final : public wxFileConfig {
public:
    using wxFileConfig::wxFileConfig;
    bool Flush(bool currentOnly = false) override {
        const bool ok = wxFileConfig::Flush(currentOnly);
        if (!ok && !m_told) {
            // Set before the notice runs: a notice that itself saves a preference comes back into
            // Flush, and would otherwise call itself again on each failure.
            m_told = true;
            spdlog::warn("settings: preferences can't be kept: a change could not be written");
            if (g_notKept)
                g_notKept();
        }
        return ok;
    }
    // Marks the failure as already known, so later failed flushes still return false but neither
    // log nor notify.
    void told() { m_told = true; }

private:
    bool m_told = false;
};

/// Catches what the toolkit says while it reads the file: any complaint means the file is damaged.
class ReadingLog final : public wxLog {
public:
    std::vector<std::string> complaints;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        // The toolkit's levels grow as they get milder, so this keeps fatal errors, errors and
        // warnings and drops plain messages.
        if (level <= wxLOG_Warning)
            complaints.push_back(text.utf8_string());
    }
};

// The assertion handler is a plain function and can capture nothing, so it finds the current log
// here. Non-null only while openConfig runs, since it points at a local of that call.
ReadingLog* g_reading = nullptr;

/// A line the toolkit's reader does not expect (one without a key) trips one of its assertions,
/// whose box would stop the start: while reading, it is one more complaint.
void assertWhileReading(const wxString&, int, const wxString&, const wxString& condition, const wxString&) {
    if (g_reading)
        g_reading->complaints.push_back("unexpected line (" + condition.utf8_string() + ")");
}

// The toolkit reads the file inside the constructor, so the log target and the assertion handler
// must be in place before it and are put back right after. Both have to be restored before
// `reading` goes out of scope, or they would lead to a dead object.
std::unique_ptr<KeptConfig> openConfig(const std::string& appName, const std::filesystem::path& file,
                                       std::vector<std::string>& complaints) {
    ReadingLog reading;
    g_reading = &reading;
    wxLog* previousLog = wxLog::SetActiveTarget(&reading);
    const auto previousAssert = wxSetAssertHandler(assertWhileReading);
    auto config = std::make_unique<KeptConfig>(wxString::FromUTF8(appName), wxString::FromUTF8(appName),
                                               wxString::FromUTF8(file.string()), wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE);
    // A folder or device name is the member's text: "$HOME" in it stays "$HOME", never the folder.
    config->SetExpandEnvVars(false);
    wxSetAssertHandler(previousAssert);
    wxLog::SetActiveTarget(previousLog);
    g_reading = nullptr;
    complaints = std::move(reading.complaints);
    return config;
}

/// Whether a file can be made in `folder` now: the toolkit writes beside the file and renames.
bool takesFiles(const std::filesystem::path& folder) {
    // Succeeds for a folder that already exists too, so the error code is checked rather than the
    // return value, which is false in that case.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    const auto probe = folder / (".write-check-" + std::to_string(::getpid()));
    // A real file is made because permission bits don't tell of a read-only or full disk. O_EXCL
    // and O_NOFOLLOW make an existing file or link of that name a failure instead of opening it.
    // Process 4242 tries ".write-check-4242".
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    std::filesystem::remove(probe, ec);
    return true;
}

} // namespace

ConfigStart installConfig(const std::filesystem::path& folder, const std::string& appName) {
    ConfigStart start;
    // Asked before the file is opened, as this also creates the folder that the first save needs.
    start.kept = takesFiles(folder);
    const auto file = folder / (appName + ".conf");
    std::vector<std::string> complaints;
    auto config = openConfig(appName, file, complaints);
    if (!complaints.empty()) {
        std::error_code ec;
        auto aside = file;
        aside += ".damaged";
        config.reset(); // it may not write the damaged file back over itself
        // For the name "demo", demo.conf becomes demo.conf.damaged, replacing one left by an
        // earlier start. Only a successful move fills `setAside`, so a caller can rely on it
        // naming a real file.
        std::filesystem::rename(file, aside, ec);
        if (ec) {
            spdlog::error("settings: the preferences file was damaged and could not be set aside: {}",
                          ec.message());
        } else {
            spdlog::warn("settings: the preferences file was damaged ({}); set aside as {}",
                         complaints.front(), aside.string());
            start.setAside = aside;
        }
        // After a successful move there is no file, so this starts from the defaults. If the move
        // failed, the same file is read again and what could be parsed is used; its complaints are
        // dropped, having been logged above.
        std::vector<std::string> again;
        config = openConfig(appName, file, again);
    }
    if (!start.kept) {
        spdlog::warn("settings: preferences can't be kept: {} takes no files", folder.string());
        config->told(); // said once already, at the start
    }
    // Set() takes over the new object and returns the one before it, which is ours to delete;
    // deleting null is harmless on the first install.
    delete wxConfigBase::Set(config.release());
    return start;
}

// Replaces any earlier notice. A failure told before this call is not repeated to the new one.
void onPreferencesNotKept(std::function<void()> notice) {
    g_notKept = std::move(notice);
}

} // namespace sonvela::app
