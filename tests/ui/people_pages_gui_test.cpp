// The follow lists and the follow requests under Xvfb, over a scripted service that sends at most
// 10 people a page whatever the client asks: paging by the rows received skips nobody.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/view_stack.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "support/fake_http_transport.h"
#include "support/signed_out_source.h"
#include "support/stand_in_services.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/follow/follow_list_view.h"
#include "ui/follow/follow_requests_view.h"
#include "ui/navigation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <mutex>
#include <set>

namespace sonvela::ui {
namespace {

using nlohmann::json;

// Lower than the 25 the pages ask for. Stepping by the limit asked for would go from offset 0 to
// 25 and lose rows 10 to 24.
constexpr std::int64_t kCap = 10;

// Reads the number after "name="; the conversion stops at the next "&". For "?limit=25&offset=10"
// the offset is 10. An absent parameter counts as 0.
std::int64_t queryValue(const std::string& url, const std::string& name) {
    const auto at = url.find(name + "=");
    return at == std::string::npos ? 0 : std::stoll(url.substr(at + name.size() + 1));
}

// The index shows up in each field, so row 11 is p11, "Person 11". One shape serves both the
// follow lists and the requests.
json person(int i) {
    return {{"id", "p" + std::to_string(i)},
            {"username", "person" + std::to_string(i)},
            {"full_name", "Person " + std::to_string(i)},
            {"requested_at", "2024-03-05T10:00:00Z"}};
}

// Runs the real client and views over a scripted transport. The people vector is the service's own
// list: reads page through it and answers remove from it, so the totals a page receives follow
// what the test did.
class PeoplePagesGui : public ::testing::Test {
protected:
    void SetUp() override {
        fake.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            // The handler and the test both touch the list and the failing switch, possibly from
            // different threads, so each takes this lock.
            std::lock_guard lock(mutex);
            if (failing)
                return http::HttpResponse{503, {}, R"({"error":{"message":"Resting"}})", r.url};
            // A POST is taken as an answer to a request, and the id is the segment before the last
            // one: a url ending in "/p11/x" gives p11. Removing someone already gone erases
            // nothing and still reports success.
            if (r.method == "POST") {
                const auto end = r.url.rfind('/');
                const auto start = r.url.rfind('/', end - 1) + 1;
                const auto id = r.url.substr(start, end - start);
                std::erase_if(people, [&](const json& p) { return p["id"] == id; });
                return http::HttpResponse{200, {}, R"({"data":{"success":true},"success":true})", r.url};
            }
            const auto total = static_cast<std::int64_t>(people.size());
            const auto offset = queryValue(r.url, "offset");
            // An asked limit of 25 becomes 10. With 27 people, offsets 0, 10 and 20 give 10, 10
            // and 7 rows, and an offset at or past the total gives an empty list.
            const auto limit = std::min(queryValue(r.url, "limit"), kCap);
            json items = json::array();
            for (auto i = offset; i < std::min(total, offset + limit); ++i)
                items.push_back(people[static_cast<std::size_t>(i)]);
            json body{{"data", {{"items", items}, {"limit", limit}, {"offset", offset}, {"total", total}}},
                      {"success", true}};
            return http::HttpResponse{200, {}, body.dump(), r.url};
        });
        context.announcer = &announcer;
        context.api = &api;
        context.realtime = &realtimeService;
        context.refreshCounts = [this] { ++countRefreshes; };
        standIns.fill(context);
        // The call fills in the stack page, so the context can take its stack only afterwards.
        frame = frametest::showStackFrame("people", stackPage);
        context.stack = stackPage->stack;
    }

    void TearDown() override {
        // The frame goes first, while the client its views use still works. Calls already queued
        // for the main thread are run last, while the fixture's members still exist.
        frametest::closeFrame(frame);
        api.shutdown();
        pool.reset();
        test::pumpPending();
    }

    void seed(int count) {
        std::lock_guard lock(mutex);
        people.clear();
        for (int i = 0; i < count; ++i)
            people.push_back(person(i));
    }

    // Waits for a load that brought rows. Where the list may be left unchanged or the load may
    // fail, idle waits for the end of loading alone.
    template <typename View> bool settled(View* view) {
        return test::pumpUntil([&] { return !view->paging().loading && view->source().count() > 0; });
    }
    template <typename View> bool idle(View* view) {
        return test::pumpUntil([&] { return !view->paging().loading; });
    }

