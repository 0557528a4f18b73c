#pragma once
// The pagination object of the zones list.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace sonvela::sdk::models {

/// The pagination of the zones list.
struct ZonesPagination {
    std::int64_t count = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    bool operator==(const ZonesPagination&) const = default;
};
void from_json(const nlohmann::json& j, ZonesPagination& v);
void to_json(nlohmann::json& j, const ZonesPagination& v);

} // namespace sonvela::sdk::models
