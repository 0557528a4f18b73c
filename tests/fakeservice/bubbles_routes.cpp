// Bubbles: browsing, the member's bubbles and invitations, one bubble with its membership, the
// form's create, edit and archive, invitations, the member lists and their moderation, and the
// bubble search. "/dev/bubbles/{id}/join-requests" has a seeded member ask to join and
// "/dev/bubbles/{id}/close" takes a bubble away, as another device would.

#include "fakeservice/id_sequence.h"
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// The sequence belongs to the process and not to ServiceState, so services running in one process
// share it. next() supplies just the number; the create route puts "bb-new-" in front itself.
IdSequence g_nextBubble{{"bb-new-"}, 1};

// Bubbles are kept with their people: {"user_id", "role", "status", "joined_at", "notify_new_posts"}.
json defaultBubbles(const json& data, const std::string& me) {
    // An unknown username gives an empty id instead of failing, and an owner whose id matches no
    // member is later shown as "unknown". `data` must already hold "members", since operator[] on
    // a const json can't add a missing key.
    const auto idOf = [&data](const std::string& username) {
        for (const auto& m : data["members"])
            if (m.value("username", "") == username)
                return m.value("id", "");
        return std::string();
    };
    // Seeded dates are counted back 30 days from the first use of the bubbles, so they look
    // equally old whenever the service runs.
    const std::string then = isoTimestamp(std::chrono::system_clock::now() - std::chrono::hours(24 * 30));
    const auto person = [&](const std::string& id, const char* role) {
        return json{{"user_id", id},
                    {"role", role},
                    {"status", "active"},
                    {"joined_at", then},
                    {"notify_new_posts", false}};
    };
    // The seeded account is put in the private bubble as a plain member and isn't added to the
    // public one, so there is one bubble to leave and another to join from the start.
    return json::array(
        {{{"public_id", "bb-book-club"},
          {"name", "Book club"},
          {"description", "One chapter a week, read aloud and argued over."},
          {"visibility", "private"},
          {"owner_id", idOf("mina")},
          {"created_at", then},
          {"updated_at", then},
          {"members", json::array({person(idOf("mina"), "owner"), person(me, "member"),
                                   person(idOf("asha"), "member"), person(idOf("theo_w"), "member")})}},
         {{"public_id", "bb-open-mic"},
          {"name", "Open mic"},
          {"description", "Play us something."},
          {"visibility", "public"},
          {"owner_id", idOf("theo_w")},
          {"created_at", then},
          {"updated_at", then},
          {"members", json::array({person(idOf("theo_w"), "owner"), person(idOf("jonas.b"), "member"),
                                   person(idOf("lupe"), "member")})}}});
}

/// The bubbles, made on first use around the seeded account `account`.
json& bubbles(json& data, const std::string& account) {
    // operator[] on a mutable json adds a missing key as null, so this test covers data without
    // records as well as a value of the wrong type. An array that is already there is kept, even
    // an empty one. A request that only reads may therefore write here, which is why callers go
    // through store.with.
    if (!data["bubble_records"].is_array())
        data["bubble_records"] = defaultBubbles(data, account);
    return data["bubble_records"];
}

// Archived bubbles are skipped, so routes built on this treat them just like missing ones. The
// pointer leads into the records array and goes stale once a bubble is added to it.
json* bubbleById(json& data, const std::string& account, const std::string& id) {
    for (auto& b : bubbles(data, account))
        if (b.value("public_id", "") == id && !b.value("archived", false))
            return &b;
    return nullptr;
}

// Finds a person whatever their status, so a result alone doesn't mean membership: they may be
// pending, invited or banned, and callers check that themselves. The pointer is good only until
// "members" grows or shrinks.
json* personIn(json& bubble, const std::string& userId) {
    for (auto& p : bubble["members"])
        if (p.value("user_id", "") == userId)
            return &p;
    return nullptr;
}

// Works on a copy, so dropping the e-mail address doesn't touch the stored member. The
// placeholder's username "unknown" has a second use: the invite route compares against it to find
// out that an id belongs to nobody, so the two must be kept in step.
json profileById(const json& data, const std::string& id) {
    for (const auto& m : data["members"])
        if (m.value("id", "") == id) {
            json p = m;
            p.erase("email");
            return p;
        }
    return json{{"id", id}, {"username", "unknown"}};
}

