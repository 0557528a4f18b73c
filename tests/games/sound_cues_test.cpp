// Game sound cues: the table's document first (token, type, cue), silence that stops the search,
// the cue fallback for unplayable sounds, and at most three sounds per change.
#include "games/sound_cues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::games {

using nlohmann::json;

namespace {

// The arguments run type, cue, token, with text last, unlike EventLine's own order. The text
// defaults to "t" because a line without text never gets as far as a sound.
EventLine line(std::string type, std::string cue, std::string token = "",
               std::optional<std::string> text = "t") {
    return EventLine{std::move(type), std::move(text), std::move(cue), std::move(token)};
}

} // namespace

TEST(SoundCues, PickSound) {
    // An empty string is an answer, silence, and ends the search; an empty optional means nothing
    // was found and the search goes on.
    EXPECT_EQ(pickSound(json(nullptr), "x"), "");
    EXPECT_EQ(pickSound(json("a"), "x"), "a");
    const json object = {{"bad", "clock-out"}, {"other", nullptr}};
    EXPECT_EQ(pickSound(object, "bad"), "clock-out");
    // "good" isn't listed, so "other" decides, and its null means silence. An empty cue takes the
    // same way.
    EXPECT_EQ(pickSound(object, "good"), "");
    EXPECT_EQ(pickSound(object, ""), "");
    EXPECT_FALSE(pickSound(json{{"bad", "x"}}, "good"));
    EXPECT_FALSE(pickSound(json{{"bad", 3}}, "bad"));
    EXPECT_FALSE(pickSound(json(3), "bad"));
    EXPECT_FALSE(pickSound(json::array(), "bad"));
}

TEST(SoundCues, TableSoundSearchOrder) {
    const json tokenSilent = {{"tokens", {{"win", nullptr}}}, {"cues", {{"good", "g"}}}};
    // The null under the token is silence, so the cue's "g" is never reached.
    EXPECT_EQ(tableSound(line("", "good", "win"), tokenSilent), "");
    const json tokenNumber = {{"tokens", {{"win", 5}}}, {"events", {{"game.won", "w"}}}};
    // The 5 under the token is no answer, so the search moves on to the event type, which comes
    // before the cue.
    EXPECT_EQ(tableSound(line("game.won", "good", "win"), tokenNumber), "w");
    const json noOther = {{"events", {{"e", {{"bad", "x"}}}}}, {"cues", {{"good", "g"}}}};
    EXPECT_EQ(tableSound(line("e", "good"), noOther), "g");
}

TEST(SoundCues, SoundForEvent) {
    EXPECT_FALSE(soundForEvent(line("seat.joined", "", "", std::nullopt),
                               json{{"events", {{"seat.joined", "s"}}}}, {}));
    EXPECT_FALSE(soundForEvent(line("seat.joined", "good"), json(nullptr), {}));

    // Stands in for the check of which sounds can be played. Where the tests pass {} instead, no
    // check is made and the chosen name is returned as it is.
    const auto onlyDefaults = [](const std::string& name) { return name == "chime-good"; };
    const json unplayable = {{"events", {{"e", "missing"}}}};
    // "missing" can't be played, so the default sound for the cue "good" takes its place. That
    // default must pass the same check, as the next case shows.
    EXPECT_EQ(soundForEvent(line("e", "good"), unplayable, onlyDefaults), "chime-good");
    EXPECT_FALSE(soundForEvent(line("e", "good"), unplayable, [](const std::string&) { return false; }));
    const json cueSilent = {{"events", {{"e", "missing"}}}, {"cues", {{"good", nullptr}}}};
    // The table's own null for the cue outranks the default, so the fallback stays silent too.
    EXPECT_FALSE(soundForEvent(line("e", "good"), cueSilent, onlyDefaults));
    const json emptyCue = {{"events", {{"e", "missing"}}}};
    EXPECT_FALSE(soundForEvent(line("e", ""), emptyCue, onlyDefaults));
    const json timedOut = {{"events", {{"turn.timed_out", {{"bad", "clock-out"}, {"other", nullptr}}}}}};
    EXPECT_EQ(soundForEvent(line("turn.timed_out", "bad"), timedOut, {}), "clock-out");
    EXPECT_FALSE(soundForEvent(line("turn.timed_out", "good"), timedOut, {}));
}

TEST(SoundCues, AtMostThreeSoundsWithTurnCuesKeptLast) {
    const json sounds = {{"events",
                          {{"a", "a"},
                           {"b", "b"},
                           {"c", "c"},
                           {"T1", "T1"},
                           {"T2", "T2"},
                           {"T3", "T3"},
                           {"T4", "T4"},
                           {"U", "U"}}}};
    // Both turn cues are sure of a place, which leaves one for the others: the first, "a". The
    // result keeps the order of the events.
    EXPECT_EQ(soundsForUpdate(
                  {line("a", "x"), line("T1", "turn"), line("b", "x"), line("c", "x"), line("T2", "turn")},
                  sounds, {}),
              (std::vector<std::string>{"a", "T1", "T2"}));
    // With four turn cues the first three win, and "a" gets no place although it came first.
    EXPECT_EQ(soundsForUpdate({line("a", "x"), line("T1", "turn"), line("T2", "turn"), line("T3", "turn"),
                               line("T4", "turn")},
                              sounds, {}),
              (std::vector<std::string>{"T1", "T2", "T3"}));
    // "Turn" with a capital isn't a turn cue, so the plain first three are taken.
    EXPECT_EQ(
        soundsForUpdate({line("U", "Turn"), line("a", "x"), line("b", "x"), line("c", "x")}, sounds, {}),
        (std::vector<std::string>{"U", "a", "b"}));
    EXPECT_TRUE(soundsForUpdate({line("a", "x")}, json(nullptr), {}).empty());
}

TEST(SoundCues, RefusedSound) {
    EXPECT_EQ(refusedSound(json(nullptr)), "buzz-refused");
    // An empty string silences the refusal sound, but null gives the default, unlike pickSound,
    // where null means silence.
    EXPECT_EQ(refusedSound(json{{"local", {{"refused", ""}}}}), "");
    EXPECT_EQ(refusedSound(json{{"local", {{"refused", nullptr}}}}), "buzz-refused");
    EXPECT_EQ(refusedSound(json{{"local", {{"refused", "no"}}}}), "no");
    EXPECT_EQ(defaultSoundConfig()["bank"], 4);
}

} // namespace sonvela::games
