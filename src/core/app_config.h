#pragma once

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
};

/// "local" (exactly) selects the local profile, read from the SONVELA_* variables; anything else the
/// production profile, whose values are build settings.
AppConfig loadAppConfig();

/// The variable's value when set, else the fallback.
std::string envOr(const char* name, const char* fallback);

} // namespace sonvela
