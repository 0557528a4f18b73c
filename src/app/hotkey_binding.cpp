/*
 * Converts hotkey bindings between stored text, shown text, toolkit key codes and X keysyms.
 * Reading, naming and validating a binding depend on one key table, built on first use, so a key
 * without a row there can be neither parsed nor written out; the keysym mapping keeps its own
 * ranges and switch and has to be extended alongside it. Parsing and validation are separate
 * steps: a binding can read well and still break the modifier rule. The tables are function-local
 * statics that stay unchanged once built, so pointers into them remain good while the program
 * runs.
 */
#include "app/hotkey_binding.h"

#include <cctype>

namespace sonvela::app {

namespace {

// The toolkit's key codes of the named keys (WXK_*); checked against the toolkit where it is included.
constexpr int kF1 = 340;
constexpr int kLeft = 314;
constexpr int kUp = 315;
constexpr int kRight = 316;
constexpr int kDown = 317;
constexpr int kHome = 313;
constexpr int kEnd = 312;
constexpr int kPageUp = 366;
constexpr int kPageDown = 367;
constexpr int kInsert = 322;
constexpr int kDelete = 127;
constexpr int kSpace = 32;

std::vector<KeyName> buildKeyNames() {
    // Names and labels live as long as the table: static storage for the generated ones.
    static const char* const letterNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                              "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                              "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const letterLabels[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                               "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                               "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const fNames[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                         "f7", "f8", "f9", "f10", "f11", "f12"};
    static const char* const fLabels[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                          "F7", "F8", "F9", "F10", "F11", "F12"};
    std::vector<KeyName> keys;
    // 26 letters, 10 digits, 12 function keys and 11 named keys make 59 rows, so the vector is
    // filled without growing.
    keys.reserve(59);
    // A letter's key code is its upper-case character: i = 2 gives 67, stored as "c" and shown as
    // "C".
    for (int i = 0; i < 26; ++i)
        keys.push_back({'A' + i, letterNames[i], letterLabels[i]});
    for (int i = 0; i < 10; ++i)
        keys.push_back({'0' + i, digits[i], digits[i]});
    // The codes of F1 to F12 run on from kF1, so i = 11 gives 351 for "f12".
    for (int i = 0; i < 12; ++i)
        keys.push_back({kF1 + i, fNames[i], fLabels[i]});
    keys.push_back({kLeft, "left", "Left"});
    keys.push_back({kRight, "right", "Right"});
    keys.push_back({kUp, "up", "Up"});
    keys.push_back({kDown, "down", "Down"});
    keys.push_back({kHome, "home", "Home"});
    keys.push_back({kEnd, "end", "End"});
    keys.push_back({kPageUp, "pageup", "Page Up"});
    keys.push_back({kPageDown, "pagedown", "Page Down"});
    keys.push_back({kInsert, "insert", "Insert"});
    keys.push_back({kDelete, "delete", "Delete"});
    keys.push_back({kSpace, "space", "Space"});
    return keys;
}

// Each word brings its own plus sign, and the fixed order of the tests decides the order of the
// modifiers, however they were typed. A key code without a row adds nothing, so the text then ends
// in a plus: modifiers 3 with an unknown key gives "ctrl+alt+" in the stored form.
std::string joined(const HotkeyBinding& binding, const char* const words[4], bool shown) {
    std::string text;
    if (binding.modifiers & kHotkeyCtrl)
        text += words[0];
    if (binding.modifiers & kHotkeyAlt)
        text += words[1];
    if (binding.modifiers & kHotkeyShift)
        text += words[2];
    if (binding.modifiers & kHotkeyWin)
        text += words[3];
    if (const auto* key = findKey(binding.keyCode))
        text += shown ? key->label : key->name;
    return text;
}

} // namespace

// The default keys are stored text and must use names from the key table, or parseBinding finds no
// binding for them: "right" is the arrow key, "r" the letter.
const std::vector<HotkeyDefinition>& hotkeyDefinitions() {
    static const std::vector<HotkeyDefinition> rows = {
        {GlobalAction::ShowHide, "ShowHide", "Show or hide Sonvela", "ctrl+alt+shift+r", true},
        {GlobalAction::PlayPause, "PlayPause", "Play or pause", "ctrl+alt+shift+p", false},
        {GlobalAction::Next, "Next", "Next in queue", "ctrl+alt+shift+right", false},
        {GlobalAction::Previous, "Previous", "Previous in queue", "ctrl+alt+shift+left", false},
        {GlobalAction::HangoutMute, "HangoutMute", "Mute or unmute microphone", "ctrl+alt+shift+m", false},
        {GlobalAction::HangoutVolumeUp, "HangoutVolumeUp", "Hangout volume up", "ctrl+alt+shift+up", false},
        {GlobalAction::HangoutVolumeDown, "HangoutVolumeDown", "Hangout volume down", "ctrl+alt+shift+down",
         false},
        {GlobalAction::ReadLast, "ReadLast", "Read the last announcement", "ctrl+alt+shift+l", false},
    };
    return rows;
}

const std::vector<KeyName>& keyNames() {
    static const std::vector<KeyName> keys = buildKeyNames();
    return keys;
}

// Compares codes row by row. The result points into the static table, so the caller neither owns
// nor frees it; null means the key can't be used for a hotkey.
const KeyName* findKey(int keyCode) {
    for (const auto& key : keyNames())
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

// Splits the text at the plus signs, gathers modifier bits and keeps the one remaining word as the
// key. "Ctrl+Alt+P" becomes "ctrl+alt+p", sets bits 2 and 1, keeps "p" and returns modifiers 3
// with key code 80. Blanks aren't trimmed, so "ctrl + p" fails: "ctrl " is taken as a key and " p"
// as a second one.
std::optional<HotkeyBinding> parseBinding(std::string_view text) {
    std::string lower(text);
    // The cast matters for bytes above 127: tolower is undefined for a negative char.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::int32_t modifiers = 0;
    std::optional<std::string> keyToken;
    std::size_t start = 0;
    while (true) {
        const auto plus = lower.find('+', start);
        const std::string token =
            lower.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        // Catches an empty text as well as a leading, doubled or trailing plus; "ctrl+" leaves an
        // empty last part.
        if (token.empty())
            return std::nullopt;
        // A modifier named twice sets the same bit again, and the key may stand anywhere, so
        // "p+ctrl+ctrl" reads like "ctrl+p".
        if (token == "ctrl" || token == "control")
            modifiers |= kHotkeyCtrl;
        else if (token == "alt")
            modifiers |= kHotkeyAlt;
        else if (token == "shift")
            modifiers |= kHotkeyShift;
        else if (token == "win" || token == "windows")
            modifiers |= kHotkeyWin;
        else if (keyToken)
            return std::nullopt;
        else
            keyToken = token;
        if (plus == std::string::npos)
            break;
        // After a trailing plus this equals the text's length, which substr still accepts; the
        // next turn sees the empty part.
        start = plus + 1;
    }
    if (!keyToken)
        return std::nullopt;
    for (const auto& key : keyNames())
        if (*keyToken == key.name)
            return HotkeyBinding{modifiers, key.keyCode};
    return std::nullopt;
}

bool isValidBinding(const HotkeyBinding& binding) {
    if (!findKey(binding.keyCode))
        return false;
    if (binding.modifiers & kHotkeyWin)
        return true;
    // Counts keys, not bit values: Shift alone has the value 4 but counts as 1 and is refused,
    // while Ctrl with Shift counts as 2 and passes.
    const int held = ((binding.modifiers & kHotkeyCtrl) ? 1 : 0) +
                     ((binding.modifiers & kHotkeyAlt) ? 1 : 0) +
                     ((binding.modifiers & kHotkeyShift) ? 1 : 0);
    return held >= 2;
}

std::string acceleratorText(const HotkeyBinding& binding) {
    static const char* const words[4] = {"ctrl+", "alt+", "shift+", "win+"};
    return joined(binding, words, false);
}

std::string displayLabel(const HotkeyBinding& binding) {
    static const char* const words[4] = {"Ctrl+", "Alt+", "Shift+", "Windows+"};
    return joined(binding, words, true);
}

// X names letter keys by their lower-case character, so 'P' (80) becomes 112.
std::uint32_t x11Keysym(int keyCode) {
    if (keyCode >= 'A' && keyCode <= 'Z')
        return static_cast<std::uint32_t>(keyCode - 'A' + 'a'); // XK_a..XK_z
    if (keyCode >= '0' && keyCode <= '9')
        return static_cast<std::uint32_t>(keyCode); // XK_0..XK_9
    // Both ranges are consecutive: F5 is code 344, four past kF1, and gives 0xffc2.
    if (keyCode >= kF1 && keyCode < kF1 + 12)
        return 0xffbeu + static_cast<std::uint32_t>(keyCode - kF1); // XK_F1..XK_F12
    // The toolkit and X number these keys in different orders, so an offset wouldn't work and each
    // key has its own case.
    switch (keyCode) {
    case kLeft:
        return 0xff51; // XK_Left
    case kUp:
        return 0xff52;
    case kRight:
        return 0xff53;
    case kDown:
        return 0xff54;
    case kHome:
        return 0xff50;
    case kEnd:
        return 0xff57;
    case kPageUp:
        return 0xff55; // XK_Prior
    case kPageDown:
        return 0xff56; // XK_Next
    case kInsert:
        return 0xff63;
    case kDelete:
        return 0xffff;
    case kSpace:
        return 0x20;
    default:
        return 0;
    }
}

std::string hotkeyConfigPath(std::string_view configKey, std::string_view valueName) {
    std::string path = "/Hotkeys/";
    path += configKey;
    path += '/';
    path += valueName;
    return path;
}

} // namespace sonvela::app
