// Control endpoints of the realtime server under "/dev/realtime": its intervals and limits, the
// channel history, and the pushes and closes a real server makes on its own.
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

/// A whole number member within [low, high], when present; an error sentence otherwise.
std::optional<std::string> readWithin(const json& body, const char* key, std::int64_t low, std::int64_t high,
                                      std::optional<std::int64_t>& out) {
    auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (!it->is_number_integer() || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high)
        return "\"" + std::string(key) + "\" must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    out = it->get<std::int64_t>();
    return std::nullopt;
}

/// A close code a server may send: the protocol's own range.
bool serverCloseCode(std::int64_t code) {
    return code >= 3000 && code <= 4999;
}

} // namespace

void registerRealtimeRoutes(httplib::Server& server, ServiceState& state) {
    // {"ping": s, "ping_interval_ms", "pong": bool, "pong_timeout_ms", "pinging": bool,
    //  "token_lifetime": s, "history_size", "history_ttl_ms", "write_delay_ms"}; each optional.
    server.Post("/dev/realtime/settings", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        std::optional<std::int64_t> ping, interval, pongTimeout, lifetime, size, ttl, delay;
        for (auto error : {readWithin(*body, "ping", 0, 3600, ping),
                           readWithin(*body, "ping_interval_ms", 0, 3'600'000, interval),
                           readWithin(*body, "pong_timeout_ms", 1, 600'000, pongTimeout),
                           readWithin(*body, "token_lifetime", 0, 86'400, lifetime),
                           readWithin(*body, "history_size", 0, 100'000, size),
                           readWithin(*body, "history_ttl_ms", 1, 86'400'000, ttl),
                           readWithin(*body, "write_delay_ms", 0, 10'000, delay)}) {
            if (error)
                return sendError(res, 400, "VALIDATION_ERROR", *error);
        }
        for (const char* flag : {"pong", "pinging"}) {
            if (body->contains(flag) && !(*body)[flag].is_boolean())
                return sendError(res, 400, "VALIDATION_ERROR",
                                 "\"" + std::string(flag) + "\" must be true or false");
        }
        auto& rt = state.realtime.server();
        if (ping || body->contains("pong")) {
            auto settings = rt.connectSettings();
            if (ping)
                settings.ping = static_cast<std::uint32_t>(*ping);
            if (body->contains("pong"))
                settings.pong = (*body)["pong"].get<bool>();
            rt.setConnectSettings(settings);
        }
        if (interval)
            rt.setPingInterval(milliseconds(*interval));
        if (pongTimeout)
            rt.setPongTimeout(milliseconds(*pongTimeout));
        if (body->contains("pinging"))
            rt.setPinging((*body)["pinging"].get<bool>());
        if (lifetime)
            state.realtime.setTokenLifetime(static_cast<std::uint32_t>(*lifetime));
        if (size || ttl) {
            auto limits = rt.historyLimits();
            if (size)
                limits.size = static_cast<std::size_t>(*size);
            if (ttl)
                limits.ttl = milliseconds(*ttl);
            rt.setHistoryLimits(limits);
        }
        if (delay)
            rt.setWriteDelay(milliseconds(*delay));
        sendData(res, json::object());
    });

    // {"channel", "epoch": bool}: forgets the kept publications, or with "epoch" starts a new stream.
    server.Post("/dev/realtime/history", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto channel =
            body->value("channel", json()).is_string() ? (*body)["channel"].get<std::string>() : "";
        if (channel.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "\"channel\" must name a channel");
        if (body->value("epoch", false)) {
            state.realtime.server().changeEpoch(channel);
        } else {
            state.realtime.server().forgetHistory(channel);
        }
        sendData(res, json{{"channel", channel}});
    });

    // {"channel", "code"}: the server ends that subscription on every connection.
    server.Post("/dev/realtime/unsubscribe", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        std::optional<std::int64_t> code;
        if (auto error = readWithin(*body, "code", 0, 4999, code))
            return sendError(res, 400, "VALIDATION_ERROR", *error);
        const auto channel =
            body->value("channel", json()).is_string() ? (*body)["channel"].get<std::string>() : "";
        if (channel.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "\"channel\" must name a channel");
        state.realtime.server().pushUnsubscribe(channel, static_cast<int>(code.value_or(2000)));
        sendData(res, json{{"channel", channel}});
    });

    // {"code", "reason", "advice": bool}: closes every connection, after a disconnect push with
    // "advice"; 3001 shutdown, 3005 expired and 3010 insufficient state are what a server sends.
    server.Post("/dev/realtime/close", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        std::optional<std::int64_t> code;
        if (auto error = readWithin(*body, "code", 3000, 4999, code))
            return sendError(res, 400, "VALIDATION_ERROR", *error);
        if (!code || !serverCloseCode(*code))
            return sendError(res, 400, "VALIDATION_ERROR", "\"code\" must be a close code from 3000 to 4999");
        const auto reason =
            body->value("reason", json()).is_string() ? (*body)["reason"].get<std::string>() : "";
        if (body->value("advice", false)) {
            state.realtime.server().pushDisconnect(static_cast<int>(*code), reason);
        } else {
            state.realtime.server().closeAll(static_cast<int>(*code), reason);
        }
        sendData(res, json{{"code", *code}});
    });

    // What the server has seen and done, for tests and the end-to-end run. "channels" counts the open
    // connections that hold each channel, so a test that sees its channel there can publish knowing
    // the event reaches the client.
    server.Get("/dev/realtime/stats", [&state](const httplib::Request&, httplib::Response& res) {
        const auto& rt = state.realtime.server();
        const auto close = rt.lastServerClose();
        json channels = json::object();
        for (const auto& [channel, holders] : rt.channelHolders())
            channels[channel] = holders;
        sendData(res, json{{"open", rt.openConnections()},
                           {"channels", std::move(channels)},
                           {"member_channel", memberChannel(state.account.userId)},
                           {"pings", rt.pingsSent()},
                           {"pongs", rt.commands("pong").size()},
                           {"connects", rt.commands("connect").size()},
                           {"refreshes", rt.commands("refresh").size()},
                           {"last_close", {{"code", close.first}, {"reason", close.second}}}});
    });
}

} // namespace sonvela::fakeservice
