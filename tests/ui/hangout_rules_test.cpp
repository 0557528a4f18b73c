// The hangout screens' rules without a display: the person menu for each pair of ranks, volume
// rounding and steps, the mixer's rows and menus, the meter's scale and decay, and the level check.

#include "ui/hangouts/level_scale.h"
#include "ui/hangouts/mixer_rows.h"
#include "ui/hangouts/person_menu.h"
#include "ui/hangouts/room_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sonvela::ui {
namespace {

using hangout::HangoutPerson;
using hangout::SourceState;

/// The rights the session gives for these ranks (3 owner, 2 admin, 1 mod, 0 anyone else).
PersonRights rightsFor(int mine, const HangoutPerson& target) {
    const int theirs = hangout::roleRank(target);
    // Moderating and banning both need a strictly higher rank, so an admin facing an admin
    // compares 2 < 2 and gets neither. canManageRoles looks at the viewer's rank alone and is true
    // even on an admin's own row or for another admin. The menus expected there hold no role
    // items, so the menu can't offer them on this right alone. memberIsOwner also comes from the
    // viewer's rank, not the target's.
    return {.isMe = target.isMe,
            .canModerate = !target.isMe && mine > 0 && theirs < mine,
            .canBan = !target.isMe && !target.isOwner && mine >= 2 && theirs<mine, .canManageRoles = mine> 1,
            .memberIsOwner = mine == 3};
}

// Flattens a menu into one string, so a single comparison covers the labels, their order and the
// separators. Checks and enabled states don't appear in it and need their own assertions.
std::string menuText(const std::vector<PersonMenuItem>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : "|") +
               (item.action == PersonAction::Separator ? std::string("-") : item.label);
    return out;
}

HangoutPerson person(std::string role, bool onStage, bool hand, bool owner = false, bool me = false) {
    HangoutPerson p;
    p.identity = "p1";
    // The ampersand is there to be escaped: in a menu label a single one marks the access key, so
    // the volume item has to show it doubled, as "Sam && Co".
    p.name = "Sam & Co";
    p.role = std::move(role);
    p.onStage = onStage;
    p.handRaised = hand;
    p.isOwner = owner;
    p.isMe = me;
    return p;
}

// These five items are expected for everyone but oneself, whatever the ranks. The part after each
// tab is the shortcut text.
const std::string kListening = "Open &profile|&Volume for Sam && Co|Lou&der\tCtrl+Right|&Quieter\tCtrl+Left|"
                               "&Centred, in stereo";
// Starts with its own bar and separator, so it can be appended to any menu. kBan has no leading
// bar, so the cases write one before it.
const std::string kReport = "|-|Repor&t user\xE2\x80\xA6";
const std::string kBan = "Ba&n from hangout\xE2\x80\xA6";

TEST(PersonMenu, ItemsFollowBothRanksAndThePersonsPlace) {
    struct Case {
        const char* what;
        int mine;
        HangoutPerson target;
        std::string expected;
    };
    // The cases step through the rank comparison: below, equal and above. The last two reach the
    // same menu by different routes: one target has the isOwner flag, the other only the role
    // text, which still has to rank above an admin's 2.
    const Case cases[] = {
        {"my own row", 3, person("owner", true, false, true, true), "Open &profile"},
        {"a listener sees no moderation", 0, person("member", true, false), kListening + kReport},
        {"a mod, for a raised hand in the audience", 1, person("member", false, true),
         kListening + "|-|&Bring to stage|&Lower hand|&Remove from hangout" + kReport},
        {"a mod, for another mod", 1, person("mod", true, false), kListening + kReport},
        {"an admin, for a mod on stage", 2, person("mod", true, false),
         kListening + "|-|Move to &audience|Remove &moderator role|&Remove from hangout|" + kBan + kReport},
        {"an admin, for a listener", 2, person("member", false, false),
         kListening + "|-|&Bring to stage|Promote to &moderator|&Remove from hangout|" + kBan + kReport},
        {"an admin, for another admin", 2, person("admin", true, false), kListening + kReport},
        {"the owner, for an admin", 3, person("admin", true, false),
         kListening + "|-|Move to &audience|Remove adm&in|&Remove from hangout|" + kBan + kReport},
        {"the owner, for a listener", 3, person("member", false, false),
         kListening + "|-|&Bring to stage|Promote to &moderator|Make adm&in|&Remove from hangout|" + kBan +
             kReport},
        {"an admin, for the owner", 2, person("owner", true, false, true), kListening + kReport},
        {"the role text owner outranks an admin", 2, person("owner", false, false), kListening + kReport},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuText(personMenuItems(c.target, rightsFor(c.mine, c.target))), c.expected) << c.what;
}

