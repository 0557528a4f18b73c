// Group conversations: starting a group, its name and who may add people, members and their roles,
// invitations, leaving, muting and the group photo. A group keeps, beside the fields of every
// conversation, "roles" (user id → "owner", "admin" or "member", the member's own id included),
// "invitations", "members_can_add", "managed" and its photo. People who ask for follow approval are
// invited rather than added. Every change is published as "conversation.updated".

#include "fakeservice/groups_routes.h"
#include "fakeservice/id_sequence.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/routes.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Both sequences live as long as the process and sit outside the store's data. A group takes its
// id while it is being created; a photo takes one on upload, even when changeConversation then
// refuses that upload.
IdSequence g_nextGroupId = IdSequence::numbers(8000, 5000000);
IdSequence g_nextPhotoId{{"gp-"}, 1};

// The pointer leads straight into the stored list, so a change through it is a change of the
// store. It holds only while "conversations" keeps its size, since an insert or erase in the array
// moves the elements; callers use it within the same store.with call. An entry without an "id"
// counts as 0.
json* conversationWithId(json& data, std::int64_t id) {
    for (auto& c : listOf(data, "conversations"))
        if (c.value("id", std::int64_t{0}) == id)
            return &c;
    return nullptr;
}

// Copies the seeded member into the shape that "other_participants" and the invitations keep, so a
// later edit of the member doesn't reach the copy. full_name and avatar_url take a json default,
// which lets a stored null pass through, where a string default would make value() throw. An
// unknown id gives nullopt, which addPeople reports as "not_added".
std::optional<json> personWithId(json& data, const std::string& id) {
    for (const auto& m : listOf(data, "members"))
        if (m.value("id", "") == id)
            return json{{"user_id", id},
                        {"username", m.value("username", "")},
                        {"full_name", m.value("full_name", json())},
                        {"avatar_url", m.value("avatar_url", json())}};
    return std::nullopt;
}

// An unknown id and a member without the flag both give false, so this can't tell whether someone
// exists; addPeople asks only after personWithId has found them.
bool asksApproval(json& data, const std::string& id) {
    for (const auto& m : listOf(data, "members"))
        if (m.value("id", "") == id)
            return m.value("require_follow_approval", false);
    return false;
}

// Falls back to "member" for anyone without a text entry in "roles", people outside the
// conversation included. The answer therefore proves no membership; the role route asks isOther
// for that before it writes.
std::string conversationRoleOf(const json& conversation, const std::string& userId) {
    // value() returns a copy, which has to stay in a local because the iterator below points into
    // it.
    const auto roles = conversation.value("roles", json::object());
    const auto it = roles.find(userId);
    return it != roles.end() && it->is_string() ? it->get<std::string>() : "member";
}

// A group's creator is kept in "roles" and not put in this list when the group starts. An owner
// who names themselves in the role route is therefore refused as "Not in the group".
bool isOther(const json& conversation, const std::string& userId) {
    for (const auto& p : conversation.value("other_participants", json::array()))
        if (p.value("user_id", "") == userId)
            return true;
    return false;
}

// On a const json, operator[] requires the key to exist, so an entry of "invitations" has to carry
// a "user" object, as the ones addPeople writes do.
bool invited(const json& conversation, const std::string& userId) {
    for (const auto& i : conversation.value("invitations", json::array()))
        if (i["user"].value("user_id", "") == userId)
            return true;
    return false;
}

