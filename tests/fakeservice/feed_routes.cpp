/*
 * Answers the feed, bookmark and single-voxlet routes from one JSON document in the state's store,
 * and lets a dev route add to it. A GET route chooses a filter, listed copies the matching voxlets
 * out, and a page sender cuts the reply from those copies, so paging never touches the stored
 * data. Routes for members stop first at requireMember. Posting puts the voxlet at the front of
 * the stored array, which is what keeps the unsorted feeds newest first, and then publishes the
 * realtime events.
 */
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/id_sequence.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <variant>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;
using Filter = std::function<bool(const json& voxlet)>;

// Pages are short, whatever limit the client asks for, so paging shows with the small sample seed.
constexpr std::int64_t kFeedPageCap = 8;

// Lives at namespace scope, so every service started in this process draws its dev ids from the
// same sequence.
IdSequence g_nextDevVoxlet{{"vx-dev-"}, 1};

// Adds up the numeric counts and skips anything else: {"a": 3, "b": 2} gives 5, and a voxlet
// without counts gives 0, which sorts it last in the popular feed.
double totalReactions(const json& voxlet) {
    double total = 0;
    // The copy needs a name: items() only refers to its object, so calling it on the temporary
    // from value() would leave the loop reading a destroyed one.
    const json counts = voxlet.value("reaction_counts", json::object());
    for (const auto& [name, count] : counts.items())
        if (count.is_number())
            total += count.get<double>();
    return total;
}

// The voxlets a feed lists, in its order: the data's own (newest first), or by reactions.
std::vector<json> listed(ServiceState& state, const Filter& keep, bool byReactions) {
    // The filter runs inside this store call, so it should be cheap and not call the store itself.
    // What comes out are copies, free to be sorted and paged afterwards.
    auto items = state.store.with([&keep](json& data) {
        std::vector<json> out;
        for (const auto& v : data["voxlets"])
            if (keep(v))
                out.push_back(v);
        return out;
    });
    // The sort has to be stable so that equal totals keep the newest-first order: totals 2, 5, 2
    // come out as 5, then the newer 2, then the older 2.
    if (byReactions)
        std::stable_sort(items.begin(), items.end(),
                         [](const json& a, const json& b) { return totalReactions(a) > totalReactions(b); });
    return items;
}

// A cursor page: the cursor is the position of the page's first voxlet in the feed.
void sendCursorPage(const httplib::Request& req, httplib::Response& res, std::vector<json> items) {
    // The cap wins over the client's limit. With ten voxlets and limit=25 the first page holds
    // positions 0 to 7 and gives cursor "8"; the second holds 8 and 9 and gives none.
    const auto limit = std::min(queryInt(req, "limit", 25, 1, 100), kFeedPageCap);
    const auto total = static_cast<std::int64_t>(items.size());
    // The upper bound is the total itself, not the last position, so a cursor just past the end
    // yields an empty final page.
    const auto start = queryInt(req, "cursor", 0, 0, total);
    const auto end = std::min(total, start + limit);
    json page = json::array();
    for (auto i = start; i < end; ++i)
        page.push_back(items[static_cast<std::size_t>(i)]);
    json data{{"items", page}, {"has_more", end < total}};
    // The cursor is present exactly when has_more is true; a client that follows cursors until
    // there is none therefore stops at the last page.
    if (end < total)
        data["next_cursor"] = std::to_string(end);
    sendData(res, data);
}

// Unlike the cursor page, this one reports the whole count and the limit really used, so a client
// asking for 25 reads back 8 and can step its offset by the right amount.
void sendOffsetPage(const httplib::Request& req, httplib::Response& res, std::vector<json> items) {
    const auto total = static_cast<std::int64_t>(items.size());
    const auto limit = std::min(queryInt(req, "limit", 25, 1, 100), kFeedPageCap);
    const auto offset = queryInt(req, "offset", 0, 0, total);
    json page = json::array();
    for (auto i = offset; i < std::min(total, offset + limit); ++i)
        page.push_back(items[static_cast<std::size_t>(i)]);
    sendData(res, json{{"items", page}, {"limit", limit}, {"offset", offset}, {"total", total}});
}

// Gives an empty string for a voxlet without a proper author. The is_object check matters because
// value() throws when called on a JSON value that isn't an object, null included.
std::string authorId(const json& voxlet) {
    const auto author = voxlet.value("author", json::object());
    return author.is_object() ? author.value("id", "") : std::string();
}

// The ids of the people `member` follows (accepted follows only), whether the follows name people by
// username, as the seed does, or by id, as the profile routes write them.
std::set<std::string> followedBy(ServiceState& state, const std::string& member) {
    return state.store.with([&member](json& data) {
        std::map<std::string, std::string> ids;
        for (const auto& m : data["members"])
            ids[m.value("username", "")] = m.value("id", "");
        // Turns a known username into its id and passes any other text through as being an id
        // already. Both forms of a follow thus end up comparable with `member`.
        const auto idOf = [&ids](const json& name) {
            const std::string text = name.is_string() ? name.get<std::string>() : std::string();
            const auto it = ids.find(text);
            return it == ids.end() ? text : it->second;
        };
        std::set<std::string> out;
        // A follow without a status counts as accepted; one with any other status is left out.
        for (const auto& f : data.value("follows", json::array()))
            if (f.value("status", "accepted") == "accepted" && idOf(f.value("follower", json())) == member)
                out.insert(idOf(f.value("following", json())));
        return out;
    });
}

