/*
 * Serves comments and their reactions and audio, transcripts, reports, pins, voxlet edits and
 * playlists from one shared JSON document. Each handler that needs the document works on it inside
 * state.store.with and answers after that call returns, so what it found leaves the callback as a
 * copy, an optional or a status. Comments are reached through comments(), which first brings
 * seeded entries into the API's shape. The lookups hand out pointers into the document's lists, so
 * a list must not grow or shrink while such a pointer is still needed.
 */
#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/audio_storage.h"
#include "fakeservice/id_sequence.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"
#include "fakeservice/tone.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Shared by the whole process and not held in ServiceState, so two services running in one process
// draw from the same sequence.
IdSequence g_nextPublicId{{"cm-seed-", "cm-", "rp-", "pl-"}, 1};

// The prefix is taken as given, dash included: "cm-" and the number 7 make "cm-7".
std::string nextId(const std::string& prefix) {
    return prefix + std::to_string(g_nextPublicId.next());
}

// Returns the first match as a pointer into the list, which adding or erasing items can
// invalidate. An item without the key counts as having an empty one, so an empty id would match
// it.
json* findIn(json& list, const std::string& key, const std::string& id) {
    for (auto& item : list)
        if (item.value(key, "") == id)
            return &item;
    return nullptr;
}

json* voxletOf(json& data, const std::string& id) {
    return findIn(listOf(data, "voxlets"), "public_id", id);
}

// Only a string is looked up; a profile that was already filled in comes back unchanged, which
// lets comments() call this on every read. An unknown username becomes a profile with an empty id,
// so it still has a name to show.
json authorProfile(json& data, const json& author) {
    if (!author.is_string())
        return author;
    for (const auto& m : listOf(data, "members"))
        if (m.value("username", "") == author.get<std::string>())
            return m;
    return json{{"id", ""}, {"username", author}, {"created_at", ""}};
}

// The fallback keeps the asked id, so a member who is not in the list still counts as the author
// when the comment is deleted later.
json memberProfileById(json& data, const std::string& userId) {
    for (const auto& m : listOf(data, "members"))
        if (m.value("id", "") == userId)
            return m;
    return json{{"id", userId}, {"username", "member"}, {"created_at", ""}};
}

// Seed comments name their author by username and their voxlet by "voxlet"; they are written out
// in the API's shape the first time they are read.
json& comments(json& data) {
    // This is the list inside the document, so the rewriting below is kept.
    auto& all = listOf(data, "comments");
    // Runs over the comments of every voxlet on each call. Each step leaves an entry that is
    // already in shape as it was, so repeating it is harmless, and new fields for seeded comments
    // belong here.
    for (auto& c : all) {
        if (c.contains("voxlet")) {
            c["voxlet_public_id"] = c["voxlet"];
            c.erase("voxlet");
        }
        c["author"] = authorProfile(data, c.value("author", json()));
        if (c.contains("replied_to") && c["replied_to"].is_object())
            c["replied_to"]["author"] = authorProfile(data, c["replied_to"].value("author", json()));
        // The id is stored with the comment, so one handed out in a page still finds it in a later
        // request.
        if (!c.contains("public_id"))
            c["public_id"] = nextId("cm-seed-");
        // Must come before "text" is erased below, since the content is built from it. A comment
        // with neither gets an empty text.
        if (!c.contains("content"))
            c["content"] = json{{"type", "text"}, {"text", c.value("text", "")}};
        c.erase("text");
        // Indexing a missing key creates a null, which then becomes an empty object.
        // toggleCommentReaction counts on finding an object here.
        for (const char* key : {"reaction_counts"})
            if (!c[key].is_object())
                c[key] = json::object();
        if (!c.contains("reply_count"))
            c["reply_count"] = 0;
        if (!c.contains("is_edited"))
            c["is_edited"] = false;
    }
    return all;
}

// The event goes to the channel of the service's own account, whoever made the request. It carries
// the voxlet's id but not the comment, so a receiver has to fetch the change.
void publishComment(ServiceState& state, const char* type, const std::string& voxletId) {
    state.realtime.publish(memberChannel(state.account.userId),
                           json{{"type", type}, {"voxlet_public_id", voxletId}});
}

