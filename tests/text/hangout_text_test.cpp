/*
 * Pins the spoken and shown wording of live rooms: the row in the room list, the roster, the
 * mixer, chat lines and audio levels. Each label is built from a plain record, so the tests fill
 * in records by position and change one field at a time to see which part of the sentence moves.
 * Parts with nothing to say are left out, while odd numbers are mostly passed through as they are.
 * The last test covers the numeric side, where levels, percentages and raw samples are turned into
 * words or a yes or no.
 */
#include <vector>

#include "text/hangout_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::HangoutInfo;
using sdk::models::HangoutOccupancy;
using test::utc;

class HangoutText : public test::TextTest {};
SONVELA_TEXT_LOCALES(HangoutText);

TEST_P(HangoutText, RowsAndOccupancy) {
    // The audience is the first member and the stage the second, the reverse of the order in the
    // sentence: {3, 0} has nobody on stage. Only an empty stage gets words, "no one"; an empty
    // audience stays 0, and both at zero read as an empty room. Negative counts are not clamped.
    EXPECT_EQ(occupancyText(std::nullopt), "");
    EXPECT_EQ(occupancyText(HangoutOccupancy{0, 0}), "empty room");
    EXPECT_EQ(occupancyText(HangoutOccupancy{3, 0}), "no one on stage, 3 in audience");
    EXPECT_EQ(occupancyText(HangoutOccupancy{0, 2}), "2 on stage, 0 in audience");
    EXPECT_EQ(occupancyText(HangoutOccupancy{-1, -2}), "-2 on stage, -1 in audience");

    HangoutInfo info;
    info.title = " Late talk ";
    // A start time that cannot be parsed drops the whole "ago" part instead of failing the row.
    info.created_at = "never";
    EXPECT_EQ(hangoutRowLabel(info, utc(2024, 6, 1)), "Late talk, started by Unknown host");
    info.description = "   ";
    EXPECT_EQ(hangoutRowLabel(info, utc(2024, 6, 1)), "Late talk, started by Unknown host");
    // A blank title becomes "Hangout", and the description, trimmed, follows it. The start at
    // 23:55 is five minutes before the midnight passed as now, across a month boundary.
    info.title = "  ";
    info.description = " About owls ";
    info.owner.username = "nightowl";
    info.created_at = "2024-05-31T23:55:00Z";
    info.occupancy = HangoutOccupancy{5, 2};
    EXPECT_EQ(hangoutRowLabel(info, utc(2024, 6, 1)),
              "Hangout, About owls, started by nightowl 5 minutes ago, 2 on stage, 5 in audience");
}