// An empty result means the voxlet is in no bubble, and the "/feeds/bubbles" filter relies on
// that.
std::string bubbleId(const json& voxlet) {
    const auto bubble = voxlet.value("bubble", json());
    return bubble.is_object() ? bubble.value("public_id", "") : std::string();
}

// Adds a voxlet by a seeded member at the top of the data and tells the listeners, as posting
// would: the public feed hears "voxlet.new", the member's own channel "voxlet.new_following".
std::variant<json, std::string> addVoxlet(ServiceState& state, const json& body) {
    auto added = state.store.with([&body](json& data) -> std::variant<json, std::string> {
        json author;
        for (const auto& m : data["members"])
            if (m.value("username", "") == body.value("author", ""))
                author = m;
        // Still null means no member had that username. The refusal comes before the insert, so a
        // refused post leaves the data as it was.
        if (author.is_null())
            return std::string("\"author\" must name a seeded member");
        const std::string now = isoTimestamp(std::chrono::system_clock::now());
        // The whole member record is copied in as the author. The default id is worked out even
        // when the body brings its own "public_id", so such a post uses up a number too.
        json voxlet{
            {"public_id", body.value("public_id", "vx-dev-" + std::to_string(g_nextDevVoxlet.next()))},
            {"author", author},
            {"title", body.value("title", "Untitled")},
            {"duration_seconds", body.value("duration_seconds", 30)},
            {"created_at", now},
            {"updated_at", now},
            {"comment_count", 0},
            {"reaction_counts", json::object()},
            {"status", "published"},
            {"visibility", "public"}};
        // A bubble id with no matching record is still attached, with an empty name.
        if (body.contains("bubble_id")) {
            std::string name;
            for (const auto& b : data.value("bubble_records", json::array()))
                if (b.value("public_id", "") == body.value("bubble_id", ""))
                    name = b.value("name", "");
            voxlet["bubble"] = {{"public_id", body["bubble_id"]}, {"name", name}};
        }
        // The front is the newest place; appending would put the new voxlet at the end of every
        // unsorted feed.
        data["voxlets"].insert(data["voxlets"].begin(), voxlet);
        return voxlet;
    });
    // Events go out after the insert is done, so a listener that fetches the voxlet at once can
    // find it. followedBy also makes a store call of its own, which is kept out of the first one.
    if (const auto* voxlet = std::get_if<json>(&added)) {
        json event{{"voxlet_public_id", (*voxlet)["public_id"]}, {"author_id", authorId(*voxlet)}};
        event["type"] = "voxlet.new";
        state.realtime.publish("feed:public", event);
        // Only the people the member follows make a "new from someone you follow".
        if (followedBy(state, state.account.userId).contains(authorId(*voxlet))) {
            event["type"] = "voxlet.new_following";
            state.realtime.publishToMember(event);
        }
    }
    return added;
}

} // namespace

// The handlers run long after this function returns, so `everything` is captured by copy, while
// `state` is held by reference and must outlive the server's handling of requests.
void registerFeedRoutes(httplib::Server& server, ServiceState& state) {
    const auto everything = [](const json&) { return true; };

    server.Get("/feeds/all", [&state, everything](const httplib::Request& req, httplib::Response& res) {
        sendCursorPage(req, res, listed(state, everything, false));
    });
    server.Get("/feeds/popular", [&state, everything](const httplib::Request& req, httplib::Response& res) {
        sendCursorPage(req, res, listed(state, everything, true));
    });
    server.Get("/feeds/following", [&state](const httplib::Request& req, httplib::Response& res) {
        // An empty result means the refusal (401) is already in the response, so the handler must
        // return without writing another.
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        // Collected once before listing: inside the filter it would enter the store again for
        // every voxlet.
        const auto followed = followedBy(state, member->userId);
        sendCursorPage(
            req, res,
            listed(
                state, [&followed](const json& v) { return followed.contains(authorId(v)); }, false));
    });
    // Signing in is required, but the list isn't narrowed to the member: it holds every voxlet
    // that is in some bubble.
    server.Get("/feeds/bubbles", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        sendCursorPage(req, res,
                       listed(
                           state, [](const json& v) { return !bubbleId(v).empty(); }, false));
    });
    server.Get(R"(/profiles/([^/]+)/voxlets)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        sendCursorPage(req, res,
                       listed(
                           state, [&id](const json& v) { return authorId(v) == id; }, false));
    });
    server.Get(R"(/bubbles/([^/]+)/feed)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        sendCursorPage(req, res,
                       listed(
                           state, [&id](const json& v) { return bubbleId(v) == id; }, false));
    });
    server.Get("/bookmarks", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // The bookmark is a flag on the voxlet itself, not a list kept per member.
        sendOffsetPage(req, res,
                       listed(
                           state, [](const json& v) { return v.value("is_bookmarked", false); }, false));
    });
    server.Get(R"(/voxlets/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto found = listed(
            state, [&id](const json& v) { return v.value("public_id", "") == id; }, false);
        if (found.empty())
            return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
        sendData(res, found.front());
    });

    // {"author": a seeded username, "title", optional "public_id" and "duration_seconds"}.
    server.Post("/dev/voxlets", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        auto added = addVoxlet(state, *body);
        // A string in the variant is the reason for refusing; otherwise it holds the voxlet as
        // stored, default values and id included.
        if (const auto* error = std::get_if<std::string>(&added))
            return sendError(res, 400, "VALIDATION_ERROR", *error);
        sendData(res, std::get<json>(added), 201);
    });
}

} // namespace sonvela::fakeservice