TEST(PersonMenu, TheCentredItemCarriesTheCheckMark) {
    auto p = person("member", false, false);
    p.centred = true;
    const auto items = personMenuItems(p, rightsFor(0, p));
    // Index 4 is the last of the listening items. The assertion stops the test if the order
    // changes, so the check mark isn't read from a different item.
    ASSERT_EQ(items[4].action, PersonAction::Centred);
    EXPECT_TRUE(items[4].checked);
}

TEST(PersonVolume, RoundsHalvesAwayAndStepsWithinTheRange) {
    struct Case {
        float volume;
        int percent;
        int step;
        int next;
    };
    // The step starts from the rounded percent and the sum is held to 0 to 200: 0.994 gives 99,
    // then 109, while 200 + 10 stays at 200 and 5 - 10 stops at 0. 0.045 is the half case, 4.5
    // going to 5 where rounding to even would give 4. NaN counts as 100, so stepping still works
    // from it.
    const Case cases[] = {
        {0.994f, 99, +10, 109},
        {2.0f, 200, +10, 200},
        {0.0f, 0, -10, 0},
        {0.045f, 5, -10, 0},
        {1.0f, 100, -10, 90},
        {1.996f, 200, +10, 200},
        {std::nanf(""), 100, +10, 110},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(volumePercent(c.volume), c.percent) << c.volume;
        EXPECT_EQ(steppedPercent(volumePercent(c.volume), c.step), c.next) << c.volume;
    }
}

TEST(PersonVolume, ChoicesMarkOnlyTheCurrentValue) {
    const auto at100 = percentChoices(100);
    ASSERT_EQ(at100.size(), 8u);
    EXPECT_EQ(at100[4].second, "100%, current");
    EXPECT_EQ(at100[6].second, "150%");
    EXPECT_EQ(at100[7].first, 200) << "there is no 175";
    // Steps of ten can land on a volume such as 110 that the list doesn't offer. No label is
    // marked then, not even the nearest.
    for (const auto& [percent, label] : percentChoices(110))
        EXPECT_EQ(label.find("current"), std::string::npos) << label;
}

// The last argument says whether spatial audio is on. The caveat belongs only to centring while it
// is off; undoing the centring has the same wording without it.
TEST(PersonVolume, CentringIsSaidWithTheSpatialCaveat) {
    EXPECT_EQ(centredText("Sam", true, false), "Sam, centred, in stereo, when spatial audio is on");
    EXPECT_EQ(centredText("Sam", true, true), "Sam, centred, in stereo");
    EXPECT_EQ(centredText("Sam", false, false), "Sam, back in their place");
}

// Builds the mixer's input from name and state pairs, keeping their order. Only the name "player"
// makes an app source, and each source has a gain of 0.8, which is the 80% in the expected labels.
MixerInputs inputs(std::vector<std::pair<std::string, SourceState>> states, bool publishing = false,
                   bool muted = false) {
    MixerInputs in;
    in.publishing = publishing;
    in.micMuted = muted;
    for (const auto& [name, state] : states) {
        hangout::ExtraInput source;
        source.name = name;
        source.kind = name == "player" ? hangout::ExtraInput::Kind::App : hangout::ExtraInput::Kind::Device;
        source.gain = 0.8f;
        in.sources.push_back(source);
    }
    // The list is captured by copy because the function is called after this helper has returned
    // and its parameter is gone. Only a failed source gets a reason text, and a name not in the
    // list reads as Off.
    in.sourceState = [states](const std::string& name) {
        for (const auto& [n, s] : states)
            if (n == name)
                return std::pair{s, s == SourceState::Failed ? std::string("didn't start") : std::string()};
        return std::pair{SourceState::Off, std::string()};
    };
    return in;
}

