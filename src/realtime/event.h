#pragma once
// What the realtime service hands to the rest of the program.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace sonvela::realtime {

/// The state of the one realtime connection.
enum class ConnectionState : std::int32_t { Disconnected = 0, Connecting = 1, Connected = 2 };

/// A publication that carries a string "type": the type and the whole data object.
struct Event {
    std::string type;
    nlohmann::json data;
};

/// Where a channel's stream stood when last seen, for recovery after a reconnect.
struct StreamPosition {
    std::string epoch;
    std::uint64_t offset = 0;
};

} // namespace sonvela::realtime
