/*
 * Registers the routes through which a member reacts to, bookmarks and subscribes to a voxlet. A
 * handler first checks the member, parses the body where one is used, then does its lookup and
 * change inside a single `state.store.with` callback. The callback returns a value, and the reply
 * is sent from that value afterwards. Reactions and bookmarks are written onto the voxlet record
 * itself, while subscriptions sit in a map beside the voxlets, keyed by public id.
 */
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Returns a pointer into the store's own JSON, so writes through it change the stored voxlet. Use
// it only inside the `with` callback that supplied `data`, and don't add or remove voxlets while
// holding it. An unknown id gives null, which callers turn into a 404.
json* voxletToEdit(json& data, const std::string& publicId) {
    for (auto& v : data["voxlets"])
        if (v.value("public_id", "") == publicId)
            return &v;
    return nullptr;
}

void addCount(json& voxlet, const std::string& name, double delta) {
    // A voxlet without counts, or with a null there, gets an empty object first, as the lookup
    // below needs one.
    if (!voxlet["reaction_counts"].is_object())
        voxlet["reaction_counts"] = json::object();
    auto& counts = voxlet["reaction_counts"];
    const double now = counts.value(name, 0.0) + delta;
    // A count that reaches zero is removed instead of stored: 1 with a delta of -1 erases the
    // name. Taking one from a name that isn't there also just erases, so no zero or negative count
    // is ever written here.
    if (now <= 0)
        counts.erase(name);
    else
        counts[name] = now;
}

// The sample account is the only member, so the member's own reaction and bookmark live on the
// voxlet itself, as the service reports them to that member.
json toggleReaction(json& voxlet, const std::string& name) {
    // A missing field and a null one both mean no reaction yet. A member holds at most one, so
    // moving from A (count 3) to B (no count) leaves A at 2 and B at 1 and answers "changed";
    // sending B again removes it and answers "removed".
    const auto mine = voxlet.value("my_reaction_type_name", json());
    const std::string current = mine.is_string() ? mine.get<std::string>() : "";
    if (current == name) {
        addCount(voxlet, name, -1);
        voxlet["my_reaction_type_name"] = nullptr;
        return json{{"action", "removed"}};
    }
    if (!current.empty())
        addCount(voxlet, current, -1);
    addCount(voxlet, name, 1);
    voxlet["my_reaction_type_name"] = name;
    return json{{"action", current.empty() ? "added" : "changed"}, {"reaction_type", name}};
}

bool offered(json& data, const std::string& name) {
    for (const auto& t : data["reaction_types"])
        if (t.value("name", "") == name)
            return true;
    return false;
}

// Creates the map on first use, even for a mere read, and returns a reference into the store, so
// the same lifetime rule holds as for `voxletToEdit`.
json& subscriptions(json& data) {
    if (!data["comment_subscriptions"].is_object())
        data["comment_subscriptions"] = json::object();
    return data["comment_subscriptions"];
}

enum class SubscriptionChange { Subscribe, Mute, Unmute };

// What a subscription change answers: the subscription, or the status and code of a refusal.
struct Changed {
    // Decides how the rest is read: when set, the change succeeded and the other fields are
    // ignored; when empty, they describe the refusal.
    std::optional<json> subscription;
    int status = 200;
    std::string code;
    std::string message;
};

Changed answered(const json& subscription) {
    return {subscription, 200, {}, {}};
}

// The checks and the change run in one callback, and the resulting subscription is copied into the
// answer, so nothing refers to the store once it returns.
Changed changeSubscription(ServiceState& state, const std::string& id, SubscriptionChange change,
                           const json& body) {
    return state.store.with([&](json& data) -> Changed {
        if (!voxletToEdit(data, id))
            return {std::nullopt, 404, "NOT_FOUND", "Voxlet not found"};
        auto& all = subscriptions(data);
        if (change == SubscriptionChange::Subscribe) {
            // Subscribing twice is harmless: the existing entry keeps its `created_at` and mute
            // state, and only a newly sent `reason` is overwritten.
            if (!all.contains(id))
                all[id] = json{{"created_at", isoTimestamp(std::chrono::system_clock::now())},
                               {"muted", false},
                               {"voxlet_public_id", id}};
            if (body.contains("reason"))
                all[id]["reason"] = body["reason"];
            return answered(all[id]);
        }
        if (!all.contains(id))
            return {std::nullopt, 404, "NOT_SUBSCRIBED", "You're not subscribed to this voxlet"};
        auto& subscription = all[id];
        if (change == SubscriptionChange::Unmute) {
            subscription["muted"] = false;
            subscription.erase("muted_until");
        } else if (body.contains("until")) {
            // Checked before anything is written, so a refused mute leaves the subscription as it
            // was. A null `until` is refused too, because the key is present but isn't a string.
            if (!body["until"].is_string())
                return {std::nullopt, 400, "VALIDATION_ERROR", "\"until\" must be a timestamp"};
            subscription["muted"] = true;
            subscription["muted_until"] = body["until"];
        } else {
            subscription["muted"] = true;
            // Muting without `until` has no end, so the end time of an earlier timed mute must go.
            subscription.erase("muted_until");
        }
        return answered(subscription);
    });
}

