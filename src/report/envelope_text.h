#pragma once
// The envelope text format: a header line, then per item a header line, a line break, the payload
// and a line break.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::report {

/// Builds the text of an envelope holding one event.
std::string eventEnvelope(const nlohmann::ordered_json& header, const nlohmann::ordered_json& event);

/// Cuts module paths of crash events to file names and rewrites every item header compactly;
/// text it can't walk is returned unchanged.
std::string scrubEnvelope(std::string_view text);

/// As scrubEnvelope, but nothing for text that is not an envelope: an item header that is not a JSON
/// object or has no line break after it, or a "length" that is not an unsigned integer or runs past
/// the end.
std::optional<std::string> scrubEnvelopeIfWellFormed(std::string_view text);

/// Replaces `member` of a module entry with the part after its last "\" or "/".
void cutModulePath(nlohmann::ordered_json& entry, const char* member);

} // namespace sonvela::report