// Adds or invites each person; the outcome lists of the service's answers.
json addPeople(json& data, json& conversation, const std::string& by, const json& ids) {
    // Each entry of `ids` ends up in exactly one of these three lists, in the order given.
    json added = json::array(), invitedIds = json::array(), notAdded = json::array();
    // The conversation is updated as the loop goes, so a repeated id meets its own first pass. For
    // [a, a] with `a` free to be added, isOther finds the second one: "added" is [a] and
    // "not_added" is [a].
    for (const auto& idValue : ids) {
        // An entry that isn't text becomes an empty id, where get<std::string>() would throw on it
        // and abandon the whole request.
        const std::string id = idValue.is_string() ? idValue.get<std::string>() : std::string();
        const auto person = personWithId(data, id);
        // Unknown people, the one who adds, and those already in or already invited are passed
        // over without stopping the rest. The check also guards the dereferences of `person`
        // below.
        if (!person || id == by || isOther(conversation, id) || invited(conversation, id)) {
            notAdded.push_back(id);
            continue;
        }
        // An invited person gets no entry in "other_participants" or "roles", so isOther stays
        // false for them and they can't be given a role yet.
        if (asksApproval(data, id)) {
            // If the conversation has no "invitations", operator[] creates a null there and
            // push_back turns it into an array. The inviter is null when `by` isn't among the
            // seeded members.
            conversation["invitations"].push_back(
                {{"user", *person},
                 {"invited_by", personWithId(data, by).value_or(json())},
                 {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                 {"expires_at", ""}});
            invitedIds.push_back(id);
            continue;
        }
        // The two writes belong together: isOther goes by the list and conversationRoleOf by the
        // roles. Assigning the role also replaces one left over under the same id.
        conversation["other_participants"].push_back(*person);
        conversation["roles"][id] = "member";
        added.push_back(id);
    }
    return {{"added", added}, {"invited", invitedIds}, {"not_added", notAdded}};
}

using ConversationChange =
    std::function<std::optional<std::string>(json& data, json& conversation, const std::string& me)>;

// Runs one change of a conversation the member belongs to and answers {"changed": true}; the
// change gives an error text for a 400, or nothing.
void changeConversation(ServiceState& state, const httplib::Request& req, httplib::Response& res,
                        const ConversationChange& change, bool managersOnly) {
    const auto member = requireMember(req, res, state);
    if (!member)
        return;
    const auto id = idFrom(req.matches[1]).value_or(0);
    // These two carry the result out of the store callback. The answer and the publication follow
    // once store.with has returned, and 200 means that the change was applied.
    int status = 200;
    std::string message;
    state.store.with([&](json& data) {
        json* c = conversationWithId(data, id);
        if (!c) {
            status = 404;
            message = "Conversation not found";
            return;
        }
        const std::string role = conversationRoleOf(*c, member->userId);
        // A managed group refuses even its owner. In a conversation without "roles" the caller
        // counts as a "member", so a change for managers ends in 403 there as well.
        if (managersOnly && (c->value("managed", false) || (role != "owner" && role != "admin"))) {
            status = 403;
            message = "Only the group's admins can do that";
            return;
        }
        // The change edits the stored conversation in place and nothing here takes its edits back.
        // It has to finish its checks before its first write, or a 400 would leave a half-made
        // change behind.
        if (auto refused = change(data, *c, member->userId)) {
            status = 400;
            message = *refused;
        }
    });
    if (status == 404)
        return sendError(res, 404, "NOT_FOUND", message);
    if (status != 200)
        return sendError(res, status, status == 403 ? "FORBIDDEN" : "VALIDATION_ERROR", message);
    // Reached only after a change went through, so a refusal isn't published. The event names the
    // conversation but not what changed; a client has to read the detail for that.
    state.realtime.publishToMember({{"type", "conversation.updated"}, {"conversation_id", id}});
    sendData(res, json{{"changed", true}});
}

} // namespace

void addGroupFacts(const json& conversation, const std::string& me, json& detail) {
    // Any other type leaves the detail as it was, so a caller can pass a conversation of any type.
    if (conversation.value("type", "") != "group")
        return;
    // "participants" has to be in the detail before this call: with the list missing, the loop
    // runs zero times and no one gets a role.
    for (auto& p : detail["participants"])
        p["role"] = conversationRoleOf(conversation, p.value("user_id", ""));
    detail["my_role"] = conversationRoleOf(conversation, me);
    detail["invitations"] = conversation.value("invitations", json::array());
    // A group that leaves these fields out lets members add people and isn't managed;
    // changeConversation assumes the same for a missing "managed".
    detail["members_can_add"] = conversation.value("members_can_add", true);
    detail["managed"] = conversation.value("managed", false);
    // Copied only when present, so a group without a photo shows no photo keys instead of nulls.
    // Deleting the photo leads back to that state.
    for (const char* key : {"photo_url", "photo_description", "my_pending_photo"})
        if (conversation.contains(key))
            detail[key] = conversation[key];
}

