// Settings and the account of the local service: the setting definitions (one of every kind, one for
// a newer client, one for another platform), a setting's new value answered clamped to its bounds
// and kept among the member's values, the e-mail change, the deletion PIN (seeded, mailed nowhere) and the
// deletion, and the blocked people in offset pages.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// The list is built anew on each call, so callers can't alter a shared copy. Bounds are optional
// and each side stands alone: "notifications.digest_hours" has "int_min" but no "int_max", which
// acceptedValue treats as no upper limit.
json definitions() {
    return json::array({
        {{"key", "playback.autoplay"},
         {"label", "Play the next voxlet"},
         {"value_type", "bool"},
         {"default_value", true},
         {"description", "When one voxlet ends, the next in the feed starts."},
         {"min_settings_version", 1}},
        {{"key", "privacy.default_visibility"},
         {"label", "Who sees new voxlets"},
         {"value_type", "enum"},
         {"default_value", "public"},
         {"enum_options", {"public", "followers", "private"}},
         {"enum_labels", {"Everyone", "Followers", ""}},
         {"min_settings_version", 1}},
        {{"key", "playback.skip_seconds"},
         {"label", "Skip length"},
         {"value_type", "int"},
         {"default_value", 10},
         {"int_min", 5},
         {"int_max", 60},
         {"min_settings_version", 1}},
        {{"key", "notifications.digest_hours"},
         {"label", "Digest every (hours)"},
         {"value_type", "int"},
         {"default_value", 24},
         {"int_min", 1},
         {"min_settings_version", 2}},
        {{"key", "playback.speed"},
         {"label", "Default speed"},
         {"value_type", "float"},
         {"default_value", 1.0},
         {"float_min", 0.5},
         {"float_max", 3.0},
         {"platforms", {"web", "desktop"}},
         {"min_settings_version", 1}},
        {{"key", "profile.signature"},
         {"label", "Signature"},
         {"value_type", "string"},
         {"default_value", nullptr},
         {"platforms", json::array()},
         {"min_settings_version", 1}},
        {{"key", "privacy.who_can_message"},
         {"label", "Who can message you"},
         {"value_type", "enum"},
         {"default_value", "everyone"},
         {"enum_options", {"everyone", "followers", "nobody"}},
         {"min_settings_version", 1}},
        {{"key", "labs.spatial_replies"},
         {"label", "Spatial replies"},
         {"value_type", "bool"},
         {"default_value", false},
         {"min_settings_version", 3}},
        {{"key", "mobile.haptics"},
         {"label", "Haptic feedback"},
         {"value_type", "bool"},
         {"default_value", true},
         {"platforms", {"ios", "android"}},
         {"min_settings_version", 1}},
        {{"key", "labs.layout"},
         {"label", "Layout"},
         {"value_type", "json"},
         {"default_value", json::object()},
         {"min_settings_version", 1}},
    });
}

// The result points into the list passed in, so that list must outlive it. An unknown key gives
// null, which the PUT route answers with 404.
const json* definitionOf(const json& all, const std::string& key) {
    for (const auto& d : all)
        if (d["key"] == key)
            return &d;
    return nullptr;
}

/// The member's setting as PUT /settings/{key} answers it.
json userSetting(const json& definition, const json& stored) {
    // A value that was sent counts as the member's own choice, so "is_default" is false even when
    // it equals the definition's default.
    json setting{{"key", definition["key"]},
                 {"label", definition["label"]},
                 {"value_type", definition["value_type"]},
                 {"value", stored},
                 {"is_default", false}};
    // Optional fields are copied only where the definition has them. The check is needed because
    // reading a missing key from a const json object is not allowed.
    for (const char* field :
         {"description", "enum_options", "int_min", "int_max", "float_min", "float_max", "platforms"})
        if (definition.contains(field))
            setting[field] = definition[field];
    return setting;
}

/// The value the service keeps: numbers within the definition's bounds, or nothing when the type is wrong.
std::optional<json> acceptedValue(const json& definition, const json& value) {
    const auto type = definition["value_type"].get<std::string>();
    // A missing bound leaves the number alone on that side: with a minimum of 1 and no maximum, 0
    // becomes 1 and 500 stays 500.
    auto clamp = [&](double number, const char* low, const char* high) {
        if (definition.contains(low))
            number = std::max(number, definition[low].get<double>());
        if (definition.contains(high))
            number = std::min(number, definition[high].get<double>());
        return number;
    };
    if (type == "bool" && value.is_boolean())
        return value;
    if (type == "string" && value.is_string())
        return value;
    // Enum values can't be moved to a nearest option as numbers can, so one outside the list is
    // refused.
    if (type == "enum" && value.is_string()) {
        const auto& options = definition["enum_options"];
        if (std::find(options.begin(), options.end(), value) != options.end())
            return value;
        return std::nullopt;
    }
    // The JSON type decides, not the look of the value: 500 is clamped to 60 for
    // "playback.skip_seconds", while the string "30" and the floating-point 30.0 are refused.
    if (type == "int" && value.is_number_integer())
        return json(static_cast<std::int64_t>(clamp(value.get<double>(), "int_min", "int_max")));
    // Whole numbers are accepted here too and kept as floating point: 2 becomes 2.0, and 0.1 is
    // raised to 0.5 for "playback.speed".
    if (type == "float" && value.is_number())
        return json(clamp(value.get<double>(), "float_min", "float_max"));
    return std::nullopt;
}

