#pragma once
// What every route of the service shares: the seeded account, the data, the sessions and the
// realtime side. Routes run on the HTTP servers' threads, so the data is reached under its lock.

#include "fakeservice/realtime_hub.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/sessions.h"
#include "fakeservice/sign_in_links.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <utility>

namespace sonvela::fakeservice {

/// The seeded records, changed by the routes as the real service would change its own.
class DataStore {
public:
    explicit DataStore(nlohmann::json data) : m_data(std::move(data)) {}

    /// Runs `fn` with the data under the lock and gives back what it returns.
    template <typename Fn> auto with(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_data);
    }

private:
    std::mutex m_mutex;
    nlohmann::json m_data;
};

struct ServiceState {
    SeedAccount account;
    DataStore store;
    Sessions sessions;
    SignInLinks links;
    RealtimeHub realtime;

    explicit ServiceState(Seed seed)
        : account(seed.account), store(std::move(seed.data)),
          realtime(seed.account.userId,
                   [this](const std::string& token) { return sessions.byAccessToken(token).has_value(); }) {}
};

} // namespace sonvela::fakeservice