// Newest first, as the service pages them; the cursor is the count already sent.
json commentsPage(json& data, const std::string& voxletId, std::int64_t offset, std::int64_t limit) {
    std::vector<json> mine;
    for (const auto& c : comments(data))
        if (c.value("voxlet_public_id", "") == voxletId)
            mine.push_back(c);
    // New comments are appended to the stored list, so the reversed copy starts with the newest;
    // the document keeps its own order.
    std::reverse(mine.begin(), mine.end());
    json items = json::array();
    for (auto i = offset; i < static_cast<std::int64_t>(mine.size()) && i < offset + limit; ++i)
        items.push_back(mine[static_cast<std::size_t>(i)]);
    // With 45 comments and a limit of 20, offset 0 gives 20 items and the cursor "20". Offset 40
    // gives the last 5 and no cursor, as 60 is not below 45. An offset past the end gives an empty
    // page.
    const bool more = offset + limit < static_cast<std::int64_t>(mine.size());
    json page{{"items", items}, {"has_more", more}};
    if (more)
        page["next_cursor"] = std::to_string(offset + limit);
    return page;
}

// Choosing the current reaction removes it, another one replaces it, and with none set it is
// added. From {"heart": 2} with "heart" as the current one, "heart" leaves {"heart": 1}, while
// "wow" leaves {"heart": 1, "wow": 1}. The current reaction is kept on the comment itself, so
// there is one for the whole service and not one per member.
void toggleCommentReaction(json& comment, const std::string& name, json& outcome) {
    auto& counts = comment["reaction_counts"];
    const auto mine = comment.value("my_reaction_type_name", json());
    const std::string current = mine.is_string() ? mine.get<std::string>() : "";
    // A count that falls to zero is erased, so a name stays in the map only while its count is
    // positive.
    auto add = [&](const std::string& n, double d) {
        const double now = counts.value(n, 0.0) + d;
        if (now <= 0)
            counts.erase(n);
        else
            counts[n] = now;
    };
    if (current == name) {
        add(name, -1);
        comment["my_reaction_type_name"] = nullptr;
        outcome = json{{"action", "removed"}};
        return;
    }
    // The old reaction is taken off before the new one is counted, so a change leaves the total as
    // it was.
    if (!current.empty())
        add(current, -1);
    add(name, 1);
    comment["my_reaction_type_name"] = name;
    outcome = json{{"action", current.empty() ? "added" : "changed"}, {"reaction_type", name}};
}

// The entries differ in what a client has to handle: one is inactive, one is for profiles only,
// and some have no description. The ids are strings here, while posting a report takes reason_id
// as an integer.
json reportReasons() {
    return json::array({
        json{{"id", "1"},
             {"key", "spam"},
             {"label", "Spam"},
             {"description", "Ads or repeated posts"},
             {"is_active", true},
             {"target_types", {"voxlet", "comment", "profile", "message", "bubble"}}},
        json{{"id", "2"},
             {"key", "harassment"},
             {"label", "Harassment"},
             {"is_active", true},
             {"target_types", {"voxlet", "comment", "profile", "message"}}},
        json{{"id", "3"},
             {"key", "old"},
             {"label", "Retired reason"},
             {"is_active", false},
             {"target_types", {"comment"}}},
        json{{"id", "4"},
             {"key", "impersonation"},
             {"label", "Impersonation"},
             {"is_active", true},
             {"target_types", {"profile"}}},
    });
}

// Reading changes the document: the number of reads is kept per voxlet under "transcript_reads",
// so each voxlet is pending once. From the second read on, the transcript is built afresh from the
// voxlet's current description, or from its title when it has none.
json transcriptOf(json& data, const std::string& id, const json& voxlet) {
    auto& asked = data["transcript_reads"];
    if (!asked.is_object())
        asked = json::object();
    const int reads = asked.value(id, 0) + 1;
    asked[id] = reads;
    // Being made at the first read, ready from the second: enough to show both states.
    if (reads == 1)
        return json{{"status", "pending"}};
    const std::string text = voxlet.value("description", voxlet.value("title", ""));
    json words = json::array();
    // Words start at 0.5 and follow 0.6 apart: "Night rain" gives Night at 0.5 and rain at 1.1.
    // The empty pieces between double spaces are skipped and take no time.
    double at = 0.5;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(' ', start);
        const auto word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty()) {
            words.push_back(json{{"start", at}, {"w", word}});
            at += 0.6;
        }
        // The last word has no space after it. Without this exit, npos + 1 would wrap round to 0
        // and the loop would start over without end.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return json{{"status", "done"}, {"text", text}, {"words", words}, {"language", "en"}};
}

