/*
 * Lets a test play both the server and the realtime side for the games code, with no network or
 * threads of its own. Each request is stored in arrival order, and the test settles it by index,
 * which runs the stored callback inside that call. On the live side a subscription connects its
 * listener to an entry kept per channel name, and the test then emits through that entry. The
 * records are public and unlocked, so the test and the code it drives must share one thread. A
 * channel has to be subscribed once before the test can publish to it.
 */
#pragma once
// Fakes of the games core's two seams: requests that wait until the test answers them (in any
// order), and a realtime side whose events, reconnections, state and channels the test drives.

#include "games/table_services.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::games::testing {

class FakeRequests final : public GameRequests {
public:
    struct Pending {
        sdk::Request request;
        CancelToken token;
        std::function<void(Result<nlohmann::json>)> done;
        bool answered = false;
    };

    // Returns without calling done, so the caller always sees its answer arrive later, as a
    // separate step.
    void call(sdk::Request request, CancelToken token,
              std::function<void(Result<nlohmann::json>)> done) override {
        calls.push_back(Pending{std::move(request), std::move(token), std::move(done)});
    }

    /// Answers call `index`; like the API client, a cancelled token drops the answer.
    void answer(std::size_t index, Result<nlohmann::json> result) {
        // An index past the recorded calls throws std::out_of_range, which fails the test at the
        // wrong index.
        auto& pending = calls.at(index);
        // Set before the callback runs, so a callback that leads to unanswered() finds this call
        // already settled. It is set for a cancelled call too.
        pending.answered = true;
        if (!pending.token.isCancelled())
            pending.done(std::move(result));
    }
    // Wraps the data in the envelope of a successful answer: {"seq":2} reaches the callback as
    // {"data":{"seq":2},"success":true}.
    void answerData(std::size_t index, const nlohmann::json& data) {
        answer(index, nlohmann::json{{"data", data}, {"success", true}});
    }
    void fail(std::size_t index, int status, std::string code, std::string message = "Refused.") {
        answer(index, Error{status, std::move(code), std::move(message), {}});
    }
    /// The query value of call `index`, or "" when absent.
    std::string query(std::size_t index, const std::string& name) const {
        // The first pair with the name wins, so a repeated name hides its later values.
        for (const auto& [key, value] : calls.at(index).request.query)
            if (key == name)
                return value;
        return {};
    }
    // A cancelled call still counts until the test answers it.
    std::size_t unanswered() const {
        std::size_t n = 0;
        for (const auto& c : calls)
            n += c.answered ? 0 : 1;
        return n;
    }

    // No method here removes an entry, so an index keeps naming the same call for the whole test.
    std::vector<Pending> calls;
};

class FakeLive final : public GameLive {
public:
    Signal<const realtime::Event&>& events() override { return eventSignal; }
    Signal<bool>& recovery() override { return recoverySignal; }
    realtime::ConnectionState state() const override { return connection; }
    realtime::RealtimeService::Subscription
    subscribeChannel(const std::string& channel,
                     realtime::RealtimeService::ChannelListener listener) override {
        // Indexing creates a null pointer for a new name, and the entry is made just that once.
        // Later subscribers share it, so one publish reaches them together.
        auto& entry = channels[channel];
        if (!entry)
            entry = std::make_shared<realtime::RealtimeService::ChannelEntry>();
        subscribed.push_back(channel);
        auto pub = entry->publications.connect(listener.publication);
        auto sub = entry->subscribed.connect(listener.subscribed);
        // The callback holds a pointer to this fake, so the fake must outlive the subscriptions it
        // hands out. The name is copied because the argument is a reference.
        return {std::move(pub), std::move(sub), [this, channel] { released.push_back(channel); }};
    }

    // Throws std::out_of_range for a channel that was never subscribed.
    void publish(const std::string& channel, const nlohmann::json& data) {
        channels.at(channel)->publications.emit(data);
    }
    void channelState(const std::string& channel, bool on) { channels.at(channel)->subscribed.emit(on); }
    /// Reads the payload as the realtime service does and hands its record to listeners.
    void event(const std::string& type, const nlohmann::json& data) {
        // A payload that can't be read as an event is dropped without a sign to the test.
        auto reading = realtime::readEvent(type, data);
        if (reading.event)
            eventSignal.emit(*reading.event);
    }
    // Entries stay in the map after their listeners go, so finding the name isn't enough; the
    // listener count decides.
    bool listening(const std::string& channel) const {
        const auto it = channels.find(channel);
        return it != channels.end() && it->second->publications.size() > 0;
    }

    Signal<const realtime::Event&> eventSignal;
    Signal<bool> recoverySignal;
    // Changing this field notifies nobody. A test that plays a lost connection sets it and emits
    // recoverySignal itself.
    realtime::ConnectionState connection = realtime::ConnectionState::Connected;
    std::map<std::string, std::shared_ptr<realtime::RealtimeService::ChannelEntry>> channels;
    std::vector<std::string> subscribed;
    std::vector<std::string> released;
};

} // namespace sonvela::games::testing
