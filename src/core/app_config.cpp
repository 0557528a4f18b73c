/*
 * Fills the settings that decide which deployment the client talks to. The local profile takes
 * them from environment variables with defaults on this machine; otherwise they come from the
 * build, and no variable but SONVELA_ENV is read.
 */
#include "core/app_config.h"

#include "build_settings.h"

#include <algorithm>
#include <cstdlib>

namespace sonvela {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as set and gives an empty string, not the fallback.
    return value ? std::string(value) : std::string(fallback);
}

AppConfig loadAppConfig() {
    AppConfig config;
    if (envOr("SONVELA_ENV", "") == "local") {
        config.apiUrl = envOr("SONVELA_API_URL", "http://127.0.0.1:8787");
        config.env = "local";
        config.supabaseUrl = envOr("SONVELA_SUPABASE_URL", "http://127.0.0.1:54321");
        config.supabaseAnonKey = envOr("SONVELA_SUPABASE_ANON_KEY", "");
        config.apiKey = envOr("SONVELA_API_KEY", "");
        config.clientName = "Sonvela Desktop (local)";
        config.realtimeUrl = envOr("SONVELA_REALTIME_URL", "ws://127.0.0.1:8001/connection/websocket");
        // Built from the API address just read, so overriding that one moves the images along;
        // `apiUrl` must be filled first.
        config.imagesUrl = envOr("SONVELA_IMAGES_URL", (config.apiUrl + "/dev/images/").c_str());
        config.apiLongestTimeout = std::chrono::milliseconds(
            std::clamp(std::atol(envOr("SONVELA_API_TIMEOUT_MS", "0").c_str()), 0L, 600000L));
        return config;
    }
    config.env = "prod";
    config.apiUrl = build::kProdApiUrl;
    config.supabaseUrl = build::kProdSupabaseUrl;
    config.supabaseAnonKey = build::kProdSupabaseAnonKey;
    config.apiKey = build::kProdApiKey;
    config.clientName = "Sonvela Desktop";
    config.realtimeUrl = build::kProdRealtimeUrl;
    config.imagesUrl = build::kProdImagesUrl;
    return config;
}

} // namespace sonvela
