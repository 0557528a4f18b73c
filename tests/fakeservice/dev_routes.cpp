#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/message_ids.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <optional>
#include <variant>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

std::atomic<std::int64_t> g_nextDevNotificationId{1};

// What the actor did when the request does not say, in the API's own type names (the ones the client
// words): a reaction to the member's own voxlet, a comment on someone else's, a follow without one.
std::string defaultNotificationType(const std::optional<json>& voxlet, const std::string& accountUsername) {
    if (!voxlet)
        return "new_follower";
    const json author = voxlet->value("author", json());
    const std::string by = author.is_object()   ? author.value("username", "")
                           : author.is_string() ? author.get<std::string>()
                                                : std::string();
    return by == accountUsername ? "voxlet_reaction" : "voxlet_comment";
}

// Adds an unread notification from `actor`, optionally about a voxlet; the record or the error.
std::variant<json, std::string> addNotification(json& data, const json& body) {
    const auto actor = memberNamed(data, body.value("actor", ""));
    if (!actor)
        return std::string("\"actor\" must name a seeded member");
    const std::string voxletId = body.value("voxlet", "");
    const auto voxlet = voxletId.empty() ? std::nullopt : voxletWithId(data, voxletId);
    if (!voxletId.empty() && !voxlet)
        return std::string("\"voxlet\" must name a seeded voxlet");
    const std::string self = data.value("account", json::object()).value("username", "");
    json notification = {{"id", "dev-" + std::to_string(g_nextDevNotificationId++)},
                         {"type", body.value("type", defaultNotificationType(voxlet, self))},
                         {"actors", json::array({*actor})},
                         {"read_at", nullptr},
                         {"updated_at", isoTimestamp(std::chrono::system_clock::now())},
                         {"target_entities", json::object()}};
    if (voxlet) {
        notification["target"] = {{"type", "voxlet"}, {"id", voxletId}};
        notification["target_entities"]["voxlet"] = *voxlet;
    } else {
        notification["target"] = {{"type", "profile"}, {"id", (*actor)["id"]}};
    }
    data["notifications"].insert(data["notifications"].begin(), notification);
    return notification;
}

// Adds a message from `sender` to a conversation and counts it unread; the record or the error.
std::variant<json, std::string> addMessage(json& data, const json& body) {
    const auto sender = memberNamed(data, body.value("sender", ""));
    if (!sender)
        return std::string("\"sender\" must name a seeded member");
    const auto conversationId = body.value("conversation_id", std::int64_t{0});
    for (auto& conversation : data["conversations"]) {
        if (conversation.value("id", std::int64_t{0}) != conversationId)
            continue;
        const std::string now = isoTimestamp(std::chrono::system_clock::now());
        const std::int64_t id = nextMessageId();
        json message = {
            {"id", id},
            {"conversation_id", conversationId},
            {"content", {{"type", "text"}, {"text", body.value("text", "")}}},
            {"created_at", now},
            {"sender", *sender},
            {"system", {{"actor_id", ""}, {"target_ids", json::array()}, {"text", ""}, {"type", ""}}},
            {"reply_count", 0},
            {"is_edited", false},
            {"from_blocked", false}};
        data["messages"][std::to_string(conversationId)].push_back(message);
        conversation["unread_count"] = conversation.value("unread_count", std::int64_t{0}) + 1;
        conversation["updated_at"] = now;
        conversation["last_message"] = {
            {"id", id},
            {"kind", "text"},
            {"preview", body.value("text", "")},
            {"created_at", now},
            {"sender_id", (*sender)["id"]},
            {"sender_display_name", sender->value("full_name", (*sender)["username"].get<std::string>())},
            {"from_blocked", false}};
        return message;
    }
    return std::string("\"conversation_id\" must name a seeded conversation");
}

} // namespace

