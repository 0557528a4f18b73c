#pragma once
// The connection's state and stream positions, shared by the realtime client and the service.
// The events themselves are typed records: realtime/live_events.h.

#include <cstdint>
#include <string>

namespace sonvela::realtime {

/// The state of the one realtime connection.
enum class ConnectionState : std::int32_t { Disconnected = 0, Connecting = 1, Connected = 2 };

/// Where a channel's stream stood when last seen, for recovery after a reconnect.
struct StreamPosition {
    std::string epoch;
    std::uint64_t offset = 0;
};

} // namespace sonvela::realtime
