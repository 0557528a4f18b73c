#pragma once
// The zones a voxlet can be posted in.

#include "sdk/models/voxlet.h"
#include "sdk/models/zones_pagination.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One zone a voxlet can be posted in.
struct Zone {
    std::vector<ContentType> allowedContentTypes;
    std::optional<bool> can_post;
    std::optional<std::string> description;
    std::string name;
    std::string slug;

    bool operator==(const Zone&) const = default;
};
void from_json(const nlohmann::json& j, Zone& v);
void to_json(nlohmann::json& j, const Zone& v);

/// The envelope of one zone.
struct ZoneResponse {
    Zone data;
    bool success = false;

    bool operator==(const ZoneResponse&) const = default;
};
void from_json(const nlohmann::json& j, ZoneResponse& v);
void to_json(nlohmann::json& j, const ZoneResponse& v);

/// One page of zones.
struct ZonesList {
    ZonesPagination pagination;
    std::vector<Zone> zones;

    bool operator==(const ZonesList&) const = default;
};
void from_json(const nlohmann::json& j, ZonesList& v);
void to_json(nlohmann::json& j, const ZonesList& v);

/// The result of GET `/zones`, read by the composer.
struct ZonesListResponse {
    ZonesList data;
    bool success = false;

    bool operator==(const ZonesListResponse&) const = default;
};
void from_json(const nlohmann::json& j, ZonesListResponse& v);
void to_json(nlohmann::json& j, const ZonesListResponse& v);

} // namespace sonvela::sdk::models
