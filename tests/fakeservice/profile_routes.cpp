// Profiles, photos, pins, following and blocking. The seed's "follows" list holds who follows whom
// ("accepted") and who asked ("pending"), by username or id; "blocks" who blocked whom; "pins" the
// pinned voxlets of each member. Follow lists and requests come at most 10 a page, whatever the
// client asks, so a client that pages by its own page size would skip people.

#include "fakeservice/id_sequence.h"
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// It is applied after the request's own limit is read, and the reply reports the capped number, so
// a client can page on by the limit it gets back.
constexpr std::int64_t kPeoplePageCap = 10;
// Pins beyond this number are still sent, but marked hidden.
constexpr std::int64_t kMaxPins = 3;

// This lives for the whole process and not in the store, so the numbers in notice ids don't start
// again when the store's data is replaced.
IdSequence g_nextFollowRequestNotice{{"follow-request-"}, 1};

// A seed names members by username; the routes keep ids.
std::string idOf(json& data, const json& name) {
    // Callers pass a null json for a missing field, so anything that isn't text gives an empty id
    // here instead of a conversion error.
    if (!name.is_string())
        return {};
    const std::string text = name.get<std::string>();
    // Matching the id as well as the username makes the lookup repeatable: an id given as input
    // comes back unchanged. The first matching member wins, and an unknown name gives an empty
    // string.
    for (const auto& m : data["members"])
        if (m.value("username", "") == text || m.value("id", "") == text)
            return m.value("id", "");
    return {};
}

// The username of the member with this id; empty when none has it.
std::string usernameOf(const json& data, const std::string& id) {
    // The dev route needs this because a request may name its member by id, while the notice's
    // actor is looked up by username.
    for (const auto& m : data["members"])
        if (m.value("id", "") == id)
            return m.value("username", "");
    return {};
}

// Hands out a reference into the data, so changes made through it are stored. A missing key or a
// value of another type is replaced by an empty array, which lets callers loop, push and erase
// without checking first.
json& list(json& data, const char* key) {
    if (!data[key].is_array())
        data[key] = json::array();
    return data[key];
}

// Follows and blocks with ids: the seed's usernames are turned into ids once.
json& follows(json& data) {
    auto& all = list(data, "follows");
    // This pass runs on each call. From the second time on it finds ids, which idOf maps to
    // themselves, so nothing changes. It assigns fields in place and never adds or removes a
    // record, which matters because the people lists call it again, through listEntry, while they
    // are walking this same array.
    for (auto& f : all) {
        // A name that belongs to no member becomes an empty string. The routes' patterns need at
        // least one character for an id, so such a record can't match an id taken from a path.
        f["follower"] = idOf(data, f.value("follower", json()));
        f["following"] = idOf(data, f.value("following", json()));
        // Seed entries may leave the status out. They count as accepted follows, so only an
        // explicit "pending" makes a request.
        if (!f.value("status", json()).is_string())
            f["status"] = "accepted";
        // The time is written into the record, so a follow seeded without one keeps the time of
        // its first reading instead of getting a new one at each request.
        if (!f.value("created_at", json()).is_string())
            f["created_at"] = isoTimestamp(std::chrono::system_clock::now());
    }
    return all;
}

// Works as follows() does: names become ids in place, a repeated pass changes nothing, and the
// returned reference can be edited.
json& blocks(json& data) {
    auto& all = list(data, "blocks");
    for (auto& b : all) {
        b["blocker"] = idOf(data, b.value("blocker", json()));
        b["blocked"] = idOf(data, b.value("blocked", json()));
    }
    return all;
}

// The direction counts: from is the one who follows. The result points into the stored array, so
// use it before anything is pushed to or erased from the follows. Null means there is no record,
// neither accepted nor pending.
const json* findFollow(json& data, const std::string& from, const std::string& to) {
    for (const auto& f : follows(data))
        if (f["follower"] == from && f["following"] == to)
            return &f;
    return nullptr;
}

// Translates the stored word into the one clients get: no record is "none", "pending" stays, and
// an "accepted" record is told as "following". Code that compares with the stored status must use
// "accepted", and code that compares with this result must use "following".
std::string followStatus(json& data, const std::string& from, const std::string& to) {
    const json* f = findFollow(data, from, to);
    if (!f)
        return "none";
    return (*f)["status"] == "pending" ? "pending" : "following";
}

