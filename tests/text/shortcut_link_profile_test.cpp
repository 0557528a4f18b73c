/*
 * These tests fix how shortcuts are split and worded per platform, how links, file names and
 * extensions are taken from text, and which profile edits are accepted and sent. Most are tables
 * of input and expected output, run in a loop that prints the input when a row fails. In the
 * profile part the same before and after pair serves two steps: checkProfileEdit reports the first
 * field that may not be changed that way, and profileUpdate builds the request from the changed
 * fields. Lengths are counted in different units, so the tables use characters of several byte
 * lengths to tell those units apart.
 */
#include "text/link_text.h"
#include "text/profile_edit.h"
#include "text/shortcut_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

class ShortcutText : public test::TextTest {};
SONVELA_TEXT_LOCALES(ShortcutText);

TEST_P(ShortcutText, SplitAndName) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(splitShortcut("ctrl+shift+n"), (Pieces{"ctrl", "shift", "n"}));
    // Plus is both the separator and a possible key. After a separator a final plus is the key
    // itself, as it is when it stands alone, while a single trailing plus as in "ctrl+" only ends
    // the piece before it.
    EXPECT_EQ(splitShortcut("ctrl++"), (Pieces{"ctrl", "+"}));
    EXPECT_EQ(splitShortcut("ctrl+"), (Pieces{"ctrl"}));
    EXPECT_EQ(splitShortcut("+"), (Pieces{"+"}));
    EXPECT_EQ(splitShortcut(""), Pieces{});

    struct Case {
        const char* text;
        int platform;
        const char* spoken;
        const char* label;
    };
    // Platform 1 speaks "ctrl" as Command and "alt" as Option, while "rawctrl" and "control" stay
    // Control there. On platform 0 the label is the text exactly as written, even "rawctrl+a", and
    // only the spoken form is reworded. Number 7 has no wording of its own: it gets Control, but
    // its label is respelled, "CTRL+F5" to "Ctrl+F5".
    const Case cases[] = {
        {"Ctrl+R", 0, "Control R", "Ctrl+R"},
        {"Ctrl+R", 1, "Command R", "Cmd+R"},
        {"ctrl+shift+n", 0, "Control Shift n", "ctrl+shift+n"},
        {"ctrl+shift+n", 1, "Command Shift n", "Cmd+Shift+n"},
        {"Alt+Enter", 1, "Option Return", "Option+Return"},
        {"Alt+Enter", 0, "Alt Enter", "Alt+Enter"},
        {"rawctrl+a", 1, "Control a", "Control+a"},
        {"rawctrl+a", 0, "Control a", "rawctrl+a"},
        {"ctrl++", 0, "Control +", "ctrl++"},
        {"CTRL+F5", 7, "Control F5", "Ctrl+F5"},
        {"Control+Escape", 1, "Control Escape", "Control+Escape"},
        {"", 1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spokenShortcut(c.text, c.platform), c.spoken) << c.text << " on " << c.platform;
        EXPECT_EQ(shortcutLabel(c.text, c.platform), c.label) << c.text << " on " << c.platform;
    }
    // Called directly, shortcutText rewords on platform 0 too. Leaving the written text alone
    // there is therefore something shortcutLabel adds.
    EXPECT_EQ(shortcutText("rawctrl+a", 0, false), "Ctrl+a");
    // Key names are matched without regard to case and come back in one fixed spelling.
    EXPECT_EQ(keyName("ShIfT", 1, false), "Shift");
}

class LinkText : public test::TextTest {};
SONVELA_TEXT_LOCALES(LinkText);

