/*
 * Recognises a few fixed keys by code and exact modifiers, and turns shortcut texts into the
 * toolkit's flags and key code. parseAccelerator lowers the text, cuts it with tokens, gathers the
 * modifiers into flags and hands the one remaining token to parseAcceleratorKey; a failure at any
 * step gives an empty result, not a partial one. Nothing here keeps state between calls.
 */
#include "kit/keys.h"

#include <wx/accel.h>
#include <wx/defs.h>
#include <wx/event.h>

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Names must be lower case, as the lookup compares exactly. The array size has to match the
// entries: a spare slot would hold an empty name and code 0, which an empty token would match.
constexpr std::array<std::pair<std::string_view, int>, 24> kKeyNames{{
    {"left", WXK_LEFT},
    {"right", WXK_RIGHT},
    {"up", WXK_UP},
    {"down", WXK_DOWN},
    {"home", WXK_HOME},
    {"end", WXK_END},
    {"pageup", WXK_PAGEUP},
    {"pagedown", WXK_PAGEDOWN},
    {"space", 32},
    {"enter", 13},
    {"return", 13},
    {"escape", 27},
    {"esc", 27},
    {"tab", 9},
    {"backspace", 8},
    {"delete", 127},
    {"del", 127},
    {"insert", WXK_INSERT},
    {"applications", WXK_WINDOWS_MENU},
    {"menu", WXK_WINDOWS_MENU},
    {"comma", 44},
    {"period", 46},
    {"slash", 47},
    {"minus", 45},
}};

bool plain(const wxKeyEvent& event) {
    return !event.ControlDown() && !event.ShiftDown() && !event.AltDown() && !event.MetaDown();
}

// Splits at plus signs; a plus that ends the text right after a separator (or is the whole text) is
// itself the last token, so "ctrl++" is Control with the plus key.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            const bool last = i + 1 == text.size();
            if (last && current.empty()) {
                current.push_back('+');
                continue;
            }
            // Empty pieces are kept so that parseAccelerator can refuse them: "ctrl+" gives "ctrl"
            // and "", and "a++b" gives "a", "" and "b".
            out.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    out.push_back(current);
    return out;
}

} // namespace

bool isHelpKey(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_F1 && plain(event);
}

bool isRefreshKey(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_F5 && plain(event);
}

bool isContextMenuKey(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // F10 needs Shift and nothing else, so Ctrl+Shift+F10 is not taken.
    if (code == WXK_F10)
        return event.GetModifiers() == wxMOD_SHIFT;
    return (code == WXK_WINDOWS_MENU || code == WXK_MENU) && plain(event);
}

std::optional<int> parseAcceleratorKey(std::string_view token) {
    if (token.size() == 1) {
        const auto c = static_cast<unsigned char>(token[0]);
        // Letters come out upper case, as in the toolkit's key codes: "n" gives 78.
        if (std::isalnum(c))
            return std::toupper(c);
        return static_cast<int>(c);
    }
    if (token.size() >= 2 && token[0] == 'f') {
        bool digits = true;
        for (std::size_t i = 1; i < token.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(token[i]));
        if (digits) {
            long n = 0;
            // Stopping once n passes 24 keeps a long run of digits from overflowing. "f12" gives
            // WXK_F1 + 11, while "f0" and "f25" are refused below.
            for (std::size_t i = 1; i < token.size() && n <= 24; ++i)
                n = n * 10 + (token[i] - '0');
            if (n < 1 || n > 24)
                return std::nullopt;
            return WXK_F1 + static_cast<int>(n) - 1;
        }
    }
    for (const auto& [name, code] : kKeyNames) {
        if (name == token)
            return code;
    }
    return std::nullopt;
}

std::optional<AcceleratorSpec> parseAccelerator(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    AcceleratorSpec spec;
    bool haveKey = false;
    for (const auto& token : tokens(lower)) {
        if (token.empty())
            return std::nullopt;
        if (token == "ctrl" || token == "cmd" || token == "command" || token == "rawctrl" ||
            token == "control") {
            spec.flags |= wxACCEL_CTRL;
        } else if (token == "alt" || token == "option") {
            spec.flags |= wxACCEL_ALT;
        } else if (token == "shift") {
            spec.flags |= wxACCEL_SHIFT;
        } else {
            // A second key makes the whole text invalid, whereas a repeated modifier only sets the
            // same flag again.
            if (haveKey)
                return std::nullopt;
            const auto key = parseAcceleratorKey(token);
            if (!key)
                return std::nullopt;
            spec.keyCode = *key;
            haveKey = true;
        }
    }
    // Modifiers alone, such as "ctrl+shift", name no shortcut.
    if (!haveKey)
        return std::nullopt;
    return spec;
}

wxString acceleratorLabel(const AcceleratorSpec& spec) {
    return wxAcceleratorEntry(spec.flags, spec.keyCode).ToString();
}

} // namespace kit
