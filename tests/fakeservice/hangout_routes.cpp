// Hangouts of the local service: the seeded "hg-book-club" (River's, with Mina in the audience,
// and with a media server Theo speaking on its stage) and "hg-weather-desk" (Jonas's, where he
// speaks on the stage and River, joining, is in the audience, to raise a hand and be brought up),
// the list of open public hangouts, a peek at
// who is on a stage, creating a hangout, its details, a media token (for the media server when the
// service runs one, else for the in-process loopback room; only for a member the hangout admits,
// with the right to send sound only on the stage), closing it, the participant state and
// memberships, chat, hands, bringing to the stage and back, removing, banning, roles and edits.
// Changes are published as "hangout.state", "hangout.role" and "hangout.chat" on the member channel;
// "hangout.new" and "hangout.closed" also go to the public channel, where the hangouts list hears them.
// Closing a hangout ends its media room; removing or banning someone sends them out of it; a hand, a
// stage move or a role changes the participant's metadata and right to publish in it. Who leaves the
// media room, the service hears from the media server (media_event_routes.cpp): the counts of the
// list and the peek are of those in it.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace sonvela::fakeservice {
namespace {

using json = nlohmann::json;

constexpr const char* kBookClubHangout = "hg-book-club";
constexpr const char* kWeatherDeskHangout = "hg-weather-desk";
constexpr const char* kMediaPrefix = "loopback://hangouts/";
constexpr const char* kIceServer = "turn:127.0.0.1:3478";

// An unknown id still gives a profile, with an empty username and no "full_name", so callers can
// list someone who isn't in the seed.
json profileOf(const json& data, const std::string& id) {
    json profile = {{"id", id}, {"username", ""}, {"created_at", ""}};
    if (const auto* m = memberById(data, id)) {
        profile["username"] = m->value("username", "");
        profile["full_name"] = m->value("full_name", "");
        profile["created_at"] = m->value("created_at", "");
    }
    return profile;
}

// Gives an empty id when no member has the name; the seeding checks for that before it uses the id
// as a key.
std::string memberIdNamed(const json& data, const std::string& username) {
    for (const auto& m : data["members"])
        if (m.value("username", "") == username)
            return m.value("id", "");
    return {};
}

// Runs at the start of the store calls that read hangouts and does its work once: with "hangouts"
// present it returns at once, so changes made since are kept. At the end it puts the media
// server's seeded speakers on their stages, and only in rooms that exist, because operator[] would
// otherwise create a null hangout.
void seedHangouts(json& data, const ServiceState& state) {
    if (data.contains("hangouts"))
        return;
    const auto& accountId = state.account.userId;
    const auto mina = memberIdNamed(data, "mina");
    // The owner stands both here and in "owner". hangoutRoleOf goes by "owner" first; the
    // memberships route lists what is here.
    json memberships = {{accountId, "owner"}};
    if (!mina.empty())
        memberships[mina] = "member";
    // Live now: it started a quarter of an hour before the service did.
    const auto started = isoTimestamp(std::chrono::system_clock::now() - std::chrono::minutes(15));
    data["hangouts"] = {{kBookClubHangout,
                         {{"id", kBookClubHangout},
                          {"title", "Book club"},
                          {"description", "This week: the first three chapters."},
                          {"owner", accountId},
                          {"created_at", started},
                          {"visibility", "public"},
                          {"participants", json::object()},
                          {"memberships", memberships},
                          {"chat", json::array()},
                          {"next_message", 1}}}};
    // Jonas hosts the weather desk; River is a member, so joining puts them in its audience.
    const auto jonas = memberIdNamed(data, "jonas.b");
    // Without this member in the seed there is no weather desk, rather than one with an empty
    // owner.
    if (!jonas.empty())
        data["hangouts"][kWeatherDeskHangout] = {
            {"id", kWeatherDeskHangout},
            {"title", "The weather desk"},
            {"description", "The week's forecast for the valley; raise your hand to ask about yours."},
            {"owner", jonas},
            {"created_at", isoTimestamp(std::chrono::system_clock::now() - std::chrono::minutes(5))},
            {"visibility", "public"},
            {"participants", json::object()},
            {"memberships", {{jonas, "owner"}, {accountId, "member"}}},
            {"chat", json::array()},
            {"next_message", 1}};
    // The seeded speakers are in the media rooms from the start, so the state has them on the stages.
    for (const char* room : {kBookClubHangout, kWeatherDeskHangout})
        if (const auto speaker = state.media.seedSpeaker(room);
            !speaker.empty() && data["hangouts"].contains(room))
            data["hangouts"][room]["participants"][speaker] = {{"is_speaker", true}, {"hand_state", "none"}};
}

/// The metadata every participant of the media room reads: the client looks for "handRaised".
std::string mediaMetadata(const json& participant) {
    // A participant with hand_state "raised" gives {"handRaised":true}; any other state, or none,
    // gives false. The text is derived from the participant, so it has to be made after the hand
    // has changed.
    return json{{"handRaised", participant.value("hand_state", "none") == "raised"}}.dump();
}

// Missing fields read as a listener with the hand down. "away" isn't passed on, so a client can't
// tell from this who has dropped out of the room.
json participantJson(const json& data, const std::string& id, const json& p) {
    return {{"profile", profileOf(data, id)},
            {"is_speaker", p.value("is_speaker", false)},
            {"hand_state", p.value("hand_state", "none")},
            {"server_muted", false}};
}

json infoJson(const json& data, const json& h) {
    json info = {{"id", h["id"]},
                 {"title", h["title"]},
                 {"description", h["description"]},
                 {"owner", profileOf(data, h["owner"])},
                 {"created_at", h["created_at"]},
                 {"visibility", h["visibility"]},
                 {"max_speakers", 8}};
    // Only a closed hangout has this key, and its presence is what marks it as closed in the list
    // and the token route.
    if (h.contains("closed_at"))
        info["closed_at"] = h["closed_at"];
    return info;
}

// "owner" is looked at before the memberships, so no entry there can take the host's role away.
// Anyone without an entry counts as "member", whether or not they belong to the hangout; admits
// tells the two apart.
std::string hangoutRoleOf(const json& h, const std::string& id) {
    if (h["owner"] == id)
        return "owner";
    const auto& m = h["memberships"];
    return m.contains(id) ? m[id].get<std::string>() : "member";
}

/// Whether the member may take part: anyone signed in in a public hangout, only its members in
/// any other.
bool admits(const json& h, const std::string& id) {
    // A missing "visibility" counts as public. In any other hangout a role given through the role
    // route also lets the person in, since that writes a membership.
    return h.value("visibility", "public") == "public" || h["owner"] == id ||
           (h.contains("memberships") && h["memberships"].contains(id));
}

/// Whether the member may send sound: on the stage, as the session counts it (an admin too).
bool mayPublish(const json& h, const std::string& id) {
    // The owner and admins may publish even from the audience, while a mod has to be on the stage
    // like a member.
    const auto role = hangoutRoleOf(h, id);
    return role == "owner" || role == "admin" ||
           (h["participants"].contains(id) && h["participants"][id].value("is_speaker", false));
}

/// Tells the media room what changed of a participant, as a real service does through its room API.
void updateMediaParticipant(ServiceState& state, const json& h, const std::string& id) {
    // Does nothing for someone who isn't a participant, such as a member given a role before
    // joining. Metadata and right are both worked out from `h`, so call this after the change has
    // been written there.
    if (h["participants"].contains(id))
        state.media.updateParticipant(h["id"], id, mediaMetadata(h["participants"][id]), mayPublish(h, id));
}

/// Whether the participant is in the room: not gone from it without a leave (media_event_routes.cpp).
bool present(const json& participant) {
    // A participant is present unless "away" is set, so a new entry needs no such field.
    return !participant.value("away", false);
}

/// Who is on the stage and who listens, from the participants present.
json occupancyOf(const json& h) {
    // Counts one speaker, one listener and one listener who is away as on_stage 1 and audience 1.
    // The increment works on whichever of the two counters the condition picks.
    std::int64_t stage = 0, audience = 0;
    for (const auto& [id, p] : h["participants"].items())
        if (present(p))
            ++(p.value("is_speaker", false) ? stage : audience);
    return {{"on_stage", stage}, {"audience", audience}};
}

constexpr const char* kPublicChannel = "feed:public";

// Orders the roles for moderate, which compares the caller with the target. An unknown role ranks
// as a plain member, at 0.
int hangoutRank(const std::string& role) {
    return role == "owner" ? 3 : role == "admin" ? 2 : role == "mod" ? 1 : 0;
}

using HangoutPublications = std::vector<json>;

/// The answer of one route: a status, the data or an error, and what it publishes.
struct Outcome {
    // A default Outcome is a success with an empty object, which is what a kick or a ban returns.
    int status = 200;
    json data = json::object();
    std::string code;
    std::string message;
    // For the member channel only; a route that also tells the public channel does so itself.
    HangoutPublications publications;
};

// Leaves `publications` empty, so a refusal isn't announced to anyone.
Outcome refused(int status, std::string code, std::string message) {
    Outcome o;
    o.status = status;
    o.code = std::move(code);
    o.message = std::move(message);
    return o;
}

// The participant has to be in `h` already, because operator[] on a const json requires the key.
// Call it after the change, as it takes a snapshot.
json stateEvent(const json& data, const json& h, const std::string& id) {
    return {{"type", "hangout.state"},
            {"hangout_id", h["id"]},
            {"participant", participantJson(data, id, h["participants"][id])}};
}

// Called after the store call has ended, with everything it needs inside the outcome. Publications
// go out before the answer is written.
void reply(httplib::Response& res, ServiceState& state, const Outcome& outcome) {
    for (const auto& publication : outcome.publications)
        state.realtime.publishToMember(publication);
    if (outcome.status >= 400)
        sendError(res, outcome.status, outcome.code, outcome.message);
    else
        sendData(res, outcome.data, outcome.status);
}

/// Runs `fn(data, hangout, caller)` for a signed-in member on an open hangout of the path.
template <typename Fn>
void withHangout(const httplib::Request& req, httplib::Response& res, ServiceState& state, Fn fn) {
    const auto member = requireMember(req, res, state);
    if (!member)
        return;
    const std::string id = req.matches[1];
    // `fn` edits the hangout in place and must return an Outcome, as this callback's two returns
    // have to agree on one type. A hangout with "closed_at" is found as well; the token route
    // checks for that itself.
    const auto outcome = state.store.with([&](json& data) {
        seedHangouts(data, state);
        // The check has to precede the operator[] below, which would add a null hangout under an
        // unknown id.
        if (!data["hangouts"].contains(id))
            return refused(404, "NOT_FOUND", "This hangout doesn't exist.");
        return fn(data, data["hangouts"][id], member->userId);
    });
    reply(res, state, outcome);
}

/// A moderation step on the body's "target_profile_id" by someone who outranks them.
template <typename Fn>
void moderate(const httplib::Request& req, httplib::Response& res, ServiceState& state, int needed, Fn fn) {
    // Reads the body before withHangout asks for the sign-in, so an unreadable body is refused
    // first.
    const auto body = jsonBody(req, res);
    if (!body)
        return;
    withHangout(req, res, state, [&](json& data, json& h, const std::string& caller) {
        const auto target = body->value("target_profile_id", "");
        if (target.empty())
            return refused(400, "VALIDATION_ERROR", "Say who.");
        // The caller needs the rank the step asks for and must stand above the target. A mod (1)
        // can kick a member (0) but not another mod (1 >= 1), and a ban needs 2, so a mod gets a
        // 403. As one's own rank equals itself, no one can moderate themselves. A target who isn't
        // in the hangout ranks 0.
        const int mine = hangoutRank(hangoutRoleOf(h, caller));
        if (mine < needed || hangoutRank(hangoutRoleOf(h, target)) >= mine)
            return refused(403, "FORBIDDEN", "You can't do that in this hangout.");
        return fn(data, h, target, *body);
    });
}

} // namespace