// Looks one way only. Callers that care about a block from either side ask twice with the
// arguments swapped.
bool blocked(json& data, const std::string& by, const std::string& whom) {
    for (const auto& b : blocks(data))
        if (b["blocker"] == by && b["blocked"] == whom)
            return true;
    return false;
}

// Drops the records in both directions, whatever their status, so a waiting request goes as well.
// The order of a and b makes no difference.
void removeFollows(json& data, const std::string& a, const std::string& b) {
    auto& all = follows(data);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const json& f) {
                                 return (f["follower"] == a && f["following"] == b) ||
                                        (f["follower"] == b && f["following"] == a);
                             }),
              all.end());
}

// Works on a copy, so the email leaves the reply but stays in the stored member. Replies that
// carry a member record from this code should go through here.
json publicProfile(const json& member) {
    json p = member;
    p.erase("email");
    return p;
}

// One person of a follow list, with the viewer's relation when someone is signed in.
json listEntry(json& data, const json& member, const std::string& viewer) {
    json entry = publicProfile(member);
    // The two relation fields are left out, not set to false, when nobody is signed in or when the
    // entry is the viewer.
    if (!viewer.empty() && member.value("id", "") != viewer) {
        const auto status = followStatus(data, viewer, member.value("id", ""));
        entry["is_following"] = status == "following";
        entry["follow_status"] = status;
    }
    return entry;
}

// Takes the whole filtered list and cuts the page from it, so total is the number of people before
// paging.
void sendPeoplePage(const httplib::Request& req, httplib::Response& res, const std::vector<json>& items) {
    const auto total = static_cast<std::int64_t>(items.size());
    // With no limit in the query the default of 25 is still cut to 10 by the cap.
    const auto limit = std::min(queryInt(req, "limit", 25, 1, 100), kPeoplePageCap);
    // The list's size is given as the upper bound for the offset. An offset equal to the total
    // yields an empty page.
    const auto offset = queryInt(req, "offset", 0, 0, total);
    json page = json::array();
    // The end is the smaller of the total and the page's end. With 23 people, offset 20 and limit
    // 10 the loop stops at min(23, 30) = 23 and sends three.
    for (auto i = offset; i < std::min(total, offset + limit); ++i)
        page.push_back(items[static_cast<std::size_t>(i)]);
    sendData(res, json{{"items", page}, {"limit", limit}, {"offset", offset}, {"total", total}});
}

// Creates the photo record on first use, open for uploads and with neither "current" nor
// "pending". Those two keys exist only while there is such a photo, so the routes test with
// contains(). The reference points into the data and edits through it are kept.
json& ownAvatar(json& data) {
    if (!data["own_avatar"].is_object())
        data["own_avatar"] = json{{"notice", {{"decided_at", ""}, {"kind", ""}}}, {"upload_status", "open"}};
    return data["own_avatar"];
}

// Nobody signed in becomes an empty id. Ids from a path are never empty, so the comparison with
// the viewer is then simply false.
std::string userIdOf(const std::optional<IssuedSession>& session) {
    return session ? session->userId : std::string();
}

