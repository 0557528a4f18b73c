// The member's notifications: offset pages with the unread count, marking one or all read, and
// deleting one. Pages hold at most 30, whatever the client asks. Marks are published as
// "notification.read" with their delta, as the real service does.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// Cuts the limit a second time, after queryInt: a result of 100 becomes 30. The reply's "limit"
// carries the cut value, so a client that steps its offset by that number skips nothing.
constexpr std::int64_t kNotificationPageCap = 30;

// A record without "read_at" counts as unread, the same as one whose "read_at" is null, because
// value() falls back to a null json.
bool unread(const json& n) {
    return n.value("read_at", json()).is_null();
}

// Returns a reference into the store's own data, so use it only inside the store.with callback
// that supplied `data`. A missing or non-array entry is replaced by an empty array first, which
// lets the callers loop or erase without a check.
json& notifications(json& data) {
    if (!data["notifications"].is_array())
        data["notifications"] = json::array();
    return data["notifications"];
}

} // namespace

void registerNotificationRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/notifications", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // The items, the total and the unread count come from one callback, so they describe the
        // same state of the list.
        const auto page = state.store.with([&req](json& data) {
            const auto& all = notifications(data);
            const auto total = static_cast<std::int64_t>(all.size());
            const auto limit = std::min(queryInt(req, "limit", 20, 1, 100), kNotificationPageCap);
            const auto offset = queryInt(req, "offset", 0, 0, total);
            json items = json::array();
            // With 45 records, offset 30 and limit 30, the end is min(45, 60), so records 30 to 44
            // go out. An offset equal to the total gives an empty page, not an error.
            for (auto i = offset; i < std::min(total, offset + limit); ++i)
                items.push_back(all[static_cast<std::size_t>(i)]);
            // Counted over the whole list, not just this page.
            const auto unreadCount = std::count_if(all.begin(), all.end(), unread);
            return json{{"items", items},
                        {"limit", limit},
                        {"offset", offset},
                        {"total", total},
                        {"unread_count", unreadCount}};
        });
        sendData(res, page);
    });

    server.Post("/notifications/read-all", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const std::int64_t marked = state.store.with([](json& data) {
            std::int64_t n = 0;
            // Taken once before the loop, so all records marked by this call share one time.
            // Records already read keep their earlier time and stay out of the count.
            const std::string now = isoTimestamp(std::chrono::system_clock::now());
            for (auto& item : notifications(data))
                if (unread(item)) {
                    item["read_at"] = now;
                    ++n;
                }
            return n;
        });
        // The delta is the change in the unread count: three newly read records publish -3. When
        // nothing was unread the reply is still a success, but no event goes out.
        if (marked > 0)
            state.realtime.publishToMember({{"type", "notification.read"}, {"delta", -marked}});
        sendData(res, json{{"success", true}});
    });

    // The captured id can't contain a slash, and the path must end in "/read", so
    // "/notifications/read-all" never lands here.
    server.Post(R"(/notifications/([^/]+)/read)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    if (!requireMember(req, res, state))
                        return;
                    const std::string id = req.matches[1];
                    // The callback reports -1 for an unknown id, 0 for a record that was already
                    // read and 1 for one it has just marked.
                    const int outcome = state.store.with([&id](json& data) {
                        for (auto& item : notifications(data))
                            if (item.value("id", "") == id) {
                                // Marking twice is harmless: the first time stays, and outcome 0
                                // skips the event, so the same record isn't subtracted from the
                                // unread count again.
                                if (!unread(item))
                                    return 0;
                                item["read_at"] = isoTimestamp(std::chrono::system_clock::now());
                                return 1;
                            }
                        return -1;
                    });
                    if (outcome < 0)
                        return sendError(res, 404, "NOT_FOUND", "No such notification.");
                    if (outcome > 0)
                        state.realtime.publishToMember({{"type", "notification.read"}, {"delta", -1}});
                    sendData(res, json{{"success", true}});
                });

    server.Delete(R"(/notifications/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const std::string id = req.matches[1];
        const bool found = state.store.with([&id](json& data) {
            auto& all = notifications(data);
            const auto before = all.size();
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [&](const json& n) { return n.value("id", "") == id; }),
                      all.end());
            // A changed size is the sign that the id existed; an unchanged one becomes the 404
            // below.
            return all.size() != before;
        });
        if (!found)
            return sendError(res, 404, "NOT_FOUND", "No such notification.");
        sendData(res, json{{"success", true}});
    });
}

} // namespace sonvela::fakeservice
