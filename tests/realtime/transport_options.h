#pragma once
// Transport settings the realtime tests use.

#include "realtime/websocket_transport.h"

namespace sonvela::realtime::testing {

/// Plain ws:// to the loopback test server, as under the local profile.
inline TransportOptions plainLoopback() {
    TransportOptions options;
    options.allowPlainLoopback = true;
    return options;
}

/// wss:// trusting one extra authority besides the system's.
inline TransportOptions trusting(const std::string& authorityFile) {
    TransportOptions options;
    options.extraCaFile = authorityFile;
    return options;
}

} // namespace sonvela::realtime::testing
