/*
 * Chooses sound names for the event lines of one change at a table. soundsForUpdate asks
 * soundForEvent about each line; that takes the table's own choice from tableSound and tries the
 * cue sections only if that choice cannot be played. Throughout, an empty name means deliberate
 * silence and ends the search, while an absent result lets it go on.
 */
#include "games/sound_cues.h"

#include <algorithm>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

constexpr const char* kTurnCue = "turn";
constexpr const char* kDefaultRefused = "buzz-refused";

// Calling an empty std::function throws, so the test for one comes first.
bool playable(const PlayableTest& has, const std::string& name) {
    return !has || has(name);
}

} // namespace

const json& defaultSoundConfig() {
    static const json config = {
        {"bank", 4},
        {"cues",
         {{"turn", "chime-turn"},
          {"play", "tap-soft"},
          {"draw", "swish-soft"},
          {"good", "chime-good"},
          {"bad", "tone-bad"},
          {"end", "chime-end"}}},
        {"events",
         {{"seat.joined", "chair-sit"},
          {"seat.bot_added", "chair-sit"},
          {"seat.left", "chair-leave"},
          {"seat.check", "chime-attention"},
          {"turn.timed_out", {{"bad", "clock-out"}, {"other", nullptr}}}}},
        {"tokens", {{"win", "fanfare-win"}}},
        {"local", {{"refused", kDefaultRefused}, {"countdown", "clock-tick"}}},
    };
    return config;
}

// The result refers into the document or to a static object, so the document must outlive it and
// any pointer soundEntry takes from it.
const json& soundSection(const json& document, const char* name) {
    static const json empty = json::object();
    if (!document.is_object())
        return empty;
    const auto it = document.find(name);
    return it != document.end() && it->is_object() ? *it : empty;
}

const json* soundEntry(const json& section, const std::string& key) {
    if (key.empty() || !section.is_object())
        return nullptr;
    const auto it = section.find(key);
    return it == section.end() ? nullptr : &*it;
}

// An entry is a name, null for silence, or an object keyed by cue with "other" as its default.
// With the built-in "turn.timed_out" entry, cue "bad" gives "clock-out" and cue "turn" falls to
// "other", whose null gives silence. A cue key holding some other type gives no result and does
// not fall back to "other".
std::optional<std::string> pickSound(const json& entry, const std::string& cue) {
    if (entry.is_null())
        return std::string();
    if (entry.is_string())
        return entry.get<std::string>();
    if (!entry.is_object())
        return std::nullopt;
    const json* taken = cue.empty() ? nullptr : soundEntry(entry, cue);
    if (!taken)
        taken = soundEntry(entry, "other");
    if (!taken)
        return std::nullopt;
    if (taken->is_null())
        return std::string();
    if (taken->is_string())
        return taken->get<std::string>();
    return std::nullopt;
}

std::string tableSound(const EventLine& line, const json& sounds) {
    const json* candidates[] = {
        soundEntry(soundSection(sounds, "tokens"), line.token),
        soundEntry(soundSection(sounds, "events"), line.type),
        soundEntry(soundSection(sounds, "cues"), line.cue),
    };
    // The array order is the precedence. A silent entry returns here too, so a null for the token
    // mutes the line even if its type or cue has a sound.
    for (const json* candidate : candidates) {
        if (!candidate)
            continue;
        if (auto outcome = pickSound(*candidate, line.cue))
            return *outcome;
    }
    return {};
}

std::optional<std::string> soundForEvent(const EventLine& line, const json& sounds, const PlayableTest& has) {
    if (!line.text && line.cue.empty())
        return std::nullopt;
    std::string sound = tableSound(line, sounds);
    if (sound.empty())
        return std::nullopt;
    if (playable(has, sound))
        return sound;
    // Reached only when the table named a sound that cannot be played; the fallback is looked up
    // by cue, so a line without one stays silent.
    if (line.cue.empty())
        return std::nullopt;
    for (const json* document : {&sounds, &defaultSoundConfig()}) {
        const json* entry = soundEntry(soundSection(*document, "cues"), line.cue);
        if (!entry)
            continue;
        const auto outcome = pickSound(*entry, line.cue);
        if (!outcome)
            continue;
        if (outcome->empty())
            return std::nullopt;
        if (playable(has, *outcome))
            return outcome;
    }
    return std::nullopt;
}

std::vector<std::string> soundsForUpdate(const std::vector<EventLine>& lines, const json& sounds,
                                         const PlayableTest& has) {
    std::vector<std::string> turn;
    std::vector<std::string> other;
    for (const auto& line : lines) {
        auto sound = soundForEvent(line, sounds, has);
        if (!sound)
            continue;
        if (line.cue == kTurnCue) {
            // The cap of three also keeps the unsigned subtraction 3 - turn.size() below from
            // wrapping.
            if (turn.size() < 3)
                turn.push_back(std::move(*sound));
        } else {
            other.push_back(std::move(*sound));
        }
    }
    // Turn sounds reserve their places and the earliest others fill the rest: four others and one
    // turn sound give the first two others, then the turn sound.
    other.resize(std::min(other.size(), 3 - turn.size()));
    other.insert(other.end(), turn.begin(), turn.end());
    return other;
}

std::string refusedSound(const json& sounds) {
    const json* refused = soundEntry(soundSection(sounds, "local"), "refused");
    return refused && refused->is_string() ? refused->get<std::string>() : std::string(kDefaultRefused);
}

} // namespace sonvela::games
