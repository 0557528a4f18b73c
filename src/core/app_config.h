#pragma once

#include <chrono>
#include <string>

namespace sonvela {

/// The deployment the client talks to, chosen once at start-up from SONVELA_ENV.
struct AppConfig {
    std::string env;
    std::string apiUrl;
    std::string supabaseUrl;
    std::string supabaseAnonKey;
    std::string apiKey;
    std::string clientName;
    std::string realtimeUrl;
    std::string imagesUrl;
    /// The longest any API exchange may wait (SONVELA_API_TIMEOUT_MS, local profile only; 0: each
    /// request's own), so slow-answer runs need not wait out the real limits.
    std::chrono::milliseconds apiLongestTimeout{0};
};

/// "local" (exactly) selects the local profile, read from the SONVELA_* variables; anything else the
/// production profile, whose values are build settings.
AppConfig loadAppConfig();

/// The variable's value when set, else the fallback.
std::string envOr(const char* name, const char* fallback);

} // namespace sonvela
