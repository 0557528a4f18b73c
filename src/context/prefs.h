#pragma once
// Typed accessors for the preferences in the toolkit's configuration object: the only road by which
// screens and services read or write them.
// Nothing is cached: every call reads or writes the configuration object, and setters flush at once.

#include <filesystem>
#include <functional>
#include <string>

namespace sonvela::app {

/// What closing the main window does.
enum class CloseAction { Ask = 0, Tray = 1, Exit = 2 };

/// The recording choices.
struct RecordingPrefs {
    std::string microphone; ///< empty: the system default device
    bool mono = false;
    float level = 1.0f; ///< gain, 1.0 unchanged

    /// Writes the three recording keys.
    void save() const;
};

namespace prefkeys {
inline constexpr const char* kCloseAction = "/Window/CloseAction";
inline constexpr const char* kDesktopNotifications = "/Announcements/DesktopNotifications";
inline constexpr const char* kSpeechOutput = "/Announcements/Output";
inline constexpr const char* kAudioOutput = "/Audio/Output";
inline constexpr const char* kMicrophone = "/Audio/Microphone";
inline constexpr const char* kMono = "/Audio/Mono";
inline constexpr const char* kLevel = "/Audio/Level";
inline constexpr const char* kSpeed = "/Player/Speed";
inline constexpr const char* kSkip = "/Player/Skip";
inline constexpr const char* kSoundsVolume = "/Sounds/Volume";
/// Followed by a sound's name: its switch.
inline constexpr const char* kSoundPrefix = "/Sounds/";
/// Followed by a feed kind's name: true shows that kind's feeds oldest first.
inline constexpr const char* kFeedReversedPrefix = "/Feeds/Reversed/";
/// The index of the last chosen Home feed.
inline constexpr const char* kHomeFeed = "/Home/Feed";
inline constexpr const char* kSaveAudioFolder = "/SaveAudio/Folder";
inline constexpr const char* kAudioFileFolder = "/Compose/AudioFolder";
} // namespace prefkeys

struct Prefs {
    static CloseAction closeAction();
    static void setCloseAction(CloseAction action);
    static bool desktopNotifications();
    static void setDesktopNotifications(bool on);
    static std::string speechOutput();
    static void setSpeechOutput(const std::string& name);
    static std::string audioOutput();
    static void setAudioOutput(const std::string& name);
    static RecordingPrefs recording();
    static float playbackSpeed();
    static void setPlaybackSpeed(float speed);
    static int skipSeconds();
    static void setSkipSeconds(int seconds);
    /// An interface sound's switch by its name, default on.
    static bool soundEnabled(const std::string& name);
    static void setSoundEnabled(const std::string& name, bool on);
    /// One volume for the interface sounds, clamped to 0..1, default 1.
    static float soundsVolume();
    static void setSoundsVolume(float volume);
    /// Whether feeds of the kind with that name show oldest first, default no.
    static bool feedReversed(const std::string& kindName);
    static void setFeedReversed(const std::string& kindName, bool reversed);
    /// The stored Home feed index as it stands (the page clamps it), `fallback` when none.
    static long homeFeed(long fallback);
    static void setHomeFeed(long index);
    /// The folder of the last saved audio file, empty before the first save.
    static std::string saveAudioFolder();
    static void setSaveAudioFolder(const std::string& folder);
    /// The folder an audio file to post was last chosen from, empty before the first choice.
    static std::string audioFileFolder();
    static void setAudioFileFolder(const std::string& folder);
};

/// The folder of the running executable, where the program's own data files lie.
std::filesystem::path exeDir();

/// What installing the configuration object found.
struct ConfigStart {
    bool kept = true;               ///< the folder takes the file: changes outlast the run
    std::filesystem::path setAside; ///< where a damaged file was moved; empty when none was
};

/// Installs the configuration object: `<appName>.conf` in `folder`. A file the toolkit can't read
/// whole is moved aside to `<appName>.conf.damaged` and the run starts from the defaults, so it is
/// neither reported at every start nor left unrepaired.
ConfigStart installConfig(const std::filesystem::path& folder, const std::string& appName);

/// Runs `notice` the first time a change can't be saved (a full or read-only folder); empty: nobody.
void onPreferencesNotKept(std::function<void()> notice);

} // namespace sonvela::app
