#pragma once
// A voxlet's transcript with its word timings.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One word of a transcript.
struct TranscriptWord {
    double start = 0.0;
    std::string w;

    bool operator==(const TranscriptWord&) const = default;
};
void from_json(const nlohmann::json& j, TranscriptWord& v);
void to_json(nlohmann::json& j, const TranscriptWord& v);

/// The transcript of one voxlet with its state.
struct Transcript {
    std::optional<std::string> detected_class;
    std::optional<double> duration_seconds;
    std::optional<std::string> language;
    std::optional<std::string> skip_reason;
    std::optional<double> speech_ratio;
    std::string status;
    std::optional<std::string> text;
    std::optional<std::string> text_display;
    std::optional<std::string> transcribed_at;
    std::optional<std::vector<TranscriptWord>> words;

    bool operator==(const Transcript&) const = default;
};
void from_json(const nlohmann::json& j, Transcript& v);
void to_json(nlohmann::json& j, const Transcript& v);

/// The result of fetching a voxlet's transcript, read by the transcript page.
struct TranscriptResponse {
    Transcript data;
    bool success = false;

    bool operator==(const TranscriptResponse&) const = default;
};
void from_json(const nlohmann::json& j, TranscriptResponse& v);
void to_json(nlohmann::json& j, const TranscriptResponse& v);

} // namespace sonvela::sdk::models