// A username is 3 to 20 ASCII letters, digits or underscores.
bool validUsername(const std::string& name) {
    if (name.size() < 3 || name.size() > 20)
        return false;
    // The character is taken as unsigned because std::isalnum is undefined for negative values,
    // which bytes of non-ASCII text can have where char is signed.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Builds the nested shape in which a form finds its messages by field: for "username" the text is
// the one element of error.details.fieldErrors.username. The list formErrors is present but empty.
void sendFieldError(httplib::Response& res, const std::string& field, const std::string& message) {
    res.status = 400;
    res.set_content(
        json{{"error",
              {{"code", "VALIDATION_ERROR"},
               {"message", "Invalid input"},
               {"details",
                {{"fieldErrors", {{field, json::array({message})}}}, {"formErrors", json::array()}}}}},
             {"success", false}}
            .dump(),
        "application/json");
}

void registerProfileReads(httplib::Server& server, ServiceState& state) {
    server.Get(R"(/profiles/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        // The lambda returns a copy of the profile, so the reply is built from its own data and
        // not from a pointer into the store.
        const auto found = state.store.with([&](json& data) -> std::optional<json> {
            const json* member = memberById(data, id);
            if (!member)
                return std::nullopt;
            json profile = publicProfile(*member);
            const auto& avatar = ownAvatar(data);
            // The photo record belongs to the service's one account, so other members keep the
            // avatar fields of their own record. Only a "current" photo is shown. One that still
            // waits for review doesn't change the profile.
            if (id == state.account.userId && avatar.contains("current")) {
                // A missing url or description is sent as null.
                profile["avatar_url"] = avatar["current"].value("url", json());
                profile["avatar_description"] = avatar["current"].value("description", json());
            }
            return profile;
        });
        if (!found)
            return sendError(res, 404, "NOT_FOUND", "This profile doesn't exist");
        sendData(res, *found);
    });
    server.Get(R"(/follows/counts/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto counts = state.store.with([&](json& data) {
            std::int64_t followers = 0, following = 0;
            for (const auto& f : follows(data)) {
                // Requests that still wait count for neither side.
                if (f["status"] != "accepted")
                    continue;
                // Each comparison adds 0 or 1, so one pass over the follows gives both numbers.
                followers += f["following"] == id;
                following += f["follower"] == id;
            }
            return json{{"follower_count", followers}, {"following_count", following}};
        });
        sendData(res, counts);
    });
    server.Get(
        R"(/profiles/([^/]+)/relationship)", [&state](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            const std::string id = req.matches[1];
            const std::string me = member->userId;
            const auto relation = state.store.with([&](json& data) -> std::optional<json> {
                // This pointer into the members stays good through the calls below, as they touch
                // only the follows and blocks.
                const json* other = memberById(data, id);
                if (!other)
                    return std::nullopt;
                const auto status = followStatus(data, me, id);
                const bool iBlock = blocked(data, me, id), theyBlock = blocked(data, id, me);
                // A block from either side stops messages. The two follow directions are looked up
                // separately, and a follow that waits for approval gives is_following false with
                // follow_status "pending".
                return json{{"can_message", !iBlock && !theyBlock},
                            {"follow_status", status},
                            {"is_blocked", iBlock},
                            {"is_blocked_by", theyBlock},
                            {"is_followed_by", followStatus(data, id, me) == "following"},
                            {"is_following", status == "following"},
                            {"require_follow_approval", other->value("require_follow_approval", false)}};
            });
            if (!relation)
                return sendError(res, 404, "NOT_FOUND", "This profile doesn't exist");
            sendData(res, *relation);
        });
    server.Get(R"(/profiles/([^/]+)/pins)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const std::string viewer = userIdOf(memberOf(req, state));
        const auto pins = state.store.with([&](json& data) {
            json items = json::array();
            // Members without a pin list, and data without pins at all, give an empty list and not
            // an error.
            const json ids = data["pins"].is_object() ? data["pins"].value(id, json::array()) : json::array();
            std::int64_t shown = 0;
            // The outer loop runs over the member's pin list, so the pins come out in that order
            // and not in the order of the voxlets. An id with no voxlet behind it is skipped.
            for (const auto& publicId : ids)
                for (const auto& v : data["voxlets"])
                    if (v.value("public_id", "") == publicId) {
                        json pin = v;
                        // The counter moves only when a voxlet was found, so a skipped id uses up
                        // no place. With four found pins it reads 0, 1, 2 and 3, and 3 >= 3 hides
                        // the last one.
                        pin["is_hidden"] = shown++ >= kMaxPins;
                        items.push_back(pin);
                    }
            return json{{"is_owner", viewer == id}, {"items", items}, {"max_pins", kMaxPins}};
        });
        sendData(res, pins);
    });
    // Makes the handler for either list. With true it keeps records whose "following" is the
    // member and lists their followers; with false the two keys swap roles. The flag is captured
    // by value because the handler outlives this call.
    const auto people = [&state](bool followers) {
        return [&state, followers](const httplib::Request& req, httplib::Response& res) {
            const std::string id = req.matches[1];
            const std::string viewer = userIdOf(memberOf(req, state));
            const auto items = state.store.with([&](json& data) {
                std::vector<json> out;
                for (const auto& f : follows(data)) {
                    if (f["status"] != "accepted" || f[followers ? "following" : "follower"] != id)
                        continue;
                    // A record whose person is no member is left out here, before paging, so the
                    // total matches the people that can be listed.
                    if (const json* person = memberById(data, f[followers ? "follower" : "following"]))
                        out.push_back(listEntry(data, *person, viewer));
                }
                return out;
            });
            sendPeoplePage(req, res, items);
        };
    };
    server.Get(R"(/profiles/([^/]+)/followers)", people(true));
    server.Get(R"(/profiles/([^/]+)/following)", people(false));
}

