/*
 * Checks the hotkey key table, the parser, the two text forms, the validity rule, the action
 * defaults and the X11 keysyms against fixed expectations. A binding is a modifier mask plus a key
 * code: parseBinding builds it from text, acceleratorText writes the stored form and displayText
 * the form shown to the member. Parsing and validity are separate steps, so a text can parse into
 * a binding that isValidBinding then refuses.
 */
#include "app/global_hotkeys.h"
#include "app/hotkey_binding.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <optional>
#include <set>
#include <string>

using namespace sonvela::app;

namespace {

// Leaves out kHotkeyWin, so cases using this mask never pass the validity rule on account of the
// Windows key.
constexpr int kKeysAll3 = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;

// Positions are part of the contract: letters fill 0 to 25, digits 26 to 35, F1 to F12 36 to 47,
// and the other named keys run up to Space at 58. A key inserted in the middle shifts every later
// index checked here.
TEST(HotkeyKeys, TableHoldsEveryKeyOnceInOrder) {
    const auto& keys = keyNames();
    ASSERT_EQ(keys.size(), 59u);
    EXPECT_EQ(keys[0].keyCode, 'A');
    EXPECT_STREQ(keys[0].name, "a");
    EXPECT_STREQ(keys[25].label, "Z");
    EXPECT_EQ(keys[26].keyCode, '0');
    EXPECT_EQ(keys[36].keyCode, WXK_F1);
    EXPECT_STREQ(keys[47].name, "f12");
    EXPECT_EQ(keys[47].keyCode, WXK_F12);
    EXPECT_EQ(keys[58].keyCode, WXK_SPACE);
    // A set drops duplicates, so a code or name used twice would leave fewer than 59 entries at
    // the end.
    std::set<int> codes;
    std::set<std::string> names;
    for (const auto& key : keys) {
        codes.insert(key.keyCode);
        names.insert(key.name);
        // Every stored name reads back as its own key.
        const auto parsed = parseBinding(std::string("ctrl+alt+") + key.name);
        // Must be an ASSERT: the next line dereferences the optional, which is empty when parsing
        // fails.
        ASSERT_TRUE(parsed) << key.name;
        EXPECT_EQ(parsed->keyCode, key.keyCode) << key.name;
        EXPECT_NE(x11Keysym(key.keyCode), 0u) << key.name;
    }
    EXPECT_EQ(codes.size(), 59u);
    EXPECT_EQ(names.size(), 59u);
    EXPECT_EQ(findKey(WXK_F13), nullptr);
    EXPECT_EQ(findKey('a'), nullptr) << "letters use the upper-case code";
}

// Modifiers may come in any order, case or number, as repeats merge into the mask, but exactly one
// key is needed. An empty piece refuses the whole text: "ctrl++alt+r" splits into ctrl, nothing,
// alt, r. Spaces aren't trimmed, and the shown label "Page Up" is no stored name.
TEST(HotkeyKeys, ParsesStoredTexts) {
    struct Case {
        const char* text;
        std::optional<HotkeyBinding> binding;
    };
    const Case cases[] = {
        {"ctrl+alt+shift+r", HotkeyBinding{kKeysAll3, 'R'}},
        {"Control+Windows+F5", HotkeyBinding{kHotkeyCtrl | kHotkeyWin, WXK_F5}},
        {"r+ctrl+alt", HotkeyBinding{kHotkeyCtrl | kHotkeyAlt, 'R'}},
        {"ctrl+ctrl+alt+pagedown", HotkeyBinding{kHotkeyCtrl | kHotkeyAlt, WXK_PAGEDOWN}},
        {"win+space", HotkeyBinding{kHotkeyWin, WXK_SPACE}},
        {"ctrl+r", HotkeyBinding{kHotkeyCtrl, 'R'}}, // parses; the validity rule is separate
        {"r", HotkeyBinding{0, 'R'}},
        {"ctrl+alt+shift+", std::nullopt},
        {"ctrl++alt+r", std::nullopt},
        {"+ctrl+alt+r", std::nullopt},
        {"", std::nullopt},
        {"ctrl+alt+a+b", std::nullopt},
        {"ctrl+alt+shift", std::nullopt},
        {"ctrl+alt+shift+page up", std::nullopt},
        {"ctrl+alt+shift+pgup", std::nullopt},
        {" ctrl+alt+r", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBinding(c.text), c.binding) << '"' << c.text << '"';
}

// The Windows key is enough alone, as in win+f5, while a lone Ctrl or Alt is not; alt+shift+1
// passes with two. All three modifiers still fail with F13, since the key itself has no row.
TEST(HotkeyKeys, ValidityAndBothTextForms) {
    struct Case {
        HotkeyBinding binding;
        bool valid;
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {{kKeysAll3, 'R'}, true, "ctrl+alt+shift+r", "Ctrl+Alt+Shift+R"},
        {{kHotkeyCtrl | kHotkeyWin, WXK_F5}, true, "ctrl+win+f5", "Ctrl+Windows+F5"},
        {{kHotkeyWin, WXK_F5}, true, "win+f5", "Windows+F5"},
        {{kKeysAll3, WXK_PAGEUP}, true, "ctrl+alt+shift+pageup", "Ctrl+Alt+Shift+Page Up"},
        {{kHotkeyAlt | kHotkeyShift, '1'}, true, "alt+shift+1", "Alt+Shift+1"},
        {{kHotkeyWin, WXK_SPACE}, true, "win+space", "Windows+Space"},
        {{kHotkeyAlt, 'X'}, false, "alt+x", "Alt+X"},
        {{kHotkeyCtrl, 'R'}, false, "ctrl+r", "Ctrl+R"},
        {{0, WXK_DELETE}, false, "delete", "Delete"},
        {{kKeysAll3, WXK_F13}, false, "ctrl+alt+shift+", "Ctrl+Alt+Shift+"}, // no row: modifiers alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidBinding(c.binding), c.valid) << c.stored;
        EXPECT_EQ(acceleratorText(c.binding), c.stored);
        EXPECT_EQ(displayText(c.binding), wxString::FromUTF8(c.shown));
    }
}

// Each row's position equals its action's enum value, so reordering either one alone breaks this
// test. The config keys are spelled out because they form the settings path, and renaming one
// would orphan what is stored under it.
TEST(HotkeyKeys, ActionTableDefaultsParseAndAreValid) {
    const auto& rows = hotkeyDefinitions();
    ASSERT_EQ(rows.size(), 8u);
    const char* const keys[] = {"ShowHide",        "PlayPause",         "Next",    "Previous", "HangoutMute",
                                "HangoutVolumeUp", "HangoutVolumeDown", "ReadLast"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(rows[i].action), i);
        EXPECT_STREQ(rows[i].configKey, keys[i]);
        const auto binding = parseBinding(rows[i].defaultKeys);
        ASSERT_TRUE(binding) << rows[i].defaultKeys;
        EXPECT_TRUE(isValidBinding(*binding));
        EXPECT_EQ(acceleratorText(*binding), rows[i].defaultKeys) << "defaults are in the stored form";
        // Only the first row, ShowHide, starts switched on.
        EXPECT_EQ(rows[i].defaultOn, i == 0);
    }
    EXPECT_EQ(hotkeyConfigPath("ShowHide", "Keys"), "/Hotkeys/ShowHide/Keys");
}

// Letters map to the lower-case keysym, so 'A' (0x41) gives 0x61. Function keys run on without
// gaps: F12 is 0xffbe + 11 = 0xffc9. Zero means the key has no row in the table.
TEST(HotkeyKeys, X11KeysymsOfTheNamedKeys) {
    struct Case {
        int keyCode;
        std::uint32_t keysym;
    };
    const Case cases[] = {{'A', 0x61},
                          {'Z', 0x7a},
                          {'0', 0x30},
                          {'9', 0x39},
                          {WXK_F1, 0xffbe},
                          {WXK_F12, 0xffc9},
                          {WXK_LEFT, 0xff51},
                          {WXK_UP, 0xff52},
                          {WXK_RIGHT, 0xff53},
                          {WXK_DOWN, 0xff54},
                          {WXK_HOME, 0xff50},
                          {WXK_END, 0xff57},
                          {WXK_PAGEUP, 0xff55},
                          {WXK_PAGEDOWN, 0xff56},
                          {WXK_INSERT, 0xff63},
                          {WXK_DELETE, 0xffff},
                          {WXK_SPACE, 0x20},
                          {WXK_F13, 0},
                          {'a', 0}};
    for (const auto& c : cases)
        EXPECT_EQ(x11Keysym(c.keyCode), c.keysym) << c.keyCode;
}

} // namespace
