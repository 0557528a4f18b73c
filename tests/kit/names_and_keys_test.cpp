/*
 * Feeds plain values to the kit's text and key functions and compares what comes back, without
 * opening a window. Labels become control names and get their Alt letters, accelerator text
 * becomes wx flags with a key code, and hand-made key events are matched against help and refresh.
 * The last test covers a list of choices whose position 0 is the default, so each stored name sits
 * one place further on than in its vector.
 */
#include "kit/keys.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"

#include <gtest/gtest.h>
#include <wx/accel.h>

using kit::AcceleratorSpec;

// A run of spaces, dashes and underscores shrinks to one underscore and none is left at the ends,
// so "  Sign - in__now: " gives "sign_in_now". A label without ASCII letters or digits gives an
// empty name.
TEST(ControlNames, DerivedFromLabels) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"Load more", "load_more"},
        {"&Play", "play"},
        {"Actions\xE2\x80\xA6", "actions"},
        {"  Sign - in__now: ", "sign_in_now"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", ""}, // Cyrillic only
        {"!!!", ""},
        {"Volume 2", "volume_2"},
    };
    for (const auto& [label, expected] : cases) {
        EXPECT_EQ(kit::nameFromLabel(wxString::FromUTF8(label)), expected) << label;
    }
    // A name given outright wins over the label; the label is used only when that name is empty.
    EXPECT_EQ(kit::controlName("status", "Anything"), "status");
    EXPECT_EQ(kit::controlName("", "Anything else"), "anything_else");
}

// The buttons of a question box get letters of their own: one marked with "&" keeps its letter, each
// other takes its first letter or digit still free, case ignored; "&&" is an ampersand, no letter.
TEST(AltLetters, EachButtonOfABoxTakesALetterOfItsOwn) {
    struct Case {
        std::vector<const char*> labels;
        std::vector<const char*> expected;
    };
    // Marked letters are reserved before the others are handed out: "&Later" holds L although it
    // comes second, so "Leave" moves on to e. In the "Ab", "ba", "ab" case a and b are both gone
    // by the third label, which stays unmarked.
    const std::vector<Case> cases{
        {{"Delete", "Keep"}, {"&Delete", "&Keep"}},
        {{"Cancel invite", "Cancel"}, {"&Cancel invite", "C&ancel"}},
        {{"Leave", "&Later"}, {"L&eave", "&Later"}},
        {{"OK", "ok"}, {"&OK", "o&k"}},
        {{"&&Back", "Keep"}, {"&&&Back", "&Keep"}},
        {{"2 bots", "Cancel"}, {"&2 bots", "&Cancel"}},
        {{"\xE2\x80\xA6", "Stay"}, {"\xE2\x80\xA6", "&Stay"}},
        {{"Ab", "ba", "ab"}, {"&Ab", "&ba", "ab"}},
    };
    for (const auto& c : cases) {
        std::vector<wxString> labels;
        for (const char* label : c.labels)
            labels.push_back(wxString::FromUTF8(label));
        const auto marked = kit::withAltLetters(labels);
        // Must stop the test on a mismatch, because the loop below indexes `expected` by the size
        // of `marked`.
        ASSERT_EQ(marked.size(), c.expected.size());
        for (std::size_t i = 0; i < marked.size(); ++i)
            EXPECT_EQ(marked[i].utf8_string(), c.expected[i]) << c.labels[0] << " / " << c.labels[1];
    }
}

TEST(Accelerators, ParseToFlagsAndKeys) {
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> expected;
    };
    // A plus is the key itself when nothing else follows the separator, so "ctrl++" is Ctrl with
    // '+' while "ctrl+" has no key and fails. Spaces are not trimmed, and the twenty-digit F
    // number must be refused rather than overflow into a valid one.
    const std::vector<Case> cases{
        {"ctrl+shift+x", {{wxACCEL_CTRL | wxACCEL_SHIFT, 'X'}}},
        {"CTRL+X", {{wxACCEL_CTRL, 'X'}}},
        {"f5", {{0, WXK_F5}}},
        {"f24", {{0, WXK_F24}}},
        {"f25", std::nullopt},
        {"f0", std::nullopt},
        {"f99999999999999999999", std::nullopt},
        {"fx", std::nullopt},
        {"ctrl+", std::nullopt},
        {"ctrl+a+b", std::nullopt},
        {"shift", std::nullopt},
        {"ctrl++", {{wxACCEL_CTRL, '+'}}},
        {"+", {{0, '+'}}},
        {"esc", {{0, 27}}},
        {"escape", {{0, 27}}},
        {"applications", {{0, WXK_WINDOWS_MENU}}},
        {"menu", {{0, WXK_WINDOWS_MENU}}},
        {"alt+pagedown", {{wxACCEL_ALT, WXK_PAGEDOWN}}},
        {"option+comma", {{wxACCEL_ALT, ','}}},
        {"ctrl + x", std::nullopt},
        {"command+1", {{wxACCEL_CTRL, '1'}}},
    };
    for (const auto& c : cases) {
        const auto parsed = kit::parseAccelerator(c.text);
        // Once both sides agree on having a value, the one check of `parsed` below covers the
        // dereference of `expected` too.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->flags, c.expected->first) << c.text;
        EXPECT_EQ(parsed->keyCode, c.expected->second) << c.text;
    }
}

TEST(Accelerators, LabelIsTheToolkitForm) {
    EXPECT_EQ(kit::acceleratorLabel({wxACCEL_CTRL | wxACCEL_SHIFT, 'N'}), "Ctrl+Shift+N");
    EXPECT_EQ(kit::acceleratorLabel({0, WXK_F5}), "F5");
}

TEST(Keys, HelpAndRefreshOnlyWithoutModifiers) {
    wxKeyEvent f1(wxEVT_KEY_DOWN);
    f1.m_keyCode = WXK_F1;
    EXPECT_TRUE(kit::isHelpKey(f1));
    // The same event is used again, so the modifier is all that differs from the check before.
    f1.SetShiftDown(true);
    EXPECT_FALSE(kit::isHelpKey(f1));
    wxKeyEvent f5(wxEVT_KEY_DOWN);
    f5.m_keyCode = WXK_F5;
    EXPECT_TRUE(kit::isRefreshKey(f5));
    EXPECT_FALSE(kit::isHelpKey(f5));
    f5.SetControlDown(true);
    EXPECT_FALSE(kit::isRefreshKey(f5));
}

TEST(Choices, MapSelectionZeroToTheDefault) {
    // The repeated name shows that a lookup returns the first match: vector index 1, hence
    // position 2. An unknown name maps to 0, and positions outside 1 to 3 give an empty name.
    const std::vector<std::string> names{"speech-dispatcher", "espeak-ng", "espeak-ng"};
    const auto items = kit::choiceItems("System default", names);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "System default");
    EXPECT_EQ(items[2], "espeak-ng");
    EXPECT_EQ(kit::choiceIndex(names, ""), 0);
    EXPECT_EQ(kit::choiceIndex(names, "nvda"), 0);
    EXPECT_EQ(kit::choiceIndex(names, "espeak-ng"), 2);
    EXPECT_EQ(kit::choiceName(names, 0), "");
    EXPECT_EQ(kit::choiceName(names, -3), "");
    EXPECT_EQ(kit::choiceName(names, 1), "speech-dispatcher");
    EXPECT_EQ(kit::choiceName(names, 4), "");
}