void registerOwnProfile(httplib::Server& server, ServiceState& state) {
    server.Get("/profiles/me/avatar", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // The lambda's return type is deduced as a plain json, so the reference from ownAvatar is
        // copied before it leaves the store call.
        sendData(res, state.store.with([](json& data) { return ownAvatar(data); }));
    });
    // Photos go to review: the new one waits as "pending" until a moderator decides.
    server.Put("/profiles/me/avatar", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        if (req.body.empty())
            return sendError(res, 400, "AVATAR_EMPTY", "The photo was empty.");
        // An empty result means uploads are paused, and nothing has been changed then. A missing
        // upload_status reads as open.
        const auto pending = state.store.with([&](json& data) -> std::optional<json> {
            auto& avatar = ownAvatar(data);
            if (avatar.value("upload_status", "open") == "paused")
                return std::nullopt;
            // A new upload replaces a photo that was already waiting and leaves the current one
            // alone. The image itself isn't kept: only its size goes into the id, so a body of 11
            // bytes gives "av-11".
            avatar["pending"] = json{{"public_id", "av-" + std::to_string(req.body.size())},
                                     {"status", "pending"},
                                     {"url", json()},
                                     {"description", json()}};
            return avatar["pending"];
        });
        if (!pending)
            return sendError(res, 409, "AVATAR_UPLOADS_PAUSED", "Photo uploads are paused. Try again later.");
        sendData(res, *pending);
    });
    server.Patch("/profiles/me/avatar", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto photo = state.store.with([&](json& data) -> std::optional<json> {
            auto& avatar = ownAvatar(data);
            // A waiting photo takes the description first, and the current one gets it only when
            // none is waiting. With neither, the reply is a 404.
            const char* which = avatar.contains("pending")   ? "pending"
                                : avatar.contains("current") ? "current"
                                                             : nullptr;
            if (!which)
                return std::nullopt;
            const std::string text = body->value("description", "");
            // A missing or empty description is stored as null, so sending an empty text clears
            // it.
            avatar[which]["description"] = text.empty() ? json() : json(text);
            return avatar[which];
        });
        if (!photo)
            return sendError(res, 404, "AVATAR_NOT_FOUND", "You don't have a photo to describe.");
        sendData(res, *photo);
    });
    server.Delete("/profiles/me/avatar", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        state.store.with([](json& data) {
            auto& avatar = ownAvatar(data);
            // Only the photos go; the upload status and the notice stay. Erasing a key that isn't
            // there does nothing, so deleting twice gives the same answer.
            avatar.erase("current");
            avatar.erase("pending");
        });
        sendData(res, json{{"deleted", true}});
    });
    server.Patch("/profiles/me", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // The name is checked before the store is touched, so a refused edit saves none of the
        // other fields either. The type test must come first, because get<std::string>() throws on
        // a value that isn't text.
        if (body->contains("username") &&
            (!(*body)["username"].is_string() || !validUsername((*body)["username"].get<std::string>())))
            return sendFieldError(res, "username",
                                  "username must be 3 to 20 letters, numbers or underscores");
        const auto saved = state.store.with([&](json& data) -> std::optional<json> {
            json* me = memberById(data, member->userId);
            if (!me)
                return std::nullopt;
            // Only these keys are taken from the body. Others, such as id or email, are ignored,
            // and a key that isn't sent keeps its stored value. A new editable field has to be
            // added to this list.
            for (const char* key : {"username", "full_name", "pronouns", "bio", "website",
                                    "require_follow_approval", "who_can_message"})
                if (body->contains(key))
                    (*me)[key] = (*body)[key];
            return publicProfile(*me);
        });
        if (!saved)
            return sendError(res, 404, "NOT_FOUND", "This profile doesn't exist");
        sendData(res, *saved);
    });
}

