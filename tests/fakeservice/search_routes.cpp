// Searching voxlets and people: a case-insensitive match of the words in "q" against titles and
// descriptions, or names and usernames, in the seed's order, paged by offset. Voxlet pages hold at
// most 3, whatever the client asks, so paging shows with the small seed.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

constexpr std::int64_t kVoxletPageCap = 3;
constexpr std::int64_t kProfilePageCap = 25;

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127. It works byte by byte, so it does not fold multi-byte
// UTF-8 letters as characters.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The whole query is one substring, not separate words: "canal dawn" finds "Canal Dawn walk" but
// not "Dawn at the canal". An empty query would match every record, so the handlers call
// refuseEmpty first.
bool matches(const std::string& query, std::initializer_list<std::string> fields) {
    const std::string q = lower(query);
    for (const auto& field : fields)
        if (lower(field).find(q) != std::string::npos)
            return true;
    return false;
}

// A missing key or a value that is not a string, such as null, reads as empty text, so one
// incomplete record cannot make the search throw.
std::string text(const json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void sendSearchPage(const httplib::Request& req, httplib::Response& res, const std::vector<json>& hits,
                    std::int64_t cap) {
    const auto total = static_cast<std::int64_t>(hits.size());
    // The reply carries the capped limit, not the requested one: with the default of 20, a voxlet
    // search reports 3, the step a client must add to its offset.
    const auto limit = std::min(queryInt(req, "limit", 20, 1, 100), cap);
    const auto offset = queryInt(req, "offset", 0, 0, total);
    // An explicit array keeps a page without hits as [] where a default json value would be null.
    json items = json::array();
    // With 7 hits, offset 6 and limit 3 the end is min(7, 9) = 7, so the last page holds one item.
    // An offset equal to the total gives an empty page.
    for (auto i = offset; i < std::min(total, offset + limit); ++i)
        items.push_back(hits[static_cast<std::size_t>(i)]);
    sendData(res, json{{"items", items},
                       {"pagination", {{"limit", limit}, {"offset", offset}, {"total_hits", total}}}});
}

// True means the 400 reply is already written and the handler must return at once. A missing "q"
// reads as empty, so it is refused too.
bool refuseEmpty(const httplib::Request& req, httplib::Response& res) {
    if (!req.get_param_value("q").empty())
        return false;
    sendError(res, 400, "VALIDATION_ERROR", "A search needs some text.");
    return true;
}

} // namespace

void registerSearchRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/search/voxlets", [&state](const httplib::Request& req, httplib::Response& res) {
        if (refuseEmpty(req, res))
            return;
        const std::string q = req.get_param_value("q");
        // The hits are copied out of the callback, so the page is built from values and not from
        // references into the store's data.
        const auto hits = state.store.with([&q](json& data) {
            std::vector<json> out;
            for (const auto& v : data["voxlets"])
                if (matches(q, {text(v, "title"), text(v, "description")}))
                    out.push_back(v);
            return out;
        });
        sendSearchPage(req, res, hits, kVoxletPageCap);
    });

    server.Get("/search/profiles", [&state](const httplib::Request& req, httplib::Response& res) {
        if (refuseEmpty(req, res))
            return;
        const std::string q = req.get_param_value("q");
        const auto hits = state.store.with([&q](json& data) {
            std::vector<json> out;
            // Each member is taken by value on purpose: the erase below must strip the e-mail from
            // the reply's copy only, and through a reference it would delete it from the stored
            // member.
            for (auto m : data["members"])
                if (matches(q, {text(m, "username"), text(m, "full_name")})) {
                    m.erase("email");
                    out.push_back(std::move(m));
                }
            return out;
        });
        sendSearchPage(req, res, hits, kProfilePageCap);
    });
}

} // namespace sonvela::fakeservice
