#pragma once
// Starts the local service in-process with the sample seed on free ports.

#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"

#include <gtest/gtest.h>

#include <memory>

namespace sonvela::fakeservice::fixture {

inline std::string sampleSeedPath() {
    return SONVELA_FAKESERVICE_SEED_DIR "/sample.json";
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto seed = loadSeedFile(sampleSeedPath(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        account = seed.value().account;
        service = std::make_unique<FakeService>(std::move(seed).value());
        auto ports = service->start({});
        ASSERT_TRUE(ports.ok()) << ports.error().message;
    }

    SeedAccount account;
    std::unique_ptr<FakeService> service;
};

} // namespace sonvela::fakeservice::fixture
