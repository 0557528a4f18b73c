// The link sign-in against the local service, whose allow-list holds the callback address with its
// state value as the hosted service's does. Binds the fixed callback ports, so it runs in the serial binary.
#include "api/http/curl_transport.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "core/executor.h"
#include "fakeservice/service_fixture.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::test {
namespace {

class LocalServiceLinkSignIn : public fakeservice::fixture::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        auth::AuthServices services;
        services.http = std::make_shared<http::CurlTransport>();
        services.store = std::make_shared<auth::MemoryTokenStore>();
        manager = std::make_unique<auth::AuthManager>(*executor, auth::AuthConfig{service->authUrl(), ""},
                                                      "Sonvela Desktop (tests)", std::move(services));
    }
    void TearDown() override {
        manager.reset();
        executor.reset();
    }

    /// Opens the waiting link as the browser would; the status the client's callback answered.
    int openLink() {
        httplib::Client control("127.0.0.1", service->ports().api);
        const auto opened = control.Post("/dev/sign-in-link", "{}", "application/json");
        if (!opened || opened->status != 200)
            return opened ? -opened->status : -1;
        return nlohmann::json::parse(opened->body)["data"]["status"].get<int>();
    }

    UiQueue ui;
    std::unique_ptr<Executor> executor = std::make_unique<Executor>(ui.poster(), 3);
    std::unique_ptr<auth::AuthManager> manager;
};

TEST_F(LocalServiceLinkSignIn, TheCallbackWithItsStateSignsInAndAReplayedVisitIsRefused) {
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink(account.email, [&](Result<Unit> r) { sent = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return sent.has_value(); }));
    ASSERT_TRUE(sent->ok()) << sent->error().message;
    ASSERT_TRUE(manager->listeningForLink());

    // The service kept the link (its allow-list took the address), and its code reached us with the
    // state it was given.
    EXPECT_EQ(openLink(), 200);
    // The same link opened again before the program took the first visit: refused, once delivered.
    EXPECT_EQ(openLink(), 409);

    ASSERT_TRUE(ui.runUntil([&] { return manager->state() == auth::AuthState::SignedIn; }));
    EXPECT_EQ(manager->email(), account.email);
    EXPECT_FALSE(manager->listeningForLink());
}

} // namespace
} // namespace sonvela::test