TEST_P(LinkText, ExtractLinks) {
    using Links = std::vector<std::string>;
    struct Case {
        std::string text;
        Links links;
    };
    // Closing punctuation is cut before duplicates are compared, so the first row yields one link
    // although its second copy ends in a full stop. A scheme is found in any case and even glued
    // to a word, but it needs something after it. No-break and ideographic spaces end a link,
    // while angle brackets and quotes do not. The row ending in a lone \xC2 has half a character
    // at the end, which must be kept without reading further.
    const Case cases[] = {
        {"see https://a.example/x and https://a.example/x.", {"https://a.example/x"}},
        {"(see https://a.example/path).", {"https://a.example/path"}},
        {"https://a.example/wiki/Foo_(bar)", {"https://a.example/wiki/Foo_(bar"}},
        {"bare https:// here", {}},
        {"HTTP://Loud.Example/Path", {"HTTP://Loud.Example/Path"}},
        {"gluedhttp://b.example", {"http://b.example"}},
        {"https://a.example/x\xC2\xA0next", {"https://a.example/x"}},
        {"https://a.example/x\xE3\x80\x80next", {"https://a.example/x"}},
        {"https://a.example/x<b>\"q\"", {"https://a.example/x<b>\"q\""}},
        {"one http://a.example two https://b.example/?q=1!", {"http://a.example", "https://b.example/?q=1"}},
        {"https://a.example/x\xC2", {"https://a.example/x\xC2"}},
        {"", {}},
        {"http:/", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractLinks(c.text), c.links) << c.text;
    EXPECT_TRUE(isLinkBreak("\xEF\xBB\xBF", 0));
    // The test for a break may need three bytes. With only two left it has to answer no and not
    // look past the end.
    EXPECT_FALSE(isLinkBreak("\xE2\x80", 0)); // cut short by the end
    EXPECT_FALSE(isLinkBreak("\x80", 0));
    EXPECT_FALSE(startsLink("http:/", 0));
    // The text has 7 characters, so 8 is already beyond its end; the answer is no, not an
    // out-of-range read.
    EXPECT_FALSE(startsLink("http://", 8));
}

TEST_P(LinkText, EscapeLink) {
    // Control characters, quotes and \x7F are percent-encoded. Blanks and existing percent signs
    // stay, so "%20" does not become "%2520".
    EXPECT_EQ(escapeLink("https://a.example/a\tb\"c d%20\x7F\x01"), "https://a.example/a%09b%22c d%20%7F%01");
    // Bytes above \x7F pass through unchanged, which keeps UTF-8 characters whole.
    EXPECT_EQ(escapeLink("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(escapeLink(""), "");
}

TEST_P(LinkText, SafeFileName) {
    // Three bytes per character separates the two length limits. 150 letters are cut to 100
    // characters, but 100 of these would take 300 bytes and are cut to 66, which is 198 bytes; a
    // 67th would make 201. The cut falls between whole characters.
    const std::string threeByte = "\xE2\x82\xAC";
    std::string hundredEuros;
    for (int i = 0; i < 100; ++i)
        hundredEuros += threeByte;
    std::string sixtySix;
    for (int i = 0; i < 66; ++i)
        sixtySix += threeByte;
    struct Case {
        std::string title, name;
    };
    // Characters that file names can't hold become blanks, runs of blanks shrink to one, and
    // blanks and dots at the ends go. If nothing is left, the fallback is used. Names that Windows
    // reserves for devices get " audio" added, in any case and after the dots are gone: "Com3."
    // becomes "Com3 audio". Only the whole name counts, so "console" and "COM10" stay.
    const Case cases[] = {
        {"Morning walk", "Morning walk"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
        {"  lots   of \t blanks  ", "lots of blanks"},
        {"..name..", "name"},
        {"/:*?. . ", "Sonvela audio"},
        {"", "Sonvela audio"},
        {std::string(150, 'x'), std::string(100, 'x')},
        {hundredEuros, sixtySix},
        {"aux", "aux audio"},
        {"Com3.", "Com3 audio"},
        {"nul.txt", "nul.txt audio"},
        {"COM10", "COM10"},
        {"COM0", "COM0"},
        {"LPT9", "LPT9 audio"},
        {"console", "console"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(c.title, "Sonvela audio"), c.name) << c.title;
    // The fallback comes back exactly as given, slash and outer blanks included, so the caller has
    // to pass one that is already usable as a file name.
    EXPECT_EQ(safeFileName("///", " odd/fallback "), " odd/fallback ");
    // The length follows from the first byte of a character alone.
    EXPECT_EQ(utf8Length(0x41), 1u);
    EXPECT_EQ(utf8Length(0xC3), 2u);
    EXPECT_EQ(utf8Length(0xE2), 3u);
    EXPECT_EQ(utf8Length(0xF0), 4u);
}

TEST_P(LinkText, ExtensionFromUrl) {
    struct Case {
        const char* address;
        const char* ext;
    };
    // Query and fragment are cut off first, then only the part after the last slash is searched,
    // so the dot in "v1.2" does not count. The last dot decides, and the result is in lower case.
    // It must have one to five letters or digits after the dot: ".abcde" passes, "abcdef" and
    // "o-g" do not. A name that merely begins with a dot has no extension.
    const Case cases[] = {
        {"https://cdn.example/a/Track.MP3?sig=1", ".mp3"},
        {"https://cdn.example/a/file.tar.gz", ".gz"},
        {"https://cdn.example/a/.hidden", ""},
        {"https://cdn.example/a/name.", ""},
        {"https://cdn.example/a/name.abcdef", ""},
        {"https://cdn.example/a/name.abcde", ".abcde"},
        {"https://cdn.example/v1.2/name", ""},
        {"https://cdn.example/a/name.o-g", ""},
        {"https://cdn.example/a/voice.ogg#t=3", ".ogg"},
        {"clip.opus", ".opus"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionFromUrl(c.address), c.ext) << c.address;
}

class ProfileEdit : public test::TextTest {};
SONVELA_TEXT_LOCALES(ProfileEdit);

TEST_P(ProfileEdit, ChecksInOrder) {
    // One character, four UTF-8 bytes and two UTF-16 units. 25 of them make 50 units and just fit
    // a display name; 26 make 52 and do not. Counting bytes or characters would give a different
    // answer for one of the two rows.
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string emoji25, emoji26;
    for (int i = 0; i < 25; ++i)
        emoji25 += emoji;
    emoji26 = emoji25 + emoji;
    // The order is username, display name, pronouns, bio, website. The rows below repeat these
    // values and change one field each, apart from the first and last rows.
    const ProfileFields before{"nightowl", "Night Owl", "she/her", "Bio", "https://owl.example"};
    struct Case {
        const char* name;
        ProfileFields after;
        std::optional<FieldError> error;
    };
    const FieldError badUser{"username", "A username needs 3 to 20 letters, numbers or underscores."};
    const FieldError badName{"full_name", "A display name needs 2 to 50 characters."};
    const std::vector<Case> cases = {
        {"unchanged", before, std::nullopt},
        {"user 2", {"ab", "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user 21", {std::string(21, 'a'), "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user blank", {"night owl", "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user hyphen", {"night-owl", "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user accent", {"nacht\xC3\xA9ule", "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user cleared", {"", "Night Owl", "she/her", "Bio", "https://owl.example"}, badUser},
        {"user ok", {"night_owl_3", "Night Owl", "she/her", "Bio", "https://owl.example"}, std::nullopt},
        {"name removed",
         {"nightowl", "", "she/her", "Bio", "https://owl.example"},
         FieldError{"full_name", "Your display name can't be removed yet, only changed."}},
        {"name 1", {"nightowl", "N", "she/her", "Bio", "https://owl.example"}, badName},
        {"name 50",
         {"nightowl", std::string(50, 'n'), "she/her", "Bio", "https://owl.example"},
         std::nullopt},
        {"name 51", {"nightowl", std::string(51, 'n'), "she/her", "Bio", "https://owl.example"}, badName},
        {"name 25 emoji", {"nightowl", emoji25, "she/her", "Bio", "https://owl.example"}, std::nullopt},
        {"name 26 emoji", {"nightowl", emoji26, "she/her", "Bio", "https://owl.example"}, badName},
        {"pronouns removed",
         {"nightowl", "Night Owl", "", "Bio", "https://owl.example"},
         FieldError{"pronouns", "Your pronouns can't be removed yet, only changed."}},
        {"pronouns 32",
         {"nightowl", "Night Owl", std::string(32, 'p'), "Bio", "https://owl.example"},
         std::nullopt},
        {"pronouns 33",
         {"nightowl", "Night Owl", std::string(33, 'p'), "Bio", "https://owl.example"},
         FieldError{"pronouns", "Pronouns can be up to 32 characters."}},
        {"bio removed",
         {"nightowl", "Night Owl", "she/her", "", "https://owl.example"},
         FieldError{"bio", "Your bio can't be removed yet, only changed."}},
        {"bio 240",
         {"nightowl", "Night Owl", "she/her", std::string(240, 'b'), "https://owl.example"},
         std::nullopt},
        {"bio 241",
         {"nightowl", "Night Owl", "she/her", std::string(241, 'b'), "https://owl.example"},
         FieldError{"bio", "A bio can be up to 240 characters."}},
        {"website removed",
         {"nightowl", "Night Owl", "she/her", "Bio", ""},
         FieldError{"website", "Your website can't be removed yet, only changed."}},
        {"website ftp",
         {"nightowl", "Night Owl", "she/her", "Bio", "ftp://owl.example"},
         FieldError{"website", "A website needs to start with https://."}},
        {"website caps",
         {"nightowl", "Night Owl", "she/her", "Bio", "HTTPS://owl.example"},
         FieldError{"website", "A website needs to start with https://."}},
        {"website plain", {"nightowl", "Night Owl", "she/her", "Bio", "owl.example"}, std::nullopt},
        {"website no scheme", {"nightowl", "Night Owl", "she/her", "Bio", "://owl.example"}, std::nullopt},
        {"website https", {"nightowl", "Night Owl", "she/her", "Bio", "https://new.example"}, std::nullopt},
        {"first of several", {"x", "N", "", "", "ftp://x"}, badUser},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkProfileEdit(before, c.after), c.error) << c.name;

    // An unchanged value passes however it looks.
    const ProfileFields odd{"a b", "N", std::string(40, 'p'), "", "ftp://x"};
    EXPECT_EQ(checkProfileEdit(odd, odd), std::nullopt);
}

TEST_P(ProfileEdit, UpdateAndHelpers) {
    // The website starts out empty, so the change below adds a value and does not replace one.
    const ProfileFields before{"nightowl", "Night Owl", "she/her", "Bio", ""};
    EXPECT_EQ(profileUpdate(before, before), sdk::models::UpdateProfileRequest{});
    ProfileFields after = before;
    after.fullName = "Owl";
    // The emptied bio is missing from the expected request: an update carries only fields that
    // changed and are not empty. This matches checkProfileEdit, which refuses to remove a bio.
    after.bio = "";
    after.website = "https://owl.example";
    sdk::models::UpdateProfileRequest expected;
    expected.full_name = "Owl";
    expected.website = "https://owl.example";
    EXPECT_EQ(profileUpdate(before, after), expected);

    sdk::models::Profile p;
    p.username = "nightowl";
    p.full_name = " Night ";
    p.website = "owl.example";
    // Absent values become empty strings, and the name keeps its blanks. Trimming it here would
    // make an untouched field look different from the stored one.
    EXPECT_EQ(profileFieldsOf(p), (ProfileFields{"nightowl", " Night ", "", "", "owl.example"}));

    EXPECT_EQ(utf16Length(""), 0u);
    // 1 + 1 + 1 + 2 = 5 units, for characters of one, two, three and four bytes.
    EXPECT_EQ(utf16Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
    // A scheme starts with a letter and may go on with letters, digits, plus, hyphen and dot. A
    // leading digit, a blank or nothing at all before "://" means there is no scheme.
    EXPECT_TRUE(hasUrlScheme("a+b-c.d://x"));
    EXPECT_FALSE(hasUrlScheme("1http://x"));
    EXPECT_FALSE(hasUrlScheme("ht tp://x"));
    EXPECT_FALSE(hasUrlScheme("://"));
    EXPECT_TRUE(isValidUsername("abc"));
    EXPECT_FALSE(isValidUsername("ab"));
}

} // namespace
} // namespace sonvela::format