void createGroupConversation(ServiceState& state, const std::string& me, const json& body,
                             httplib::Response& res) {
    // Kept as json so that a value of another kind, such as a single id as text, reaches the
    // is_array check and gets a 400.
    const auto ids = body.value("participant_ids", json::array());
    const std::string name = body.value("name", "");
    if (!ids.is_array() || ids.empty() || name.empty())
        return sendError(res, 400, "VALIDATION_ERROR", "A group needs a name and people");
    const auto created = state.store.with([&](json& data) {
        json conversation = {{"id", g_nextGroupId.next()},
                             {"type", "group"},
                             {"title", name},
                             {"other_participants", json::array()},
                             {"roles", {{me, "owner"}}},
                             {"invitations", json::array()},
                             {"members_can_add", true},
                             {"unread_count", 0},
                             {"updated_at", isoTimestamp(std::chrono::system_clock::now())}};
        // People go into the local object first, because the insert below copies it and later
        // edits of `conversation` wouldn't reach the stored group. If every id is refused, the
        // group is still created with its owner alone, and "not_added" lists the ids.
        json outcome = addPeople(data, conversation, me, ids);
        auto& list = listOf(data, "conversations");
        // The new group goes to the front of the list, which moves the other elements; a pointer
        // from conversationWithId wouldn't survive this.
        list.insert(list.begin(), conversation);
        // Object keys in JSON are text, so the numeric id is written out in decimal. The group
        // starts with an empty message list.
        data["messages"][std::to_string(conversation["id"].get<std::int64_t>())] = json::array();
        // "participants" and "invitations" are empty here whatever addPeople did. Its result
        // stands beside them in "added", "invited" and "not_added", and the group's detail has the
        // people.
        outcome["conversation"] = {{"id", conversation["id"]},
                                   {"type", "group"},
                                   {"name", name},
                                   {"created_at", conversation["updated_at"]},
                                   {"participants", json::array()},
                                   {"invitations", json::array()},
                                   {"my_photo_notice", {{"decided_at", ""}, {"kind", ""}}}};
        return outcome;
    });
    sendData(res, created, 201);
}