void registerDevRoutes(httplib::Server& server, ServiceState& state) {
    // Any event, as is: {"channel": optional, the member's own by default, "data": {"type", …}}.
    server.Post("/dev/realtime/publish", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const json data = body->value("data", json());
        if (!data.is_object())
            return sendError(res, 400, "VALIDATION_ERROR", "\"data\" must be an object");
        const std::string channel = body->value("channel", memberChannel(state.account.userId));
        const auto offset = state.realtime.publish(channel, data);
        sendData(res, json{{"channel", channel}, {"offset", offset}});
    });

    // Opens the latest sign-in link as a browser would: its code goes to the client's loopback address.
    // Taken with a content reader, which runs before the server reads a body: `curl -X POST` sends
    // neither a body nor a length, which the server's own body reading refuses with a bare 400.
    server.Post("/dev/sign-in-link", [&state](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& content) {
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            content([](const char*, size_t) { return true; }); // whatever it is, it is not needed
        const auto link = state.links.open();
        if (!link)
            return sendError(res, 404, "NOT_FOUND",
                             "No sign-in link is waiting; send one from the sign-in dialog");
        httplib::Client browser("127.0.0.1", link->port);
        browser.set_connection_timeout(5);
        browser.set_read_timeout(10);
        const auto answer = browser.Get(link->target.c_str());
        if (!answer)
            return sendError(res, 502, "LINK_UNREACHABLE", "The client's sign-in address didn't answer");
        sendData(res, json{{"status", answer->status}});
    });

    // {"seconds": n, "path": p}: from here on the answers to the API's changes (POST, PUT, PATCH,
    // DELETE; to the path p only, when given) come n seconds after the change was made; 0 answers at
    // once again. Reads are answered at once.
    server.Post("/dev/late-answers", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const json seconds = body->value("seconds", json());
        const json path = body->value("path", json(""));
        if (!seconds.is_number() || seconds.get<double>() < 0 || seconds.get<double>() > 600)
            return sendError(res, 400, "VALIDATION_ERROR", "\"seconds\" must be a number from 0 to 600");
        if (!path.is_string())
            return sendError(res, 400, "VALIDATION_ERROR", "\"path\" must be a text");
        state.lateAnswers.hold(
            std::chrono::milliseconds(static_cast<std::int64_t>(seconds.get<double>() * 1000)),
            path.get<std::string>());
        sendData(res, json{{"seconds", seconds}});
    });

    // {"fault": "504" or "reset", "count": n, "path": p}: the next n changes (to the path p only, when
    // given) are made and then lose their answer: a gateway's 504, or a reset with no answer at all.
    // {"count": 0} ends it. Answers {"left": n}; GET tells how many are still to be lost.
    server.Post("/dev/lost-answers", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const json count = body->value("count", json());
        const json faultValue = body->value("fault", json("504"));
        const std::string fault = faultValue.is_string() ? faultValue.get<std::string>() : std::string();
        const json path = body->value("path", json(""));
        if (!count.is_number_integer() || count.get<int>() < 0 || count.get<int>() > 1000)
            return sendError(res, 400, "VALIDATION_ERROR", "\"count\" must be a whole number from 0 to 1000");
        if (fault != "504" && fault != "reset")
            return sendError(res, 400, "VALIDATION_ERROR", "\"fault\" must be \"504\" or \"reset\"");
        if (!path.is_string())
            return sendError(res, 400, "VALIDATION_ERROR", "\"path\" must be a text");
        state.lostAnswers.arm(fault == "reset" ? LostAnswers::Fault::Reset
                                               : LostAnswers::Fault::GatewayTimeout,
                              count.get<int>(), path.get<std::string>());
        sendData(res, json{{"left", state.lostAnswers.left()}});
    });
    server.Get("/dev/lost-answers", [&state](const httplib::Request&, httplib::Response& res) {
        sendData(res, json{{"left", state.lostAnswers.left()}});
    });

    // Forgets every sign-in session, as a restart would: the client's tokens are refused from here on.
    server.Post("/dev/sessions/forget", [&state](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& content) {
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            content([](const char*, size_t) { return true; });
        state.sessions.forgetAll();
        sendData(res, json::object());
    });

    server.Post("/dev/notifications", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        auto added = state.store.with([&body](json& data) { return addNotification(data, *body); });
        if (auto* error = std::get_if<std::string>(&added))
            return sendError(res, 400, "VALIDATION_ERROR", *error);
        const json& notification = std::get<json>(added);
        state.realtime.publishToMember({{"type", "notification.new"},
                                        {"delta", 1},
                                        {"notification_type", notification["type"]},
                                        {"notification", notification}});
        sendData(res, notification, 201);
    });

    server.Post("/dev/messages", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        auto added = state.store.with([&body](json& data) { return addMessage(data, *body); });
        if (auto* error = std::get_if<std::string>(&added))
            return sendError(res, 400, "VALIDATION_ERROR", *error);
        const json& message = std::get<json>(added);
        state.realtime.publishToMember({{"type", "message.new"},
                                        {"delta", 1},
                                        {"conversation_id", message["conversation_id"]},
                                        {"message_id", message["id"]},
                                        {"message", message}});
        sendData(res, message, 201);
    });
}

} // namespace sonvela::fakeservice