TEST_P(HangoutText, RosterAndMixer) {
    // The role text wins over the host flag: with an empty role the flag gives "Host", but "mod"
    // gives "Moderator" on the same record. The raised hand, the third flag, is not mentioned for
    // someone on stage.
    RosterEntry owner{"Owl", "", true, true, true, true, true, 100, false};
    EXPECT_EQ(rosterRowLabel(owner), "Owl, Host, Muted, Currently speaking");
    owner.role = "mod";
    EXPECT_EQ(rosterRoleText(owner), "Moderator");
    owner.role = "admin";
    EXPECT_EQ(rosterRoleText(owner), "Admin");
    // "member" adds no word of its own, so the stage flag decides between Listener and Speaker.
    // Volume is spoken only when it differs from 100, which is why 50 and 0 appear here and the
    // host's 100 does not. Names are not trimmed.
    RosterEntry listener{" Fox ", "member", false, false, true, true, false, 50, true};
    EXPECT_EQ(rosterRowLabel(listener), " Fox , Listener, Hand raised, volume 50%, centred");
    RosterEntry speaker{"Bat", "", false, true, false, false, false, 0, false};
    EXPECT_EQ(rosterRowLabel(speaker), "Bat, Speaker, Unmuted, volume 0%");
    // Off the stage nothing is sent, whatever the record's mute says: no mute word at all.
    for (const bool muted : {true, false}) {
        RosterEntry audience{"Cat", "", false, false, false, muted, false, 100, false};
        EXPECT_EQ(rosterRowLabel(audience), "Cat, Listener");
        audience.speaking = true;
        EXPECT_EQ(rosterRowLabel(audience), "Cat, Listener, Currently speaking");
    }

    using K = MixerEntry::Kind;
    using S = MixerEntry::State;
    // A microphone ignores its name, while devices and apps put the name before their kind. For a
    // failed source the last field replaces "didn't open" when it is filled.
    EXPECT_EQ(mixerRowLabel({K::Microphone, "ignored", 80, S::NotOnStage, ""}),
              "Microphone, 80%, not on stage");
    EXPECT_EQ(mixerRowLabel({K::Device, "USB", 100, S::Sending, ""}), "USB, device, 100%, sending");
    EXPECT_EQ(mixerRowLabel({K::App, "Player", 35, S::Failed, ""}), "Player, app, 35%, didn't open");
    EXPECT_EQ(mixerRowLabel({K::App, "Player", -5, S::Failed, "Access denied"}),
              "Player, app, -5%, Access denied");
    const std::pair<S, const char*> words[] = {{S::On, "on"},
                                               {S::Muted, "muted"},
                                               {S::Off, "off"},
                                               {S::Ready, "not sending"},
                                               {S::Opening, "opening"}};
    for (const auto& [state, word] : words)
        EXPECT_EQ(mixerRowLabel({K::Microphone, "", 100, state, ""}),
                  std::string("Microphone, 100%, ") + word);
    EXPECT_EQ(chatLineText("Owl", " hi ", true), "You,  hi ");
    EXPECT_EQ(chatLineText("Owl", "hi", false), "Owl, hi");
}

TEST_P(HangoutText, LevelsPercentsAndSignal) {
    // Decibels are 20 * log10(level), rounded: 0.5 gives -6.02, so -6, and 0.9 gives -0.92, so -1.
    // Silence has no finite logarithm and NaN compares false with everything, so both need a
    // branch ahead of the formula.
    EXPECT_EQ(levelText(0.0f), "Very quiet or no input");
    EXPECT_EQ(levelText(0.01f), "Level -40 decibels");
    EXPECT_EQ(levelText(0.5f), "Level -6 decibels");
    EXPECT_EQ(levelText(0.9f), "Level -1 decibels");
    EXPECT_EQ(levelText(0.95f), "Very loud, may be clipping");
    EXPECT_EQ(levelText(std::nanf("")), "Very quiet or no input");
    EXPECT_EQ(percentText(std::nanf("")), "0%");
    EXPECT_EQ(percentText(1.0f), "100%");
    EXPECT_EQ(percentText(0.0f), "0%");
    EXPECT_EQ(percentText(1.5f), "150%");
    EXPECT_EQ(percentText(-0.05f), "-5%");
    // 0.125 is exact in binary, so this is a true half, 12.5, and it rounds up to 13.
    EXPECT_EQ(percentText(0.125f), "13%");
    EXPECT_EQ(deviceName(""), "system default");
    EXPECT_EQ(deviceName(" Mic "), " Mic ");

    // The cast picks the 16-bit overload, as a bare nullptr would not say which is meant. An empty
    // buffer has no signal.
    EXPECT_FALSE(hasSignal(static_cast<const std::int16_t*>(nullptr), 0));
    // The 16-bit threshold lies between 327 and 328, which is about 0.01 of full scale (328 /
    // 32768 = 0.01001), in line with the float samples below.
    const std::vector<std::int16_t> loud(7, 328), quiet(7, 327);
    EXPECT_TRUE(hasSignal(loud.data(), loud.size()));
    EXPECT_FALSE(hasSignal(quiet.data(), quiet.size()));
    const std::vector<float> f1(5, 0.011f), f2(5, 0.009f);
    EXPECT_TRUE(hasSignal(f1.data(), f1.size()));
    EXPECT_FALSE(hasSignal(f2.data(), f2.size()));
}

} // namespace
} // namespace sonvela::format