// The handlers keep a reference to `state`, which must outlive the server. The changes handed to
// changeConversation capture locals of the handler by reference; that holds because the change
// runs before changeConversation returns.
void registerGroupRoutes(httplib::Server& server, ServiceState& state) {
    server.Patch(R"(/conversations/(-?\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        changeConversation(
            state, req, res,
            [&body](json&, json& c, const std::string&) -> std::optional<std::string> {
                // Both fields are optional. The name is checked before anything is written, so a
                // patch with an empty name and a new "members_can_add" changes neither.
                if (body->contains("name")) {
                    // The json default takes a number or null without throwing, so the check below
                    // can refuse it with a proper message.
                    const auto name = body->value("name", json());
                    if (!name.is_string() || name.get<std::string>().empty())
                        return "A group needs a name";
                    c["title"] = name;
                }
                if (body->contains("members_can_add"))
                    c["members_can_add"] = body->value("members_can_add", true);
                return std::nullopt;
            },
            true);
    });

    server.Post(
        R"(/conversations/(-?\d+)/members)", [&state](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            // The body is read only for a signed-in caller, so a failed sign-in isn't followed by
            // a second error in the same response.
            const auto body = member ? jsonBody(req, res) : std::nullopt;
            if (!body)
                return;
            const auto id = idFrom(req.matches[1]).value_or(0);
            // changeConversation answers only that something changed, so this route does its own
            // lookup to return addPeople's lists. Nothing comes back for an unknown id or a
            // conversation that isn't a group, and both become a 404.
            const auto outcome = state.store.with([&](json& data) -> std::optional<json> {
                json* c = conversationWithId(data, id);
                if (!c || c->value("type", "") != "group")
                    return std::nullopt;
                return addPeople(data, *c, member->userId, body->value("user_ids", json::array()));
            });
            if (!outcome)
                return sendError(res, 404, "NOT_FOUND", "Conversation not found");
            state.realtime.publishToMember({{"type", "conversation.updated"}, {"conversation_id", id}});
            sendData(res, *outcome);
        });

    // {"username": a seeded member, "by": another}: someone else adds that member to the group, and
    // the account hears of it as it would from the real service.
    server.Post(R"(/dev/conversations/(-?\d+)/members)", [&state](const httplib::Request& req,
                                                                  httplib::Response& res) {
        // No sign-in is asked for: the person who acts is the one the body names as "by".
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        const auto outcome = state.store.with([&](json& data) -> std::optional<json> {
            json* c = conversationWithId(data, id);
            const auto person = memberNamed(data, body->value("username", ""));
            const auto by = memberNamed(data, body->value("by", ""));
            if (!c || c->value("type", "") != "group" || !person || !by)
                return std::nullopt;
            // Takes the same path as an add by the account, so a member who asks for approval is
            // invited here too, with "by" as the inviter.
            return addPeople(data, *c, by->value("id", ""), json::array({person->value("id", "")}));
        });
        if (!outcome)
            return sendError(res, 400, "VALIDATION_ERROR",
                             "Name a group, and two seeded members as \"username\" and \"by\"");
        state.realtime.publishToMember({{"type", "conversation.updated"}, {"conversation_id", id}});
        sendData(res, *outcome, 201);
    });

    // Removing someone who isn't in the group erases nothing and is still answered as a change.
    server.Delete(R"(/conversations/(-?\d+)/members/([^/]+))", [&state](const httplib::Request& req,
                                                                        httplib::Response& res) {
        const std::string who = req.matches[2];
        changeConversation(
            state, req, res,
            [&who](json&, json& c, const std::string&) -> std::optional<std::string> {
                auto& people = c["other_participants"];
                people.erase(std::remove_if(people.begin(), people.end(),
                                            [&](const json& p) { return p.value("user_id", "") == who; }),
                             people.end());
                // Without this, conversationRoleOf would go on giving the former role of someone
                // who has left the list.
                c["roles"].erase(who);
                return std::nullopt;
            },
            true);
    });

    server.Put(R"(/conversations/(-?\d+)/members/([^/]+)/role)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   const auto body = jsonBody(req, res);
                   if (!body)
                       return;
                   const std::string who = req.matches[2];
                   const std::string role = body->value("role", "");
                   changeConversation(
                       state, req, res,
                       [&](json&, json& c, const std::string& me) -> std::optional<std::string> {
                           // All refusals come before the first write, as changeConversation
                           // requires. An admin passes the managers' check but is stopped below
                           // when the role asked for is "owner".
                           if (role != "owner" && role != "admin" && role != "member")
                               return "Unknown role";
                           if (!isOther(c, who))
                               return "Not in the group";
                           if (role == "owner") {
                               if (conversationRoleOf(c, me) != "owner")
                                   return "Only the owner can hand the group over";
                               // Handing over touches two entries: {me: "owner", a: "member"}
                               // becomes {me: "admin", a: "owner"}. Without this line the group
                               // would have two owners.
                               c["roles"][me] = "admin";
                           }
                           c["roles"][who] = role;
                           return std::nullopt;
                       },
                       true);
               });

    server.Delete(R"(/conversations/(-?\d+)/invitations/([^/]+))", [&state](const httplib::Request& req,
                                                                            httplib::Response& res) {
        const std::string who = req.matches[2];
        // The last argument is false, so a plain member can withdraw an invitation too, even in a
        // managed group.
        changeConversation(
            state, req, res,
            [&who](json&, json& c, const std::string&) -> std::optional<std::string> {
                auto& list = c["invitations"];
                list.erase(
                    std::remove_if(list.begin(), list.end(),
                                   [&](const json& i) { return i["user"].value("user_id", "") == who; }),
                    list.end());
                return std::nullopt;
            },
            false);
    });

    server.Post(R"(/conversations/(-?\d+)/leave)", [&state](const httplib::Request& req,
                                                            httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // Leaving takes the whole conversation out of the list instead of editing its people. The
        // comparison of sizes tells whether anything matched, so an unknown id, a conversation of
        // another type and a managed group share one 400.
        const bool left = state.store.with([&](json& data) {
            auto& list = listOf(data, "conversations");
            const auto before = list.size();
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const json& c) {
                                          return c.value("id", std::int64_t{0}) == id &&
                                                 c.value("type", "") == "group" && !c.value("managed", false);
                                      }),
                       list.end());
            return list.size() != before;
        });
        if (!left)
            return sendError(res, 400, "VALIDATION_ERROR", "This conversation can't be left");
        state.realtime.publishToMember({{"type", "conversation.removed"}, {"conversation_id", id}});
        sendData(res, json{{"changed", true}});
    });

    server.Put(R"(/conversations/(-?\d+)/mute)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   const auto member = requireMember(req, res, state);
                   const auto body = member ? jsonBody(req, res) : std::nullopt;
                   if (!body)
                       return;
                   // Only an explicit null unmutes: an empty object is refused, as the real service does.
                   if (!body->contains("until"))
                       return sendError(res, 400, "VALIDATION_ERROR", "\"until\" is required");
                   // operator[] on a const json requires the key, so the check for "until" has to
                   // come first. The value is kept as it came: "always" is stored as text, and
                   // null is stored as null.
                   const auto until = (*body)["until"];
                   const auto id = idFrom(req.matches[1]).value_or(0);
                   const bool found = state.store.with([&](json& data) {
                       json* c = conversationWithId(data, id);
                       if (c)
                           (*c)["muted_until"] = until;
                       return c != nullptr;
                   });
                   if (!found)
                       return sendError(res, 404, "NOT_FOUND", "Conversation not found");
                   sendData(res, json{{"muted_until", until}});
               });

    server.Put(
        R"(/conversations/(-?\d+)/photo)", [&state](const httplib::Request& req, httplib::Response& res) {
            if (req.body.empty())
                return sendError(res, 400, "VALIDATION_ERROR", "No picture");
            // The bytes of the picture aren't kept, only an id and the status "pending".
            // "photo_url" stays as it was, and a second upload replaces the pending entry together
            // with its description.
            json photo = {{"public_id", "gp-" + std::to_string(g_nextPhotoId.next())}, {"status", "pending"}};
            changeConversation(
                state, req, res,
                [&photo](json&, json& c, const std::string&) -> std::optional<std::string> {
                    c["my_pending_photo"] = photo;
                    return std::nullopt;
                },
                true);
        });

    server.Patch(R"(/conversations/(-?\d+)/photo)",
                 [&state](const httplib::Request& req, httplib::Response& res) {
                     const auto body = jsonBody(req, res);
                     if (!body)
                         return;
                     const auto description = body->value("description", "");
                     changeConversation(
                         state, req, res,
                         [&description](json&, json& c, const std::string&) -> std::optional<std::string> {
                             // A description belongs to the newest picture: to the pending one if
                             // there is one, else to the group's current photo.
                             if (c.contains("my_pending_photo"))
                                 c["my_pending_photo"]["description"] = description;
                             else
                                 c["photo_description"] = description;
                             return std::nullopt;
                         },
                         true);
                 });

    server.Delete(R"(/conversations/(-?\d+)/photo)",
                  [&state](const httplib::Request& req, httplib::Response& res) {
                      changeConversation(
                          state, req, res,
                          [](json&, json& c, const std::string&) -> std::optional<std::string> {
                              // Erasing a key that isn't there does nothing, so a group without a
                              // photo is answered with success as well.
                              c.erase("photo_url");
                              c.erase("photo_description");
                              c.erase("my_pending_photo");
                              return std::nullopt;
                          },
                          true);
                  });
}

} // namespace sonvela::fakeservice
