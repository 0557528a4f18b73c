#pragma once
// What every route of the service shares: the seeded account, the data, the sessions, the
// realtime side, the media server's rooms and its key pair. Routes run on the HTTP servers' threads, so the
// data is reached under its lock.

#include "fakeservice/answer_faults.h"
#include "fakeservice/audio_storage.h"
#include "fakeservice/media_rooms.h"
#include "fakeservice/realtime_hub.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/sessions.h"
#include "fakeservice/sign_in_links.h"

#include <nlohmann/json.hpp>

#include <chrono>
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
    /// What the uploads sent, served back as it came.
    AudioStorage storage;
    /// The media server's rooms, when the service runs one.
    MediaRooms media;
    /// The key pair of the media server's tokens, which also signs the notices it posts here (who
    /// joined or left a room). Set before the servers start, never changed after.
    MediaKeys mediaKeys;
    /// The answers to changes held after the change was made ("/dev/late-answers"): the service
    /// acted, its answer is late.
    LateAnswers lateAnswers;
    /// The changes whose answer is lost after they were made ("/dev/lost-answers").
    LostAnswers lostAnswers;

    explicit ServiceState(Seed seed)
        : account(seed.account), store(std::move(seed.data)),
          realtime(seed.account.userId, [this](const std::string& token) { return judgeToken(token); }) {}

    /// What the realtime server makes of an access token: its session's remaining lifetime.
    test::RealtimeTestServer::TokenVerdict judgeToken(const std::string& token) const {
        using Verdict = test::RealtimeTestServer::TokenVerdict;
        const auto session = sessions.find(token);
        if (!session)
            return {Verdict::Kind::Invalid, std::nullopt};
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(session->expiresAt -
                                                                           std::chrono::system_clock::now());
        if (left.count() <= 0)
            return {Verdict::Kind::Expired, std::nullopt};
        return {Verdict::Kind::Valid, static_cast<std::uint32_t>(left.count())};
    }
};

} // namespace sonvela::fakeservice
