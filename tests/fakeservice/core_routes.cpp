#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/audio_storage.h"
#include "fakeservice/game_tables.h"
#include "fakeservice/service_state.h"
#include "fakeservice/tone.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// The counts come from the data as it stands, so a notification, a follow request or an invitation
// added through /dev is counted by the next summary just as its event counted it.
json summaryOf(const json& data, const SeedAccount& account, bool signedIn) {
    json summary = data.value("summary", json::object());
    // The hangouts are written out on their first use; until then the seed's figure stands for them.
    if (data.contains("hangouts") && data["hangouts"].is_object()) {
        std::int64_t live = 0;
        for (const auto& [id, h] : data["hangouts"].items())
            live += h.contains("closed_at") ? 0 : 1;
        summary["active_hangouts"] = live;
    } else if (!summary.contains("active_hangouts")) {
        summary["active_hangouts"] = 0;
    }
    if (!signedIn)
        return json{{"active_hangouts", summary["active_hangouts"]}, {"role", ""}};
    std::int64_t unreadNotifications = 0;
    for (const auto& n : data["notifications"])
        if (n.value("read_at", json()).is_null())
            ++unreadNotifications;
    std::int64_t unreadMessages = 0;
    for (const auto& c : data["conversations"])
        unreadMessages += c.value("unread_count", std::int64_t{0});
    // Follows name people by id once the profile routes have read them, by username before.
    const std::string username = data.value("account", json::object()).value("username", "");
    std::int64_t waiting = 0;
    for (const auto& f : data.value("follows", json::array())) {
        const std::string to = f.value("following", "");
        if (f.value("status", "") == "pending" &&
            (to == account.userId || (!username.empty() && to == username)))
            ++waiting;
    }
    summary["unread_notifications"] = unreadNotifications;
    summary["unread_messages"] = unreadMessages;
    summary["pending_follow_requests"] = waiting;
    summary["pending_group_invitations"] =
        static_cast<std::int64_t>(data.value("group_invitations", json::array()).size());
    if (!summary.contains("role"))
        summary["role"] = "member";
    return summary;
}

} // namespace

void registerCoreRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/reaction-types", [&state](const httplib::Request&, httplib::Response& res) {
        const json types = state.store.with([](json& data) { return data["reaction_types"]; });
        sendData(res, json{{"reaction_types", types}});
    });

    // The catalogue, whatever renderer version is asked for: of the seeded games, those this service
    // deals, so nothing offered is then refused.
    server.Get("/games", [&state](const httplib::Request&, httplib::Response& res) {
        const json games = state.store.with([](json& data) {
            json dealt = json::array();
            for (const auto& game : data.value("games", json::array()))
                if (tables::gameFor(game.value("key", "")))
                    dealt.push_back(game);
            return dealt;
        });
        sendData(res, json{{"games", games}});
    });

    server.Get("/summary", [&state](const httplib::Request& req, httplib::Response& res) {
        const bool signedIn = memberOf(req, state).has_value();
        sendData(res, state.store.with([&state, signedIn](json& data) {
            return summaryOf(data, state.account, signedIn);
        }));
    });

    server.Get(R"(/voxlets/([^/]+)/audio)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto voxlet = state.store.with([&id](json& data) { return voxletWithId(data, id); });
        if (!voxlet)
            return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
        // The audio comes from this server: loopback http is what the local profile allows. A
        // published upload plays what was uploaded; a seeded voxlet its stand-in tones.
        const std::string host = req.get_header_value("Host");
        const std::string uploaded = voxlet->value("audio_file_id", "");
        const std::string url = !uploaded.empty() && state.storage.file(uploaded)
                                    ? storedAudioUrl(host, uploaded)
                                    : "http://" + host + "/dev/audio/" + id + ".wav";
        sendData(res, json{{"signedUrl", url}, {"variant", "original"}});
    });

    server.Get(R"(/dev/audio/([^/]+)\.wav)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto voxlet = state.store.with([&id](json& data) { return voxletWithId(data, id); });
        if (!voxlet)
            return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
        const auto seconds = voxlet->value("duration_seconds", std::int64_t{10});
        res.set_content(toneWav(id, static_cast<int>(seconds)), "audio/wav");
    });

    server.Post("/analytics/listen", [](const httplib::Request& req, httplib::Response& res) {
        if (jsonBody(req, res))
            sendData(res, json{{"success", true}});
    });
}

} // namespace sonvela::fakeservice