/// The deletion PIN the local service "mails" once a deletion is asked for.
constexpr const char* kDeletionPin = "864200";

// The blocked people are members, and their blocks the profile area's {"blocker", "blocked"} records,
// so its DELETE /profiles/{id}/block takes them off this list too. The seed names people by username,
// the routes by id; both are read here.
std::string memberIdOf(const json& data, const json& name) {
    // Anything but a string becomes empty text instead of making get throw.
    const std::string text = name.is_string() ? name.get<std::string>() : std::string();
    // The document is const here and a missing key can't be added by reading it, so "members" has
    // to exist before this is called.
    for (const auto& m : data["members"])
        if (m.value("username", "") == text || m.value("id", "") == text)
            return m.value("id", "");
    // A name that matches no member comes back unchanged, so two records with the same unknown id
    // still compare as equal.
    return text;
}

/// Adds `count` made-up people blocked by `blocker` (for tests of long lists); they come after the
/// people already blocked.
void addMadeUpBlocks(json& data, const std::string& blocker, std::int64_t count) {
    // Reading a missing key from a non-const json object adds it as null, so this one test covers
    // both an absent list and one of another type.
    if (!data["members"].is_array())
        data["members"] = json::array();
    if (!data["blocks"].is_array())
        data["blocks"] = json::array();
    // Numbering goes on from the stored counter, not from the length of the list. After 48 people,
    // a call for 2 more makes "blocked-49" and "blocked-50", and an id is not given out again when
    // someone has been taken off the list.
    const auto first = static_cast<std::int64_t>(data.value("made_up_blocks", 0));
    for (std::int64_t i = first + 1; i <= first + count; ++i) {
        const auto n = std::to_string(i);
        data["members"].push_back({{"id", "blocked-" + n},
                                   {"username", "blocked" + n},
                                   {"full_name", "Blocked Person " + n},
                                   {"created_at", "2026-01-01T00:00:00Z"}});
        // The new records hold ids on both sides, and memberIdOf gives an id back as it is. Being
        // appended, they also come last in the order that blockedBy keeps.
        data["blocks"].push_back({{"blocker", blocker}, {"blocked", "blocked-" + n}});
    }
    data["made_up_blocks"] = first + count;
}

/// The people `blocker` blocked, as profiles, in the order they were blocked.
json blockedBy(json& data, const std::string& blocker) {
    json people = json::array();
    // value returns a copy, or an empty array when nobody has been blocked yet, so the loop needs
    // no check of its own.
    for (const auto& b : data.value("blocks", json::array())) {
        // Both sides are turned into ids first, as a seeded record may hold a username where the
        // caller passes an id.
        if (memberIdOf(data, b.value("blocker", json())) != blocker)
            continue;
        const std::string blocked = memberIdOf(data, b.value("blocked", json()));
        // A block whose person has no member record adds nothing to the result, so the total that
        // GET /blocks reports counts profiles found, not block records.
        for (const auto& m : data["members"])
            if (m.value("id", "") == blocked) {
                // The profile is a copy, so taking the e-mail address out for the answer leaves
                // the stored member whole.
                json profile = m;
                profile.erase("email");
                people.push_back(std::move(profile));
                // Stopping at the first match keeps it to one profile per block record.
                break;
            }
    }
    return people;
}

} // namespace

