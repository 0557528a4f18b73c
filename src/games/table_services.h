#pragma once
// What the venue table and the table session need of the API client and the realtime service,
// as two small interfaces: the program hands in the real services (wrapped here), tests hand in
// fakes that answer when and in which order the test says.

#include "core/cancel_token.h"
#include "core/result.h"
#include "core/signal.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/request.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace sonvela::api {
class ApiClient;
}

namespace sonvela::games {

/// One REST call answered with the whole reply body on the UI thread; never once the token is cancelled.
class GameRequests {
public:
    virtual ~GameRequests() = default;
    virtual void call(sdk::Request request, CancelToken token,
                      std::function<void(Result<nlohmann::json>)> done) = 0;
};

/// The realtime side: typed events, reconnect notices, the connection state and table channels.
class GameLive {
public:
    virtual ~GameLive() = default;
    virtual Signal<const realtime::Event&>& events() = 0;
    virtual Signal<bool>& recovery() = 0;
    virtual realtime::ConnectionState state() const = 0;
    virtual realtime::RealtimeService::Subscription
    subscribeChannel(const std::string& channel, realtime::RealtimeService::ChannelListener listener) = 0;
};

/// The API client behind GameRequests.
std::unique_ptr<GameRequests> requestsOver(api::ApiClient& api);
/// The realtime service behind GameLive.
std::unique_ptr<GameLive> liveOver(realtime::RealtimeService& realtime);

} // namespace sonvela::games
