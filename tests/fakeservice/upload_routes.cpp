// The composer's side of the service: upload slots with a loopback storage endpoint that takes
// whole files and numbered parts (answering an ETag), link imports, the processing state with its
// "audio.status" push, the posting zones, settings and plan, and POST
// /voxlets, whose voxlet joins the feeds with a "voxlet.new" event. Storage addresses are signed, as
// the real storage's are: a PUT needs the address's own signature and no API key, and a missing,
// altered or expired one is refused with a 403 in the storage's XML shape. Storage keeps what was
// sent: a voxlet, audio comment or voice message made of an upload has its length and plays its bytes.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/audio_storage.h"
#include "fakeservice/id_sequence.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

constexpr std::int64_t kPartSize = 8'388'608;
// A file of exactly this size still goes up in one PUT. One byte more makes it three parts of
// `kPartSize`, the last holding a single byte.
constexpr std::int64_t kSinglePutLimit = 16'777'216; // larger files go up in parts

// Uploads and link imports both draw from this sequence, because their records share the
// `audio_files` object and must not take each other's id.
IdSequence g_nextAudio{{"af-"}, 1};
IdSequence g_nextUploadedVoxlet{{"vx-new-"}, 1};

// Used only while the state has no `zones` of its own. The entries show a client `can_post` as
// true, as false and, for music, left out.
json defaultZones() {
    return json::array({{{"slug", "voxlets"},
                         {"name", "Voxlets"},
                         {"can_post", true},
                         {"allowedContentTypes", json::array()}},
                        {{"slug", "music"}, {"name", "Music"}, {"allowedContentTypes", json::array()}},
                        {{"slug", "stories"},
                         {"name", "Stories"},
                         {"can_post", true},
                         {"allowedContentTypes", json::array()}},
                        {{"slug", "announcements"},
                         {"name", "Announcements"},
                         {"can_post", false},
                         {"allowedContentTypes", json::array()}}});
}

json defaultSettings() {
    return json::array({{{"key", "privacy.default_visibility"},
                         {"label", "Default visibility"},
                         {"value", "public"},
                         {"value_type", "enum"},
                         {"is_default", true}}});
}

// Stands in until the state has a `subscription` member; nothing is written to the state when it
// is used.
json defaultSubscription() {
    return {{"plan_name", "Free"},          {"plan_slug", "free"},
            {"cooldown_seconds", 0},        {"max_bubbles", 3},
            {"max_duration_seconds", 3600}, {"max_pins", 3},
            {"max_playlist_items", 50},     {"max_playlists", 5},
            {"max_private_bubbles", 1},     {"url_import_cooldown_seconds", 0},
            {"url_imports_per_day", 5}};
}

/// The base address the client reached this server by, for the signed storage addresses.
std::string selfUrl(const httplib::Request& req) {
    // The Host header carries the port as well, so the address leads back here whichever port the
    // server listens on.
    return "http://" + req.get_header_value("Host");
}

// How long a signed storage address holds, as the real storage's do.
constexpr std::chrono::seconds kSignedFor{3600};

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One key per run, from the OS random source: an address signed by another run does not pass.
const std::array<unsigned char, 32>& signingKey() {
    // A local static is set up once, even when several handlers arrive here together, so every
    // address of a run is signed and checked with the same bytes.
    static const auto key = [] {
        std::array<unsigned char, 32> bytes{};
        RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }();
    return key;
}

/// The hex HMAC-SHA256 of what a storage address allows: its object, its part and its end.
std::string storageSignature(const std::string& objectKey, const std::string& part, std::int64_t expires) {
    // Signing and checking both build their text here, so its order and separators cannot drift
    // apart. Part 2 of af-1 gives "PUT", "audio/af-1", "2" and the end time, each on its own line.
    // A change to any of them gives another signature.
    const std::string text = "PUT\n" + objectKey + "\n" + part + "\n" + std::to_string(expires);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), signingKey().data(), static_cast<int>(signingKey().size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &length);
    std::string hex;
    // Room for two hex digits and the closing null. The `%02x` keeps a leading zero, so byte 5
    // becomes "05" and the 32 bytes of SHA-256 always give 64 characters.
    char digits[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", mac[i]);
        hex += digits;
    }
    return hex;
}