// Flags the participants instead of dropping them, so their place on the stage and their hand are
// kept while occupancyOf counts nobody. Before the first seeding there is nothing to flag. Entries
// of an unexpected kind are skipped, not thrown on.
void markHangoutParticipantsAway(nlohmann::json& data) {
    const auto hangouts = data.find("hangouts");
    if (hangouts == data.end() || !hangouts->is_object())
        return;
    for (auto& [id, h] : hangouts->items())
        if (h.is_object() && h.contains("participants") && h["participants"].is_object())
            for (auto& [who, p] : h["participants"].items())
                if (p.is_object())
                    p["away"] = true;
}

void registerHangoutRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/hangouts", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        // A parameter that is missing reads as empty text, which leaves that filter off.
        const auto visibility = req.get_param_value("visibility");
        const auto status = req.get_param_value("status");
        int limit = 50;
        // The number is brought into 1 to 100: "0" becomes 1 and "500" becomes 100. For text
        // without a number, or one too large for an int, stoi throws and the answer is a 400.
        try {
            if (req.has_param("limit"))
                limit = std::clamp(std::stoi(req.get_param_value("limit")), 1, 100);
        } catch (const std::exception&) {
            sendError(res, 400, "VALIDATION_ERROR", "The limit is a number.");
            return;
        }
        const auto list = state.store.with([&](json& data) {
            seedHangouts(data, state);
            json hangouts = json::array();
            // A json object iterates in the order of its keys, so a limit keeps the first ids in
            // text order: "hg-3" comes before "hg-book-club".
            for (const auto& [id, h] : data["hangouts"].items()) {
                // Compares with the hangouts already taken, so those the filters skip don't use up
                // the limit.
                if (static_cast<int>(hangouts.size()) >= limit)
                    break;
                if (!visibility.empty() && h["visibility"] != visibility)
                    continue;
                // Only "open" filters; any other status lists closed hangouts too.
                if (status == "open" && h.contains("closed_at"))
                    continue;
                auto info = infoJson(data, h);
                info["occupancy"] = occupancyOf(h);
                hangouts.push_back(std::move(info));
            }
            return hangouts;
        });
        sendData(res, {{"hangouts", list},
                       {"pagination", {{"count", list.size()}, {"limit", limit}, {"offset", 0}}}});
    });

    server.Post("/hangouts", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto title = body->value("title", "");
        if (title.empty() || title.size() > 120) {
            sendError(res, 400, "VALIDATION_ERROR", "A hangout needs a title of up to 120 characters.");
            return;
        }
        const auto created = state.store.with([&](json& data) {
            seedHangouts(data, state);
            // Seeding has to come first, since the id is taken from the count: after the two
            // seeded hangouts the next is "hg-3". No route here erases a hangout, closing
            // included, so the count grows and an id doesn't come up twice.
            const auto id = "hg-" + std::to_string(data["hangouts"].size() + 1);
            // The creator is the owner but not yet a participant; asking for a token puts them on
            // the stage.
            data["hangouts"][id] = {{"id", id},
                                    {"title", title},
                                    {"description", body->value("description", "")},
                                    {"owner", member->userId},
                                    {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                                    {"visibility", body->value("visibility", "public")},
                                    {"participants", json::object()},
                                    {"memberships", {{member->userId, "owner"}}},
                                    {"chat", json::array()},
                                    {"next_message", 1}};
            const auto& h = data["hangouts"][id];
            return json{{"id", id},
                        {"title", h["title"]},
                        {"description", h["description"]},
                        {"created_at", h["created_at"]},
                        {"owner_profile_id", h["owner"]},
                        {"visibility", h["visibility"]},
                        {"max_speakers", 8}};
        });
        // Sent once the hangout is in the store, so a client that reads the list on hearing this
        // finds it there.
        state.realtime.publish(kPublicChannel, {{"type", "hangout.new"}, {"hangout_id", created["id"]}});
        sendData(res, created, 201);
    });

    server.Get(R"(/hangouts/([^/]+)/peek)", [&state](const httplib::Request& req, httplib::Response& res) {
        withHangout(req, res, state, [](json& data, json& h, const std::string&) {
            Outcome o;
            json stage = json::array();
            // Uses the same two conditions as occupancyOf, so the number of profiles agrees with
            // "on_stage_count".
            for (const auto& [id, p] : h["participants"].items())
                if (present(p) && p.value("is_speaker", false))
                    stage.push_back(profileOf(data, id));
            const auto counts = occupancyOf(h);
            o.data = {{"on_stage", stage},
                      {"on_stage_count", counts["on_stage"]},
                      {"audience_count", counts["audience"]}};
            return o;
        });
    });

    // The pattern stops at a slash and has to match the whole path, so "/hangouts/x/peek" isn't
    // taken for an id.
    server.Get(R"(/hangouts/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        withHangout(req, res, state, [](json& data, json& h, const std::string&) {
            Outcome o;
            o.data = infoJson(data, h);
            return o;
        });
    });

    // Asking for a token is what makes someone a participant. All refusals come before the first
    // write, so a member turned away leaves no trace in the hangout.
    server.Post(R"(/hangouts/([^/]+)/token)", [&state](const httplib::Request& req, httplib::Response& res) {
        withHangout(req, res, state, [&state](json& data, json& h, const std::string& caller) {
            if (h.contains("closed_at"))
                return refused(410, "GONE", "This hangout has ended.");
            if (h.contains("bans") && h["bans"].contains(caller))
                return refused(403, "FORBIDDEN", "You were banned from this hangout.");
            if (!admits(h, caller))
                return refused(403, "FORBIDDEN", "Only this hangout's members can join it.");
            // An outage is reported before the caller is entered as a participant, or the others
            // would see someone who couldn't connect.
            if (const auto outage = state.media.outage(); !outage.empty())
                return refused(503, "MEDIA_UNAVAILABLE", outage);
            Outcome o;
            auto& participants = h["participants"];
            // Someone already listed keeps their place and hand when they ask for another token,
            // and no state is published for them.
            if (!participants.contains(caller)) {
                // Someone who left comes back where they were (media_event_routes.cpp keeps it).
                if (h.contains("returning") && h["returning"].contains(caller)) {
                    // The kept entry is taken over whole and then erased, so it serves for one
                    // return only.
                    participants[caller] = h["returning"][caller];
                    h["returning"].erase(caller);
                } else {
                    // The host starts on the stage, everyone else in the audience with the hand
                    // down.
                    participants[caller] = {{"is_speaker", h["owner"] == caller}, {"hand_state", "none"}};
                }
                o.publications.push_back(stateEvent(data, h, caller));
            }
            // A leave the media server reports of a connection older than this is one already undone.
            participants[caller]["token_at_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count();
            const auto profile = profileOf(data, caller);
            auto name = profile.value("full_name", "");
            // A member without a full name appears in the room under the username.
            if (name.empty())
                name = profile.value("username", "");
            const std::string room = h["id"];
            // Needs the caller's entry from above, because the metadata and the right to publish
            // are read from it. Without access from the media server the code goes on to the
            // loopback answer.
            if (auto media = state.media.joinAccess(
                    {caller, name, mediaMetadata(participants[caller]), room, mayPublish(h, caller)})) {
                // The media server gathers only host candidates on loopback: no relay is needed.
                o.data = {{"token", media->token}, {"ws_url", media->url}, {"ice_servers", json::array()}};
                return o;
            }
            // "|" separates the parts of the loopback token, so it may not occur in the name: for
            // "A|B" the token ends in "|AB".
            std::erase(name, '|');
            o.data = {{"token", "lb1|" + caller + "|" + name},
                      {"ws_url", kMediaPrefix + room},
                      {"ice_servers", json::array({{{"urls", json::array({kIceServer})},
                                                    {"username", "hangout"},
                                                    {"credential", "loopback"}}})}};
            return o;
        });
    });

    server.Post(R"(/hangouts/([^/]+)/close)", [&state](const httplib::Request& req, httplib::Response& res) {
        withHangout(req, res, state, [](json&, json& h, const std::string& caller) {
            if (h["owner"] != caller)
                return refused(403, "FORBIDDEN", "Only the host can end this hangout.");
            h["closed_at"] = "2026-01-01T20:00:00Z";
            Outcome o;
            o.publications.push_back({{"type", "hangout.closed"}, {"hangout_id", h["id"]}});
            return o;
        });
        // withHangout has written the answer by now, so the status tells whether the hangout was
        // closed. After a 403 or 404 the public channel hears nothing and the media room goes on.
        if (res.status == 200) {
            state.realtime.publish(kPublicChannel,
                                   {{"type", "hangout.closed"}, {"hangout_id", std::string(req.matches[1])}});
            state.media.endRoom(req.matches[1]);
        }
    });

    // Lists those marked away as well, unlike the peek, so the list can be longer than the counts
    // there.
    server.Get(R"(/hangouts/([^/]+)/state)", [&state](const httplib::Request& req, httplib::Response& res) {
        withHangout(req, res, state, [](json& data, json& h, const std::string&) {
            Outcome o;
            json list = json::array();
            for (const auto& [id, p] : h["participants"].items())
                list.push_back(participantJson(data, id, p));
            o.data = {{"participants", list}};
            return o;
        });
    });

    server.Get(R"(/hangouts/([^/]+)/memberships)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   withHangout(req, res, state, [](json& data, json& h, const std::string&) {
                       Outcome o;
                       json list = json::array();
                       // Memberships keep only a role per id, so "created_at" is the hangout's own
                       // time.
                       for (const auto& [id, role] : h["memberships"].items())
                           list.push_back({{"profile_id", id},
                                           {"role", role},
                                           {"hangout_id", h["id"]},
                                           {"profile", profileOf(data, id)},
                                           {"created_at", h["created_at"]}});
                       o.data = {{"memberships", list}};
                       return o;
                   });
               });

    server.Post(R"(/hangouts/([^/]+)/chat)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        withHangout(req, res, state, [&](json& data, json& h, const std::string& caller) {
            const auto content = body->value("content", "");
            if (content.empty() || content.size() > 2000)
                return refused(400, "VALIDATION_ERROR", "A message needs between 1 and 2000 characters.");
            // Numbers run per hangout: the first message is "msg-1" and leaves "next_message" at
            // 2. Another hangout has its own "msg-1", so a message is identified only together
            // with its hangout.
            const auto number = h["next_message"].get<int>();
            h["next_message"] = number + 1;
            const auto profile = profileOf(data, caller);
            // The sender's names are copied into the message, so history shows them as they were
            // when it was sent. The same object goes into the chat, the answer and the event,
            // which gives all three one id.
            json message = {
                {"id", "msg-" + std::to_string(number)},
                {"content", content},
                {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                {"hangout_id", h["id"]},
                {"sender",
                 {{"id", caller}, {"username", profile["username"]}, {"full_name", profile["full_name"]}}}};
            h["chat"].push_back(message);
            Outcome o;
            o.data = {{"message", message}};
            o.publications.push_back(
                {{"type", "hangout.chat"}, {"hangout_id", h["id"]}, {"message", message}});
            return o;
        });
    });

    server.Post(R"(/hangouts/([^/]+)/hand)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        withHangout(req, res, state, [&](json& data, json& h, const std::string& caller) {
            const auto handState = body->value("state", "");
            if (handState != "raised" && handState != "none")
                return refused(400, "VALIDATION_ERROR", "A hand is raised or not.");
            // Without a target the caller means their own hand.
            auto target = body->value("target_profile_id", caller);
            // Another person's hand can only be lowered, and only by a mod or higher: "raised" for
            // someone else is a 403 even from the host. Ranks aren't compared here, so a mod can
            // lower an admin's hand.
            if (target != caller && (handState == "raised" || hangoutRank(hangoutRoleOf(h, caller)) == 0))
                return refused(403, "FORBIDDEN", "You can't change their hand.");
            // Has to precede the write, since operator[] would create an entry for someone who
            // isn't there.
            if (!h["participants"].contains(target))
                return refused(404, "NOT_FOUND", "They aren't in this hangout.");
            // Written before updateMediaParticipant and stateEvent, which both read the hand from
            // `h`.
            h["participants"][target]["hand_state"] = handState;
            updateMediaParticipant(state, h, target);
            Outcome o;
            o.publications.push_back(stateEvent(data, h, target));
            return o;
        });
    });

    // Builds the handler for both directions. `toStage` is captured by value because the handler
    // runs long after this call has returned.
    const auto stageMove = [&state](bool toStage) {
        return [&state, toStage](const httplib::Request& req, httplib::Response& res) {
            moderate(req, res, state, 1,
                     [&state, toStage](json& data, json& h, const std::string& target, const json&) {
                         if (!h["participants"].contains(target))
                             return refused(404, "NOT_FOUND", "They aren't in this hangout.");
                         h["participants"][target]["is_speaker"] = toStage;
                         // Either move settles the request, so the hand goes down both ways. Both
                         // fields are written before the media room is told, which takes one
                         // update. An admin sent to the audience may still publish, as mayPublish
                         // goes by the role.
                         h["participants"][target]["hand_state"] = "none";
                         updateMediaParticipant(state, h, target);
                         Outcome o;
                         o.publications.push_back(stateEvent(data, h, target));
                         return o;
                     });
        };
    };
    server.Post(R"(/hangouts/([^/]+)/approve)", stageMove(true));
    server.Post(R"(/hangouts/([^/]+)/demote)", stageMove(false));

    const auto removal = [&state](bool ban) {
        return [&state, ban](const httplib::Request& req, httplib::Response& res) {
            // A ban asks for an admin's rank, a kick for a mod's. The target needn't be in the
            // hangout, so someone can be banned before they ever join.
            moderate(req, res, state, ban ? 2 : 1,
                     [&state, ban](json&, json& h, const std::string& target, const json& body) {
                         h["participants"].erase(target);
                         // Without this, someone kicked from the stage could come back with their
                         // old place; this way the next token puts them in the audience.
                         if (h.contains("returning"))
                             h["returning"].erase(target);
                         // A ban without "minutes" is stored as null. The key is there all the
                         // same, and that is what the token route looks for.
                         if (ban)
                             h["bans"][target] = body.contains("minutes") ? body["minutes"] : json();
                         state.media.removeParticipant(h["id"].get<std::string>(), target);
                         return Outcome{};
                     });
        };
    };
    server.Post(R"(/hangouts/([^/]+)/kick)", removal(false));
    server.Post(R"(/hangouts/([^/]+)/ban)", removal(true));

    server.Put(R"(/hangouts/([^/]+)/role)", [&state](const httplib::Request& req, httplib::Response& res) {
        moderate(req, res, state, 2, [&state](json&, json& h, const std::string& target, const json& body) {
            const auto role = body.value("role", "");
            // "owner" isn't accepted, so the host can't be changed this way.
            if (role != "member" && role != "mod" && role != "admin")
                return refused(400, "VALIDATION_ERROR", "A role is member, mod or admin.");
            // Also makes a member of someone who wasn't one, which admits them to a hangout that
            // isn't public.
            h["memberships"][target] = role;
            // The role decides the right to publish: a listener made admin may send sound at once,
            // and one set back to member loses that right.
            updateMediaParticipant(state, h, target);
            Outcome o;
            o.publications.push_back({{"type", "hangout.role"},
                                      {"hangout_id", h["id"]},
                                      {"membership", {{"profile_id", target}, {"role", role}}}});
            return o;
        });
    });

    server.Patch(R"(/hangouts/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        withHangout(req, res, state, [&](json&, json& h, const std::string& caller) {
            if (h["owner"] != caller)
                return refused(403, "FORBIDDEN", "Only the host can change this hangout.");
            // A field of another kind is passed over without an error, so a patch can change the
            // description and ignore a title of null. Other keys, "visibility" among them, have no
            // effect.
            if (body->contains("title") && (*body)["title"].is_string())
                h["title"] = (*body)["title"];
            if (body->contains("description") && (*body)["description"].is_string())
                h["description"] = (*body)["description"];
            Outcome o;
            o.data = {{"id", h["id"]},
                      {"title", h["title"]},
                      {"description", h["description"]},
                      {"created_at", h["created_at"]},
                      {"owner_profile_id", h["owner"]},
                      {"visibility", h["visibility"]}};
            return o;
        });
    });
}

} // namespace sonvela::fakeservice
