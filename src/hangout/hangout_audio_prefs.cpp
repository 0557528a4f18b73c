/*
 * Loads and saves the hangout's sound settings through the application's wxConfig. Single settings
 * sit under fixed keys, the extra inputs are one JSON text, and per-person settings are one entry
 * each in a group, named by the escaped identity. Loading forgives bad values with defaults,
 * limits or by leaving an element out, while gains and volumes are saved as given. Each save ends
 * with a flush, so a change doesn't wait in memory.
 */
#include "hangout/hangout_audio_prefs.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <wx/config.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace sonvela::hangout {
namespace {

wxConfigBase& config() {
    return *wxConfigBase::Get();
}

wxString key(const char* k) {
    return wxString::FromUTF8(k);
}

std::string readPrefString(const char* k) {
    return config().Read(key(k), wxString()).utf8_string();
}

/// The stored number, or the fallback when missing, unreadable or not finite.
double readNumber(const wxString& k, double fallback) {
    double value = fallback;
    // The check for a finite value matters because clamp lets NaN through: each of its comparisons
    // with NaN is false.
    if (!config().Read(k, &value) || !std::isfinite(value))
        return fallback;
    return value;
}

float clampedNumber(const wxString& k, double fallback, double low, double high) {
    return static_cast<float>(std::clamp(readNumber(k, fallback), low, high));
}

// Gains and volumes this close to 1 count as the default and are stored by having no entry, so
// 0.9995 is not written.
bool nearOne(float value) {
    return std::fabs(value - 1.0f) < 0.001f;
}

// Only an entry that exists is deleted: asking for another one would leave its group behind, empty.
void deleteEntry(const wxString& k) {
    // The second argument also removes the group once its last entry is gone.
    if (config().HasEntry(k))
        config().DeleteEntry(k, true);
}

/// Calls the visitor with every direct entry of the group; the current path is restored after.
void forEachPrefEntry(const char* group, const std::function<void(wxConfigBase&, const wxString&)>& visitor) {
    auto& c = config();
    if (!c.HasGroup(key(group)))
        return;
    const wxString before = c.GetPath();
    // The visitor gets bare entry names, which resolve only while the path stands on the group.
    c.SetPath(key(group));
    // The names are gathered before any visit, so a visitor that changes entries can't upset the
    // walk, which goes by a running cookie.
    std::vector<wxString> names;
    wxString name;
    long cookie = 0;
    for (bool more = c.GetFirstEntry(name, cookie); more; more = c.GetNextEntry(name, cookie))
        names.push_back(name);
    for (const auto& n : names)
        visitor(c, n);
    c.SetPath(before);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// A slash in an identity would otherwise be taken as a group separator, and the percent sign is
// escaped too so that decoding has one answer: "a/b" becomes "a%2Fb", while a literal "a%2Fb"
// becomes "a%252Fb". Empty, "." and ".." get no key, as they can't name an entry in a path.
std::optional<std::string> prefEntryKey(const std::string& group, const std::string& identity) {
    if (identity.empty() || identity == "." || identity == "..")
        return std::nullopt;
    std::string out = group + "/";
    for (char c : identity) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

// Undoes the escaping of prefEntryKey. A percent sign without two hex digits after it is kept as
// it stands, so "50%" and "%zz" come back unchanged.
std::string identityFromEntry(const std::string& entry) {
    std::string out;
    for (size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == '%' && i + 2 < entry.size()) {
            const int hi = hexValue(entry[i + 1]);
            const int lo = hexValue(entry[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash; the two digits are then stepped
                // over.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += entry[i];
    }
    return out;
}

HangoutAudioPrefs loadHangoutAudio() {
    HangoutAudioPrefs p;
    p.inputDevice = readPrefString(hangoutkeys::kInput);
    p.outputDevice = readPrefString(hangoutkeys::kOutput);
    // Any text other than "speakers", a missing entry included, means headphones.
    p.speakers = readPrefString(hangoutkeys::kListeningOn) == "speakers";
    const auto echo = readPrefString(hangoutkeys::kEcho);
    // Likewise anything but "on" and "off" means automatic.
    p.echo = echo == "on" ? EchoMode::On : echo == "off" ? EchoMode::Off : EchoMode::Automatic;
    p.spatial = config().ReadBool(key(hangoutkeys::kSpatial), false);
    p.volume = clampedNumber(key(hangoutkeys::kVolume), 1.0, 0.0, 1.0);
    return p;
}

void saveHangoutAudio(const HangoutAudioPrefs& p) {
    auto& c = config();
    c.Write(key(hangoutkeys::kInput), wxString::FromUTF8(p.inputDevice));
    c.Write(key(hangoutkeys::kOutput), wxString::FromUTF8(p.outputDevice));
    // These words and the ones for echo must stay the same as those loadHangoutAudio compares
    // with, or a saved choice reads back as the default.
    c.Write(key(hangoutkeys::kListeningOn), wxString(p.speakers ? "speakers" : "headphones"));
    c.Write(key(hangoutkeys::kEcho), wxString(p.echo == EchoMode::On    ? "on"
                                              : p.echo == EchoMode::Off ? "off"
                                                                        : "automatic"));
    c.Write(key(hangoutkeys::kSpatial), p.spatial);
    c.Write(key(hangoutkeys::kVolume), static_cast<double>(p.volume));
    c.Flush();
}

std::string extraInputsText(const std::vector<ExtraInput>& inputs) {
    auto array = nlohmann::json::array();
    for (const auto& in : inputs)
        array.push_back({{"enabled", in.enabled},
                         {"gain", static_cast<double>(in.gain)},
                         {"kind", in.kind == ExtraInput::Kind::App ? "app" : "device"},
                         {"name", in.name}});
    // A name that is not valid UTF-8 must not stop the save: its bad bytes become U+FFFD.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<ExtraInput> parseExtraInputs(const std::string& text) {
    std::vector<ExtraInput> out;
    // With exceptions off, text that isn't JSON gives a discarded value. That is no array, so the
    // result is an empty list.
    const auto doc = nlohmann::json::parse(text, nullptr, false, false);
    if (!doc.is_array())
        return out;
    for (const auto& e : doc) {
        if (!e.is_object())
            continue;
        // An element whose members have the wrong type is left out; it never stops start-up.
        ExtraInput in;
        // A missing member keeps its default, but one of the wrong type drops the whole element: a
        // gain of "loud" loses the input, while a gain of 3 keeps it with the gain limited to 2.
        bool shaped = true;
        if (auto it = e.find("kind"); it != e.end()) {
            if (it->is_string())
                in.kind = it->get_ref<const std::string&>() == "app" ? ExtraInput::Kind::App
                                                                     : ExtraInput::Kind::Device;
            else
                shaped = false;
        }
        if (auto it = e.find("name"); it != e.end()) {
            if (it->is_string())
                in.name = it->get<std::string>();
            else
                shaped = false;
        }
        if (auto it = e.find("gain"); it != e.end()) {
            if (it->is_boolean())
                in.gain = it->get<bool>() ? 1.0f : 0.0f;
            else if (it->is_number())
                in.gain = static_cast<float>(std::clamp(it->get<double>(), 0.0, 2.0));
            else
                shaped = false;
        }
        if (auto it = e.find("enabled"); it != e.end()) {
            if (it->is_boolean())
                in.enabled = it->get<bool>();
            else
                shaped = false;
        }
        // An input without a name is left out as well, since nothing would say which device or
        // program it means.
        if (shaped && !in.name.empty())
            out.push_back(std::move(in));
    }
    return out;
}

std::vector<ExtraInput> loadExtraInputs() {
    return parseExtraInputs(readPrefString(hangoutkeys::kExtraInputs));
}

void saveExtraInputs(const std::vector<ExtraInput>& inputs) {
    config().Write(key(hangoutkeys::kExtraInputs), wxString::FromUTF8(extraInputsText(inputs)));
    config().Flush();
}

// Goes up to 2, twice the plain level, while the hangout's own volume stops at 1.
float loadMicGain() {
    return clampedNumber(key(hangoutkeys::kMicGain), 1.0, 0.0, 2.0);
}

void saveMicGain(float gain) {
    // Going back to 1 removes the entry instead of writing it, and loadMicGain then falls back to
    // 1. Other values are written without limits: a saved 3 is loaded as 2.
    if (nearOne(gain))
        deleteEntry(key(hangoutkeys::kMicGain));
    else
        config().Write(key(hangoutkeys::kMicGain), static_cast<double>(gain));
    config().Flush();
}

bool loadMixerShown() {
    return config().ReadBool(key(hangoutkeys::kMixerShown), false);
}

void saveMixerShown(bool shown) {
    config().Write(key(hangoutkeys::kMixerShown), shown);
    config().Flush();
}

std::set<std::string> loadCentredPeople() {
    std::set<std::string> out;
    forEachPrefEntry(hangoutkeys::kCentred, [&](wxConfigBase& c, const wxString& name) {
        // The name is relative to the group that forEachPrefEntry has made current. An entry that
        // holds false counts the same as no entry.
        if (c.ReadBool(name, false))
            out.insert(identityFromEntry(name.utf8_string()));
    });
    return out;
}

// Only true is ever written and switching off deletes the entry, so the group lists just the
// centred people.
void savePersonCentred(const std::string& identity, bool centred) {
    const auto k = prefEntryKey(hangoutkeys::kCentred, identity);
    if (!k) {
        spdlog::warn("hangout: a person's centring can't be stored under that identity");
        return;
    }
    if (centred)
        config().Write(wxString::FromUTF8(*k), true);
    else
        deleteEntry(wxString::FromUTF8(*k));
    config().Flush();
}

// Holds only people with a stored volume; anyone missing from the map is at the default of 1.
std::map<std::string, float> loadPersonVolumes() {
    std::map<std::string, float> out;
    forEachPrefEntry(hangoutkeys::kVolumes, [&](wxConfigBase&, const wxString& name) {
        // Decoding can bring two entry names together, such as "a%2Fb" and "a%2fb"; the one
        // visited later then wins.
        out[identityFromEntry(name.utf8_string())] = clampedNumber(name, 1.0, 0.0, 2.0);
    });
    return out;
}

// An identity that gives no key is reported and nothing is written. A volume near 1 deletes the
// person's entry, which loadPersonVolumes then leaves out of its map.
void savePersonVolume(const std::string& identity, float volume) {
    const auto k = prefEntryKey(hangoutkeys::kVolumes, identity);
    if (!k) {
        spdlog::warn("hangout: a person's volume can't be stored under that identity");
        return;
    }
    if (nearOne(volume))
        deleteEntry(wxString::FromUTF8(*k));
    else
        config().Write(wxString::FromUTF8(*k), static_cast<double>(volume));
    config().Flush();
}

} // namespace sonvela::hangout
