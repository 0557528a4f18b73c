/*
 * Sets environment variables, calls loadAppConfig and compares the fields it returns, for the
 * fixed production profile and for the local one with its defaults and overrides. An Env object
 * brackets each case, so settings can't leak from one into the next.
 */
#include "core/app_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sonvela;

namespace {
// Clears the variables at both ends of its life: first to hide what the developer's shell has set,
// then to leave nothing for later tests. A variable that a test sets must be in the list in
// clear(), or it outlives the test.
class Env {
public:
    Env() { clear(); }
    ~Env() { clear(); }
    void set(const char* k, const char* v) { ::setenv(k, v, 1); }

private:
    void clear() {
        for (auto k : {"SONVELA_ENV", "SONVELA_API_URL", "SONVELA_SUPABASE_URL", "SONVELA_SUPABASE_ANON_KEY",
                       "SONVELA_API_KEY", "SONVELA_REALTIME_URL", "SONVELA_IMAGES_URL"})
            ::unsetenv(k);
    }
};
} // namespace

TEST(AppConfig, OnlyTheExactWordLocalSelectsTheLocalProfile) {
    for (auto value : {"", "LOCAL", "Local", " local", "prod"}) {
        Env env;
        env.set("SONVELA_ENV", value);
        env.set("SONVELA_API_URL", "http://ignored");
        const auto config = loadAppConfig();
        EXPECT_EQ(config.env, "prod") << value;
        EXPECT_EQ(config.clientName, "Sonvela Desktop");
        // Outside the local profile the address override has no effect.
        EXPECT_NE(config.apiUrl, "http://ignored");
    }
}

TEST(AppConfig, LocalDefaults) {
    Env env;
    env.set("SONVELA_ENV", "local");
    const auto c = loadAppConfig();
    EXPECT_EQ(c.env, "local");
    EXPECT_EQ(c.apiUrl, "http://127.0.0.1:8787");
    EXPECT_EQ(c.supabaseUrl, "http://127.0.0.1:54321");
    EXPECT_EQ(c.supabaseAnonKey, "");
    EXPECT_EQ(c.apiKey, "");
    EXPECT_EQ(c.clientName, "Sonvela Desktop (local)");
    EXPECT_EQ(c.realtimeUrl, "ws://127.0.0.1:8001/connection/websocket");
    EXPECT_EQ(c.imagesUrl, "http://127.0.0.1:8787/dev/images/");
}

TEST(AppConfig, LocalOverridesAndImagesFollowTheApiAddress) {
    Env env;
    env.set("SONVELA_ENV", "local");
    env.set("SONVELA_API_URL", "http://127.0.0.1:9000/");
    env.set("SONVELA_API_KEY", "k");
    // The images address is the API address with "/dev/images/" appended as it stands, so an
    // override ending in a slash gives two slashes.
    EXPECT_EQ(loadAppConfig().imagesUrl, "http://127.0.0.1:9000//dev/images/");
    EXPECT_EQ(loadAppConfig().apiKey, "k");
    env.set("SONVELA_IMAGES_URL", "http://img/");
    EXPECT_EQ(loadAppConfig().imagesUrl, "http://img/");
}
