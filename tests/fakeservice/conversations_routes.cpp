/*
 * Answers the HTTP requests for conversations, their messages, group invitations and voice message
 * links out of one JSON document held by the service state. Outside the /dev paths a handler
 * checks the member first, then reads ids and body, does its lookups and changes inside a single
 * state.store.with callback, and writes the reply once that has returned. Realtime events are
 * published after the callback too, so they report changes already stored. New activity puts a
 * conversation at the front of its list while messages are appended to theirs, so the paging code
 * reads the two lists from opposite ends.
 */
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/audio_storage.h"
#include "fakeservice/groups_routes.h"
#include "fakeservice/id_sequence.h"
#include "fakeservice/message_ids.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"
#include "fakeservice/tone.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Both sequences belong to the process and not to ServiceState, so a second service started in the
// same process goes on from where the first one stopped. Don't expect fixed ids for new rows.
IdSequence g_nextConversationId = IdSequence::numbers(7000, 8000);
IdSequence g_nextMessageId = IdSequence::numbers(5000000, std::numeric_limits<std::int64_t>::max());

// Indexing a missing key adds it as null, which is not an object, so the first call also sets up
// the empty map. Marks are kept per conversation under the id written as a string.
json& readMarks(json& data) {
    if (!data["read_marks"].is_object())
        data["read_marks"] = json::object();
    return data["read_marks"];
}

// The pointer leads into the stored array: use it only inside the store callback that supplied
// data, and don't count on it once rows are inserted or erased. Null means there is no such
// conversation.
json* conversationOf(json& data, std::int64_t id) {
    for (auto& c : listOf(data, "conversations"))
        if (c.value("id", std::int64_t{0}) == id)
            return &c;
    return nullptr;
}

// Creates the list when the id has none yet, so a plain lookup also changes the data. Callers that
// must tell an unknown conversation from an empty one ask conversationOf first.
json& messagesOf(json& data, std::int64_t id) {
    auto& list = data["messages"][std::to_string(id)];
    if (!list.is_array())
        list = json::array();
    return list;
}

// Returns a copy of the record, so it can be embedded in messages or changed without touching the
// seeded member.
std::optional<json> memberWithId(json& data, const std::string& id) {
    for (const auto& m : listOf(data, "members"))
        if (m.value("id", "") == id)
            return m;
    return std::nullopt;
}

// The same keys with blank values go on ordinary messages, so a reader finds the system object in
// each message built here.
json emptySystem() {
    return {{"actor_id", ""}, {"target_ids", json::array()}, {"text", ""}, {"type", ""}};
}

// Reads full_name as raw JSON because it may be null, and asking value() for a string would throw
// on that. With full_name null or "" and username "mina" the result is "mina".
std::string displayName(const json& profile) {
    const auto full = profile.value("full_name", json());
    return full.is_string() && !full.get<std::string>().empty() ? full.get<std::string>()
                                                                : profile.value("username", "");
}

// The list row follows its newest message and moves to the top, as the service orders by activity.
void touch(json& data, json& conversation, const json& message, bool unread) {
    // Content without a type counts as text here.
    const bool audio = message["content"].value("type", "") == "audio";
    conversation["updated_at"] = message["created_at"];
    // Replaces the whole object, so a duration left by an earlier voice message doesn't stay on a
    // row whose newest message is text. The preview is null when the content has no text, as with
    // audio.
    conversation["last_message"] = {{"id", message["id"]},
                                    {"kind", audio ? "audio" : "text"},
                                    {"preview", message["content"].value("text", json())},
                                    {"created_at", message["created_at"]},
                                    {"sender_id", message["sender"]["id"]},
                                    {"sender_display_name", displayName(message["sender"])},
                                    {"from_blocked", false}};
    if (audio)
        conversation["last_message"]["duration_seconds"] = message["content"]["duration_seconds"];
    // The member's own messages come with unread false and leave the count alone. A row without
    // the field starts from 0, so its first unread message gives 1.
    if (unread)
        conversation["unread_count"] = conversation.value("unread_count", std::int64_t{0}) + 1;
    auto& list = listOf(data, "conversations");
    // The id is taken before any row moves, and the position is then looked up by it, because the
    // parameter is a bare reference that doesn't tell its index.
    const auto id = conversation.value("id", std::int64_t{0});
    auto it = std::find_if(list.begin(), list.end(),
                           [id](const json& c) { return c.value("id", std::int64_t{0}) == id; });
    // A row that already leads the list, or one not in it, needs no move.
    if (it != list.end() && it != list.begin()) {
        // The row has to be moved out before the erase, which destroys its slot. With rows A, B, C
        // and a message in C, the list goes through A, B to C, A, B.
        json moved = std::move(*it);
        list.erase(it);
        list.insert(list.begin(), std::move(moved));
    }
}

