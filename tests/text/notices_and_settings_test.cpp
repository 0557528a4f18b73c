/*
 * Pins two text models: the parser for the third-party notices file and the rows of the settings
 * page. For notices, entry() writes blocks in the expected layout and parseNotices splits them
 * into an introduction and entries, with nextLine and trimView as its small helpers. For settings,
 * settingSections joins the fixed privacy rows, the service's definitions and the user's stored
 * values into titled sections, and privacyUpdate turns a changed privacy row back into a request.
 * Most input is built in memory, but one test reads the notices file from the build folder, so
 * that file has to be built first.
 */
#include <fstream>
#include <sstream>

#include "support/test_paths.h"
#include "text/notices.h"
#include "text/settings_model.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using nlohmann::json;
using sdk::models::SettingDefinition;
using sdk::models::UserSetting;

// Round brackets matter here: with braces the string would hold two characters, one with code 72
// and the rule character, instead of 72 repeats.
const std::string kEq(72, '=');
const std::string kDash(72, '-');

// The leading line end is part of the layout, because a separator counts only when it follows one.
// After it come name, version, licence, the dashed rule and the free text.
std::string entry(const std::string& name, const std::string& version, const std::string& licence,
                  const std::string& text) {
    return "\n" + kEq + "\n" + name + "\n" + version + "\n" + licence + "\n" + kDash + "\n" + text + "\n";
}

class NoticesText : public test::TextTest {};
SONVELA_TEXT_LOCALES(NoticesText);

TEST_P(NoticesText, ParsesEntriesAndSkipsMalformedOnes) {
    // Four blocks go in and two come out: the one with a blank name and the short one without its
    // remaining lines are dropped, and the entry after a bad block is still read. A missing
    // version is accepted, as "fmt" shows, and its title then has no comma.
    const std::string file =
        "  Intro line\nsecond\n" + entry("zlib", "1.2.13", "Zlib", "  Copyright\n\nmore  ") +
        entry("   ", "1", "MIT", "nameless") + entry("fmt", "", "MIT", "text") + "\n" + kEq + "\nshort block";
    const Notices n = parseNotices(file);
    EXPECT_EQ(n.intro, "Intro line\nsecond");
    ASSERT_EQ(n.entries.size(), 2u);
    EXPECT_EQ(n.entries[0], (Notice{"zlib", "1.2.13", "Zlib", "Copyright\n\nmore"}));
    EXPECT_EQ(noticeTitle(n.entries[0]), "zlib, 1.2.13");
    EXPECT_EQ(noticeTitle(n.entries[1]), "fmt");

    // Every line end is turned into CR LF, and the result must equal the LF one exactly. It is not
    // enough to recognise the separators: the blank lines inside the zlib text must lose their
    // carriage returns too.
    std::string crlf;
    for (char c : file)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Notices fromCrlf = parseNotices(crlf);
    EXPECT_EQ(fromCrlf.intro, n.intro);
    EXPECT_EQ(fromCrlf.entries, n.entries);
}

TEST_P(NoticesText, SeparatorOnlyAsAWholeLineAfterALineEnd) {
    // A first line of "=" has no line end before it and stays in the introduction.
    const std::string leading = kEq + "\nzlib\n1\nZlib\n" + kDash + "\ntext";
    EXPECT_TRUE(parseNotices(leading).entries.empty());
    // With no separator found, the whole file becomes the introduction.
    EXPECT_EQ(parseNotices(leading).intro, leading);

    // The rule must be exactly 72 characters; 71 and 73 are ordinary text. A longer line must not
    // match on its first or last 72.
    const std::string shortRule = "intro\n" + std::string(71, '=') + "\nzlib\n1\nZlib\n" + kDash + "\ntext";
    const std::string longRule = "intro\n" + std::string(73, '=') + "\nzlib\n1\nZlib\n" + kDash + "\ntext";
    EXPECT_TRUE(parseNotices(shortRule).entries.empty());
    EXPECT_TRUE(parseNotices(longRule).entries.empty());

    // The second of two separators in a row is read as a name, and its block is skipped.
    const std::string doubled = "intro\n" + kEq + entry("zlib", "1", "Zlib", "t");
    EXPECT_TRUE(parseNotices(doubled).entries.empty());
    EXPECT_EQ(parseNotices("").intro, "");
    EXPECT_TRUE(parseNotices("").entries.empty());
}