// Works on a copy, so erasing the items does not touch the stored playlist. They are searched and
// counted first, and a playlist without a list counts as empty.
json membership(const json& playlist, const std::string& voxletId) {
    json out = playlist;
    const auto& items = playlist.value("items", json::array());
    out["contains"] = std::find(items.begin(), items.end(), json(voxletId)) != items.end();
    out["item_count"] = items.size();
    out.erase("items");
    return out;
}

} // namespace

// The handlers keep a reference to `state`, so it must outlive the server. The id patterns stop at
// a slash, so /comments/x does not also catch /comments/x/audio.
void registerCommentRoutes(httplib::Server& server, ServiceState& state) {
    server.Get(R"(/voxlets/([^/]+)/comments)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        // A cursor that is not a number reads as 0 and a negative one is raised to 0, so both give
        // the first page.
        const auto offset = req.has_param("cursor")
                                ? std::max<std::int64_t>(0, std::atoll(req.get_param_value("cursor").c_str()))
                                : 0;
        const auto limit = queryInt(req, "limit", 20, 1, 100);
        // No value means the voxlet does not exist; one without comments still gives a page, with
        // no items in it.
        const auto page = state.store.with([&](json& data) -> std::optional<json> {
            if (!voxletOf(data, id))
                return std::nullopt;
            return commentsPage(data, id, offset, limit);
        });
        if (!page)
            return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
        sendData(res, *page);
    });

    // The event goes out before the answer, as a fast realtime server may deliver it.
    server.Post(R"(/voxlets/([^/]+)/comments)", [&state](const httplib::Request& req,
                                                         httplib::Response& res) {
        // The refusals of requireMember and jsonBody are already written to `res`, so the handler
        // just returns. Adding an answer here would replace theirs.
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string id = req.matches[1];
        // Reading with a null default lets a missing field, a null or a wrong type all test as
        // "not a string" instead of throwing. When both audio and text are sent, the audio wins
        // and the text is dropped.
        const bool audio = body->value("audio_file_id", json()).is_string();
        const std::string text =
            body->value("text_content", json()).is_string() ? (*body)["text_content"].get<std::string>() : "";
        if (!audio && text.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "A comment needs text or audio");
        // Filled just before each return without a value. Its text also decides between 403 and
        // 404 below, so the wording has to stay the same in both places.
        std::string refusal;
        const auto made = state.store.with([&](json& data) -> std::optional<json> {
            json* voxlet = voxletOf(data, id);
            if (!voxlet) {
                refusal = "Voxlet not found";
                return std::nullopt;
            }
            if (voxlet->value("comments_closed", false)) {
                refusal = "Comments are closed";
                return std::nullopt;
            }
            // Written in the API's shape from the start, so comments() finds nothing in it to
            // convert.
            json comment{{"public_id", nextId("cm-")},
                         {"voxlet_public_id", id},
                         {"author", memberProfileById(data, member->userId)},
                         {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                         {"is_edited", false},
                         {"reaction_counts", json::object()},
                         {"reply_count", 0}};
            if (audio) {
                const std::string file = (*body)["audio_file_id"];
                comment["audio_file_id"] = file;
                comment["content"] = {{"type", "audio"},
                                      {"duration_seconds", storedSeconds(data, file).value_or(2)}};
            } else {
                comment["content"] = {{"type", "text"}, {"text", text}};
            }
            // The parent's id is kept even when no such comment is found; then only the quoted
            // part is left out. The preview of an audio comment is empty, because its content has
            // no text.
            if (body->value("parent_comment_id", json()).is_string()) {
                const std::string parent = (*body)["parent_comment_id"];
                comment["parent_comment_public_id"] = parent;
                if (json* answered = findIn(comments(data), "public_id", parent))
                    comment["replied_to"] =
                        json{{"author", (*answered)["author"]},
                             {"content_preview", (*answered)["content"].value("text", "")},
                             {"public_id", parent}};
            }
            // Comes after the last use of `answered`, since growing the list may move its comments
            // in memory. `voxlet` points into another list and stays valid.
            comments(data).push_back(comment);
            (*voxlet)["comment_count"] = voxlet->value("comment_count", 0) + 1;
            return comment;
        });
        if (!made)
            return sendError(res, refusal == "Comments are closed" ? 403 : 404,
                             refusal == "Comments are closed" ? "COMMENTS_CLOSED" : "NOT_FOUND", refusal);
        // Sent once the comment is in the store, so a client that reloads on the event already
        // finds it.
        publishComment(state, "comment.new", id);
        sendData(res, *made, 201);
    });

    server.Get(R"(/comments/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto found = state.store.with([&](json& data) -> std::optional<json> {
            json* c = findIn(comments(data), "public_id", id);
            return c ? std::optional<json>(*c) : std::nullopt;
        });
        if (!found)
            return sendError(res, 404, "NOT_FOUND", "Comment not found");
        sendData(res, *found);
    });

    server.Delete(R"(/comments/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        int status = 200;
        std::string voxletId;
        state.store.with([&](json& data) {
            auto& all = comments(data);
            json* c = findIn(all, "public_id", id);
            if (!c) {
                status = 404;
                return;
            }
            // Copied before the erase below, because `c` points at the very comment that goes. The
            // event needs the voxlet's id afterwards.
            voxletId = c->value("voxlet_public_id", "");
            json* voxlet = voxletOf(data, voxletId);
            // Either of two people may delete: who wrote the comment, or whose voxlet it stands
            // under. If the voxlet is gone, only the comment's author is left.
            const bool mine = (*c)["author"].value("id", "") == member->userId;
            const bool owner = voxlet && (*voxlet)["author"].value("id", "") == member->userId;
            if (!mine && !owner) {
                status = 403;
                return;
            }
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [&](const json& x) { return x.value("public_id", "") == id; }),
                      all.end());
        });
        if (status == 404)
            return sendError(res, 404, "NOT_FOUND", "Comment not found");
        if (status == 403)
            return sendError(res, 403, "FORBIDDEN", "You can't delete this comment");
        publishComment(state, "comment.delete", voxletId);
        sendData(res, json{{"deleted", true}});
    });

    server.Put(R"(/comments/([^/]+)/reaction)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   if (!requireMember(req, res, state))
                       return;
                   const auto body = jsonBody(req, res);
                   if (!body)
                       return;
                   if (!body->value("reaction_type", json()).is_string())
                       return sendError(res, 400, "VALIDATION_ERROR", "\"reaction_type\" is required");
                   const std::string id = req.matches[1];
                   json outcome;
                   // The result tells whether the comment exists, and `outcome` is filled only
                   // then. Sending the same reaction twice takes it away again, so a client must
                   // not simply repeat the request.
                   const bool found = state.store.with([&](json& data) {
                       json* c = findIn(comments(data), "public_id", id);
                       if (c)
                           toggleCommentReaction(*c, (*body)["reaction_type"], outcome);
                       return c != nullptr;
                   });
                   if (!found)
                       return sendError(res, 404, "NOT_FOUND", "Comment not found");
                   sendData(res, outcome);
               });

    server.Get(R"(/comments/([^/]+)/audio)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        // Three results: no value for an unknown comment, an empty id for one without a recording,
        // and otherwise the uploaded file's id.
        const auto uploaded = state.store.with([&](json& data) -> std::optional<std::string> {
            const json* c = findIn(comments(data), "public_id", id);
            return c ? std::optional<std::string>(c->value("audio_file_id", "")) : std::nullopt;
        });
        if (!uploaded)
            return sendError(res, 404, "NOT_FOUND", "Comment not found");
        // A recorded comment plays what was uploaded; a seeded one its stand-in tones.
        const std::string host = req.get_header_value("Host");
        // The storage is asked as well, so an id whose file it does not have falls back to the
        // tones. The link uses the Host the client called, so it leads back over the same address
        // and port.
        const std::string url = !uploaded->empty() && state.storage.file(*uploaded)
                                    ? storedAudioUrl(host, *uploaded)
                                    : "http://" + host + "/dev/comment-audio/" + id + ".wav";
        sendData(res, json{{"signedUrl", url}, {"variant", "original"}});
    });

    server.Get(R"(/dev/comment-audio/([^/]+)\.wav)", [](const httplib::Request& req, httplib::Response& res) {
        // The sound is made from the id alone without a look at the store, so an unknown id gets
        // audio too.
        res.set_content(toneWav(req.matches[1], 2), "audio/wav");
    });

    server.Get(R"(/voxlets/([^/]+)/transcript)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   const std::string id = req.matches[1];
                   const auto found = state.store.with([&](json& data) -> std::optional<json> {
                       json* voxlet = voxletOf(data, id);
                       if (!voxlet)
                           return std::nullopt;
                       return transcriptOf(data, id, *voxlet);
                   });
                   if (!found)
                       return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
                   sendData(res, *found);
               });

    server.Get("/reports/reasons",
               [](const httplib::Request&, httplib::Response& res) { sendData(res, reportReasons()); });

    server.Post("/reports", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        // A reason_id sent as the string "1" is refused; it has to be the integer 1. Whether the
        // target exists is not checked.
        if (!body->value("reason_id", json()).is_number_integer() ||
            !body->value("target_id", json()).is_string() || !body->value("target_type", json()).is_string())
            return sendError(res, 400, "VALIDATION_ERROR",
                             "reason_id, target_id and target_type are required");
        json report{{"id", nextId("rp-")},
                    {"created_at", isoTimestamp(std::chrono::system_clock::now())},
                    {"message", "Thanks for the report"},
                    {"status", "open"}};
        // What is kept is the body as it was sent, with its id set to the one in the answer, so
        // the two can be matched.
        state.store.with([&](json& data) {
            json kept = *body;
            kept["id"] = report["id"];
            listOf(data, "reports").push_back(kept);
        });
        sendData(res, report, 201);
    });

    // Pinning the same voxlet again takes the pin away, so the answer's is_pinned says which. The
    // pins are the member's list that the profile's pins are read from, so both always agree.
    server.Post(R"(/voxlets/([^/]+)/pin)", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        const auto pinned = state.store.with([&](json& data) -> std::optional<bool> {
            if (!voxletOf(data, id))
                return std::nullopt;
            // An object from member id to a list of voxlet ids. Both levels are created at the
            // first pin.
            auto& pins = data["pins"];
            if (!pins.is_object())
                pins = json::object();
            auto& mine = pins[member->userId];
            if (!mine.is_array())
                mine = json::array();
            // With [a, b] pinned, pinning a leaves [b] and returns false; doing it once more gives
            // [b, a] and true, so a renewed pin goes to the end.
            const auto at = std::find(mine.begin(), mine.end(), json(id));
            if (at != mine.end()) {
                mine.erase(at);
                return false;
            }
            mine.push_back(id);
            return true;
        });
        if (!pinned)
            return sendError(res, 404, "NOT_FOUND", "Voxlet not found");
        sendData(res, json{{"is_pinned", *pinned}, {"ok", true}});
    });

    server.Patch(R"(/voxlets/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string id = req.matches[1];
        int status = 200;
        // The empty value returned on a refusal is not sent; `status` decides which answer goes
        // out.
        const auto changed = state.store.with([&](json& data) -> json {
            json* voxlet = voxletOf(data, id);
            if (!voxlet) {
                status = 404;
                return {};
            }
            if ((*voxlet)["author"].value("id", "") != member->userId) {
                status = 403;
                return {};
            }
            // Other fields in the body are ignored, so a client can't change the id or the author.
            // A field that is left out keeps its value, while one sent as null is stored as null.
            for (const char* key : {"title", "visibility", "is_explicit", "is_ai", "description"})
                if (body->contains(key))
                    (*voxlet)[key] = (*body)[key];
            (*voxlet)["updated_at"] = isoTimestamp(std::chrono::system_clock::now());
            return *voxlet;
        });
        if (status != 200)
            return sendError(res, status, status == 404 ? "NOT_FOUND" : "FORBIDDEN",
                             status == 404 ? "Voxlet not found" : "Only its author can edit a voxlet");
        sendData(res, changed);
    });

    server.Delete(R"(/voxlets/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        int status = 200;
        state.store.with([&](json& data) {
            auto& voxlets = listOf(data, "voxlets");
            // Used for the checks alone; the removal below goes by id, and after it this pointer
            // must not be used.
            json* voxlet = voxletOf(data, id);
            if (!voxlet) {
                status = 404;
                return;
            }
            if ((*voxlet)["author"].value("id", "") != member->userId) {
                status = 403;
                return;
            }
            voxlets.erase(std::remove_if(voxlets.begin(), voxlets.end(),
                                         [&](const json& v) { return v.value("public_id", "") == id; }),
                          voxlets.end());
        });
        if (status != 200)
            return sendError(res, status, status == 404 ? "NOT_FOUND" : "FORBIDDEN",
                             status == 404 ? "Voxlet not found" : "You can't delete this voxlet");
        sendData(res, json{{"deleted", true}});
    });

    server.Get(R"(/voxlets/([^/]+)/playlists)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   if (!requireMember(req, res, state))
                       return;
                   const std::string id = req.matches[1];
                   // Every playlist is listed, each marked with whether it holds the voxlet. The
                   // voxlet itself is not looked up, so an unknown id gets the same list with each
                   // `contains` false.
                   const auto items = state.store.with([&](json& data) {
                       json out = json::array();
                       for (const auto& p : listOf(data, "playlists"))
                           out.push_back(membership(p, id));
                       return out;
                   });
                   sendData(res, json{{"items", items}});
               });

    server.Post("/playlists", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        if (!body->value("name", json()).is_string() || (*body)["name"].get<std::string>().empty())
            return sendError(res, 400, "VALIDATION_ERROR", "\"name\" is required");
        const auto now = isoTimestamp(std::chrono::system_clock::now());
        // The empty list is stored from the start, since adding an item later erases from it and
        // appends to it. Visibility is private unless the body names another.
        json playlist{{"public_id", nextId("pl-")}, {"name", (*body)["name"]},
                      {"created_at", now},          {"updated_at", now},
                      {"is_owner", true},           {"visibility", body->value("visibility", "private")},
                      {"items", json::array()}};
        state.store.with([&](json& data) { listOf(data, "playlists").push_back(playlist); });
        // Reuses the listing's shape to get an item_count of 0 without the items. No voxlet was
        // asked about, so `contains` means nothing here and is dropped.
        json created = membership(playlist, "");
        created.erase("contains");
        sendData(res, created, 201);
    });

    // Makes the handlers for both adding and removing. `add` is copied into the handler, which
    // outlives this local, while `state` stays a reference to the caller's object.
    const auto item = [&state](bool add) {
        return [&state, add](const httplib::Request& req, httplib::Response& res) {
            if (!requireMember(req, res, state))
                return;
            const std::string id = req.matches[1];
            std::string voxletId;
            if (add) {
                const auto body = jsonBody(req, res);
                if (!body)
                    return;
                if (!body->value("voxlet_public_id", json()).is_string())
                    return sendError(res, 400, "VALIDATION_ERROR", "\"voxlet_public_id\" is required");
                voxletId = (*body)["voxlet_public_id"];
            } else {
                // Only the DELETE pattern has a second group; the POST pattern has none, so its
                // voxlet comes from the body.
                voxletId = req.matches[2];
            }
            const auto count = state.store.with([&](json& data) -> std::optional<std::size_t> {
                json* p = findIn(listOf(data, "playlists"), "public_id", id);
                if (!p)
                    return std::nullopt;
                auto& items = (*p)["items"];
                // Removing before adding keeps each voxlet in the list once: adding a to [a, b]
                // gives [b, a] and a count of 2. Deleting one that is not there changes nothing
                // and still answers with the count.
                items.erase(std::remove(items.begin(), items.end(), json(voxletId)), items.end());
                if (add)
                    items.push_back(voxletId);
                return items.size();
            });
            if (!count)
                return sendError(res, 404, "NOT_FOUND", "Playlist not found");
            sendData(res, json{{"item_count", *count}, {"ok", true}});
        };
    };
    server.Post(R"(/playlists/([^/]+)/items)", item(true));
    server.Delete(R"(/playlists/([^/]+)/items/([^/]+))", item(false));
}

} // namespace sonvela::fakeservice
