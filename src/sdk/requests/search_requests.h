#pragma once
// Request builders of the three searches: voxlets, people and bubbles. Each sends "q" always and
// the other keys only when set, in a fixed order.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

struct SearchVoxletsParams {
    std::string q;
    std::optional<std::int64_t> limit{};
    std::optional<std::int64_t> offset{};
    std::optional<std::string> zone{};
    std::optional<std::string> sort{};
};

struct SearchProfilesParams {
    std::string q;
    std::optional<std::int64_t> limit{};
    std::optional<std::int64_t> offset{};
};

struct SearchBubblesParams {
    std::string q;
    std::optional<std::int64_t> limit{};
    std::optional<std::int64_t> offset{};
    std::optional<std::string> sort{};
};

/// GET "/search/voxlets" with q, limit, offset, zone and sort.
Request searchVoxletsRequest(const SearchVoxletsParams& params);
/// GET "/search/profiles" with q, limit and offset.
Request searchProfilesRequest(const SearchProfilesParams& params);
/// GET "/search/bubbles" with q, limit, offset and sort.
Request searchBubblesRequest(const SearchBubblesParams& params);

} // namespace sonvela::sdk
