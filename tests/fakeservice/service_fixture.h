#pragma once
// Starts the local service in-process with the sample seed on free ports.

#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sonvela::fakeservice::fixture {

// Members of the sample seed, by profile id.
inline constexpr const char* kMina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";
inline constexpr const char* kTheo = "7d1f2c4e-0003-4a8e-9b1a-5c6d7e8f9003";
inline constexpr const char* kKwame = "7d1f2c4e-0007-4a8e-9b1a-5c6d7e8f9007"; // asks for approval

/// Asks `check` every 50 ms until it holds or `limit` passes: for what a child process or the media
/// server does in its own time.
inline bool eventually(const std::function<bool()>& check, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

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

/// The signed-in service with Mina, a second seeded member, signed in too, as the service's control
/// endpoint signs a member in.
class TwoMembersServiceTest : public SignedInServiceTest {
protected:
    void SetUp() override {
        SignedInServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        auto mina =
            api->Post("/dev/games/sign-in", nlohmann::json{{"username", "mina"}}.dump(), "application/json");
        ASSERT_TRUE(mina && mina->status == 200);
        const auto data = nlohmann::json::parse(mina->body)["data"];
        minaToken = data["access_token"];
        minaId = data["user_id"];
    }

    std::string minaToken;
    std::string minaId;
};

} // namespace sonvela::fakeservice::fixture
