#pragma once
// The local service in-process with the sample seed, its reaction types handed to the screens, and
// the seeded member signed in by the code the seed holds.

#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "realtime/realtime_service.h"
#include "support/test_paths.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace sonvela::ui::servicetest {

/// Loads the sample seed, gives its reaction types to `context`, keeps its account in `account` and
/// starts the service on ephemeral ports; a step that fails fails the test there.
inline void startSeededService(std::unique_ptr<fakeservice::FakeService>& service,
                               fakeservice::SeedAccount& account, app::AppContext& context) {
    auto seed = fakeservice::loadSeedFile(test::sampleSeedFile().string(), std::chrono::system_clock::now());
    ASSERT_TRUE(seed.ok()) << seed.error().message;
    for (const auto& type : seed.value().data["reaction_types"])
        context.reactionTypes.push_back(type.get<sdk::models::ReactionType>());
    account = seed.value().account;
    service = std::make_unique<fakeservice::FakeService>(std::move(seed).value());
    ASSERT_TRUE(service->start({}).ok());
}

/// Signs `auth` in as the seeded member does by hand: a code asked for by e-mail, then typed in; a
/// step that fails fails the test there.
inline void signInWithCode(auth::AuthManager& auth, const fakeservice::SeedAccount& account) {
    std::optional<Result<Unit>> sent, verified;
    auth.sendMagicLink(account.email, [&](Result<Unit> r) { sent = r; });
    ASSERT_TRUE(test::pumpUntil([&] { return sent.has_value(); }));
    ASSERT_TRUE(sent->ok()) << sent->error().message;
    auth.verifyCode(account.code, [&](Result<Unit> r) { verified = r; });
    ASSERT_TRUE(test::pumpUntil([&] { return verified.has_value(); }));
    ASSERT_TRUE(verified->ok()) << verified->error().message;
}

/// The public feed's subscription follows the connection by a moment: a probe event that arrives
/// shows it is live, so an event the test causes next cannot beat it.
inline bool publicFeedLive(fakeservice::FakeService& service, realtime::RealtimeService& realtime) {
    bool heard = false;
    auto probe =
        realtime.events.connect([&](const realtime::Event& e) { heard |= e.type() == "test.probe"; });
    httplib::Client client("127.0.0.1", service.ports().api);
    const nlohmann::json body{{"channel", "feed:public"}, {"data", {{"type", "test.probe"}}}};
    for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
        client.Post("/dev/realtime/publish", body.dump(), "application/json");
        test::pumpUntil([&] { return heard; }, std::chrono::milliseconds(200));
    }
    return heard;
}

} // namespace sonvela::ui::servicetest