void answerChange(const httplib::Request& req, httplib::Response& res, ServiceState& state,
                  SubscriptionChange change) {
    // Both helpers are given `res`, and on failure the handler returns without sending anything
    // more. Membership comes first, so a guest is turned away before the body is looked at.
    if (!requireMember(req, res, state))
        return;
    const auto body = jsonBody(req, res);
    if (!body)
        return;
    const auto changed = changeSubscription(state, req.matches[1], change, *body);
    if (!changed.subscription)
        return sendError(res, changed.status, changed.code, changed.message);
    sendData(res, *changed.subscription);
}

} // namespace

// The handlers keep a reference to `state`, so it must outlive the server's use of them.
void registerVoxletRoutes(httplib::Server& server, ServiceState& state) {
    // {"reaction_type": name}: adds the member's reaction, replaces another, or removes the same one.
    server.Put(R"(/voxlets/([^/]+)/reaction)", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // A missing key reads as null here, so it gets the same 400 as a value of the wrong type.
        if (!body->value("reaction_type", json()).is_string())
            return sendError(res, 400, "VALIDATION_ERROR", "\"reaction_type\" is required");
        const std::string id = req.matches[1];
        const std::string name = (*body)["reaction_type"];
        const auto outcome = state.store.with([&](json& data) -> std::optional<json> {
            json* voxlet = voxletToEdit(data, id);
            // Both checks come before the toggle, so an unknown voxlet or reaction name changes
            // nothing; the two share one 404.
            if (!voxlet || !offered(data, name))
                return std::nullopt;
            return toggleReaction(*voxlet, name);
        });
        if (!outcome)
            return sendError(res, 404, "NOT_FOUND", "No such voxlet or reaction type");
        sendData(res, *outcome);
    });

    // Builds the handler for either direction. `on` is captured by copy because the parameter is
    // gone once the handler has been returned. The flag is set, not toggled, so repeating a
    // request gives the same result.
    const auto bookmark = [&state](bool on) {
        return [&state, on](const httplib::Request& req, httplib::Response& res) {
            if (!requireMember(req, res, state))
                return;
            const std::string id = req.matches[1];
            const bool found = state.store.with([&](json& data) {
                json* voxlet = voxletToEdit(data, id);
                if (voxlet)
                    (*voxlet)["is_bookmarked"] = on;
                return voxlet != nullptr;
            });
            if (!found)
                return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
            sendData(res, json{{"is_bookmarked", on}, {"is_saved", false}, {"ok", true}});
        };
    };
    server.Post(R"(/voxlets/([^/]+)/bookmark)", bookmark(true));
    server.Delete(R"(/voxlets/([^/]+)/bookmark)", bookmark(false));

    server.Get(R"(/voxlets/([^/]+)/subscription)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   if (!requireMember(req, res, state))
                       return;
                   const std::string id = req.matches[1];
                   // Two kinds of absence are kept apart: an empty optional means no such voxlet
                   // and becomes a 404, while a JSON null means the voxlet exists but the member
                   // isn't subscribed, and is sent as data.
                   const auto found = state.store.with([&](json& data) -> std::optional<json> {
                       if (!voxletToEdit(data, id))
                           return std::nullopt;
                       const auto& all = subscriptions(data);
                       return all.contains(id) ? all[id] : json(nullptr);
                   });
                   if (!found)
                       return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
                   sendData(res, *found);
               });
    server.Post(R"(/voxlets/([^/]+)/subscription)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    answerChange(req, res, state, SubscriptionChange::Subscribe);
                });
    // The `subscription` pattern above can't catch this path, since a route must match the whole
    // path and the id part excludes slashes.
    server.Post(R"(/voxlets/([^/]+)/subscription/mute)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    answerChange(req, res, state, SubscriptionChange::Mute);
                });
    server.Post(R"(/voxlets/([^/]+)/subscription/unmute)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    answerChange(req, res, state, SubscriptionChange::Unmute);
                });
}

} // namespace sonvela::fakeservice
