// Playlists: a member's list, one playlist with its voxlets, its edit and delete, and the new order
// of its items. Every playlist belongs to the seeded account; adding and removing items, and making
// a playlist, are the comments area's (comments_routes.cpp).

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Makes sure the entry is an array, so the callers can loop over it even when the store has none
// yet. The reference points into the store and is meant for use inside the callback only.
json& playlists(json& data) {
    if (!data["playlists"].is_array())
        data["playlists"] = json::array();
    return data["playlists"];
}

// The pointer leads into the stored array, so changes through it change the store. Don't keep it
// after the callback or across an insert or erase. An unknown id gives null.
json* playlistById(json& data, const std::string& id) {
    for (auto& p : playlists(data))
        if (p.value("public_id", "") == id)
            return &p;
    return nullptr;
}

/// The record without its item ids, as the API shows one.
json recordOf(const json& playlist, bool owner) {
    // Works on a copy, so dropping "items" leaves the stored playlist whole. A playlist without
    // items counts 0. "is_owner" depends on who asks and is never stored.
    json out = playlist;
    out["item_count"] = playlist.value("items", json::array()).size();
    out.erase("items");
    out["is_owner"] = owner;
    return out;
}

/// The seeded account owns every playlist; others see only the public and unlisted ones.
bool visibleTo(const json& playlist, bool owner) {
    return owner || playlist.value("visibility", "") != "private";
}

} // namespace