// Being on the list isn't the same as being in the bubble. Muted people still belong to it;
// pending, invited and banned ones have an entry but don't count and have no rights.
bool counts(const json& person) {
    const auto status = person.value("status", "");
    return status == "active" || status == "muted";
}

// The bubble as `viewer` sees it: counts, owner and the viewer's own standing.
json viewOf(const json& data, const json& bubble, const std::string& viewer) {
    // These keys are read without a default, so each stored bubble must have them. The seeded
    // records and the create route both fill them in.
    json out{
        {"public_id", bubble["public_id"]},   {"name", bubble["name"]},
        {"visibility", bubble["visibility"]}, {"created_at", bubble["created_at"]},
        {"updated_at", bubble["updated_at"]}, {"owner", profileById(data, bubble.value("owner_id", ""))}};
    if (bubble.contains("description") && bubble["description"].is_string())
        out["description"] = bubble["description"];
    // The seeded Book club gives 4 and Open mic 3. An invitation adds nothing until it is
    // accepted.
    std::int64_t n = 0;
    for (const auto& p : bubble["members"])
        if (counts(p))
            ++n;
    out["member_count"] = n;
    out["is_owner"] = !viewer.empty() && bubble.value("owner_id", "") == viewer;
    // An empty `viewer` is someone who isn't signed in. They get no my_status, my_role or
    // notify_new_posts at all, so a client can tell "no standing" from a setting that is off.
    for (const auto& p : bubble["members"])
        if (!viewer.empty() && p.value("user_id", "") == viewer) {
            out["my_status"] = p["status"];
            // Someone invited, pending or banned sees that status but no role, because the role
            // stored with the entry takes effect only once they are in.
            if (counts(p))
                out["my_role"] = p["role"];
            out["notify_new_posts"] = p.value("notify_new_posts", false);
        }
    return out;
}

// Anything other than "owner" or "mod", the empty string included, ranks as a plain member.
// Callers ask for more than 0 before they allow moderation, so an unexpected role gives no rights.
int bubbleRank(const std::string& role) {
    return role == "owner" ? 2 : role == "mod" ? 1 : 0;
}

// For routes that visitors may read as well: without a session this gives an empty id and leaves
// `res` alone.
std::string viewerOf(const httplib::Request& req, ServiceState& state) {
    const auto session = memberOf(req, state);
    return session ? session->userId : std::string();
}

/// Answers 404 for a missing or archived bubble; else runs `fn` with the data and the bubble.
template <typename Fn>
void withBubble(ServiceState& state, const std::string& id, httplib::Response& res, Fn&& fn) {
    // The result tells only whether the bubble was found. When `fn` refuses with, say, a 403, it
    // still counts as found, so the 404 below doesn't overwrite that reply.
    const bool found = state.store.with([&](json& data) {
        // The seeded account is passed here and not the caller, because it matters only if this
        // request is the one that creates the default bubbles.
        json* bubble = bubbleById(data, state.account.userId, id);
        if (!bubble)
            return false;
        fn(data, *bubble);
        return true;
    });
    if (!found)
        sendError(res, 404, "NOT_FOUND", "Bubble not found");
}

// has_more is fixed at false because these lists are sent whole, without paging.
void sendList(httplib::Response& res, json items) {
    sendData(res, json{{"items", std::move(items)}, {"has_more", false}});
}

