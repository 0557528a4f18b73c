#pragma once
// The game sound bank: for each sound name the recorded takes kept in the sound pack as
// "games/<take>.flac", read once per process from "games/bank.json". No window is needed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::ui {

/// Sound name -> its take names, in the order the bank lists them.
using SoundBank = std::map<std::string, std::vector<std::string>>;

/// A parsed bank and the number it calls itself.
struct ParsedSoundBank {
    bool found = false; ///< the text was an object with a "sounds" object
    std::int64_t number = 0;
    SoundBank sounds;
};

/// Reads a bank leniently: malformed text, wrong types and stray members never throw.
ParsedSoundBank parseSoundBank(std::string_view text);
/// Reads and parses the bank of the process's sound pack, logging what it found.
SoundBank loadSoundBank();
/// The process's bank, loaded on first use and kept.
const SoundBank& soundBank();

/// Picks among uniform indices: given a count n >= 1, an index in [0, n - 1].
using TakePicker = std::function<std::size_t(std::size_t count)>;
/// The per-thread Mersenne Twister, seeded once from the system's random device.
std::size_t randomTakeIndex(std::size_t count);

/// The next take of a sound: any but the one played last when there is a choice. When every take
/// equals the last one, all of them stay candidates. Empty when there are no takes.
std::string chooseTake(const std::vector<std::string>& takes, const std::string& last,
                       const TakePicker& pick);

} // namespace sonvela::ui
