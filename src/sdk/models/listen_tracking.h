#pragma once
// Listen and share reports, sent without waiting for their replies.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The data of a listen report's reply.
struct TrackListen {
    std::string session_id;

    bool operator==(const TrackListen&) const = default;
};
void from_json(const nlohmann::json& j, TrackListen& v);
void to_json(nlohmann::json& j, const TrackListen& v);

/// One listen report, made by the playback controller.
struct TrackListenRequest {
    bool completed = false;
    std::optional<std::string> country;
    double duration_seconds = 0.0;
    std::optional<std::string> platform;
    std::string voxlet_id;
    std::optional<std::string> ref_source;

    bool operator==(const TrackListenRequest&) const = default;
};
void from_json(const nlohmann::json& j, TrackListenRequest& v);
void to_json(nlohmann::json& j, const TrackListenRequest& v);

/// The reply form of a listen report.
struct TrackListenResponse {
    TrackListen data;
    bool success = false;

    bool operator==(const TrackListenResponse&) const = default;
};
void from_json(const nlohmann::json& j, TrackListenResponse& v);
void to_json(nlohmann::json& j, const TrackListenResponse& v);

/// The data of a share report's reply.
struct TrackShare {
    bool ok = false;

    bool operator==(const TrackShare&) const = default;
};
void from_json(const nlohmann::json& j, TrackShare& v);
void to_json(nlohmann::json& j, const TrackShare& v);

/// One share event: an entity of the service, named by type and id, with the channel, outcome and context of
/// the event.
struct TrackShareRequest {
    std::optional<std::string> channel;
    std::optional<std::string> country;
    std::string entity_id;
    std::string entity_type;
    std::optional<std::string> ip_hash;
    std::optional<bool> is_bot;
    std::optional<std::string> outcome;
    std::optional<std::string> platform;
    std::optional<std::string> session_id;
    std::optional<std::string> t;

    bool operator==(const TrackShareRequest&) const = default;
};
void from_json(const nlohmann::json& j, TrackShareRequest& v);
void to_json(nlohmann::json& j, const TrackShareRequest& v);

/// The reply form of a share report.
struct TrackShareResponse {
    TrackShare data;
    bool success = false;

    bool operator==(const TrackShareResponse&) const = default;
};
void from_json(const nlohmann::json& j, TrackShareResponse& v);
void to_json(nlohmann::json& j, const TrackShareResponse& v);

} // namespace sonvela::sdk::models
