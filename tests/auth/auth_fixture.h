#pragma once
// A sign-in session wired to the fake service over real HTTP, with a manual clock, a recording
// token store and a UI queue that the test drains.

#include "api/http/curl_transport.h"
#include "core/executor.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "fake_hosted_auth.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::test {

/// Passes exchanges to a real transport until told to cut the line.
class CuttableTransport final : public http::HttpTransport {
public:
    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        if (cut)
            return Error{0, "network", "Couldn't connect to server", {}};
        return m_real.perform(request);
    }
    std::atomic<bool> cut{false};

private:
    http::CurlTransport m_real;
};

/// Keeps tokens in memory and remembers what happened to them.
class RecordingTokenStore final : public auth::RefreshTokenStore {
public:
    bool storeRefreshToken(const std::string& target, const std::string& token) override {
        stores.push_back(token);
        return m_memory.storeRefreshToken(target, token);
    }
    std::optional<std::string> readStoredRefreshToken(const std::string& target) override {
        return m_memory.readStoredRefreshToken(target);
    }
    void deleteStoredRefreshToken(const std::string& target) override {
        ++deletes;
        m_memory.deleteStoredRefreshToken(target);
    }
    std::optional<std::string> stored() { return m_memory.readStoredRefreshToken(kTarget); }

    static constexpr const char* kTarget = "Sonvela Desktop (tests)";
    std::vector<std::string> stores;
    int deletes = 0;

private:
    auth::MemoryTokenStore m_memory;
};

class AuthFixture : public ::testing::Test {
protected:
    /// `ports` empty means no loopback port can be bound, so only the code signs in.
    explicit AuthFixture(auth::LoopbackPorts ports = {1, 0}, std::string tokenPrefix = "tok")
        : service(std::move(tokenPrefix)), m_ports(ports) {}

    void SetUp() override { makeManager(); }
    void TearDown() override {
        manager.reset();
        executor.reset();
    }

    void makeManager() {
        manager.reset();
        auth::AuthServices services;
        services.http = transport;
        services.store = store;
        services.clock = &clock;
        services.linkWait = linkWait;
        services.ports = m_ports;
        manager = std::make_unique<auth::AuthManager>(
            *executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey},
            RecordingTokenStore::kTarget, std::move(services));
        stateConnection = manager->stateChanged.connect([this](auth::AuthState s) { states.push_back(s); });
    }

    /// Runs UI tasks until the condition holds; fails the test on time-out.
    template <typename Pred> void runUntil(Pred done) { ASSERT_TRUE(ui.runUntil(done)); }

    /// Like runUntil, for conditions that change off the UI queue (what the service saw).
    template <typename Pred> void eventually(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            ui.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(done());
    }

    /// Asks for a token and waits for the answer.
    Result<std::string> askToken(std::chrono::seconds minValidity = std::chrono::seconds(60)) {
        std::optional<Result<std::string>> answer;
        manager->accessToken([&](Result<std::string> r) { answer = std::move(r); }, minValidity);
        EXPECT_TRUE(ui.runUntil([&] { return answer.has_value(); }));
        return answer ? *answer : Result<std::string>(Error{0, "test", "no answer", {}});
    }

    /// Signs in with the code, the short way.
    void signInByCode() {
        std::optional<Result<Unit>> sent, verified;
        manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
        runUntil([&] { return sent.has_value(); });
        ASSERT_TRUE(sent->ok());
        manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
        runUntil([&] { return verified.has_value(); });
        ASSERT_TRUE(verified->ok()) << verified->error().code;
    }

    FakeHostedAuth service;
    UiQueue ui;
    ManualClock clock;
    std::shared_ptr<CuttableTransport> transport = std::make_shared<CuttableTransport>();
    std::shared_ptr<RecordingTokenStore> store = std::make_shared<RecordingTokenStore>();
    std::unique_ptr<Executor> executor = std::make_unique<Executor>(ui.poster(), 3);
    std::unique_ptr<auth::AuthManager> manager;
    std::chrono::milliseconds linkWait = std::chrono::seconds(5);
    std::vector<auth::AuthState> states;
    Connection stateConnection;

private:
    auth::LoopbackPorts m_ports;
};

} // namespace sonvela::test