    std::size_t requests() const { return fake.requests().size(); }

    std::mutex mutex;
    std::vector<json> people;
    bool failing = false;
    int countRefreshes = 0;
    test::FakeHttpTransport fake;
    // Hands finished work to the main thread through CallAfter, so it runs only while the tests
    // pump events. It is declared before the client and the realtime service because members are
    // built in this order and both are given the pool.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1);
    api::NoTokenSource tokens;
    api::ApiClient api{*pool, tokens, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    test::SignedOutSource signIn;
    realtime::RealtimeService realtimeService{*pool, signIn, "wss://127.0.0.1:1/connection/websocket", "0"};
    a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    kit::StackPage* stackPage = nullptr;
};

TEST_F(PeoplePagesGui, AFollowListPagesByTheRowsReceivedAndSkipsNobody) {
    // 27 people make two full pages of 10 and a last one of 7.
    seed(27);
    openFollowList(context, "u1", FollowListKind::Followers);
    auto* view = dynamic_cast<FollowListView*>(context.stack->top());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Followers");
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(fake.requests()[0].url, "https://api.example.com/profiles/u1/followers?limit=25&offset=0");
    EXPECT_EQ(view->source().count(), 10u);
    // The status uses the service's total, not the 10 rows loaded so far.
    EXPECT_EQ(view->statusText(), "27 followers");
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(0));

    // Each step names the offset it must ask for, the rows then listed and the words spoken. The
    // offset equals the rows already received: 10, then 20.
    for (const auto& [offset, rows, spoken] : std::vector<std::tuple<std::string, std::size_t, std::string>>{
             {"10", 20, "10 more people"}, {"20", 27, "7 more people"}}) {
        // Selecting the last row is what asks for the next page.
        view->list()->onSelect(view->source().count() - 1);
        ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == rows; }));
        EXPECT_EQ(fake.requests().back().url,
                  "https://api.example.com/profiles/u1/followers?limit=25&offset=" + offset);
        EXPECT_EQ(announcer.lastText(), spoken);
    }
    // The set folds repeats together, so 27 rows with 27 different ids means no page overlapped
    // another.
    std::set<std::string> ids;
    for (const auto& entry : view->source().entries)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), 27u) << "everyone once";
    // Row 26 is the last of 27. Selecting it must send nothing, since the rows have reached the
    // total.
    const auto sent = requests();
    view->list()->onSelect(26);
    test::pumpPending();
    EXPECT_EQ(requests(), sent) << "the end was reached";
}

TEST_F(PeoplePagesGui, FollowNoticesRelabelListedRowsOnly) {
    seed(3);
    openFollowList(context, "u1", FollowListKind::Following);
    auto* view = dynamic_cast<FollowListView*>(context.stack->top());
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view->statusText(), "Following 3 people");
    EXPECT_EQ(view->source().text(1), "Person 1");
    // The row says nothing of following until a notice names its id. Each notice then replaces the
    // label of the one before: "pending" reads as Requested and "none" as Not following.
    context.followChanged.emit("p1", "following");
    EXPECT_EQ(view->source().text(1), "Person 1, Following");
    context.followChanged.emit("p1", "pending");
    EXPECT_EQ(view->source().text(1), "Person 1, Requested");
    context.followChanged.emit("p1", "none");
    EXPECT_EQ(view->source().text(1), "Person 1, Not following");
    // A notice for someone not listed must not add a row.
    context.followChanged.emit("nobody", "following");
    EXPECT_EQ(view->source().count(), 3u);
    // A guest's menu offers the profile only.
    view->list()->select(1);
    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 1u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&View profile\tEnter");
}

TEST_F(PeoplePagesGui, AFailedPageKeepsTheRowsAndOffersF5) {
    seed(12);
    openFollowList(context, "u1", FollowListKind::Followers);
    auto* view = dynamic_cast<FollowListView*>(context.stack->top());
    ASSERT_TRUE(settled(view));
    {
        // The lock sits in its own block because the handler takes the same mutex. Held through
        // the wait below, it would keep the page's request from being answered.
        std::lock_guard lock(mutex);
        failing = true;
    }
    view->list()->onSelect(9);
    ASSERT_TRUE(idle(view));
    // The reason quoted is the message in the service's error body.
    EXPECT_EQ(view->statusText(), "Couldn't load: Resting. Press F5 to try again.");
    EXPECT_EQ(view->source().count(), 10u);
    // A failed page does not move the offset, so the same 10 is asked for next and no rows are
    // passed over.
    EXPECT_EQ(view->paging().nextOffset, 10);
}

