#pragma once
// Client ids of actions: random v4 UUIDs, so the server can tell a resent action from a new one.

#include <string>

namespace sonvela::games {

/// A random version-4 UUID in 36 lower-case characters, from the OS random source.
std::string newClientId();

} // namespace sonvela::games
