/*
 * Turns the sound pack's bank JSON into a map from sound name to take names and picks which take
 * to play next. The first call of soundBank loads and parses the bank, and later calls get the
 * same map back, empty or not. chooseTake leaves the index to the picker it is given;
 * randomTakeIndex has the matching shape.
 */
#include "ui/games/game_sounds_bank.h"

#include "audio/sound_pack.h"
#include "core/json_depth.h"
#include "games/json_access.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <random>

namespace sonvela::ui {

ParsedSoundBank parseSoundBank(std::string_view text) {
    ParsedSoundBank bank;
    if (!jsonDepthWithin(text))
        return bank;
    const auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    // Parsing runs with exceptions off, so malformed text comes back as a discarded value and ends
    // here with found still false.
    if (doc.is_discarded() || !doc.is_object())
        return bank;
    const auto* sounds = games::memberAt(doc, "sounds");
    if (!sounds || !sounds->is_object())
        return bank;
    bank.found = true;
    // The number only names the bank in the log: anything but a number reads as 0.
    bank.number = games::int64At(doc, "bank", 0);
    for (const auto& [name, sound] : sounds->items()) {
        const auto* takes = games::memberAt(sound, "takes");
        if (!takes || !takes->is_array())
            continue;
        // The entry is made before any take is read, so a sound whose takes are all unusable stays
        // in the bank with an empty list.
        auto& list = bank.sounds[name];
        for (const auto& take : *takes) {
            const auto* file = games::memberAt(take, "file");
            if (file && file->is_string())
                list.push_back(file->get<std::string>());
        }
    }
    return bank;
}

SoundBank loadSoundBank() {
    const auto bytes = audio::soundPack().read("games/bank.json");
    if (bytes) {
        auto bank =
            parseSoundBank(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (bank.found) {
            spdlog::info("game sounds: bank {} with {} sounds", bank.number, bank.sounds.size());
            return std::move(bank.sounds);
        }
    }
    spdlog::warn("game sounds: no bank in the sound pack");
    return {};
}

const SoundBank& soundBank() {
    static const SoundBank bank = loadSoundBank();
    return bank;
}

std::size_t randomTakeIndex(std::size_t count) {
    // Also keeps count - 1 below from wrapping when count is 0.
    if (count <= 1)
        return 0;
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    return pick(engine);
}

std::string chooseTake(const std::vector<std::string>& takes, const std::string& last,
                       const TakePicker& pick) {
    if (takes.empty())
        return {};
    std::vector<std::string> candidates = takes;
    if (candidates.size() >= 2) {
        // Takes a, b, c with last b leave a and c, so the picker is asked for an index below 2; a,
        // a with last a leaves nothing.
        std::erase(candidates, last);
        if (candidates.empty())
            candidates = takes;
    }
    // An index past the end is pulled back to the last candidate.
    const std::size_t index = std::min(pick(candidates.size()), candidates.size() - 1);
    return candidates[index];
}

} // namespace sonvela::ui
