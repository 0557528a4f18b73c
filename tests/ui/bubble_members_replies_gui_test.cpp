// A bubble's members page over a scripted transport, under Xvfb: two reloads whose bubble reads, or
// whose join-request counts, come back in the wrong order; the older answer is dropped.

#include "scripted_screen_fixture.h"
#include "sdk/models/bubble.h"
#include "ui/bubbles/bubble_members_view.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <map>
#include <mutex>

namespace sonvela::ui {
namespace {

using nlohmann::json;

/// One held answer: the transport waits on it until the test lets it go.
struct HeldAnswer {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> answered{false};
};

class BubbleMemberReplies : public ScriptedScreenFixture {
protected:
    BubbleMemberReplies() : ScriptedScreenFixture("bubble members") {}

    void releaseHeld() override {
        for (auto& [n, held] : heldBubbles)
            if (!held.answered)
                held.release.set_value();
        for (auto& [n, held] : heldCounts)
            if (!held.answered)
                held.release.set_value();
    }

    static json person(const std::string& id) {
        sdk::models::BubbleMember m;
        m.profile.id = id;
        m.profile.username = id;
        m.role = "member";
        m.status = "pending";
        return m;
    }

    /// Waits, off the UI thread, while the test holds this answer back.
    static void waitIfHeld(std::map<int, HeldAnswer>& held, int n) {
        if (const auto it = held.find(n); it != held.end()) {
            it->second.released.wait_for(std::chrono::seconds(10));
            it->second.answered = true;
        }
    }

    Result<http::HttpResponse> answer(const http::HttpRequest& request) override {
        const auto& url = request.url;
        if (url.ends_with("/bubbles/bb-1")) {
            const int n = ++bubbleReads;
            waitIfHeld(heldBubbles, n);
            sdk::models::Bubble bubble;
            bubble.public_id = "bb-1";
            bubble.name = "Read " + std::to_string(n);
            bubble.visibility = "public";
            bubble.my_role = "owner";
            return http::HttpResponse{200, {}, json{{"data", bubble}, {"success", true}}.dump(), {}};
        }
        if (url.find("/bubbles/bb-1/members?status=pending") != std::string::npos) {
            const int n = ++countReads;
            waitIfHeld(heldCounts, n);
            json items = json::array();
            for (int i = 0; i < pendingPerRead(n); ++i)
                items.push_back(person("asker-" + std::to_string(i)));
            return http::HttpResponse{
                200, {}, json{{"data", {{"items", items}}}, {"success", true}}.dump(), {}};
        }
        if (url.find("/bubbles/bb-1/members") != std::string::npos)
            return http::HttpResponse{
                200,
                {},
                json{{"data", {{"items", json::array({person("m-1")})}}}, {"success", true}}.dump(),
                {}};
        return http::HttpResponse{404, {}, "{}", {}};
    }

    /// The count read n finds 3 join requests, later reads 1: a late first answer would show 3.
    static int pendingPerRead(int n) { return n == 2 ? 3 : 1; }

    BubbleMembersView* openPage() {
        openBubbleMembers(context, "bb-1", std::nullopt);
        auto* view = dynamic_cast<BubbleMembersView*>(context.stack->top());
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_TRUE(test::pumpUntil([&] { return !view->listLoading() && view->filters().size() > 1; }));
        }
        return view;
    }

    /// Lets the held answer go and waits until its reply has had its chance to land.
    void release(std::map<int, HeldAnswer>& held, int n) {
        held[n].release.set_value();
        ASSERT_TRUE(test::pumpUntil([&] { return held[n].answered.load(); }));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    std::atomic<int> bubbleReads{0};
    std::atomic<int> countReads{0};
    std::map<int, HeldAnswer> heldBubbles; ///< set up before the reads they hold
    std::map<int, HeldAnswer> heldCounts;
};

TEST_F(BubbleMemberReplies, AnOlderBubbleReadThatAnswersLastIsDropped) {
    heldBubbles[2];
    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Members of Read 1");
    view->reload(); // read 2, held back
    ASSERT_TRUE(test::pumpUntil([&] { return bubbleReads == 2; }));
    view->reload(); // read 3, answered at once
    ASSERT_TRUE(test::pumpUntil([&] { return view->title() == "Members of Read 3"; }));
    ASSERT_NO_FATAL_FAILURE(release(heldBubbles, 2));
    EXPECT_EQ(view->title(), "Members of Read 3") << "the older bubble came last and was dropped";
}

TEST_F(BubbleMemberReplies, AnOlderJoinRequestCountThatAnswersLastIsDropped) {
    heldCounts[2];
    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pendingCount(), 1u);
    view->reload(); // its count, read 2, held back
    ASSERT_TRUE(test::pumpUntil([&] { return countReads == 2; }));
    view->reload(); // its count, read 3, answered at once
    ASSERT_TRUE(test::pumpUntil([&] { return countReads == 3 && !view->listLoading(); }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(view->pendingCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(release(heldCounts, 2));
    EXPECT_EQ(view->pendingCount(), 1u) << "the older count came last and was dropped";
}

} // namespace
} // namespace sonvela::ui