// nextLine leaves pos after the line end it consumed, and at the end of the text it parks pos at
// the size, even when pos started beyond it, as 99 becomes 3. At the end it returns an empty view.
TEST_P(NoticesText, LineHelpers) {
    std::size_t pos = 0;
    const std::string_view text = "a\nb";
    EXPECT_EQ(nextLine(text, pos), "a");
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(nextLine(text, pos), "b");
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(nextLine(text, pos), "");
    pos = 99;
    EXPECT_EQ(nextLine(text, pos), "");
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(trimView(" \t\na b\n\t "), "a b");
    // A carriage return is not trimmed, so it also shields the spaces next to it. Handling of CR
    // LF therefore cannot be left to trimView.
    EXPECT_EQ(trimView("\r x \r"), "\r x \r");
    EXPECT_EQ(trimView(" \n\t"), "");
}

TEST_P(NoticesText, ShippedFileListsTheLinkedLibraries) {
    // Binary mode keeps the bytes as they are on disk, so the parser sees the real line ends on
    // any platform.
    std::ifstream in(test::buildPath("bin/THIRD-PARTY-NOTICES.txt"), std::ios::binary);
    ASSERT_TRUE(in) << test::buildPath("bin/THIRD-PARTY-NOTICES.txt");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const Notices n = parseNotices(buffer.str());
    EXPECT_FALSE(n.intro.empty());
    std::vector<std::string> names;
    // An entry whose block was damaged may parse with an empty field, so each field is checked and
    // the failure names the entry.
    for (const auto& e : n.entries) {
        EXPECT_FALSE(e.version.empty()) << e.name;
        EXPECT_FALSE(e.licence.empty()) << e.name;
        EXPECT_FALSE(e.text.empty()) << e.name;
        names.push_back(e.name);
    }
    // Names are compared whole, so renaming a library in the notices file has to be matched here.
    // Additional entries do no harm.
    for (const char* wanted :
         {"wxWidgets (GTK)", "libcurl", "OpenSSL", "nlohmann/json", "{fmt}", "spdlog", "zlib"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
}

class SettingsModel : public test::TextTest {};
SONVELA_TEXT_LOCALES(SettingsModel);

SettingDefinition definition(std::string key, std::string type, std::string label = "Label") {
    SettingDefinition d;
    d.key = std::move(key);
    d.value_type = std::move(type);
    d.label = std::move(label);
    return d;
}

// Definitions pass through in a fixed order of checks: support for this client, then whether the
// key was already taken, then whether the kind can be shown. The repeated keys depend on that
// order. Sections appear in the order of their first visible row, after the profile's privacy
// rows, so "Misc" never appears because all its definitions are dropped.
TEST_P(SettingsModel, EveryKindOnOnePage) {
    std::vector<SettingDefinition> defs;
    defs.push_back(definition("playback.autoplay", "bool", "Autoplay"));
    defs.back().description = "Play the next voxlet.";
    defs.back().default_value = true;
    defs.push_back(definition("privacy.default_visibility", "enum", "Default visibility"));
    defs.back().enum_options = std::vector<std::string>{"public", "followers"};
    // An empty label falls back to the option's own value, so the choices read "Public" and
    // "followers".
    defs.back().enum_labels = std::vector<std::string>{"Public", ""};
    defs.push_back(definition("playback.volume", "int", "Volume"));
    // Both bounds together make a slider. With only one, as in the two definitions that follow,
    // the row is a number field that keeps the bound it has.
    defs.back().int_min = 0;
    defs.back().int_max = 100;
    defs.push_back(definition("playback.skip", "int", "Skip seconds"));
    defs.back().int_min = 1;
    defs.push_back(definition("playback.rate", "float", "Rate"));
    defs.back().float_max = 2.5;
    defs.push_back(definition("profile.signature", "string", "Signature"));
    defs.push_back(definition("misc.colour", "rgb"));                             // unknown type
    // This enum is dropped, yet its key is already taken, which is why the bool with the same key
    // further down is dropped as well.
    defs.push_back(definition("misc.empty", "enum"));                             // enum without options
    defs.push_back(definition("privacy.who_can_message", "enum", "Server copy")); // the profile row stands in
    defs.back().enum_options = std::vector<std::string>{"x"};
    defs.push_back(definition("misc.empty", "bool")); // repeat of a dropped key
    defs.push_back(definition("beta.thing", "bool"));
    // Version 3 is refused and 2 accepted. An unsupported definition is skipped before its key is
    // taken, so the second "beta.thing" can still be shown.
    defs.back().min_settings_version = 3;
    defs.push_back(definition("beta.thing", "bool", "Second")); // shown: the first was never marked
    defs.back().min_settings_version = 2;
    defs.push_back(definition("phone.only", "bool"));
    // Platform names are matched exactly, so "Desktop" does not count and the row is dropped.
    // "web" is accepted below, and an empty list sets no limit.
    defs.back().platforms = std::vector<std::string>{"ios", "Desktop"};
    defs.push_back(definition("web.ok", "bool"));
    defs.back().platforms = std::vector<std::string>{"ios", "web"};
    defs.push_back(definition("nodot", "bool"));
    defs.back().platforms = std::vector<std::string>{};
    // With nothing before the dot, the row lands in a section whose title is empty, the last one
    // in the list.
    defs.push_back(definition(".hidden", "bool"));

    std::vector<UserSetting> values(3);
    values[0].key = "playback.volume";
    values[0].value = 40;
    values[1].key = "playback.autoplay";
    values[1].value = nullptr; // null falls back to the default
    values[2].key = "playback.volume";
    values[2].value = 99; // only the first entry counts

    const auto sections = settingSections(privacyRows(true, std::nullopt), defs, values);
    std::vector<std::string> titles;
    for (const auto& s : sections)
        titles.push_back(s.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Privacy", "Playback", "Profile", "Beta", "Web", "Nodot", ""}));

    const auto& privacy = sections[0].rows;
    // Two rows come from the profile and one from the definitions. The service's copy of
    // who_can_message is gone because the profile row took the key first, and onProfile tells the
    // two sources apart.
    ASSERT_EQ(privacy.size(), 3u);
    EXPECT_EQ(privacy[0].key, "privacy.require_follow_approval");
    EXPECT_EQ(privacy[0].title, "Private account");
    EXPECT_EQ(privacy[0].description, "Require approval for new followers.");
    EXPECT_EQ(privacy[0].kind, SettingKind::Toggle);
    EXPECT_EQ(privacy[0].value, json(true));
    EXPECT_TRUE(privacy[0].onProfile);
    EXPECT_EQ(privacy[1].title, "Who can message you");
    EXPECT_EQ(privacy[1].description, "Choose who can start a new conversation with you.");
    EXPECT_EQ(privacy[1].optionLabels,
              (std::vector<std::string>{"Everyone", "Followers", "People you follow", "No one"}));
    // privacyRows was given no stored choice, so the first option stands in for it.
    EXPECT_EQ(privacy[1].value, json("everyone"));
    EXPECT_EQ(privacy[2].kind, SettingKind::Choice);
    EXPECT_EQ(privacy[2].optionLabels, (std::vector<std::string>{"Public", "followers"}));
    EXPECT_EQ(privacy[2].value, json("public")); // no value, no default: the first option
    EXPECT_FALSE(privacy[2].onProfile);

    const auto& playback = sections[1].rows;
    ASSERT_EQ(playback.size(), 4u);
    EXPECT_EQ(playback[0].kind, SettingKind::Toggle);
    EXPECT_EQ(playback[0].description, "Play the next voxlet.");
    EXPECT_EQ(playback[0].value, json(true));
    EXPECT_EQ(playback[1].kind, SettingKind::Slider);
    EXPECT_EQ(playback[1].value, json(40));
    EXPECT_EQ(playback[1].min, 0.0);
    EXPECT_EQ(playback[1].max, 100.0);
    EXPECT_EQ(playback[2].kind, SettingKind::Number);
    EXPECT_EQ(playback[2].min, 1.0);
    EXPECT_FALSE(playback[2].max);
    // Without a stored value or a default the row carries false even when it is a number or a text
    // field, so code that reads the value must check its type first. Only a choice gets its first
    // option instead.
    EXPECT_EQ(playback[2].value, json(false));
    EXPECT_EQ(playback[3].kind, SettingKind::Number);
    EXPECT_FALSE(playback[3].min);
    EXPECT_EQ(playback[3].max, 2.5);
    EXPECT_EQ(sections[2].rows[0].kind, SettingKind::Text);
    EXPECT_EQ(sections[2].rows[0].value, json(false));
    EXPECT_EQ(sections[2].rows[0].description, "");
    EXPECT_EQ(sections[3].rows.size(), 1u);
    EXPECT_EQ(sections[3].rows[0].title, "Second");
}

// The version is an upper check only, so a negative one passes. Platform names are not trimmed,
// and "desktop " fails.
TEST_P(SettingsModel, SupportAndTitles) {
    auto d = definition("a.b", "bool");
    EXPECT_TRUE(isSettingSupported(d));
    d.min_settings_version = -5;
    EXPECT_TRUE(isSettingSupported(d));
    d.platforms = std::vector<std::string>{"desktop"};
    EXPECT_TRUE(isSettingSupported(d));
    d.platforms = std::vector<std::string>{"desktop "};
    EXPECT_FALSE(isSettingSupported(d));
    // The title is the part of the key before the first dot, or the whole key without one, with
    // its first letter raised if it is ASCII. The UTF-8 bytes of an accented letter must stay
    // untouched, since changing one byte by itself would break the character.
    EXPECT_EQ(sectionTitle("privacy.default_visibility"), "Privacy");
    EXPECT_EQ(sectionTitle("volume"), "Volume");
    EXPECT_EQ(sectionTitle("9lives.x"), "9lives");
    EXPECT_EQ(sectionTitle("\xC3\xA9t\xC3\xA9.x"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(sectionTitle(".x"), "");
    EXPECT_EQ(sectionTitle(""), "");
}

// The unit is read from the end of the key, so "a.seconds_left" has none. Something must stand
// before the suffix, and a value of 1 takes the singular.
TEST_P(SettingsModel, SliderValuesSayTheirUnit) {
    EXPECT_EQ(settingValueText("playback.skip_seconds", 10), "10 seconds");
    EXPECT_EQ(settingValueText("playback.skip_seconds", 1), "1 second");
    EXPECT_EQ(settingValueText("notifications.digest_hours", 24), "24 hours");
    EXPECT_EQ(settingValueText("a.wait_minutes", 0), "0 minutes");
    EXPECT_EQ(settingValueText("audio.level", -3), "-3") << "no unit in the key";
    EXPECT_EQ(settingValueText("_seconds", 5), "5") << "a suffix alone is no unit";
    EXPECT_EQ(settingValueText("a.seconds_left", 5), "5");
}

TEST_P(SettingsModel, ChoiceIndexAndPrivacyUpdate) {
    const auto rows = privacyRows(false, std::string("no_one"));
    EXPECT_EQ(rows[0].value, json(false));
    EXPECT_EQ(rows[1].value, json("no_one"));
    // The index counts from 0 through everyone, followers, people_you_follow and no_one. A value
    // that is not among the options, or is not a string, selects index 0 rather than failing, so a
    // control always has a valid selection.
    EXPECT_EQ(choiceIndex(rows[1], json("people_you_follow")), 2);
    EXPECT_EQ(choiceIndex(rows[1], json("nobody")), 0);
    EXPECT_EQ(choiceIndex(rows[1], json(3)), 0);

    // Only the field belonging to the changed row is set, and unset fields are absent from the
    // JSON. Otherwise saving one privacy setting would overwrite the other.
    sdk::models::UpdateProfileRequest expected;
    expected.who_can_message = "no_one";
    EXPECT_EQ(privacyUpdate(rows[1], json("no_one")), expected);
    EXPECT_EQ(json(privacyUpdate(rows[1], json("no_one"))), json::parse(R"({"who_can_message":"no_one"})"));
    expected = {};
    expected.require_follow_approval = true;
    EXPECT_EQ(privacyUpdate(rows[0], json(true)), expected);
    // EXPECT_THROW can check only the type, so the exception is caught by hand to look at its id
    // and message. Error 302 is the JSON library's wrong-type error: null is refused and not read
    // as false, which here would open a private account.
    try {
        privacyUpdate(rows[0], json(nullptr));
        ADD_FAILURE() << "no type error";
    } catch (const json::type_error& e) {
        EXPECT_EQ(e.id, 302);
        EXPECT_NE(std::string(e.what()).find("type must be boolean, but is null"), std::string::npos);
    }
    EXPECT_THROW(privacyUpdate(rows[1], json(1)), json::type_error);
}

TEST_P(SettingsModel, ParseNumberInEveryLocale) {
    struct Case {
        const char* text;
        std::optional<json> expected;
    };
    // The decimal sign is a point whatever the locale, so "1,5" is refused and "2.5" is read.
    // Whole values become integers, so "1.0" gives 1 and "9e15" stays exact, but "1e16" is kept as
    // a float. Leading blanks may include a tab, while only spaces may trail. Words for infinity
    // and NaN, leftover characters and overflow such as "1e400" give nullopt.
    const Case cases[] = {
        {"  12  ", json(12)},  {"1.0", json(1)},        {"1e3", json(1000)},
        {"2.5", json(2.5)},    {"-0", json(0)},         {"9e15", json(9000000000000000LL)},
        {"1e16", json(1e16)},  {"-3.25", json(-3.25)},  {"+4", json(4)},
        {"", std::nullopt},    {"   ", std::nullopt},   {"12abc", std::nullopt},
        {"1 2", std::nullopt}, {"abc", std::nullopt},   {"1,5", std::nullopt},
        {"\t5", json(5)},      {"5\t", std::nullopt},   {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parseNumber(c.text);
        EXPECT_EQ(got, c.expected) << "'" << c.text << "'";
        // The JSON library treats 12 and 12.0 as equal, so the comparison above would accept a
        // float for a whole number. The stored type has to be compared separately.
        if (got && c.expected) {
            EXPECT_EQ(got->type(), c.expected->type()) << c.text;
        }
    }
}

} // namespace
} // namespace sonvela::format