/// A storage address for the object (and part, "whole" for a single PUT), signed until an hour from now.
std::string signedStorageUrl(const httplib::Request& req, const std::string& objectKey,
                             const std::string& part, std::int64_t expires) {
    std::string url = selfUrl(req) + "/storage/" + objectKey + "?";
    // The query leaves out `part` for a single PUT, though "whole" is what gets signed. The PUT
    // route puts "whole" back when the parameter is missing; the two have to agree or the
    // signature fails.
    if (part != "whole")
        url += "part=" + part + "&";
    return url + "expires=" + std::to_string(expires) +
           "&signature=" + storageSignature(objectKey, part, expires);
}

/// Why the storage refuses the PUT, in its own words; empty when the address's signature holds.
std::optional<std::pair<std::string, std::string>>
storageRefusal(const httplib::Request& req, const std::string& objectKey, const std::string& part) {
    // The checks run in order: present, matching, not expired. The expiry time is part of the
    // signed text, so it counts only once the signature has matched.
    if (!req.has_param("signature") || !req.has_param("expires"))
        return std::pair<std::string, std::string>{"AccessDenied", "Request is not signed"};
    char* end = nullptr;
    const std::string expiresText = req.get_param_value("expires");
    // `end` stops at the first character that is not part of the number. For "123x" that is the x,
    // and the request is refused below even if the signature fits 123.
    const long long expires = std::strtoll(expiresText.c_str(), &end, 10);
    const std::string expected = storageSignature(objectKey, part, expires);
    const std::string given = req.get_param_value("signature");
    // The lengths are compared first because `CRYPTO_memcmp` reads `expected.size()` bytes from
    // both strings. Its running time does not depend on where they differ, unlike that of a plain
    // string comparison.
    if (!end || *end != '\0' || given.size() != expected.size() ||
        CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0)
        return std::pair<std::string, std::string>{"SignatureDoesNotMatch",
                                                   "The request signature does not match"};
    // An address still holds during the very second it names; it is refused from the next one on.
    if (expires < unixNow())
        return std::pair<std::string, std::string>{"AccessDenied", "Request has expired"};
    return std::nullopt;
}

// Both texts go into the XML unescaped, which works because `storageRefusal` returns fixed wording
// without markup characters. Text taken from a request would need escaping first.
void sendStorageError(httplib::Response& res, const std::pair<std::string, std::string>& why) {
    res.status = 403;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + why.first +
                        "</Code><Message>" + why.second + "</Message></Error>",
                    "application/xml");
}

/// Marks an audio file processed and tells the member's channel.
void finishProcessing(ServiceState& state, const std::string& audioFileId) {
    // The status is changed before the event goes out, so a client that asks for the status as
    // soon as it hears the push finds "completed". The push is made after `with` has returned, not
    // inside the change.
    state.store.with([&audioFileId](json& data) {
        data["audio_files"][audioFileId]["status"] = "completed";
        return 0;
    });
    state.realtime.publishToMember(
        json{{"type", "audio.status"}, {"audio_file_id", audioFileId}, {"status", "completed"}});
}

// Returns a copy of the signed-in member's record. A state without that member still yields an
// object with an id and a username, so a new voxlet always has an author.
json memberProfile(ServiceState& state) {
    return state.store.with([&state](json& data) {
        for (const auto& m : data["members"])
            if (m.value("id", "") == state.account.userId)
                return m;
        return json{{"id", state.account.userId}, {"username", "member"}};
    });
}

} // namespace

