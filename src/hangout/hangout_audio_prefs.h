#pragma once
// The member's hangout audio choices in the configuration object under "/Hangouts": devices,
// speakers or headphones, echo cancellation, spatial audio, volumes, the microphone gain, the extra
// send sources, the mixer's shown state, and per person a volume and whether they are heard centred.
// Nothing is cached: every load reads the configuration object; every save writes and flushes.
// Reading never fails: a missing, unreadable or out-of-range value gives its default or nearest bound.
// UI thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::hangout {

namespace hangoutkeys {
inline constexpr const char* kInput = "/Hangouts/Input";
inline constexpr const char* kOutput = "/Hangouts/Output";
inline constexpr const char* kListeningOn = "/Hangouts/ListeningOn";
inline constexpr const char* kEcho = "/Hangouts/Echo";
inline constexpr const char* kSpatial = "/Hangouts/Spatial";
inline constexpr const char* kVolume = "/Hangouts/Volume";
inline constexpr const char* kMicGain = "/Hangouts/MicGain";
inline constexpr const char* kMixerShown = "/Hangouts/MixerShown";
inline constexpr const char* kExtraInputs = "/Hangouts/ExtraInputs";
inline constexpr const char* kCentred = "/Hangouts/Centred";
inline constexpr const char* kVolumes = "/Hangouts/Volumes";
} // namespace hangoutkeys

/// When echo cancellation runs: always, never, or while listening on speakers.
enum class EchoMode { Automatic = 0, On = 1, Off = 2 };

/// The six hangout audio choices.
struct HangoutAudioPrefs {
    std::string inputDevice;  ///< empty: the system's default input
    std::string outputDevice; ///< empty: the system's default output
    bool speakers = false;    ///< false: headphones
    EchoMode echo = EchoMode::Automatic;
    bool spatial = false;
    float volume = 1.0f; ///< 0..1

    bool operator==(const HangoutAudioPrefs&) const = default;
};

/// One extra source sent beside the microphone.
struct ExtraInput {
    enum class Kind { Device = 0, App = 1 };
    Kind kind = Kind::Device;
    std::string name;  ///< a capture device's name, or a program's file name; the source's key
    float gain = 1.0f; ///< 0..2
    bool enabled = true;

    bool operator==(const ExtraInput&) const = default;
};

HangoutAudioPrefs loadHangoutAudio();
/// Writes all six keys, defaults included.
void saveHangoutAudio(const HangoutAudioPrefs& prefs);

std::vector<ExtraInput> loadExtraInputs();
void saveExtraInputs(const std::vector<ExtraInput>& inputs);
/// The stored list's JSON text and its reading, apart from the configuration object.
std::string extraInputsText(const std::vector<ExtraInput>& inputs);
std::vector<ExtraInput> parseExtraInputs(const std::string& text);

float loadMicGain();
/// Deletes the entry when the gain is within 0.001 of 1.
void saveMicGain(float gain);

bool loadMixerShown();
void saveMixerShown(bool shown);

std::set<std::string> loadCentredPeople();
/// True stores; false deletes. An identity of "", "." or ".." is refused.
void savePersonCentred(const std::string& identity, bool centred);
std::map<std::string, float> loadPersonVolumes();
/// Deletes the entry when the volume is within 0.001 of 1. An identity of "", "." or ".." is refused.
void savePersonVolume(const std::string& identity, float volume);

/// The configuration key of one person's entry in a group: "/" and "%" in the identity are
/// percent-encoded, so every identity stays one direct entry; none for "", "." or "..".
std::optional<std::string> prefEntryKey(const std::string& group, const std::string& identity);
/// The identity an entry name stands for (the reverse of the escaping above).
std::string identityFromEntry(const std::string& entry);

} // namespace sonvela::hangout