void registerMemberActions(httplib::Server& server, ServiceState& state) {
    // Each action names the statuses it applies to and what it makes of the person; null removes.
    struct Action {
        const char* verb;
        std::vector<std::string> from;
        json status;
        // Null leaves the role as it was. It isn't looked at when `status` is null, since the
        // person is then removed.
        json role;
    };
    // A ban keeps the entry so that the join route can recognise it, while unban removes the
    // entry, which leaves the person free to ask again but not a member. Demoting a muted
    // moderator also lifts the mute, as the status becomes "active".
    const std::vector<Action> actions = {
        {"approve", {"pending"}, "active", nullptr},     {"reject", {"pending"}, nullptr, nullptr},
        {"mute", {"active"}, "muted", nullptr},          {"unmute", {"muted"}, "active", nullptr},
        {"ban", {"active", "muted"}, "banned", nullptr}, {"unban", {"banned"}, nullptr, nullptr},
        {"promote", {"active"}, "active", "mod"},        {"demote", {"active", "muted"}, "active", "member"},
    };
    const auto act = [&state](const Action& action) {
        // `action` is captured by value because the table it comes from is gone once this function
        // returns, while the handlers go on being called.
        return [&state, action](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            const std::string id = req.matches[1];
            const std::string target = req.matches[2];
            // Refusals raised inside the callback are noted in these two and sent after withBubble
            // returns, so there is one place that answers.
            int status = 200;
            std::string message;
            withBubble(state, id, res, [&](json&, json& bubble) {
                const json* me = personIn(bubble, member->userId);
                json* them = personIn(bubble, target);
                // The caller's rights are checked before the target, so someone without them gets
                // the same 403 whether or not the target is on the list. A muted moderator passes,
                // since muted people count.
                if (!me || !counts(*me) || bubbleRank(me->value("role", "")) == 0) {
                    status = 403, message = "Only moderators can do that.";
                    return;
                }
                // A status the action doesn't apply to is treated as absence from the list:
                // approving the same person twice gives ok and then 404.
                if (!them || std::find(action.from.begin(), action.from.end(), them->value("status", "")) ==
                                 action.from.end()) {
                    status = 404, message = "That person isn't in this list.";
                    return;
                }
                // The caller must rank strictly higher. A mod (1) can act on a member (0) but not
                // on another mod, and the owner (2) can act on a mod. It also keeps people from
                // acting on themselves, since their ranks are equal.
                if (bubbleRank(them->value("role", "")) >= bubbleRank(me->value("role", ""))) {
                    status = 403, message = "You can't moderate someone of your own rank.";
                    return;
                }
                if (action.status.is_null()) {
                    auto& people = bubble["members"];
                    // The entry is matched by `target` and not through `them`, because remove_if
                    // shifts the elements and the pointer may then show someone else. The return
                    // after it keeps the lines below from using that pointer.
                    people.erase(
                        std::remove_if(people.begin(), people.end(),
                                       [&](const json& p) { return p.value("user_id", "") == target; }),
                        people.end());
                    return;
                }
                (*them)["status"] = action.status;
                if (!action.role.is_null())
                    (*them)["role"] = action.role;
            });
            // The callback never writes to `res`, so a 404 there with `status` still 200 comes
            // from withBubble. Without this return, the success reply below would overwrite it.
            if (res.status == 404 && status == 200)
                return; // the bubble itself is gone
            if (status != 200)
                return sendError(res, status, status == 404 ? "NOT_FOUND" : "FORBIDDEN", message);
            sendData(res, json{{"ok", true}});
        };
    };
    // Each verb gets its own route. For /bubbles/bb-open-mic/members/7/mute, matches[1] is
    // "bb-open-mic" and matches[2] is "7".
    for (const auto& action : actions)
        server.Post(std::string(R"(/bubbles/([^/]+)/members/([^/]+)/)") + action.verb, act(action));
    // Removing a member and cancelling an invitation are the same request.
    server.Delete(R"(/bubbles/([^/]+)/members/([^/]+))",
                  act(Action{"remove", {"active", "muted", "invited"}, nullptr, nullptr}));
}

} // namespace

void registerBubbleRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/bubbles", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string me = viewerOf(req, state);
        // The views are built as copies inside store.with, so sorting and paging below don't touch
        // the stored records or their order.
        auto items = state.store.with([&](json& data) {
            std::vector<json> out;
            // Bubbles that need approval are listed here, private ones aren't, not even for their
            // own members, who find them under /bubbles/mine.
            for (const auto& b : bubbles(data, state.account.userId))
                if (!b.value("archived", false) && b.value("visibility", "") != "private")
                    out.push_back(viewOf(data, b, me));
            return out;
        });
        // Largest bubbles come first. The sort is stable so that equal counts keep their stored
        // order; otherwise a bubble could change places between two requests and be shown twice or
        // skipped at a page border.
        std::stable_sort(items.begin(), items.end(), [](const json& a, const json& b) {
            return a["member_count"].get<std::int64_t>() > b["member_count"].get<std::int64_t>();
        });
        const auto total = static_cast<std::int64_t>(items.size());
        const auto limit = queryInt(req, "limit", 25, 1, 100);
        // The cursor is a position in the sorted list, written as a decimal number. With 60
        // bubbles and a limit of 25, the first page ends at 25 and sends next_cursor "25"; from
        // cursor 50 the end is capped at 60, has_more is false and no next_cursor is sent.
        const auto start = queryInt(req, "cursor", 0, 0, total);
        const auto end = std::min(total, start + limit);
        json page = json::array();
        for (auto i = start; i < end; ++i)
            page.push_back(items[static_cast<std::size_t>(i)]);
        json data{{"items", page}, {"has_more", end < total}};
        if (end < total)
            data["next_cursor"] = std::to_string(end);
        sendData(res, data);
    });

    // Builds the handlers for both lists. One takes people who count, active or muted, and the
    // other only those invited, so a join request that is still pending shows up in neither.
    const auto mine = [&state](bool invitations) {
        return [&state, invitations](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            sendList(res, state.store.with([&](json& data) {
                json out = json::array();
                for (const auto& b : bubbles(data, state.account.userId)) {
                    if (b.value("archived", false))
                        continue;
                    for (const auto& p : b["members"])
                        if (p.value("user_id", "") == member->userId &&
                            (invitations ? p.value("status", "") == "invited" : counts(p)))
                            out.push_back(viewOf(data, b, member->userId));
                }
                return out;
            }));
        };
    };
    // These two must be registered before the /bubbles/{id} pattern further down. The server tries
    // its routes in the order they were added, so the pattern would otherwise take "mine" and
    // "invites" for bubble ids.
    server.Get("/bubbles/mine", mine(false));
    server.Get("/bubbles/invites", mine(true));

    server.Post("/bubbles", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // Reading the name as json with a null default lets a missing, null or non-string name
        // fail the same test. Reading it as a string would throw on a number.
        const json name = body->value("name", json());
        if (!name.is_string() || name.get<std::string>().empty())
            return sendError(res, 400, "VALIDATION_ERROR", "A bubble needs a name.");
        const std::string visibility = body->value("visibility", "public");
        if (visibility != "public" && visibility != "approval" && visibility != "private")
            return sendError(res, 400, "VALIDATION_ERROR", "That visibility isn't one we know.");
        // Carries the refusal out of the callback. The null json returned along with it is never
        // sent.
        std::optional<std::string> refusal;
        const json created = state.store.with([&](json& data) {
            // Seed data without a subscription falls back to three bubbles, one of them not
            // public.
            const json plan =
                data.value("subscription", json{{"max_bubbles", 3}, {"max_private_bubbles", 1}});
            std::int64_t owned = 0, closed = 0;
            // Archived bubbles don't count, so archiving one frees its place under the limits.
            for (const auto& b : bubbles(data, state.account.userId))
                if (!b.value("archived", false) && b.value("owner_id", "") == member->userId) {
                    ++owned;
                    // The comparison adds 1 or 0. Approval bubbles count here too, not just
                    // private ones. With the fallback plan, an owner of one public and one
                    // approval bubble can make another public one (2 of 3), but a private one is
                    // refused (1 of 1).
                    closed += b.value("visibility", "") != "public";
                }
            // The overall limit is tested first, so someone who has reached both gets this code
            // and not the private one.
            if (owned >= plan.value("max_bubbles", 3)) {
                refusal = "BUBBLE_LIMIT_REACHED";
                return json();
            }
            if (visibility != "public" && closed >= plan.value("max_private_bubbles", 1)) {
                refusal = "BUBBLE_PRIVATE_LIMIT_REACHED";
                return json();
            }
            const std::string now = isoTimestamp(std::chrono::system_clock::now());
            // Ownership is written in two places. owner_id is what editing, archiving and leaving
            // check, while the "owner" role in "members" gives the moderation rank and a place in
            // the count. A change of owner would have to update both.
            json bubble{{"public_id", "bb-new-" + std::to_string(g_nextBubble.next())},
                        {"name", name},
                        {"visibility", visibility},
                        {"owner_id", member->userId},
                        {"created_at", now},
                        {"updated_at", now},
                        {"members", json::array({{{"user_id", member->userId},
                                                  {"role", "owner"},
                                                  {"status", "active"},
                                                  {"joined_at", now},
                                                  {"notify_new_posts", true}}})}};
            if (body->contains("description") && (*body)["description"].is_string())
                bubble["description"] = (*body)["description"];
            // push_back stores a copy, so the view below can be built from the local bubble
            // without a reference into an array that may just have moved.
            bubbles(data, state.account.userId).push_back(bubble);
            return viewOf(data, bubble, member->userId);
        });
        if (refusal)
            return sendError(res, 403, *refusal, "Your plan doesn't allow another bubble like this.");
        sendData(res, created, 201);
    });

    server.Get(R"(/bubbles/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        // Visitors may read a bubble too; `me` is then empty and the view leaves out their
        // standing.
        const std::string me = viewerOf(req, state);
        withBubble(state, req.matches[1], res,
                   [&](json& data, json& bubble) { sendData(res, viewOf(data, bubble, me)); });
    });

    server.Patch(R"(/bubbles/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        withBubble(state, req.matches[1], res, [&](json& data, json& bubble) {
            if (bubble.value("owner_id", "") != member->userId)
                return sendError(res, 403, "FORBIDDEN", "Only the owner can change this bubble.");
            // Only keys that were sent are changed. The name comes first, so when it is refused
            // nothing has been written yet and the bubble stays as it was.
            if (body->contains("name")) {
                if (!(*body)["name"].is_string() || (*body)["name"].get<std::string>().empty())
                    return sendError(res, 400, "VALIDATION_ERROR", "A bubble needs a name.");
                bubble["name"] = (*body)["name"];
            }
            if (body->contains("description")) {
                // A null description removes the stored text, while leaving the key out of the
                // request keeps it.
                if ((*body)["description"].is_null())
                    bubble.erase("description");
                else
                    bubble["description"] = (*body)["description"];
            }
            if (body->contains("visibility"))
                bubble["visibility"] = (*body)["visibility"];
            bubble["updated_at"] = isoTimestamp(std::chrono::system_clock::now());
            sendData(res, viewOf(data, bubble, member->userId));
        });
    });

    server.Post(R"(/bubbles/([^/]+)/archive)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        withBubble(state, req.matches[1], res, [&](json&, json& bubble) {
            if (bubble.value("owner_id", "") != member->userId)
                return sendError(res, 403, "FORBIDDEN", "Only the owner can archive this bubble.");
            // The record stays in the store and is only marked. Lookups skip it from now on, so a
            // second archive request gets a 404.
            bubble["archived"] = true;
            sendData(res, json{{"ok", true}});
        });
    });

    server.Post(R"(/bubbles/([^/]+)/invites)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string userId = body->value("user_id", "");
        withBubble(state, req.matches[1], res, [&](json& data, json& bubble) {
            const json* me = personIn(bubble, member->userId);
            if (!me || !counts(*me) || bubbleRank(me->value("role", "")) == 0)
                return sendError(res, 403, "FORBIDDEN", "Only moderators can invite people.");
            // profileById has no failure result; its placeholder username is the sign that the id
            // belongs to no member.
            if (profileById(data, userId).value("username", "") == "unknown")
                return sendError(res, 404, "NOT_FOUND", "That person doesn't exist.");
            // Anyone with an entry is refused, whatever their status. This keeps one entry per
            // person, which personIn relies on because it stops at the first match.
            if (const json* them = personIn(bubble, userId)) {
                const auto status = them->value("status", "");
                return sendError(res, status == "banned" ? 403 : 409, "CONFLICT",
                                 status == "banned"    ? "They're banned from this bubble."
                                 : status == "invited" ? "They already have an invite."
                                                       : "They're already a member.");
            }
            // For now joined_at holds the time of the invitation; accepting it through the join
            // route replaces it.
            bubble["members"].push_back({{"user_id", userId},
                                         {"role", "member"},
                                         {"status", "invited"},
                                         {"joined_at", isoTimestamp(std::chrono::system_clock::now())},
                                         {"notify_new_posts", false}});
            sendData(res, json{{"ok", true}}, 201);
        });
    });

    server.Post(R"(/bubbles/([^/]+)/join)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        withBubble(state, req.matches[1], res, [&](json& data, json& bubble) {
            json* me = personIn(bubble, member->userId);
            // An empty status means that the caller has no entry in this bubble yet.
            const std::string status = me ? me->value("status", "") : "";
            if (status == "banned")
                return sendError(res, 403, "FORBIDDEN", "You're banned from this bubble.");
            // Joining again isn't an error. An active, muted or pending person gets the current
            // view and nothing changes, so repeating the request doesn't get anyone past approval.
            if (me && status != "invited")
                return sendData(res, viewOf(data, bubble, member->userId));
            // An invited person becomes active in any bubble, with no approval needed. Someone
            // without an entry becomes active in a public bubble and pending in an approval one,
            // and is turned away from a private one.
            const std::string visibility = bubble.value("visibility", "");
            if (!me && visibility == "private")
                return sendError(res, 403, "FORBIDDEN", "This bubble is invite only.");
            if (!me) {
                // Only the id and role are set here, because the lines after the block fill in the
                // rest for new and invited people alike. push_back may move the elements, so `me`
                // is taken from the array afterwards.
                bubble["members"].push_back({{"user_id", member->userId}, {"role", "member"}});
                me = &bubble["members"].back();
            }
            (*me)["status"] = status == "invited" || visibility == "public" ? "active" : "pending";
            (*me)["joined_at"] = isoTimestamp(std::chrono::system_clock::now());
            (*me)["notify_new_posts"] = false;
            sendData(res, viewOf(data, bubble, member->userId));
        });
    });

    server.Delete(R"(/bubbles/([^/]+)/join)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        withBubble(state, req.matches[1], res, [&](json&, json& bubble) {
            // Keeps the owner on the list; otherwise owner_id would name someone with no entry and
            // no moderation rank.
            if (bubble.value("owner_id", "") == member->userId)
                return sendError(res, 400, "VALIDATION_ERROR", "An owner can't leave their own bubble.");
            auto& people = bubble["members"];
            // A banned person's entry stays, or leaving and joining again would lift the ban. For
            // everyone else this also withdraws a join request or turns down an invitation. The
            // answer is ok even when there was nothing to remove.
            people.erase(std::remove_if(people.begin(), people.end(),
                                        [&](const json& p) {
                                            return p.value("user_id", "") == member->userId &&
                                                   p.value("status", "") != "banned";
                                        }),
                         people.end());
            sendData(res, json{{"ok", true}});
        });
    });

    server.Get(R"(/bubbles/([^/]+)/members)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string me = viewerOf(req, state);
        // Without a parameter the list is the active one, which anyone may read. Muted people
        // aren't in it although member_count includes them: with one of four muted, the count says
        // 4 and this list has 3.
        const std::string status = req.has_param("status") ? req.get_param_value("status") : "active";
        withBubble(state, req.matches[1], res, [&](json& data, json& bubble) {
            // A visitor's empty id is never looked up, since it could match an entry that has no
            // id.
            const json* mine = me.empty() ? nullptr : personIn(bubble, me);
            const bool moderator = mine && counts(*mine) && bubbleRank(mine->value("role", "")) > 0;
            // Any other status, even an unknown one, needs a moderator. For a moderator an unknown
            // status simply gives an empty list.
            if (status != "active" && !moderator)
                return sendError(res, 403, "FORBIDDEN", "Only moderators can see this list.");
            json items = json::array();
            for (const auto& p : bubble["members"])
                if (p.value("status", "") == status)
                    items.push_back({{"profile", profileById(data, p.value("user_id", ""))},
                                     {"role", p.value("role", "member")},
                                     {"status", p["status"]},
                                     {"joined_at", p.value("joined_at", "")}});
            sendData(res, json{{"items", items}});
        });
    });

    server.Patch(R"(/bubbles/([^/]+)/members/me/notifications)", [&state](const httplib::Request& req,
                                                                          httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // The null default makes a missing key fail like a wrong type, while false passes as a
        // real value. The check protects later reads too: viewOf reads this field as a bool and
        // would throw on a stored string.
        if (!body->value("notify_new_posts", json()).is_boolean())
            return sendError(res, 400, "VALIDATION_ERROR", "\"notify_new_posts\" must be true or false");
        withBubble(state, req.matches[1], res, [&](json&, json& bubble) {
            json* me = personIn(bubble, member->userId);
            if (!me || !counts(*me))
                return sendError(res, 403, "FORBIDDEN", "Join this bubble first.");
            (*me)["notify_new_posts"] = (*body)["notify_new_posts"];
            sendData(res, json{{"ok", true}});
        });
    });

    registerMemberActions(server, state);

    server.Get("/search/bubbles", [&state](const httplib::Request& req, httplib::Response& res) {
        // The text is taken by value, so the stored name isn't changed. The unsigned char
        // parameter keeps std::tolower defined for the bytes of non-ASCII names.
        const auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            return text;
        };
        const std::string q = lower(req.has_param("q") ? req.get_param_value("q") : "");
        if (q.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "A search needs some text.");
        const std::string me = viewerOf(req, state);
        const auto hits = state.store.with([&](json& data) {
            std::vector<json> out;
            // Matches any part of the name, so "MIC" finds "Open mic". Searching for "club"
            // doesn't find the seeded Book club, because private bubbles are left out even for
            // their members.
            for (const auto& b : bubbles(data, state.account.userId))
                if (!b.value("archived", false) && b.value("visibility", "") != "private" &&
                    lower(b.value("name", "")).find(q) != std::string::npos)
                    out.push_back(viewOf(data, b, me));
            return out;
        });
        // total_hits is the number of matches before the page is cut. With 45 hits, a limit of 20
        // and an offset of 40, five items are sent and the total still says 45.
        const auto total = static_cast<std::int64_t>(hits.size());
        const auto limit = queryInt(req, "limit", 20, 1, 100);
        const auto offset = queryInt(req, "offset", 0, 0, total);
        json items = json::array();
        for (auto i = offset; i < std::min(total, offset + limit); ++i)
            items.push_back(hits[static_cast<std::size_t>(i)]);
        sendData(res, json{{"items", items},
                           {"pagination", {{"limit", limit}, {"offset", offset}, {"total_hits", total}}}});
    });

    server.Post(R"(/dev/bubbles/([^/]+)/join-requests)", [&state](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string who = body->value("from", "");
        withBubble(state, req.matches[1], res, [&](json& data, json& bubble) {
            std::string id;
            for (const auto& m : data["members"])
                if (m.value("username", "") == who)
                    id = m.value("id", "");
            if (id.empty())
                return sendError(res, 400, "VALIDATION_ERROR", "\"from\" must name a seeded member");
            // Any entry blocks the request, a banned one included, so this route can't give a
            // person a second entry either.
            if (personIn(bubble, id))
                return sendError(res, 409, "CONFLICT", "They're already in this bubble's lists.");
            // The request is pending whatever the bubble's visibility, even in a public one where
            // the join route would let the person straight in. That way there is something to
            // approve or reject in any bubble.
            bubble["members"].push_back({{"user_id", id},
                                         {"role", "member"},
                                         {"status", "pending"},
                                         {"joined_at", isoTimestamp(std::chrono::system_clock::now())},
                                         {"notify_new_posts", false}});
            sendData(res, json{{"ok", true}}, 201);
        });
    });

    server.Post(R"(/dev/bubbles/([^/]+)/close)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    // Sets the same mark as archiving but asks for neither a session nor
                    // ownership, so a bubble that belongs to someone else can be made to vanish
                    // too.
                    withBubble(state, req.matches[1], res, [&](json&, json& bubble) {
                        bubble["archived"] = true;
                        sendData(res, json{{"ok", true}});
                    });
                });
}

} // namespace sonvela::fakeservice