std::vector<std::string> rowTexts(const MixerInputs& in) {
    std::vector<std::string> out;
    for (const auto& row : mixerRows(in))
        out.push_back(format::mixerRowLabel(row));
    return out;
}

TEST(MixerRows, TheMicrophoneComesFirstAndSourcesShowTheirState) {
    // Being off the stage is said in place of on or muted; the mute flag shows only while
    // publishing.
    EXPECT_EQ(rowTexts(inputs({})), std::vector<std::string>{"Microphone, 100%, not on stage"});
    EXPECT_EQ(rowTexts(inputs({}, true, true)), std::vector<std::string>{"Microphone, 100%, muted"});
    // One source for each state, in the order the rows must keep. For a failed source the reason
    // text itself stands as the state.
    EXPECT_EQ(
        rowTexts(inputs({{"Cable", SourceState::Off},
                         {"player", SourceState::NotRunning},
                         {"Second mic", SourceState::Opening},
                         {"Mixer desk", SourceState::Sending},
                         {"Broken", SourceState::Failed}},
                        true, false)),
        (std::vector<std::string>{"Microphone, 100%, on", "Cable, device, 80%, off",
                                  "player, app, 80%, not sending", "Second mic, device, 80%, opening",
                                  "Mixer desk, device, 80%, sending", "Broken, device, 80%, didn't start"}));
    const auto rows = mixerRows(inputs({{"Cable", SourceState::Off}}));
    // The prefix keeps the keys apart: a source that happened to be named "mic" would get
    // "source:mic" and not clash with the microphone's row.
    EXPECT_EQ(mixerKey(rows[0]), "mic");
    EXPECT_EQ(mixerKey(rows[1]), "source:Cable");
    EXPECT_TRUE(mixerRows(inputs({{"Cable", SourceState::Off}})) == rows) << "an unchanged rebuild is equal";
}

// Publishing and muted are passed apart from the row, so a test can vary them without building the
// rows again.
std::string mixerMenuText(const format::MixerEntry& row, bool publishing, bool muted) {
    std::string out;
    for (const auto& item : mixerMenuItems(row, publishing, muted))
        out += (out.empty() ? "" : "|") +
               (item.action == MixerAction::Separator ? std::string("-") : item.label);
    return out;
}

TEST(MixerRows, TheMenuOffersRemoveOnlyForSources) {
    const std::string tail = "&Level|Lou&der\tCtrl+Right|&Quieter\tCtrl+Left|&Check level";
    const std::string adds = "-|Add &input device\xE2\x80\xA6|Add &app playing sound\xE2\x80\xA6";
    const auto audience = mixerRows(inputs({{"Cable", SourceState::Off}}));
    // The mute flag is true here, yet no unmute item is expected, because publishing is false.
    EXPECT_EQ(mixerMenuText(audience[0], false, true), tail + "|" + adds) << "no mute off the stage";
    EXPECT_EQ(mixerMenuText(audience[1], false, true),
              "Turn &on\tSpace|" + tail + "|&Remove\tDelete|" + adds);
    const auto staged = mixerRows(inputs({{"Cable", SourceState::Sending}}, true, true));
    EXPECT_EQ(mixerMenuText(staged[0], true, true), "Un&mute microphone\tSpace|" + tail + "|" + adds);
    // The row was built as muted, but the argument says otherwise; the menu must follow the
    // argument.
    EXPECT_EQ(mixerMenuText(staged[0], true, false), "&Mute microphone\tSpace|" + tail + "|" + adds);
    EXPECT_EQ(mixerMenuText(staged[1], true, true), "Turn &off\tSpace|" + tail + "|&Remove\tDelete|" + adds);
}

