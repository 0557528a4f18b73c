#pragma once
// Which short sounds a change at the table plays, driven by the table's sounds document (tokens,
// event types and cues mapped to sound names) with a built-in fallback per cue.

#include "games/table_records.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::games {

/// Whether a sound name can be played; an empty test accepts every name.
using PlayableTest = std::function<bool(const std::string&)>;

/// The built-in sounds document.
const nlohmann::json& defaultSoundConfig();
/// The document's section when it is an object, else a shared empty object.
const nlohmann::json& soundSection(const nlohmann::json& document, const char* name);
/// The section's member for the key, or null for an empty or absent key.
const nlohmann::json* soundEntry(const nlohmann::json& section, const std::string& key);
/// A name, the empty name for silence, or nothing for no entry.
std::optional<std::string> pickSound(const nlohmann::json& entry, const std::string& cue);
/// The table's sound for the line: token, then type, then cue; empty for silence or nothing.
std::string tableSound(const EventLine& line, const nlohmann::json& sounds);
/// The sound to play for one line, falling back to the cue sections when the table's is unplayable.
std::optional<std::string> soundForEvent(const EventLine& line, const nlohmann::json& sounds,
                                         const PlayableTest& has);
/// At most three sounds for one change; the sounds of "turn" cues come last and are kept.
std::vector<std::string> soundsForUpdate(const std::vector<EventLine>& lines, const nlohmann::json& sounds,
                                         const PlayableTest& has);
/// The sound of a refused action: the table's "local" "refused" string, else "buzz-refused".
std::string refusedSound(const nlohmann::json& sounds);

} // namespace sonvela::games
