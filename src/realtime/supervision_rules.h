#pragma once
// The pure rules of connection supervision: the handshake's Origin, which closes end the
// connection for good, and the reconnect back-off.

#include <cstdint>
#include <functional>
#include <string>

namespace sonvela::realtime {

/// "https://host" for wss, "http://host[:port]" otherwise, default ports dropped; empty when the
/// address has no scheme.
std::string originFor(const std::string& url);
/// False for the terminal close codes 3500–3999 and 4500–4999.
bool shouldReconnect(int code);
/// The un-jittered delay before reconnect number `attempts`: base << min(attempts, 10), capped.
std::int64_t backoffDelayMs(std::int64_t baseMs, std::int64_t maxMs, std::int32_t attempts);
/// (1 + 0.5 u) × d truncated, with u uniform in [0, 1) from `uniform` (a per-thread Mersenne
/// Twister seeded from the system's random device when empty).
std::int64_t jitteredDelay(std::int64_t delayMs, const std::function<double()>& uniform = {});

} // namespace sonvela::realtime
