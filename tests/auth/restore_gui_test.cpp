// Restoring the stored sign-in while the keyring is slow to answer, with the toolkit's event loop
// running as it does in the program.
#include "api/http/curl_transport.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "auth/serial_token_store.h"
#include "core/executor.h"
#include "fake_hosted_auth.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <condition_variable>
#include <mutex>

namespace sonvela::test {
namespace {

using auth::AuthState;

/// A keyring whose read waits until the test lets it answer, as one does behind its unlock prompt.
class HeldKeyring final : public auth::RefreshTokenStore {
public:
    // Shared by the test and the thread that reads the keyring. Both flags are guarded by the
    // mutex: the reader sets asked, the test sets open.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool open = false;
    };
    HeldKeyring(std::shared_ptr<Gate> gate, std::string token)
        : m_gate(std::move(gate)), m_token(std::move(token)) {}

    bool storeRefreshToken(const std::string&, const std::string& token) override {
        m_token = token;
        return true;
    }
    std::optional<std::string> readStoredRefreshToken(const std::string&) override {
        std::unique_lock lock(m_gate->mutex);
        m_gate->asked = true;
        m_gate->changed.notify_all();
        // The wait gives up the mutex, which lets the test set open. After 20 seconds the token is
        // returned anyway, so a test that failed early does not leave this thread waiting for
        // good.
        m_gate->changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_gate->open; });
        return m_token;
    }
    void deleteStoredRefreshToken(const std::string&) override { m_token.clear(); }

private:
    std::shared_ptr<Gate> m_gate;
    std::string m_token;
};

class Ticks final : public wxTimer {
public:
    // Repeats every 5 ms. Notify runs from the event loop, so count needs no lock and stands still
    // if that loop is blocked.
    Ticks() { Start(5); }
    void Notify() override { ++count; }
    int count = 0;
};

TEST(RestoreWithASlowKeyring, TheEventLoopRunsWhileTheKeyringIsAskedThenTheSessionComesBack) {
    FakeHostedAuth service;
    auto gate = std::make_shared<HeldKeyring::Gate>();
    // Results come back through CallAfter, so they are delivered only while the event loop is
    // pumped.
    Executor executor{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3};
    auth::AuthServices services;
    services.http = std::make_shared<http::CurlTransport>();
    services.store = std::make_shared<auth::SerialTokenStore>(
        std::make_unique<HeldKeyring>(gate, service.issueRefreshToken()), std::chrono::milliseconds(50));
    services.ports = {1, 0};
    auto manager = std::make_unique<auth::AuthManager>(
        executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey}, "Sonvela Desktop (tests)",
        std::move(services));
    std::vector<AuthState> states;
    auto listening = manager->stateChanged.connect([&](AuthState s) { states.push_back(s); });

    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    EXPECT_EQ(manager->state(), AuthState::Restoring);
    {
        // This wait pumps no events, so asked has to be set by another thread.
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->asked; }));
    }

    // The keyring holds its answer; timers and posted events still run.
    Ticks ticks;
    bool posted = false;
    wxTheApp->CallAfter([&] { posted = true; });
    // Five ticks take about 25 ms when the loop is free; a blocked loop would reach neither
    // condition.
    EXPECT_TRUE(pumpUntil([&] { return ticks.count >= 5 && posted; }));
    EXPECT_FALSE(restored.has_value());
    EXPECT_EQ(service.count("refresh"), 0);

    {
        std::lock_guard lock(gate->mutex);
        // Changed under the mutex, or the reader could test the flag, miss the notification and
        // sleep on.
        gate->open = true;
    }
    gate->changed.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return restored.has_value(); }));
    EXPECT_TRUE(*restored);
    EXPECT_EQ(states, (std::vector<AuthState>{AuthState::Restoring, AuthState::SignedIn}));
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
    // The manager goes first; events already posted then run while the executor, the service and
    // the captured variables still exist.
    manager.reset();
    pumpPending();
}

} // namespace
} // namespace sonvela::test
