#pragma once
// Reads a seed file into the records the service answers with: members are named by username in
// the file and expanded into full profiles here, and relative times ("@-90m") become timestamps.

#include "core/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace sonvela::fakeservice {

/// The one account that can sign in, and the code its sign-in e-mail would carry.
struct SeedAccount {
    std::string email;
    std::string code;
    std::string userId;
};

/// A loaded seed: the account and the data, already in the API's shapes.
struct Seed {
    SeedAccount account;
    /// "members", "voxlets", "conversations", "messages", "notifications", "reaction_types",
    /// "summary", plus any other top-level member the file has, kept as written.
    nlohmann::json data;
};

/// "2026-01-02T03:04:05.000000+00:00" for the time point.
std::string isoTimestamp(std::chrono::system_clock::time_point when);

/// Parses and expands seed text; `now` dates the relative times.
Result<Seed> parseSeed(const std::string& text, std::chrono::system_clock::time_point now);
/// Reads the file and parses it.
Result<Seed> loadSeedFile(const std::string& path, std::chrono::system_clock::time_point now);

} // namespace sonvela::fakeservice
