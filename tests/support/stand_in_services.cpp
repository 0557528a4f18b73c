/*
 * Builds one connected set of service objects over a fake transport and a signed-out source, and
 * lends their addresses to an app context. The thread pool and the transport sit at the bottom;
 * the API client uses both, and playback and uploads build on the client. fill only hands out
 * pointers, so ownership stays with StandInServices.
 */
#include "support/stand_in_services.h"
#include "support/signed_out_source.h"

#include "api/api_client.h"
#include "audio/content_player.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "core/executor.h"
#include "kit/pictures/avatars.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "realtime/sign_in_source.h"
#include "support/fake_http_transport.h"
#include "support/temp_dir.h"
#include "update/update_service.h"
#include "upload/uploader.h"

#include <wx/app.h>

namespace sonvela::test {

namespace {

std::shared_ptr<FakeHttpTransport> notFoundTransport() {
    auto transport = std::make_shared<FakeHttpTransport>();
    transport->respond(404, R"({"error":{"code":"not_found","message":"Not here"}})");
    return transport;
}

} // namespace

// Members are built from top to bottom and destroyed in reverse. One that takes a reference must
// therefore stand below what it refers to: api below pool, tokens and http, and playback below api
// and player.
struct StandInServices::Impl {
    TempDir dir;
    std::shared_ptr<FakeHttpTransport> http = notFoundTransport();
    // Tasks for the UI thread are queued on the application object; when there is none, they are
    // dropped without running.
    Executor pool{[](Executor::Task task) {
                      if (wxTheApp)
                          wxTheApp->CallAfter(std::move(task));
                  },
                  1};
    api::NoTokenSource tokens;
    api::ApiClient api{pool, tokens, *http,
                       api::ApiClient::Config{"https://api.example.com", "key", "client"}};
    auth::AuthManager auth{
        pool, auth::AuthConfig{"https://auth.example.com", "anon"}, "Sonvela Desktop (tests)",
        auth::AuthServices{
            .http = http, .store = std::make_shared<auth::MemoryTokenStore>(), .ports = {1, 0}}};
    audio::ContentPlayer player;
    playback::PlaybackController playback{api, player, platform::systemClock()};
    upload::Uploader uploader{pool, api, *http};
    // Reports SignedOut and hands out an empty token, so realtime below has no session to connect
    // with.
    SignedOutSource signIn;
    realtime::RealtimeService realtime{pool, signIn, "wss://127.0.0.1:1/connection/websocket", "0"};
    ui::Avatars avatars{*http, ui::AvatarsOptions{.imagesPrefix = "https://images.example.com/",
                                                  .cacheDir = dir.path() / "photos"}};
    // Built over a folder that is no packaged install, as in a development run.
    std::unique_ptr<update::UpdateService> updates =
        update::UpdateService::create(pool, "0.0.0", dir.path(), update::UpdateServiceConfig());

    // This body runs before any member is destroyed, so playback, the client, the uploader and
    // sign-in are told to stop while the pool and transport they use still exist.
    ~Impl() {
        playback.stop();
        api.shutdown();
        uploader.stop();
        auth.shutdown();
    }
};

StandInServices::StandInServices() : m_impl(std::make_unique<Impl>()) {}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
StandInServices::~StandInServices() = default;

// A pointer the test has set is kept, so calling this again changes nothing. The announcer and
// sounds are public members, so a test can read what they recorded.
void StandInServices::fill(app::AppContext& context) {
    auto& s = *m_impl;
    if (!context.announcer)
        context.announcer = &announcer;
    if (!context.auth)
        context.auth = &s.auth;
    if (!context.api)
        context.api = &s.api;
    if (!context.playback)
        context.playback = &s.playback;
    if (!context.uploader)
        context.uploader = &s.uploader;
    if (!context.realtime)
        context.realtime = &s.realtime;
    if (!context.sounds)
        context.sounds = &sounds;
    if (!context.executor)
        context.executor = &s.pool;
    if (!context.avatars)
        context.avatars = &s.avatars;
    if (!context.updates)
        context.updates = s.updates.get();
}

} // namespace sonvela::test
