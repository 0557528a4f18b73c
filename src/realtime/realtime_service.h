#pragma once
// The one object through which the program hears the service live: it ties the realtime client
// to the sign-in state, keeps "feed:public" subscribed, hands channel data to channel
// subscribers and every other typed publication, read once into its record (live_events.h), to
// event listeners, and reports the connection. Everything it reports arrives on the UI thread, in
// the order the client raised it.

#include "core/signal.h"
#include "realtime/centrifuge_client.h"
#include "realtime/event.h"
#include "realtime/live_events.h"
#include "realtime/sign_in_source.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sonvela {
class Executor;
}

namespace sonvela::realtime {

/// The channel every client follows for public feed events.
inline constexpr const char* kPublicFeedChannel = "feed:public";

class RealtimeService {
public:
    /// What a channel subscriber passes; either member may be empty.
    struct ChannelListener {
        std::function<void(const nlohmann::json&)> publication;
        std::function<void(bool)> subscribed;
    };

    /// One channel with at least one live subscription.
    struct ChannelEntry {
        Signal<const nlohmann::json&> publications;
        Signal<bool> subscribed;
    };

    /// Keeps a channel listener registered; resetting the last one for a channel gives it up.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Connection publication, Connection subscribed, std::function<void()> release);
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void reset();

    private:
        Connection publicationRegistration;
        Connection subscribedRegistration;
        std::function<void()> release;
    };

    RealtimeService(Executor& executor, SignInSource& authManager, std::string url, std::string version,
                    CentrifugeClient::Seams seams = {});
    ~RealtimeService();
    RealtimeService(const RealtimeService&) = delete;
    RealtimeService& operator=(const RealtimeService&) = delete;

    /// Typed publications of channels without their own subscribers, each read into its record;
    /// one of the wrong shape is logged and never reaches a listener. `on<T>` listens to one type.
    Signal<const Event&> events;
    /// After each reconnection: whether the server replayed everything that was missed.
    Signal<bool> recovery;
    Signal<ConnectionState> connectionChanged;
    /// Each time the server confirms a channel the client asked for ("feed:public" and every
    /// subscribed channel), at every connect: what was published before then may not have reached
    /// the program, so a page that shows such a channel's news reads it once more.
    Signal<const std::string&> confirmed;

    /// The state last delivered to connectionChanged.
    ConnectionState state() const { return lastState; }
    /// Hands the channel's publications, raw, to the listener until the handle is reset.
    [[nodiscard]] Subscription subscribeChannel(const std::string& channel, ChannelListener listener);

private:
    void onPublication(const std::string& channel, const nlohmann::json& data);
    void deliver(const std::string& type, const nlohmann::json& data);
    void applyAuthState(SignInState state);
    void hop(std::function<void()> task);
    void requestToken(CentrifugeClient::TokenCallback done);
    void release(const std::string& channel);

    Executor& executor;
    SignInSource& authManager;
    std::shared_ptr<bool> alive;
    std::unique_ptr<CentrifugeClient> client;
    ConnectionState lastState = ConnectionState::Disconnected;
    Connection authConnection;
    std::map<std::string, std::shared_ptr<ChannelEntry>> channels;
};

} // namespace sonvela::realtime
