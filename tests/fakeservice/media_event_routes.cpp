// The media server's notices of who joined and who left a hangout's room (media/webhook.mjs), as a
// real service hears them from its media server: each is signed over its body with the media key
// pair. A member's own leave, a removal and the room's end take the member out of the hangout's
// participants, so the hangout's counts fall; after their own leave the member's place (the stage, a
// raised hand) waits for their next token. A connection that went without a leave (the program
// ended, the network went, the server restarted) leaves the member uncounted but keeps their stage
// and hand for the rejoin that the program makes; their next join counts them again. A second join of
// one identity changes nothing, and a leave of a connection older than the member's latest token is
// one the member already came back from.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>

namespace sonvela::fakeservice {
namespace {

using json = nlohmann::json;

/// What a leave with this reason does to the member's place in the hangout.
enum class Departure { Gone, Away, Unchanged };

Departure departureOf(const std::string& reason) {
    if (reason == "CLIENT_INITIATED" || reason == "PARTICIPANT_REMOVED" || reason == "ROOM_DELETED")
        return Departure::Gone;
    // The same identity is in the room again at once.
    if (reason == "DUPLICATE_IDENTITY")
        return Departure::Unchanged;
    return Departure::Away;
}

std::string textAt(const json& object, const char* key) {
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? object[key].get<std::string>()
               : std::string();
}

/// What the notice changed, for the log; empty when it changed nothing.
std::string apply(json& data, const json& notice) {
    const auto event = textAt(notice, "event");
    const auto room = textAt(notice.value("room", json::object()), "name");
    const auto& who = notice.contains("participant") ? notice["participant"] : json::object();
    const auto identity = textAt(who, "identity");
    if (!data.contains("hangouts") || !data["hangouts"].contains(room))
        return {};
    auto& hangout = data["hangouts"][room];
    auto& participants = hangout["participants"];
    if (!participants.is_object() || !participants.contains(identity))
        return {};
    auto& participant = participants[identity];
    if (event == "participant_joined") {
        if (!participant.value("away", false))
            return {};
        participant.erase("away");
        return identity + " is back in " + room;
    }
    if (event != "participant_left")
        return {};
    // A rejoin may ask for its token before the old connection's leave is heard.
    if (who.contains("joinedAtMs") && who["joinedAtMs"].is_number() && participant.contains("token_at_ms") &&
        participant["token_at_ms"].is_number() &&
        who["joinedAtMs"].get<double>() < participant["token_at_ms"].get<double>())
        return {};
    const auto reason = textAt(who, "disconnectReason");
    switch (departureOf(reason)) {
    case Departure::Gone:
        // Back later, the member finds their place as they left it (the stage, a raised hand); a
        // removal or the room's end keeps nothing.
        if (reason == "CLIENT_INITIATED") {
            auto place = participant;
            place.erase("away");
            place.erase("token_at_ms");
            hangout["returning"][identity] = std::move(place);
        }
        participants.erase(identity);
        return identity + " left " + room + " (" + reason + ")";
    case Departure::Away:
        participant["away"] = true;
        return identity + " went from " + room + " without leaving (" + reason + ")";
    case Departure::Unchanged:
        return {};
    }
    return {};
}

} // namespace

void registerMediaEventRoutes(httplib::Server& server, ServiceState& state) {
    server.Post(kMediaWebhookPath, [&state](const httplib::Request& req, httplib::Response& res) {
        if (!mediaWebhookSigned(state.mediaKeys, bearerOf(req), req.body, std::chrono::system_clock::now())) {
            sendError(res, 401, "UNAUTHORIZED", "This notice isn't signed by the media server.");
            return;
        }
        const auto notice = json::parse(req.body, nullptr, false);
        if (!notice.is_object()) {
            sendError(res, 400, "VALIDATION_ERROR", "A notice is a JSON object.");
            return;
        }
        const auto changed = state.store.with([&](json& data) { return apply(data, notice); });
        if (!changed.empty())
            std::fprintf(stderr, "fakeservice: media: %s\n", changed.c_str());
        sendData(res, json::object());
    });
}

} // namespace sonvela::fakeservice
