#pragma once
// The services a voxlet list or action needs, without a display: an API client over a fake
// transport, a sign-in session that can be signed in, a playback controller on the manual audio
// device, a recording announcer and a clock the test pins. UI tasks wait in a queue the test drains.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "core/executor.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"
#include "text/time_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::test {

/// 2024-03-05T12:00:00Z, the "now" of the row texts.
inline format::TimePoint pinnedNow() {
    return *format::parseTimestamp("2024-03-05T12:00:00Z");
}

class VoxletFixture : public ::testing::Test {
protected:
    static constexpr const char* kClient = "Sonvela Desktop (tests)";

    VoxletFixture() {
        sv_audio_set_backend("manual");
        clock.setWall(pinnedNow());
        store->storeRefreshToken(kClient, "refresh-1");
        authHttp->respond(200, nlohmann::json{{"access_token", "access-1"},
                                              {"refresh_token", "refresh-2"},
                                              {"expires_in", 3600},
                                              {"user", {{"id", "me"}, {"email", "me@example.test"}}}}
                                   .dump());
        auth::AuthServices services;
        services.http = authHttp;
        services.store = store;
        services.clock = &clock;
        auth = std::make_unique<auth::AuthManager>(
            pool, auth::AuthConfig{"https://auth.example.test", "anon"}, kClient, std::move(services));
        context.announcer = &announcer;
        context.auth = auth.get();
        context.api = &api;
        context.playback = &controller;
        context.executor = &pool;
        context.reactionTypes = {type("like", "👍"), type("love", "❤️"), type("hmm", std::nullopt)};
    }
    ~VoxletFixture() override { api.shutdown(); }

    static sdk::models::ReactionType type(std::string name, std::optional<std::string> emoji) {
        sdk::models::ReactionType t;
        t.name = std::move(name);
        t.emoji = std::move(emoji);
        return t;
    }

    void signIn() {
        bool done = false;
        auth->restore([&](bool) { done = true; });
        ASSERT_TRUE(ui.runUntil([&] { return done; }));
        ASSERT_EQ(auth->state(), auth::AuthState::SignedIn);
    }

    /// Answers every API request with this status and JSON body.
    void answer(int status, const nlohmann::json& body) { http.respond(status, body.dump()); }

    /// Runs UI tasks until the condition holds (ten seconds at most).
    template <typename Pred> bool until(Pred done) { return ui.runUntil(done); }
    /// Runs UI tasks and asks the condition every millisecond, for conditions that change off the
    /// queue (the player's state).
    template <typename Pred> bool poll(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            ui.drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    /// Waits for the reply to the n-th API request to reach the UI queue, and runs it.
    void runReplyTo(std::size_t n) {
        ASSERT_TRUE(ui.runUntil([&] { return http.requests().size() >= n; }));
        ASSERT_TRUE(ui.waitPending());
        ui.drain();
    }

    std::vector<http::HttpRequest> apiRequests() const { return http.requests(); }

    UiQueue ui;
    ManualClock clock;
    FakeHttpTransport http;
    std::shared_ptr<FakeHttpTransport> authHttp = std::make_shared<FakeHttpTransport>();
    std::shared_ptr<auth::MemoryTokenStore> store = std::make_shared<auth::MemoryTokenStore>();
    api::NoTokenSource noTokens;
    api::ApiClient api{pool, noTokens, http,
                       api::ApiClient::Config{"https://api.example.test", "key", "client"}};
    audio::ContentPlayer player;
    playback::PlaybackController controller{api, player, clock};
    std::unique_ptr<auth::AuthManager> auth;
    a11y::RecordingAnnouncer announcer;
    app::AppContext context;
    // Last, so it goes first: a request still running when a test ends finishes while the client and
    // transport it uses are still there.
    Executor pool{ui.poster(), 2};
};

} // namespace sonvela::test