// The handlers keep a reference to `state`, so it must outlive the server. An upload passes
// through them in order: create makes the record and its address, the storage PUT counts and keeps
// the bytes, complete compares the count with the announced size, and POST /voxlets accepts the
// audio once its status is "completed". An import goes from its own route straight to that last
// step.
void registerUploadRoutes(httplib::Server& server, ServiceState& state) {
    server.Post("/uploads/audio/create", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        // A missing size reads as 0 and a missing type as an empty string, so both are refused
        // here. `rfind` with position 0 tests only the start of the type.
        const auto bytes = body->value("bytes", std::int64_t{0});
        if (bytes <= 0 || body->value("mime", "").rfind("audio/", 0) != 0)
            return sendError(res, 400, "VALIDATION_ERROR", "An upload needs its size and an audio type");
        const std::string id = "af-" + std::to_string(g_nextAudio.next());
        // The key has to match the storage route's path: the PUT handler rebuilds "audio/" plus
        // the id to check the signature.
        const std::string key = "audio/" + id;
        state.store.with([&](json& data) {
            // `received` maps the name of each part to its size in bytes. It starts empty, the
            // PUTs fill it, and complete adds it up against `bytes`.
            data["audio_files"][id] = {{"bytes", bytes},
                                       {"received", json::object()},
                                       {"status", "uploading"},
                                       {"filename", body->value("filename", "")},
                                       {"mime", body->value("mime", "")}};
            // The client's own length is kept only if it is a number. Complete uses it last, when
            // neither the file nor the complete request gives one.
            if (body->value("duration_sec", json()).is_number())
                data["audio_files"][id]["sent_seconds"] = (*body)["duration_sec"];
            return 0;
        });
        // Taken once, so the `expiresAt` the client sees is the same second that is signed into
        // the address.
        const auto expires = unixNow() + kSignedFor.count();
        json slot{{"audioFileId", id}, {"objectKey", key}, {"expiresAt", expires}};
        if (bytes <= kSinglePutLimit) {
            slot["strategy"] = "single";
            slot["putUrl"] = signedStorageUrl(req, key, "whole", expires);
        } else {
            // No address is given here for a large file: the client asks sign-part for one per
            // part.
            slot["strategy"] = "multipart";
            slot["partSize"] = kPartSize;
            slot["uploadId"] = "up-" + id;
        }
        sendData(res, slot);
    });

    server.Post("/uploads/audio/sign-part", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        // A missing number reads as 0 and falls below the range. The number is signed as decimal
        // text, the same form the address carries in `part`.
        const auto part = body->value("partNumber", std::int64_t{0});
        if (part < 1 || part > 10000)
            return sendError(res, 400, "VALIDATION_ERROR", "Part numbers run from 1 to 10000");
        const auto expires = unixNow() + kSignedFor.count();
        sendData(res, json{{"url", signedStorageUrl(req, body->value("objectKey", ""), std::to_string(part),
                                                    expires)},
                           {"expiresAt", expires}});
    });

    // Storage: no key, no token, only the address's signature; answers the ETag of what it stored.
    server.Put(R"(/storage/audio/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const std::string part = req.has_param("part") ? req.get_param_value("part") : "whole";
        // The signature is checked before the state is touched, so a refused PUT changes nothing
        // and gets the same answer whether or not the id exists.
        if (const auto refusal = storageRefusal(req, "audio/" + id, part))
            return sendStorageError(res, *refusal);
        const bool known = state.store.with([&](json& data) {
            auto& files = data["audio_files"];
            if (!files.contains(id))
                return false;
            // The size is set and not added, so sending part 2 again replaces its count instead of
            // counting it twice.
            files[id]["received"][part] = req.body.size();
            return true;
        });
        // Bytes are kept only for an id that create or an import has recorded; any other gets a
        // 404 and leaves nothing in storage.
        if (known)
            state.storage.put(id, part, req.body);
        if (!known) {
            res.status = 404;
            return;
        }
        res.status = 200;
        // The tag is made of the id and the part, not of the content: part 2 of af-1 gives
        // "af-1-2". The quotes belong to the value, as HTTP asks of an ETag.
        res.set_header("ETag", "\"" + id + "-" + part + "\"");
    });

    // What storage keeps, served back as it was sent: the member hears their own recording.
    server.Get(R"(/dev/stored-audio/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const auto file = state.storage.file(id);
        if (!file)
            return sendError(res, 404, "NOT_FOUND", "Nothing is stored under that audio file");
        // The PUT route stores bytes only for ids that have a record, so the lookup finds one.
        // With a missing id, `operator[]` would insert a null and `value` would throw on it.
        const std::string mime =
            state.store.with([&id](json& data) { return data["audio_files"][id].value("mime", ""); });
        res.set_content(*file, mime.empty() ? "application/octet-stream" : mime);
    });

    server.Post("/uploads/audio/complete", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string id = body->value("audioFileId", "");
        const bool complete = state.store.with([&](json& data) {
            auto& files = data["audio_files"];
            if (!files.contains(id))
                return false;
            // A file of 20,000,000 bytes arrives as 8,388,608 + 8,388,608 + 3,222,784, and only
            // the full sum passes. The order in which the parts came does not matter.
            std::int64_t received = 0;
            for (const auto& [part, size] : files[id]["received"].items())
                received += size.get<std::int64_t>();
            // A record without `bytes`, such as an import's, compares with -1. No sum can equal
            // that, so completing it is refused.
            return received == files[id].value("bytes", std::int64_t{-1});
        });
        if (!complete)
            return sendError(res, 400, "INCOMPLETE_UPLOAD", "Not every byte of that upload arrived");
        const std::string filename =
            state.store.with([&id](json& data) { return data["audio_files"][id].value("filename", ""); });
        // The length the file itself says, else the one the client sent.
        const auto seconds = state.storage.complete(id, filename);
        state.store.with([&](json& data) {
            auto& file = data["audio_files"][id];
            // The length sent with this request goes before the one sent at creation. If there is
            // none at all, `duration_seconds` is simply not set here.
            file["status"] = "processing";
            if (seconds)
                file["duration_seconds"] = *seconds;
            else if (body->value("duration_sec", json()).is_number())
                file["duration_seconds"] = (*body)["duration_sec"];
            else if (file.contains("sent_seconds"))
                file["duration_seconds"] = file["sent_seconds"];
            return 0;
        });
        sendData(res, json{{"audioFileId", id}, {"status", "processing"}});
        // `sendData` only fills in the response, which httplib sends after the handler returns.
        // The push can therefore reach the client before the reply that still says "processing".
        finishProcessing(state, id);
    });

    server.Post("/uploads/audio/from-url", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        // Leaving the field out counts as not acknowledged.
        if (!body->value("rights_acknowledged", false))
            return sendError(res, 400, "RIGHTS_REQUIRED", "Confirm that you have the rights to this audio");
        const std::string url = body->value("url", "");
        if (url.rfind("https://", 0) != 0)
            return sendError(res, 400, "INVALID_URL", "That isn't a link Sonvela can import");
        const std::string id = "af-" + std::to_string(g_nextAudio.next());
        state.store.with([&](json& data) {
            // Nothing is fetched from the link: the record holds the address and a status, without
            // `bytes` or `received`, and is marked completed at the end of this handler.
            data["audio_files"][id] = {{"status", "processing"}, {"url", url}};
            // The sample seed's summary has no limits yet: the first import starts them.
            auto& limits = data["summary"]["limits"];
            // `operator[]` has just inserted a null if there were no limits, and `value` throws on
            // a null, so the object has to be made before the count is read.
            if (!limits.is_object())
                limits = json::object();
            limits["imports_used_today"] = limits.value("imports_used_today", 0) + 1;
            return 0;
        });
        sendData(res, json{{"audioFileId", id}, {"import", {{"platform", "web"}, {"status", "queued"}}}});
        finishProcessing(state, id);
    });

    server.Get(R"(/audiofiles/([^/]+)/status)",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   if (!requireMember(req, res, state))
                       return;
                   const std::string id = req.matches[1];
                   // Testing with `contains` first keeps a question about an unknown id from
                   // adding an empty record to the state. The null returned instead becomes the
                   // 404 below.
                   const auto file = state.store.with([&id](json& data) {
                       return data["audio_files"].contains(id) ? data["audio_files"][id] : json();
                   });
                   if (file.is_null())
                       return sendError(res, 404, "NOT_FOUND", "Audio file not found");
                   sendData(res, json{{"id", id},
                                      {"status", file.value("status", "processing")},
                                      {"has_universal_variant", false}});
               });

    server.Get("/zones", [&state](const httplib::Request&, httplib::Response& res) {
        const auto zones = state.store.with([](json& data) { return data.value("zones", defaultZones()); });
        // The paging figures are fixed apart from the total; the whole list is sent whatever page
        // the client asks for.
        sendData(res, json{{"zones", zones},
                           {"pagination", {{"limit", 100}, {"offset", 0}, {"total", zones.size()}}}});
    });

    server.Get("/settings", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        sendData(res, state.store.with([](json& data) { return data.value("settings", defaultSettings()); }));
    });

    server.Get("/subscriptions/me", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        sendData(res, state.store.with(
                          [](json& data) { return data.value("subscription", defaultSubscription()); }));
    });

    server.Post("/voxlets", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string audio = body->value("audio_file_id", "");
        const std::string title = body->value("title", "");
        // Covers an unknown id, a missing one, which reads as an empty string, and audio still
        // uploading or processing. `contains` comes first so that the lookup does not create a
        // record.
        const bool ready = state.store.with([&audio](json& data) {
            return data["audio_files"].contains(audio) &&
                   data["audio_files"][audio].value("status", "") == "completed";
        });
        if (!ready)
            return sendError(res, 400, "AUDIO_NOT_READY", "That audio isn't ready yet");
        if (title.empty())
            return sendError(res, 400, "VALIDATION_ERROR", "A voxlet needs a title");
        // Read once, so `created_at` and `updated_at` of a new voxlet are equal.
        const std::string now = isoTimestamp(std::chrono::system_clock::now());
        // A voxlet always needs a length, so 30 seconds is used when the audio has none on record.
        const auto seconds =
            state.store.with([&audio](json& data) { return storedSeconds(data, audio).value_or(30); });
        // The author is a copy of the profile as it is now, stored inside the voxlet. Fields the
        // client leaves out take the defaults given here, such as "published" and "public".
        json voxlet{{"public_id", "vx-new-" + std::to_string(g_nextUploadedVoxlet.next())},
                    {"author", memberProfile(state)},
                    {"title", title},
                    {"audio_file_id", audio},
                    {"duration_seconds", seconds},
                    {"created_at", now},
                    {"updated_at", now},
                    {"comment_count", 0},
                    {"reaction_counts", json::object()},
                    {"status", body->value("status", "published")},
                    {"visibility", body->value("visibility", "public")},
                    {"is_explicit", body->value("is_explicit", false)},
                    {"is_ai", body->value("is_ai", false)}};
        state.store.with([&voxlet, &body](json& data) {
            // The feeds read a voxlet's bubble with its name.
            if (body->contains("bubble_id")) {
                // Stays empty when no bubble record has the id, and the voxlet is still posted
                // with that id. The bubble is set on the captured `voxlet` before the insert, so
                // the stored record and the reply both carry it.
                std::string name;
                for (const auto& b : data.value("bubble_records", json::array()))
                    if (b.value("public_id", "") == body->value("bubble_id", ""))
                        name = b.value("name", "");
                voxlet["bubble"] = {{"public_id", (*body)["bubble_id"]}, {"name", name}};
            }
            // New voxlets go to the front, so the list runs from newest to oldest for those posted
            // here.
            data["voxlets"].insert(data["voxlets"].begin(), voxlet);
            return 0;
        });
        sendData(res, voxlet, 201);
        // The event carries only ids. It goes out after the insert, so a client that fetches the
        // voxlet on hearing it finds it in the state.
        json event{{"type", "voxlet.new"},
                   {"voxlet_public_id", voxlet["public_id"]},
                   {"author_id", state.account.userId}};
        state.realtime.publish("feed:public", event);
    });
}

} // namespace sonvela::fakeservice