TEST_F(PeoplePagesGui, FollowRequestsPageOnAndAnAnswerRemovesTheRow) {
    seed(12);
    openFollowRequests(context);
    auto* view = dynamic_cast<FollowRequestsView*>(context.stack->top());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(fake.requests()[0].url, "https://api.example.com/follows/requests?limit=25&offset=0");
    EXPECT_EQ(view->statusText(), "12 follow requests");
    // Row 9 is the last of the first page. Two of the 12 people are left, which is the number
    // spoken.
    view->list()->onSelect(9);
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 12; }));
    EXPECT_EQ(fake.requests().back().url, "https://api.example.com/follows/requests?limit=25&offset=10");
    EXPECT_EQ(announcer.lastText(), "2 more people");

    view->list()->select(11);
    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<wxString> labels;
    for (auto* item : menu->GetMenuItems())
        labels.push_back(item->GetItemLabel());
    EXPECT_EQ(labels, (std::vector<wxString>{"&Accept", "&Decline", "&View profile\tEnter"}));
    // Takes the person's id, not a row. p11 is the selected last row here, so the selection has to
    // move when the row goes.
    view->answer("p11", true);
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 11; }));
    EXPECT_EQ(announcer.lastText(), "Request accepted");
    EXPECT_EQ(view->statusText(), "11 follow requests");
    // The offset drops from 12 to 11 with the row, because the service's list got shorter too.
    // Left at 12, it would pass over one person if more were to come.
    EXPECT_EQ(view->paging().nextOffset, 11);
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(10)) << "the new last row";
    EXPECT_EQ(countRefreshes, 1);

    // An answer for someone no longer listed still says so and refreshes the counts.
    view->answer("p11", false);
    // No row disappears this time, so the wait is for the second refresh. The total stays at 11:
    // an answer for someone not listed must not lower it again.
    ASSERT_TRUE(test::pumpUntil([&] { return countRefreshes == 2; }));
    EXPECT_EQ(announcer.lastText(), "Request declined");
    EXPECT_EQ(view->source().count(), 11u);
    EXPECT_EQ(view->paging().total, 11);
}

TEST_F(PeoplePagesGui, OnlyAFollowRequestNotificationReloadsTheRequests) {
    seed(2);
    openFollowRequests(context);
    auto* view = dynamic_cast<FollowRequestsView*>(context.stack->top());
    ASSERT_TRUE(settled(view));
    // Emits the notice as if the service had sent it, then waits out any reload it started, so
    // that the request counts compared below are final.
    const auto raise = [&](const json& data) {
        realtimeService.events.emit(realtime::readEvent("notification.new", data).event.value());
        test::pumpPending();
        return idle(view);
    };
    // Counted from here, the three notices add 0, 1 and 1 requests.
    const auto sent = requests();
    ASSERT_TRUE(raise({{"notification_type", "comment_reply"}}));
    EXPECT_EQ(requests(), sent);
    ASSERT_TRUE(raise({{"notification_type", "follow_request_received"}}));
    EXPECT_EQ(requests(), sent + 1);
    ASSERT_TRUE(raise(json::object()));
    EXPECT_EQ(requests(), sent + 2) << "a notification that does not say its kind reloads too";
}

TEST_F(PeoplePagesGui, AnUnsetCountRefreshIsNotCalled) {
    seed(1);
    // Cleared before the page opens. The answer must still remove the row and finish with no
    // refresh to call.
    context.refreshCounts = nullptr;
    openFollowRequests(context);
    auto* view = dynamic_cast<FollowRequestsView*>(context.stack->top());
    ASSERT_TRUE(settled(view));
    view->answer("p0", true);
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 0; }));
    EXPECT_EQ(view->statusText(), "No follow requests. People who ask to follow you appear here.");
    // With the last row gone the selection is empty, not row 0.
    EXPECT_FALSE(view->list()->selection());
}

} // namespace
} // namespace sonvela::ui