// Builds the message but stores nothing; the caller appends it. The full member record becomes the
// sender, which gives displayName its names and the delete route the id it compares for ownership.
json makeMessage(std::int64_t conversationId, const json& sender, json content) {
    return {{"id", nextMessageId()},
            {"conversation_id", conversationId},
            {"content", std::move(content)},
            {"created_at", isoTimestamp(std::chrono::system_clock::now())},
            {"sender", sender},
            {"system", emptySystem()},
            {"reply_count", 0},
            {"is_edited", false},
            {"from_blocked", false}};
}

// Carries the whole message next to its ids, so a listener can show it without another request.
// Call it after the message has been stored.
void publishMessage(ServiceState& state, const json& message) {
    state.realtime.publishToMember({{"type", "message.new"},
                                    {"delta", 1},
                                    {"conversation_id", message["conversation_id"]},
                                    {"message_id", message["id"]},
                                    {"message", message}});
}

// The detail of a conversation: the row's facts with everyone in it, the member included.
json detailOf(json& data, const json& conversation, const std::string& me) {
    // The stored row lists only the other people, so the member is looked up and put first. If no
    // record has this id, the list holds the others alone.
    json participants = json::array();
    if (auto self = memberWithId(data, me))
        participants.push_back({{"user_id", me},
                                {"username", (*self)["username"]},
                                {"full_name", self->value("full_name", json())},
                                {"avatar_url", self->value("avatar_url", json())},
                                {"role", "member"},
                                {"joined_at", ""}});
    for (const auto& other : conversation.value("other_participants", json::array())) {
        // The elements are const here, so each is copied before the role and join date are added.
        // The stored row keeps its shorter form.
        json p = other;
        p["role"] = "member";
        p["joined_at"] = "";
        participants.push_back(std::move(p));
    }
    // A row without a type is treated as a direct chat, which gets no name and has members_can_add
    // false.
    const bool group = conversation.value("type", "direct") == "group";
    json detail = {{"id", conversation["id"]},
                   {"type", conversation.value("type", "direct")},
                   {"created_at", conversation.value("updated_at", "")},
                   {"participants", std::move(participants)},
                   {"invitations", json::array()},
                   {"is_messaging_blocked", conversation.value("is_messaging_blocked", false)},
                   {"managed", false},
                   {"members_can_add", group},
                   {"muted_until", conversation.value("muted_until", json())},
                   {"my_photo_notice", {{"decided_at", ""}, {"kind", ""}}}};
    if (group)
        detail["name"] = conversation.value("title", "");
    addGroupFacts(conversation, me, detail);
    return detail;
}

// A page of `list` (oldest first) starting `offset` rows from the newest end.
json messagesPage(const json& list, std::int64_t offset, std::int64_t limit) {
    json items = json::array();
    const auto total = static_cast<std::int64_t>(list.size());
    for (std::int64_t i = offset; i < total && i < offset + limit; ++i)
        items.push_back(list[static_cast<std::size_t>(total - 1 - i)]);
    // has_more and next_cursor follow the same comparison, so a cursor is present exactly when
    // has_more is true. A client can stop on either.
    json page = {{"items", std::move(items)}, {"has_more", offset + limit < total}};
    if (offset + limit < total)
        page["next_cursor"] = std::to_string(offset + limit);
    return page;
}

