/*
 * Thin adapters that put the API client and the realtime service behind the two interfaces,
 * forwarding each call and keeping no state of their own. Both hold plain references, so the
 * wrapped services must outlive the adapters and whoever owns them.
 */
#include "games/table_services.h"

#include "api/api_client.h"

namespace sonvela::games {

namespace {

class ApiRequests final : public GameRequests {
public:
    explicit ApiRequests(api::ApiClient& api) : m_api(api) {}
    void call(sdk::Request request, CancelToken token,
              std::function<void(Result<nlohmann::json>)> done) override {
        // The reply type is fixed to raw JSON here, so the callers pick the body apart themselves.
        m_api.call<nlohmann::json>(std::move(request), std::move(token), std::move(done));
    }

private:
    api::ApiClient& m_api;
};

class RealtimeLive final : public GameLive {
public:
    explicit RealtimeLive(realtime::RealtimeService& realtime) : m_realtime(realtime) {}
    // Returned by reference, so listeners connect to the service's own signal and not to this
    // adapter.
    Signal<const realtime::Event&>& events() override { return m_realtime.events; }
    Signal<bool>& recovery() override { return m_realtime.recovery; }
    realtime::ConnectionState state() const override { return m_realtime.state(); }
    realtime::RealtimeService::Subscription
    subscribeChannel(const std::string& channel,
                     realtime::RealtimeService::ChannelListener listener) override {
        return m_realtime.subscribeChannel(channel, std::move(listener));
    }

private:
    realtime::RealtimeService& m_realtime;
};

} // namespace

std::unique_ptr<GameRequests> requestsOver(api::ApiClient& api) {
    return std::make_unique<ApiRequests>(api);
}

std::unique_ptr<GameLive> liveOver(realtime::RealtimeService& realtime) {
    return std::make_unique<RealtimeLive>(realtime);
}

} // namespace sonvela::games