void registerFollowing(httplib::Server& server, ServiceState& state) {
    server.Post(R"(/profiles/([^/]+)/follow)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        const std::string me = member->userId;
        if (id == me)
            return sendError(res, 400, "CANNOT_FOLLOW_SELF", "You can't follow yourself.");
        const auto outcome = state.store.with([&](json& data) -> std::optional<std::string> {
            const json* other = memberById(data, id);
            // An unknown member and a block in either direction end in the same 404, so the reply
            // doesn't tell the client which it was.
            if (!other || blocked(data, id, me) || blocked(data, me, id))
                return std::nullopt;
            // A second follow adds no second record. It answers with the relation as it stands, so
            // asking again while a request waits says "pending" once more, also with status 201.
            if (const auto now = followStatus(data, me, id); now != "none")
                return now;
            const bool approval = other->value("require_follow_approval", false);
            // The record stores "accepted" where the reply below says "following"; followStatus
            // makes the same translation on later reads.
            follows(data).push_back({{"follower", me},
                                     {"following", id},
                                     {"status", approval ? "pending" : "accepted"},
                                     {"created_at", isoTimestamp(std::chrono::system_clock::now())}});
            return approval ? "pending" : "following";
        });
        if (!outcome)
            return sendError(res, 404, "NOT_FOUND", "This profile can't be followed");
        sendData(res, json{{"success", true}, {"follow_status", *outcome}}, 201);
    });
    server.Delete(
        R"(/profiles/([^/]+)/follow)", [&state](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            const std::string id = req.matches[1];
            state.store.with([&](json& data) {
                auto& all = follows(data);
                // Removes the signed-in member's own record, whether accepted or still waiting, so
                // this also withdraws a request. The other person's follow back stays. Without a
                // record nothing happens and the reply is still a success.
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [&](const json& f) {
                                             return f["follower"] == member->userId && f["following"] == id;
                                         }),
                          all.end());
            });
            sendData(res, json{{"success", true}});
        });
    // Makes the handlers for blocking and unblocking, which differ only in what follows after the
    // old record is removed.
    const auto block = [&state](bool on) {
        return [&state, on](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            const std::string id = req.matches[1];
            const bool known = state.store.with([&](json& data) {
                if (!memberById(data, id))
                    return false;
                auto& all = blocks(data);
                // The old record goes first in both cases, so blocking twice leaves one entry. A
                // block set by the other person is a separate record and isn't touched.
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [&](const json& b) {
                                             return b["blocker"] == member->userId && b["blocked"] == id;
                                         }),
                          all.end());
                if (on) {
                    all.push_back({{"blocker", member->userId}, {"blocked", id}});
                    // Blocking ends the follows and requests between the two. Unblocking doesn't
                    // bring them back, since they are deleted and not just hidden.
                    removeFollows(data, member->userId, id);
                }
                return true;
            });
            if (!known)
                return sendError(res, 404, "NOT_FOUND", "This profile doesn't exist");
            sendData(res, json{{"success", true}});
        };
    };
    server.Post(R"(/profiles/([^/]+)/block)", block(true));
    server.Delete(R"(/profiles/([^/]+)/block)", block(false));

    server.Delete(R"(/voxlets/([^/]+)/pin)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        state.store.with([&](json& data) {
            // The test for the key comes before operator[], which would otherwise create a null
            // entry, and erasing a range from null throws. A member without pins gets the same
            // answer as one whose pin was removed.
            if (!data["pins"].is_object() || !data["pins"].contains(member->userId))
                return;
            auto& mine = data["pins"][member->userId];
            mine.erase(std::remove(mine.begin(), mine.end(), json(id)), mine.end());
        });
        sendData(res, json{{"is_pinned", false}, {"ok", true}});
    });

    server.Get("/follows/requests", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto items = state.store.with([&](json& data) {
            std::vector<json> out;
            for (const auto& f : follows(data))
                if (f["status"] == "pending" && f["following"] == member->userId)
                    if (const json* person = memberById(data, f["follower"])) {
                        json entry = publicProfile(*person);
                        // follows() has filled in a time where the seed gave none, so this field
                        // is there for each request.
                        entry["requested_at"] = f["created_at"];
                        out.push_back(entry);
                    }
            return out;
        });
        sendPeoplePage(req, res, items);
    });
    // Makes the handlers for accepting and declining. The id in the path is that of the person who
    // asked.
    const auto answer = [&state](bool accept) {
        return [&state, accept](const httplib::Request& req, httplib::Response& res) {
            const auto member = requireMember(req, res, state);
            if (!member)
                return;
            const std::string id = req.matches[1];
            const bool found = state.store.with([&](json& data) {
                auto& all = follows(data);
                for (auto it = all.begin(); it != all.end(); ++it) {
                    // Only a waiting request can be answered. Once accepted or declined it no
                    // longer matches, so a second answer gets the 404.
                    if ((*it)["follower"] != id || (*it)["following"] != member->userId ||
                        (*it)["status"] != "pending")
                        continue;
                    if (accept)
                        (*it)["status"] = "accepted";
                    else
                        all.erase(it);
                    return true;
                }
                return false;
            });
            if (!found)
                return sendError(res, 404, "NOT_FOUND", "That follow request is gone");
            sendData(res, json{{"success", true}});
        };
    };
    server.Post(R"(/follows/requests/([^/]+)/accept)", answer(true));
    server.Post(R"(/follows/requests/([^/]+)/decline)", answer(false));

    // {"from": a seeded username}: that member asks to follow the account, and the account hears of it.
    server.Post("/dev/follow-requests", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto added = state.store.with([&](json& data) -> std::optional<json> {
            // Takes a username or an id. A missing, unknown or non-text value gives an empty id
            // and is refused, as is the account itself.
            const std::string from = idOf(data, body->value("from", json()));
            if (from.empty() || from == state.account.userId)
                return std::nullopt;
            // Clears what is there between the two, in both directions, so that repeated calls
            // leave one waiting request and an earlier accepted follow doesn't stand beside it.
            removeFollows(data, from, state.account.userId);
            const std::string now = isoTimestamp(std::chrono::system_clock::now());
            follows(data).push_back({{"follower", from},
                                     {"following", state.account.userId},
                                     {"status", "pending"},
                                     {"created_at", now}});
            // As the real service does, the request is also a notification: "A requested to follow you".
            const auto requester = memberNamed(data, usernameOf(data, from));
            json notice = {{"id", "follow-request-" + std::to_string(g_nextFollowRequestNotice.next())},
                           {"type", "follow_request_received"},
                           {"actors", requester ? json::array({*requester}) : json::array()},
                           {"read_at", nullptr},
                           {"updated_at", now},
                           {"target", {{"type", "profile"}, {"id", from}}},
                           {"target_entities", json::object()}};
            if (!data["notifications"].is_array())
                data["notifications"] = json::array();
            // The newest notification goes to the front of the list.
            data["notifications"].insert(data["notifications"].begin(), notice);
            return notice;
        });
        if (!added)
            return sendError(res, 400, "VALIDATION_ERROR", "\"from\" must name another seeded member");
        // The live message is sent after the store call has returned, so a client that reloads on
        // hearing it finds the request and the notification already stored.
        state.realtime.publishToMember({{"type", "notification.new"},
                                        {"delta", 1},
                                        {"notification_type", "follow_request_received"},
                                        {"notification", *added}});
        sendData(res, json{{"ok", true}}, 201);
    });
}

} // namespace

// The handlers keep a reference to state, so it must outlive the server's use of them.
void registerProfileRoutes(httplib::Server& server, ServiceState& state) {
    // The own photo and profile first: "/profiles/me/…" must not be read as a member id.
    registerOwnProfile(server, state);
    registerProfileReads(server, state);
    registerFollowing(server, state);
}

} // namespace sonvela::fakeservice