// The cursor is the row offset that an earlier page gave as next_cursor. A missing one means the
// first page, and so does one that idFrom can't turn into a number.
std::int64_t cursorOf(const httplib::Request& req) {
    if (!req.has_param("cursor"))
        return 0;
    // The lower bound protects the index arithmetic: an offset of -1 would make messagesPage read
    // list[total], one past the end.
    return std::max<std::int64_t>(0, idFrom(req.get_param_value("cursor")).value_or(0));
}

} // namespace

// Stands outside the unnamed namespace so that other source files can link to it and draw from the
// same sequence as makeMessage. A second counter elsewhere could hand out an id twice, and the
// routes under /messages look a message up by id alone.
std::int64_t nextMessageId() {
    return g_nextMessageId.next();
}

// The handlers keep a reference to state, so it must outlive the server's use of them. Nothing is
// answered or published from inside a store callback: results are carried out by value and the
// reply is built from them.
void registerConversationRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/conversations", [&state](const httplib::Request& req, httplib::Response& res) {
        // requireMember gets the response as well, so when it refuses, the handler just returns
        // and adds nothing to the reply.
        if (!requireMember(req, res, state))
            return;
        const auto offset = cursorOf(req);
        const auto limit = queryInt(req, "limit", 25, 1, 100);
        const auto page = state.store.with([&](json& data) {
            const auto& list = listOf(data, "conversations");
            const auto total = static_cast<std::int64_t>(list.size());
            json items = json::array();
            // Reads from the front, since the most recently active row stands there. With 30 rows
            // and limit 25 the first page is rows 0 to 24 with cursor "25", the second rows 25 to
            // 29 without one.
            for (std::int64_t i = offset; i < total && i < offset + limit; ++i)
                items.push_back(list[static_cast<std::size_t>(i)]);
            json page = {{"items", std::move(items)}, {"has_more", offset + limit < total}};
            if (offset + limit < total)
                page["next_cursor"] = std::to_string(offset + limit);
            return page;
        });
        sendData(res, page);
    });

    // The numeric routes below match only digits with an optional minus sign, so they can't catch
    // this path or /conversations/read-all.
    server.Get("/conversations/invitations", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // The lambda's deduced return type drops the reference, so a copy of the list leaves the
        // callback and the reply isn't tied to the stored data.
        const auto items = state.store.with([](json& data) { return listOf(data, "group_invitations"); });
        sendData(res, json{{"items", items}});
    });

    // Joining makes the group a conversation of the member's, with a system message about it.
    server.Post(R"(/conversations/invitations/(-?\d+)/join)", [&state](const httplib::Request& req,
                                                                       httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // The result tells only whether an invitation was found. Everything the new row needs is
        // taken from it in the same callback, so no other request sees the invitation gone and the
        // conversation not yet there.
        const bool joined = state.store.with([&](json& data) {
            auto& invitations = listOf(data, "group_invitations");
            auto it = std::find_if(invitations.begin(), invitations.end(), [id](const json& i) {
                return i.value("conversation_id", std::int64_t{0}) == id;
            });
            if (it == invitations.end())
                return false;
            // Rows keep only the other people, and detailOf adds the member again. Without this
            // filter a member named in the invitation would show up twice in the detail.
            json others = json::array();
            for (const auto& m : it->value("members", json::array()))
                if (m.value("user_id", "") != member->userId)
                    others.push_back(m);
            json conversation = {{"id", id},
                                 {"type", "group"},
                                 {"title", it->value("name", json())},
                                 {"other_participants", std::move(others)},
                                 {"unread_count", 0},
                                 {"updated_at", isoTimestamp(std::chrono::system_clock::now())}};
            // Must come after the name and members have been read, because the erase makes the
            // iterator invalid.
            invitations.erase(it);
            auto& list = listOf(data, "conversations");
            list.insert(list.begin(), std::move(conversation));
            // Called for its side effect: it gives the group an empty message list. Messages
            // already kept under this id stay.
            messagesOf(data, id);
            return true;
        });
        if (!joined)
            return sendError(res, 404, "NOT_FOUND", "Invitation not found");
        // Sent once the change is stored, so a client that reloads its invitations on this event
        // gets the new state.
        state.realtime.publishToMember({{"type", "conversation.invitations"}, {"conversation_id", id}});
        sendData(res, json{{"changed", true}});
    });

    server.Delete(R"(/conversations/invitations/(-?\d+))", [&state](const httplib::Request& req,
                                                                    httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // Removes each invitation for this conversation, so two invitations to group 777 go in one
        // call. An unchanged size means none matched, and that becomes the 404.
        const bool declined = state.store.with([id](json& data) {
            auto& invitations = listOf(data, "group_invitations");
            const auto before = invitations.size();
            invitations.erase(std::remove_if(invitations.begin(), invitations.end(),
                                             [id](const json& i) {
                                                 return i.value("conversation_id", std::int64_t{0}) == id;
                                             }),
                              invitations.end());
            return invitations.size() != before;
        });
        if (!declined)
            return sendError(res, 404, "NOT_FOUND", "Invitation not found");
        sendData(res, json{{"changed", true}});
    });

    server.Post("/conversations/read-all", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // The count is of conversations and not of messages: unread counts of 3, 0 and 1 give 2.
        // It has to be taken before the row is set to zero.
        const auto marked = state.store.with([](json& data) {
            std::int64_t count = 0;
            for (auto& c : listOf(data, "conversations")) {
                if (c.value("unread_count", std::int64_t{0}) > 0)
                    ++count;
                c["unread_count"] = 0;
            }
            return count;
        });
        // Without a conversation_id this event covers the whole list; the route for a single
        // conversation names the one it read.
        state.realtime.publishToMember({{"type", "message.read"}});
        sendData(res, json{{"marked_count", marked}});
    });

    // A direct chat with one person: the existing one when there is one, else a new one.
    server.Post("/conversations", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // Groups branch off before the participant check, which accepts exactly one id.
        // createGroupConversation receives the response and answers in place of this handler.
        if (body->value("type", "") == "group")
            return createGroupConversation(state, member->userId, *body, res);
        const auto ids = body->value("participant_ids", json::array());
        // The order matters: size means a number of ids only once the value is known to be an
        // array, and ids[0] may be read only when there is one element. The string check keeps the
        // conversion below from throwing.
        if (body->value("type", "") != "direct" || !ids.is_array() || ids.size() != 1 || !ids[0].is_string())
            return sendError(res, 400, "VALIDATION_ERROR", "A direct conversation needs one participant");
        const std::string other = ids[0];
        // An empty result stands for an unknown person or for the member's own id; both get the
        // same 404.
        const auto detail = state.store.with([&](json& data) -> std::optional<json> {
            const auto person = memberWithId(data, other);
            if (!person || other == member->userId)
                return std::nullopt;
            // Looks for a direct chat whose only other person is this one. A hit returns its
            // detail and leaves the row where it is in the list.
            for (auto& c : listOf(data, "conversations")) {
                const auto& people = c.value("other_participants", json::array());
                if (c.value("type", "") == "direct" && people.size() == 1 &&
                    people[0].value("user_id", "") == other)
                    return detailOf(data, c, member->userId);
            }
            json conversation = {
                {"id", g_nextConversationId.next()},
                {"type", "direct"},
                {"title", ""},
                {"other_participants", json::array({{{"user_id", other},
                                                     {"username", (*person)["username"]},
                                                     {"full_name", person->value("full_name", json())},
                                                     {"avatar_url", person->value("avatar_url", json())}}})},
                {"unread_count", 0},
                {"updated_at", isoTimestamp(std::chrono::system_clock::now())}};
            auto& list = listOf(data, "conversations");
            // Inserts a copy, because detailOf still reads the local object afterwards.
            list.insert(list.begin(), conversation);
            messagesOf(data, conversation["id"].get<std::int64_t>());
            return detailOf(data, conversation, member->userId);
        });
        if (!detail)
            return sendError(res, 404, "NOT_FOUND", "That person can't be messaged");
        // The status is 201 for a chat that was already there as well, so a client can't tell from
        // it whether a new one was made.
        sendData(res, json{{"conversation", *detail}}, 201);
    });

    server.Get(R"(/conversations/(-?\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // The detail is built inside the callback because the row pointer is good only there. What
        // leaves is a separate JSON value, or nothing for an unknown id.
        const auto detail = state.store.with([&](json& data) -> std::optional<json> {
            json* c = conversationOf(data, id);
            return c ? std::optional<json>(detailOf(data, *c, member->userId)) : std::nullopt;
        });
        if (!detail)
            return sendError(res, 404, "NOT_FOUND", "Conversation not found");
        sendData(res, *detail);
    });

    server.Delete(R"(/conversations/(-?\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // Only the row is removed. The messages stay under data["messages"], where the routes that
        // go by message id still find them, while the message page of this conversation answers
        // 404.
        const bool archived = state.store.with([id](json& data) {
            auto& list = listOf(data, "conversations");
            const auto before = list.size();
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [id](const json& c) { return c.value("id", std::int64_t{0}) == id; }),
                       list.end());
            return list.size() != before;
        });
        if (!archived)
            return sendError(res, 404, "NOT_FOUND", "Conversation not found");
        sendData(res, json{{"deleted", true}});
    });

    server.Get(R"(/conversations/(-?\d+)/messages)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   if (!requireMember(req, res, state))
                       return;
                   const auto id = idFrom(req.matches[1]).value_or(0);
                   const auto offset = cursorOf(req);
                   const auto limit = queryInt(req, "limit", 25, 1, 100);
                   const auto page = state.store.with([&](json& data) -> std::optional<json> {
                       // This check has to precede messagesOf, which would create a list for an
                       // unknown id and turn the 404 into an empty page.
                       if (!conversationOf(data, id))
                           return std::nullopt;
                       return messagesPage(messagesOf(data, id), offset, limit);
                   });
                   if (!page)
                       return sendError(res, 404, "NOT_FOUND", "Conversation not found");
                   sendData(res, *page);
               });

    // The event goes out before the answer, as a fast realtime server may deliver it. In a direct
    // conversation the other person writes back to a text message at once.
    server.Post(R"(/conversations/(-?\d+)/messages)", [&state](const httplib::Request& req,
                                                               httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // A field that isn't a string counts as absent, so a null audio_file_id next to a text is
        // still a text message.
        const bool audio = body->value("audio_file_id", json()).is_string();
        const std::string text =
            body->value("text_content", json()).is_string() ? (*body)["text_content"].get<std::string>() : "";
        // Equal sides mean both or neither. Text "a" with a file gives true == true and is
        // refused, an empty body gives false == false and is refused, text alone gives false ==
        // true and passes.
        if (audio == !text.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "A message needs text or audio, not both");
        std::optional<json> answer;
        const auto sent = state.store.with([&](json& data) -> std::optional<json> {
            json* conversation = conversationOf(data, id);
            const auto me = memberWithId(data, member->userId);
            if (!conversation || !me)
                return std::nullopt;
            // The field is read only for audio, because indexing a const JSON object with a
            // missing key is undefined.
            const std::string file = audio ? (*body)["audio_file_id"].get<std::string>() : "";
            // A file id without a stored length is still accepted and gets a duration of 2
            // seconds.
            json message = makeMessage(
                id, *me,
                audio ? json{{"type", "audio"}, {"duration_seconds", storedSeconds(data, file).value_or(2)}}
                      : json{{"type", "text"}, {"text", text}});
            // The audio route reads this field later to find the upload. A voice message without
            // it gets the tone address.
            if (audio)
                message["audio_file_id"] = file;
            auto& list = messagesOf(data, id);
            // The reply fields are set before the message is appended, since the list receives a
            // copy. An unknown parent keeps its id but adds no replied_to, and a voice message is
            // quoted with an empty preview.
            if (body->value("parent_message_id", json()).is_number_integer()) {
                const auto parent = (*body)["parent_message_id"].get<std::int64_t>();
                message["parent_message_id"] = parent;
                for (const auto& m : list)
                    if (m.value("id", std::int64_t{0}) == parent)
                        message["replied_to"] = {{"id", parent},
                                                 {"author", m["sender"]},
                                                 {"content_preview", m["content"].value("text", "")}};
            }
            list.push_back(message);
            touch(data, *conversation, message, false);
            const auto& others = conversation->value("other_participants", json::array());
            if (!audio && conversation->value("type", "") == "direct" && others.size() == 1)
                if (auto other = memberWithId(data, others[0].value("user_id", ""))) {
                    json reply = makeMessage(id, *other, {{"type", "text"}, {"text", "Got it: " + text}});
                    list.push_back(reply);
                    touch(data, *conversation, reply, true);
                    answer = std::move(reply);
                }
            return message;
        });
        if (!sent)
            return sendError(res, 404, "NOT_FOUND", "Conversation not found");
        // httplib sends the response only after the handler returns, so sendData fills it in while
        // the event is already handed over.
        publishMessage(state, *sent);
        sendData(res, *sent, 201);
        if (answer)
            publishMessage(state, *answer);
    });

    server.Post(R"(/conversations/(-?\d+)/read)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    if (!requireMember(req, res, state))
                        return;
                    const auto id = idFrom(req.matches[1]).value_or(0);
                    // Each call adds a mark, even when nothing was unread, because the count
                    // records requests and not changes. The first one gives 0 + 1. The read-all
                    // route leaves the marks alone.
                    const bool found = state.store.with([id](json& data) {
                        json* c = conversationOf(data, id);
                        if (c) {
                            (*c)["unread_count"] = 0;
                            auto& marks = readMarks(data);
                            marks[std::to_string(id)] = marks.value(std::to_string(id), 0) + 1;
                        }
                        return c != nullptr;
                    });
                    if (!found)
                        return sendError(res, 404, "NOT_FOUND", "Conversation not found");
                    state.realtime.publishToMember({{"type", "message.read"}, {"conversation_id", id}});
                    sendData(res, json{{"last_read_at", isoTimestamp(std::chrono::system_clock::now())}});
                });

    server.Delete(R"(/messages/(-?\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto id = idFrom(req.matches[1]).value_or(0);
        // Stays 404 unless the search finds the message; the callback reports through these two
        // locals.
        int status = 404;
        std::int64_t conversationId = 0;
        state.store.with([&](json& data) {
            // The path names no conversation, so the lists of all conversations are searched for
            // the id.
            for (auto& [key, list] : data["messages"].items()) {
                for (auto it = list.begin(); it != list.end(); ++it) {
                    if (it->value("id", std::int64_t{0}) != id)
                        continue;
                    // Ownership is checked before anything changes, so a refused delete leaves the
                    // message in place.
                    if ((*it)["sender"].value("id", "") != member->userId) {
                        status = 403;
                        return;
                    }
                    // Needed for the event below and read before the erase, which ends the
                    // iterator. The return right after it also keeps the loop from stepping on
                    // from there.
                    conversationId = it->value("conversation_id", std::int64_t{0});
                    list.erase(it);
                    status = 200;
                    return;
                }
            }
        });
        if (status == 404)
            return sendError(res, 404, "NOT_FOUND", "Message not found");
        if (status == 403)
            return sendError(res, 403, "FORBIDDEN", "You can only delete your own messages");
        state.realtime.publishToMember(
            {{"type", "message.delete"}, {"conversation_id", conversationId}, {"message_id", id}});
        sendData(res, json{{"deleted", true}});
    });

    server.Get(R"(/messages/(-?\d+)/audio)", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const std::string id = req.matches[1];
        const auto wanted = idFrom(id).value_or(0);
        // Three outcomes: no value when no audio message has this id, an empty string when the
        // message names no upload, otherwise the file id. A text message with the id therefore
        // answers 404.
        const auto uploaded = state.store.with([wanted](json& data) -> std::optional<std::string> {
            for (auto& [key, list] : data["messages"].items())
                for (const auto& m : list)
                    if (m.value("id", std::int64_t{0}) == wanted && m["content"].value("type", "") == "audio")
                        return m.value("audio_file_id", "");
            return std::nullopt;
        });
        if (!uploaded)
            return sendError(res, 404, "NOT_FOUND", "Voice message not found");
        // A recorded message plays what was uploaded; a seeded one its stand-in tones.
        const std::string host = req.get_header_value("Host");
        // The upload must still be found in storage, otherwise the tone address is used. Building
        // on the request's Host header sends the client back to the address it already reached.
        const std::string url = !uploaded->empty() && state.storage.file(*uploaded)
                                    ? storedAudioUrl(host, *uploaded)
                                    : "http://" + host + "/dev/message-audio/" + id + ".wav";
        sendData(res, json{{"signedUrl", url}, {"variant", "original"}});
    });

    // Serves the fallback address given out above. It asks for no member, since that address is a
    // plain link without credentials.
    server.Get(R"(/dev/message-audio/(-?\d+)\.wav)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(toneWav(req.matches[1], 2), "audio/wav");
    });

    // Asks the member into a group: {"conversation_id", "name" (optional), "from" (a username)}.
    server.Post("/dev/invitations", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // Kept as JSON so that a missing, null or text value reaches the check as it is and gets a
        // 400.
        const auto id = body->value("conversation_id", json());
        if (!id.is_number_integer())
            return sendError(res, 400, "VALIDATION_ERROR", "\"conversation_id\" must be a whole number");
        const auto made = state.store.with([&](json& data) -> std::optional<json> {
            std::optional<json> inviter;
            for (const auto& m : listOf(data, "members"))
                if (m.value("username", "") == body->value("from", ""))
                    inviter = m;
            if (!inviter)
                return std::nullopt;
            // The inviter serves both as invited_by and as the only listed member, so after a join
            // this person is the group's other participant.
            const json user = {{"user_id", (*inviter)["id"]},
                               {"username", (*inviter)["username"]},
                               {"full_name", inviter->value("full_name", json())}};
            json invitation = {
                {"conversation_id", id}, {"name", body->value("name", json())},
                {"invited_by", user},    {"members", json::array({user})},
                {"member_count", 2},     {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                {"expires_at", ""}};
            listOf(data, "group_invitations").push_back(invitation);
            return invitation;
        });
        if (!made)
            return sendError(res, 400, "VALIDATION_ERROR", "\"from\" must name a seeded member");
        state.realtime.publishToMember({{"type", "conversation.invitations"}, {"conversation_id", id}});
        sendData(res, *made, 201);
    });

    // How often the member marked a conversation read, for tests: {"count"}.
    server.Get(R"(/dev/conversations/(-?\d+)/read-marks)", [&state](const httplib::Request& req,
                                                                    httplib::Response& res) {
        const std::string id = req.matches[1];
        // The path text is used as the key directly, and it matches what the read route stores
        // through std::to_string as long as the id has no leading zeros.
        const auto count = state.store.with([&](json& data) { return readMarks(data).value(id, 0); });
        sendData(res, json{{"count", count}});
    });
}

} // namespace sonvela::fakeservice
