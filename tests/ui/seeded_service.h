#pragma once
// The local service in-process with the sample seed, and its reaction types handed to the screens.

#include "context/app_context.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace sonvela::ui::servicetest {

/// Loads the sample seed, gives its reaction types to `context`, keeps its account in `account` and
/// starts the service on ephemeral ports; a step that fails fails the test there.
inline void startSeededService(std::unique_ptr<fakeservice::FakeService>& service,
                               fakeservice::SeedAccount& account, app::AppContext& context) {
    auto seed = fakeservice::loadSeedFile(SONVELA_FAKESERVICE_SEED_DIR "/sample.json",
                                          std::chrono::system_clock::now());
    ASSERT_TRUE(seed.ok()) << seed.error().message;
    for (const auto& type : seed.value().data["reaction_types"])
        context.reactionTypes.push_back(type.get<sdk::models::ReactionType>());
    account = seed.value().account;
    service = std::make_unique<fakeservice::FakeService>(std::move(seed).value());
    ASSERT_TRUE(service->start({}).ok());
}

} // namespace sonvela::ui::servicetest
