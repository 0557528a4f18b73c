#include "realtime/realtime_service.h"

#include "core/executor.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace sonvela::realtime {

using nlohmann::json;

namespace {
constexpr auto kTokenValidity = std::chrono::seconds(60);
constexpr std::int64_t kReconnectBaseMs = 500;
constexpr std::int64_t kReconnectMaxMs = 20000;
} // namespace

RealtimeService::Subscription::Subscription(Connection publication, Connection subscribed,
                                            std::function<void()> releaseFn)
    : publicationRegistration(std::move(publication)), subscribedRegistration(std::move(subscribed)),
      release(std::move(releaseFn)) {}

RealtimeService::Subscription& RealtimeService::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        publicationRegistration = std::move(other.publicationRegistration);
        subscribedRegistration = std::move(other.subscribedRegistration);
        release = std::exchange(other.release, nullptr);
    }
    return *this;
}

RealtimeService::Subscription::~Subscription() {
    reset();
}

void RealtimeService::Subscription::reset() {
    publicationRegistration.disconnect();
    subscribedRegistration.disconnect();
    if (release) {
        auto once = std::exchange(release, nullptr);
        once();
    }
}

RealtimeService::RealtimeService(Executor& executor_, SignInSource& authManager_, std::string url,
                                 std::string version, CentrifugeClient::Seams seams)
    : executor(executor_), authManager(authManager_), alive(std::make_shared<bool>(true)) {
    CentrifugeClient::Options options{std::move(url), "desktop", std::move(version), kReconnectBaseMs,
                                      kReconnectMaxMs};
    CentrifugeClient::Callbacks callbacks{
        [this](const std::string& channel, const json& data) {
            hop([this, channel, data] { onPublication(channel, data); });
        },
        [this](ConnectionState) {
            hop([this] {
                const auto now = client->state();
                if (now == lastState)
                    return;
                lastState = now;
                connectionChanged.emit(now);
            });
        },
        [this](const std::string& channel, bool subscribed) {
            hop([this, channel, subscribed] {
                if (auto it = channels.find(channel); it != channels.end()) {
                    const auto entry = it->second;
                    entry->subscribed.emit(subscribed);
                }
                if (subscribed)
                    confirmed.emit(channel);
            });
        },
        [this](bool allRecovered) { hop([this, allRecovered] { recovery.emit(allRecovered); }); },
        [](const std::string& line) { spdlog::info("{}", line); },
    };
    client = std::make_unique<CentrifugeClient>(
        std::move(options), [this](CentrifugeClient::TokenCallback done) { requestToken(std::move(done)); },
        std::move(callbacks), std::move(seams));
    client->subscribe(kPublicFeedChannel);
    authConnection = authManager.watchSignIn([this](SignInState state) { applyAuthState(state); });
    applyAuthState(authManager.signInState());
}

RealtimeService::~RealtimeService() {
    *alive = false;
    client.reset();
    channels.clear();
    authConnection.disconnect();
    alive.reset();
}

void RealtimeService::hop(std::function<void()> task) {
    executor.postToUi([alive = alive, task = std::move(task)] {
        if (*alive)
            task();
    });
}

void RealtimeService::requestToken(CentrifugeClient::TokenCallback done) {
    executor.postToUi([this, alive = alive, done = std::move(done)]() mutable {
        if (!*alive)
            return;
        if (authManager.signInState() != SignInState::SignedIn)
            return done(std::string());
        authManager.accessToken(kTokenValidity,
                                [alive, done = std::move(done)](Result<std::string> token) mutable {
                                    if (!*alive)
                                        return;
                                    if (token.ok())
                                        return done(std::move(token.value()));
                                    // Only a sign-out keeps the client away; any other failure is retried
                                    // with back-off.
                                    if (token.error().code == "signed_out")
                                        return done(std::string());
                                    done(std::move(token.error()));
                                });
    });
}

void RealtimeService::applyAuthState(SignInState state) {
    if (state == SignInState::SignedIn) {
        client->connect();
    } else if (state == SignInState::SignedOut) {
        client->disconnect();
    }
}

void RealtimeService::onPublication(const std::string& channel, const json& data) {
    if (auto it = channels.find(channel); it != channels.end()) {
        const auto entry = it->second;
        entry->publications.emit(data);
        return;
    }
    if (data.is_object()) {
        auto type = data.find("type");
        if (type != data.end() && type->is_string()) {
            deliver(type->get_ref<const std::string&>(), data);
            return;
        }
    }
    spdlog::debug("realtime: publication without a type on {}", channel);
}

void RealtimeService::deliver(const std::string& type, const json& data) {
    // One line per publication at most, naming the type and the keys, never the payload: it may
    // carry what members wrote.
    auto reading = readEvent(type, data);
    if (!reading.event) {
        spdlog::warn("realtime: dropped {}: {}", type, reading.problem);
        return;
    }
    if (!reading.problem.empty())
        spdlog::warn("realtime: {}: read as absent: {}", type, reading.problem);
    events.emit(*reading.event);
}

RealtimeService::Subscription RealtimeService::subscribeChannel(const std::string& channel,
                                                                ChannelListener listener) {
    auto& entry = channels[channel];
    const bool created = !entry;
    if (created)
        entry = std::make_shared<ChannelEntry>();
    auto publication = entry->publications.connect([fn = listener.publication](const json& data) {
        if (fn)
            fn(data);
    });
    auto subscribed = entry->subscribed.connect([fn = listener.subscribed](bool flag) {
        if (fn)
            fn(flag);
    });
    if (created)
        client->subscribe(channel);
    return Subscription(std::move(publication), std::move(subscribed), [this, alive = alive, channel] {
        if (*alive)
            release(channel);
    });
}

void RealtimeService::release(const std::string& channel) {
    auto it = channels.find(channel);
    if (it == channels.end() || it->second->publications.size() > 0)
        return;
    channels.erase(it);
    // The service follows the public feed itself for the whole run: giving up the last channel
    // listener only sends its publications back to the event listeners.
    if (channel != kPublicFeedChannel)
        client->unsubscribe(channel);
}

} // namespace sonvela::realtime