TEST(MixerRows, SwitchingAndAddingAreSaidWithTheSourcesState) {
    struct Case {
        SourceState state;
        std::string switchedOn;
        std::string added;
        std::string addedWithoutExtras;
    };
    // Switching on mentions only sending and failure, while adding also tells of opening and of
    // not running. For NotRunning the last argument picks the advice: with extra sources on, it
    // sends once on the stage; with them off, the setting has to be turned on first.
    const Case cases[] = {
        {SourceState::Sending, "Cable on, sending", "Added Cable, sending", "Added Cable, sending"},
        {SourceState::Opening, "Cable on", "Added Cable, opening", "Added Cable, opening"},
        {SourceState::Failed, "Cable on, but it didn't open", "Added Cable, but it didn't open",
         "Added Cable, but it didn't open"},
        {SourceState::NotRunning, "Cable on", "Added Cable. It sends while you're on the stage.",
         "Added Cable. Turn on Send extra sources to send it."},
    };
    for (const auto& c : cases) {
        // The reason is passed for every state, which also checks that it is spoken only for
        // Failed.
        EXPECT_EQ(sourceSwitchedText("Cable", true, c.state, "didn't open"), c.switchedOn);
        EXPECT_EQ(sourceAddedText("Cable", c.state, "didn't open", true), c.added);
        EXPECT_EQ(sourceAddedText("Cable", c.state, "didn't open", false), c.addedWithoutExtras);
    }
    EXPECT_EQ(sourceSwitchedText("Cable", false, SourceState::Off, ""), "Cable off");
}

TEST(LevelScale, TheBarIsLinearInDecibelsOverSixty) {
    // The bar is 1 + 20 * log10(level) / 60, held to 0 to 1. A level of 0.5 is about -6.02
    // decibels, so 1 - 0.1003 gives 0.8997; 0.001 is -60 and just reaches 0. Zero, negative and
    // NaN levels have no usable logarithm and give an empty bar.
    const std::pair<float, float> cases[] = {
        {1.0f, 1.0f},   {2.0f, 1.0f},    {0.5f, 0.8997f}, {0.1f, 0.6667f}, {0.01f, 0.3333f},
        {0.001f, 0.0f}, {0.0001f, 0.0f}, {0.0f, 0.0f},    {-1.0f, 0.0f},   {std::nanf(""), 0.0f}};
    for (const auto& [level, bar] : cases)
        EXPECT_NEAR(levelToBar(level), bar, 0.0001f) << level;
}

TEST(LevelScale, TheMeterRisesAtOnceAndFallsByThirtyPercent) {
    MeterState meter;
    EXPECT_TRUE(meter.feed(1.0f));
    EXPECT_FLOAT_EQ(meter.level, 1.0f);
    EXPECT_TRUE(meter.hot);
    int calls = 0;
    // Each silent feed keeps 70% of the level. Twelve feeds leave 0.0138; the thirteenth would
    // leave about 0.0097 and goes to exactly 0 instead. The limit of 20 ends the loop if the decay
    // never gets there.
    while (meter.level > 0.0f && calls < 20) {
        meter.feed(0.0f);
        ++calls;
    }
    EXPECT_EQ(calls, 13) << "0.7, 0.49, ... 0.0138, then 0";
    EXPECT_FALSE(meter.hot);

    MeterState loud;
    loud.feed(0.95f);
    // The meter stores the bar position, not the raw level: 0.95 is about -0.446 decibels, hence
    // 0.9926. One silent feed takes that to 0.6948 and clears the hot mark at once.
    EXPECT_NEAR(loud.level, 0.9926f, 0.0001f);
    EXPECT_TRUE(loud.hot);
    loud.feed(0.0f);
    EXPECT_NEAR(loud.level, 0.6948f, 0.0001f);
    EXPECT_FALSE(loud.hot);

    MeterState steady;
    steady.feed(0.5f);
    // The result tells whether the meter needs drawing again. These two levels differ by only
    // about 0.00003 on the bar.
    EXPECT_FALSE(steady.feed(0.5001f)) << "a move under 0.005 draws nothing";
}