void registerPlaylistRoutes(httplib::Server& server, ServiceState& state) {
    // False for a request without a session as well as for another member. The handlers copy this
    // lambda, but it holds a reference to `state`, which must therefore outlive the server's
    // routes.
    const auto isOwner = [&state](const httplib::Request& req) {
        const auto session = memberOf(req, state);
        return session && session->userId == state.account.userId;
    };

    server.Get(R"(/profiles/([^/]+)/playlists)",
               [&state, isOwner](const httplib::Request& req, httplib::Response& res) {
                   const std::string id = req.matches[1];
                   const bool owner = isOwner(req);
                   const auto items = state.store.with([&](json& data) {
                       json out = json::array();
                       // Any other profile id gets an empty list with a normal reply, not a 404.
                       if (id == state.account.userId)
                           for (const auto& p : playlists(data))
                               if (visibleTo(p, owner))
                                   out.push_back(recordOf(p, owner));
                       return out;
                   });
                   sendData(res, json{{"items", items}});
               });

    server.Get(R"(/playlists/([^/]+))",
               [&state, isOwner](const httplib::Request& req, httplib::Response& res) {
                   const bool owner = isOwner(req);
                   // The return type is spelled out because the paths return different types:
                   // nullptr becomes a null json, which stands for "not found" after the callback.
                   const auto detail = state.store.with([&](json& data) -> json {
                       const json* p = playlistById(data, req.matches[1]);
                       // A private playlist looks the same to others as one that doesn't exist.
                       if (!p || !visibleTo(*p, owner))
                           return nullptr;
                       json items = json::array();
                       // The outer loop runs over the playlist's ids, which keeps the playlist's
                       // order instead of the order of the voxlets. An id with no voxlet is left
                       // out: for items a, b and c with b gone, "total" is 2 while "item_count" is
                       // still 3.
                       for (const auto& id : p->value("items", json::array()))
                           for (const auto& v : data["voxlets"])
                               if (v.value("public_id", "") == id)
                                   items.push_back(v);
                       json out{{"playlist", recordOf(*p, owner)}, {"items", items}, {"total", items.size()}};
                       for (const auto& m : data["members"])
                           if (m.value("id", "") == state.account.userId) {
                               // The member is copied into the reply before the email is erased,
                               // so the stored member keeps it.
                               out["owner"] = m;
                               out["owner"].erase("email");
                           }
                       return out;
                   });
                   if (detail.is_null())
                       return sendError(res, 404, "NOT_FOUND", "Playlist not found");
                   sendData(res, detail);
               });

    server.Patch(R"(/playlists/([^/]+))",
                 [&state, isOwner](const httplib::Request& req, httplib::Response& res) {
                     if (!requireMember(req, res, state))
                         return;
                     const auto body = jsonBody(req, res);
                     if (!body)
                         return;
                     // A body without "name" is fine and keeps the old one; a name that is present
                     // must be a non-empty string. This runs before the store is touched, so a
                     // refused edit changes nothing.
                     if (body->contains("name") &&
                         (!(*body)["name"].is_string() || (*body)["name"].get<std::string>().empty()))
                         return sendError(res, 400, "VALIDATION_ERROR", "\"name\" can't be empty");
                     const bool owner = isOwner(req);
                     const auto saved = state.store.with([&](json& data) -> json {
                         json* p = playlistById(data, req.matches[1]);
                         // A signed-in member who isn't the owner gets the same 404 as for an
                         // unknown id.
                         if (!p || !owner)
                             return nullptr;
                         // Only the keys that the body holds are written; the others keep their
                         // stored values.
                         for (const char* key : {"name", "visibility"})
                             if (body->contains(key))
                                 (*p)[key] = (*body)[key];
                         if (body->contains("description")) {
                             const std::string text = body->value("description", "");
                             // An empty description removes the key instead of storing an empty
                             // text, so a cleared playlist looks like one that never had a
                             // description.
                             if (text.empty())
                                 p->erase("description");
                             else
                                 (*p)["description"] = text;
                         }
                         (*p)["updated_at"] = isoTimestamp(std::chrono::system_clock::now());
                         return recordOf(*p, true);
                     });
                     if (saved.is_null())
                         return sendError(res, 404, "NOT_FOUND", "Playlist not found");
                     sendData(res, saved);
                 });

    server.Delete(
        R"(/playlists/([^/]+))", [&state, isOwner](const httplib::Request& req, httplib::Response& res) {
            if (!requireMember(req, res, state))
                return;
            const std::string id = req.matches[1];
            // The ownership test comes first, and && skips the store call when it fails, so
            // another member's request can't erase anything and ends in the 404.
            const bool removed = isOwner(req) && state.store.with([&](json& data) {
                auto& all = playlists(data);
                const auto before = all.size();
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [&](const json& p) { return p.value("public_id", "") == id; }),
                          all.end());
                return all.size() != before;
            });
            if (!removed)
                return sendError(res, 404, "NOT_FOUND", "Playlist not found");
            sendData(res, json{{"ok", true}});
        });

    // Doesn't collide with the edit route above, whose id pattern stops at a slash and so can't
    // match "/items/reorder".
    server.Patch(R"(/playlists/([^/]+)/items/reorder)", [&state, isOwner](const httplib::Request& req,
                                                                          httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const json order = body->value("voxlet_public_ids", json());
        // A missing list is null and is refused here. An empty array passes, and then fits only a
        // playlist without items. Checking that every entry is a string lets the
        // get<std::string>() calls below run without a type error.
        if (!order.is_array() ||
            !std::all_of(order.begin(), order.end(), [](const json& v) { return v.is_string(); }))
            return sendError(res, 400, "VALIDATION_ERROR", "\"voxlet_public_ids\" must list voxlet ids");
        int status = 200;
        // The outcome travels through `status`, captured by reference, and the reply is sent after
        // the callback. The returned 0 carries no meaning.
        state.store.with([&](json& data) {
            json* p = playlistById(data, req.matches[1]);
            if (!p || !isOwner(req)) {
                status = 404;
                return 0;
            }
            // The new order must hold exactly the playlist's items.
            std::multiset<std::string> have, asked;
            for (const auto& v : (*p)["items"])
                have.insert(v.get<std::string>());
            for (const auto& v : order)
                asked.insert(v.get<std::string>());
            // Multisets compare how often each id occurs. For items a, a and b, an order of a and
            // b is refused; plain sets would find them equal and one a would be lost. The order
            // itself doesn't matter to the test, so any rearrangement of the same ids passes.
            if (have != asked) {
                status = 400;
                return 0;
            }
            (*p)["items"] = order;
            return 0;
        });
        if (status == 404)
            return sendError(res, 404, "NOT_FOUND", "Playlist not found");
        if (status == 400)
            return sendError(res, 400, "VALIDATION_ERROR",
                             "The new order must list every voxlet of the playlist once");
        sendData(res, json{{"ok", true}});
    });
}

} // namespace sonvela::fakeservice
