#pragma once
// Starts the local service in-process with the sample seed on free ports.

#include "fakeservice/fake_service.h"
#include "support/test_paths.h"
#include "fakeservice/seed_loader.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace sonvela::fakeservice::fixture {

inline std::string sampleSeedPath() {
    return test::sampleSeedFile().string();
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

/// The running service with a client on its API port and the seeded member's access token, signed in
/// by the code the seed holds.
class SignedInServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        api = std::make_unique<httplib::Client>("127.0.0.1", service->ports().api);
        httplib::Client auth("127.0.0.1", service->ports().auth);
        auto signedIn = auth.Post(
            "/auth/v1/verify",
            nlohmann::json{{"type", "email"}, {"email", account.email}, {"token", account.code}}.dump(),
            "application/json");
        ASSERT_TRUE(signedIn && signedIn->status == 200);
        token = nlohmann::json::parse(signedIn->body)["access_token"];
    }

    httplib::Headers bearer() const { return {{"Authorization", "Bearer " + token}}; }

    std::unique_ptr<httplib::Client> api;
    std::string token;
};

} // namespace sonvela::fakeservice::fixture