TEST(LevelCheck, RefusalsNameTheSourcesState) {
    EXPECT_EQ(levelCheckRefusal("Cable", SourceState::Off, ""), "Cable is off");
    EXPECT_EQ(levelCheckRefusal("Cable", SourceState::Failed, "didn't open"), "Cable didn't open");
    EXPECT_EQ(
        levelCheckRefusal("Cable", SourceState::NotRunning, ""),
        "Cable isn't sending. Extra sources send while you're on the stage, with Send extra sources on.");
    EXPECT_EQ(levelCheckRefusal("Cable", SourceState::Opening, ""), "Cable is still opening");
    // An empty text means there is no refusal, so the check can go ahead.
    EXPECT_EQ(levelCheckRefusal("Cable", SourceState::Sending, ""), "");
}

TEST(LevelCheck, TheResultCountsTheGainAndCapsAtFullScale) {
    struct Case {
        float peak;
        float gain;
        std::string text;
    };
    // The text is chosen from peak times gain: 0.3 x 2 is 0.6, about -4.4 decibels, said as -4.
    // 0.6 x 2 goes past full scale and gets the loud warning. That warning already applies at 0.95
    // but not at 0.9, which rounds to -1. A gain of zero or NaN reads as no input.
    const Case cases[] = {
        {0.3f, 2.0f, "Level -4 decibels"},
        {0.6f, 2.0f, "Very loud, may be clipping"},
        {0.8f, 0.0f, "Very quiet or no input"},
        {0.01f, 1.0f, "Level -40 decibels"},
        {0.9f, 1.0f, "Level -1 decibels"},
        {0.95f, 1.0f, "Very loud, may be clipping"},
        {0.5f, std::numeric_limits<float>::quiet_NaN(), "Very quiet or no input"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levelCheckResult(c.peak, c.gain), c.text) << c.peak << " x " << c.gain;
}

// The People list's state column says the microphone only of those on the stage, as the row does.
TEST(RosterRows, OnlyTheStageIsMutedOrUnmuted) {
    struct Case {
        bool owner, stage, hand, muted, speaking;
        const char* row;
        const char* state;
    };
    // A muted listener's microphone goes unsaid, but speaking is said on or off the stage. A
    // raised hand is dropped once the person is on the stage. The owner has a microphone state
    // even with the stage flag off, so a host counts as being there.
    const Case cases[] = {
        {false, false, false, false, false, "Lou, Listener", ""},
        {false, false, false, true, false, "Lou, Listener", ""},
        {false, false, true, false, false, "Lou, Listener, Hand raised", "Hand raised"},
        {false, false, false, false, true, "Lou, Listener, Currently speaking", "Speaking"},
        {false, true, false, true, false, "Lou, Speaker, Muted", "Muted"},
        {false, true, true, false, true, "Lou, Speaker, Unmuted, Currently speaking", "Unmuted, speaking"},
        {true, false, false, false, false, "Lou, Host, Unmuted", "Unmuted"},
    };
    for (const auto& c : cases) {
        RosterSource source;
        HangoutPerson lou;
        lou.identity = "lou";
        lou.name = "Lou";
        lou.isOwner = c.owner;
        lou.onStage = c.stage;
        lou.handRaised = c.hand;
        lou.muted = c.muted;
        lou.speaking = c.speaking;
        source.people = {lou};
        EXPECT_EQ(source.text(0).utf8_string(), c.row);
        // Column 2 is the state column. It uses shorter wording than the row text, and is empty
        // when there is nothing to say.
        EXPECT_EQ(source.cellText(0, 2).utf8_string(), c.state) << c.row;
    }
}

} // namespace
} // namespace sonvela::ui