// The handlers keep a reference to the state and run whenever a request arrives, so the state must
// outlive the server's use of them. Member routes check the sign-in before they read the body or
// the store, and return at once when a helper that was given the response yields nothing.
void registerSettingsRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/settings/definitions", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        sendData(res, definitions());
    });

    // The pattern takes exactly one path segment; dots are part of it, so "playback.speed" arrives
    // whole as the first match.
    server.Put(R"(/settings/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // Held in a local because the definition found next is a pointer into it.
        const auto all = definitions();
        const auto* definition = definitionOf(all, req.matches[1].str());
        if (!definition) {
            sendError(res, 404, "NOT_FOUND", "That setting doesn't exist.");
            return;
        }
        auto body = jsonBody(req, res);
        if (!body)
            return;
        // A body without "value" yields null here, which fits no accepted type and so ends in the
        // 400 below.
        const auto value = acceptedValue(*definition, body->value("value", json()));
        if (!value) {
            sendError(res, 400, "INVALID_VALUE", "That value isn't allowed for this setting.");
            return;
        }
        // Built once, so what is stored and what is answered are the same, the clamped value
        // included.
        const auto saved = userSetting(*definition, *value);
        // GET /settings (with the composer's routes) reads the member's values from "settings".
        state.store.with([&saved](json& data) {
            // The first save creates the list with the default visibility entry, so that one is
            // still present when another setting is saved first. If the visibility itself is being
            // saved, the loop below replaces this entry straight away.
            if (!data.contains("settings"))
                data["settings"] = json::array({{{"key", "privacy.default_visibility"},
                                                 {"label", "Default visibility"},
                                                 {"value", "public"},
                                                 {"value_type", "enum"},
                                                 {"is_default", true}}});
            auto& all = data["settings"];
            // Replacing in place keeps one entry per key and its position in the list; a key not
            // seen before is appended after the loop.
            for (auto& entry : all)
                if (entry["key"] == saved["key"]) {
                    entry = saved;
                    return 0;
                }
            all.push_back(saved);
            return 0;
        });
        sendData(res, saved);
    });

    server.Patch("/account/email", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto email = body->value("email", json());
        // The type is tested first because get would throw on a number or on the null of a missing
        // field. Beyond that, the text only has to contain an "@".
        if (!email.is_string() || email.get<std::string>().find('@') == std::string::npos) {
            sendError(res, 400, "INVALID_EMAIL", "That email address isn't valid.");
            return;
        }
        state.store.with([&](json& data) {
            // The new address is kept apart as pending; this handler leaves the member's record as
            // it is.
            data["pending_email"] = email;
            return 0;
        });
        sendData(res, {{"message", "Confirmation links sent."}});
    });

    server.Post("/account/delete-request", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        state.store.with([](json& data) {
            // Asking again stores the same PIN, so repeated requests do no harm to one another.
            data["deletion_pin"] = kDeletionPin;
            return 0;
        });
        sendData(res, {{"message", "A PIN has been sent to your email."}});
    });

    server.Delete("/account", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto pin = body->value("pin", json());
        // Comparing and using up the PIN happen in one call on the store, and the result is
        // carried out so that the reply is sent afterwards.
        const bool deleted = state.store.with([&pin](json& data) {
            // The order matters: contains comes before the indexing, which would otherwise add a
            // null "deletion_pin". The string test refuses the number 864200 as well as a missing
            // field.
            if (!pin.is_string() || !data.contains("deletion_pin") || data["deletion_pin"] != pin)
                return false;
            // A used PIN is removed, so a second deletion needs a new request first. A wrong PIN
            // returns earlier and leaves the stored one valid.
            data.erase("deletion_pin");
            data["account_deleted"] = true;
            return true;
        });
        if (!deleted) {
            sendError(res, 400, "INVALID_PIN", "That PIN is wrong or has expired.");
            return;
        }
        sendData(res, {{"message", "Your account has been deleted."}});
    });

    server.Get("/blocks", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const auto limit = queryInt(req, "limit", 50, 1, 100);
        const auto offset = queryInt(req, "offset", 0, 0, 1'000'000);
        // The list is worked out afresh for each request, so offsets refer to it as it is now:
        // after someone is unblocked, everyone behind them moves up by one.
        const auto page = state.store.with([&](json& data) {
            const auto all = blockedBy(data, member->userId);
            json items = json::array();
            // The second condition ends the last page early. With 51 people, limit 50 and offset
            // 50, only index 50 is taken; an offset past the end gives an empty page, still with
            // the full total.
            for (auto i = offset; i < offset + limit && i < static_cast<std::int64_t>(all.size()); ++i)
                items.push_back(all[static_cast<std::size_t>(i)]);
            return json{{"items", items}, {"limit", limit}, {"offset", offset}, {"total", all.size()}};
        });
        sendData(res, page);
    });

    // {"made_up": n}: n made-up people join the member's block list (test set-up for long lists).
    server.Post("/dev/blocks", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto count = body->value("made_up", std::int64_t{0});
        // A missing "made_up" reads as 0 and is refused here too.
        if (count < 1 || count > 1000)
            return sendError(res, 400, "VALIDATION_ERROR", "\"made_up\" must be from 1 to 1000");
        state.store.with([&](json& data) {
            // No sign-in is checked on this route, so the blocks go to the service's own account
            // instead of to a requester.
            addMadeUpBlocks(data, state.account.userId, count);
            return 0;
        });
        sendData(res, json::object());
    });

    // Takes one person off every block list without asking who is signed in (test set-up).
    server.Post("/dev/blocks/remove", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto id = body->value("id", std::string());
        state.store.with([&id](json& data) {
            // With no list there is nobody to remove, and the request still succeeds.
            if (!data["blocks"].is_array())
                return 0;
            auto& all = data["blocks"];
            // Going through memberIdOf lets the request name the person by id or by username.
            const std::string whom = memberIdOf(data, json(id));
            // erase returns the iterator after the removed record, so the loop steps forward only
            // when it keeps one. It runs to the end because several people may have blocked the
            // same person.
            for (auto it = all.begin(); it != all.end();)
                it = memberIdOf(data, (*it).value("blocked", json())) == whom ? all.erase(it) : it + 1;
            return 0;
        });
        sendData(res, json::object());
    });
}

} // namespace sonvela::fakeservice
