// A conversation page over a scripted transport, under Xvfb, where the test decides when each answer
// comes: a live message heard while the first page is on its way, and a read mark the service keeps
// refusing, retried on a manual clock.

#include "manual_view_timer.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "scripted_screen_fixture.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "text/conversation_text.h"
#include "ui/conversations/conversation_view.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <mutex>

namespace sonvela::ui {
namespace {

using nlohmann::json;
using sdk::models::Message;

Message timingMessage(std::int64_t id, const std::string& text) {
    Message m;
    m.id = id;
    m.conversation_id = 5;
    m.created_at = "2026-01-02T10:00:00Z";
    m.sender.id = "u-mina";
    m.sender.username = "mina";
    m.sender.full_name = "Mina Castellanos";
    m.content.type = "text";
    m.content.text = text;
    return m;
}

/// The answer of a messages page holding these messages, given oldest first.
std::string pageBody(std::vector<Message> oldestFirst) {
    json items = json::array();
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it)
        items.push_back(*it);
    return json{{"data", {{"items", items}, {"has_more", false}}}, {"success", true}}.dump();
}

class ConversationPageTiming : public ScriptedScreenFixture {
protected:
    ConversationPageTiming() : ScriptedScreenFixture("conversation timing") {}

    void releaseHeld() override { releasePage(); }

    Result<http::HttpResponse> answer(const http::HttpRequest& request) override {
        const auto& url = request.url;
        if (url.find("/conversations/5/messages") != std::string::npos) {
            ++pageRequests;
            if (holdPage)
                pageReleased.wait_for(std::chrono::seconds(10));
            std::lock_guard lock(mutex);
            return http::HttpResponse{200, {}, pageBody(pageMessages), {}};
        }
        if (url.find("/conversations/5/read") != std::string::npos) {
            ++readMarks;
            const int status = readStatus.load();
            return http::HttpResponse{
                status, {}, status == 200 ? R"({"data":{},"success":true})" : R"({"success":false})", {}};
        }
        if (url.ends_with("/conversations/5"))
            return http::HttpResponse{
                200, {}, R"({"data":{"id":5,"type":"direct","participants":[]},"success":true})", {}};
        return http::HttpResponse{404, {}, "{}", {}};
    }

    ConversationView* openPage() {
        auto* view =
            new ConversationView(context.stack, context, 5, "Mina", feedtest::manualTimers(timers), &clock);
        view->init();
        context.stack->push(view);
        frame->Raise();
        return view;
    }

    /// The page is watched only in the active window; some test displays never make it active.
    bool watched(ConversationView* view) {
        test::pumpUntil([&] { return view->isWatching(); }, std::chrono::seconds(2));
        return view->isWatching();
    }

    void releasePage() {
        if (holdPage.exchange(false))
            pageRelease.set_value();
    }

    /// Fires the page's one-second timer, as a tick of the toolkit would.
    void tick() {
        for (auto* timer : timers)
            if (timer->last == std::chrono::milliseconds(1000))
                timer->fire();
    }

    int spoken(const std::string& text) const {
        int n = 0;
        for (const auto& s : standIns.announcer.spoken)
            n += s.text == text;
        return n;
    }

    static std::vector<std::int64_t> rowIds(const ConversationView& view) {
        std::vector<std::int64_t> ids;
        for (const auto& m : view.source().messages)
            ids.push_back(m.id);
        return ids;
    }

    test::ManualClock clock;
    std::vector<feedtest::ManualTimer*> timers;

    std::mutex mutex;
    std::vector<Message> pageMessages; ///< guarded by mutex
    std::atomic<bool> holdPage{false};
    std::promise<void> pageRelease;
    std::shared_future<void> pageReleased = pageRelease.get_future().share();
    std::atomic<int> pageRequests{0};
    std::atomic<int> readMarks{0};
    std::atomic<int> readStatus{200};
};

TEST_F(ConversationPageTiming, AMessageHeardWhileTheFirstPageIsOnItsWayStaysOnceAndIsSpokenOnce) {
    {
        std::lock_guard lock(mutex);
        pageMessages = {timingMessage(1, "Hi"), timingMessage(2, "Are you coming?")};
    }
    holdPage = true;
    auto* view = openPage();
    ASSERT_TRUE(test::pumpUntil([&] { return pageRequests == 1; }));
    const bool watching = watched(view);

    // The page was read on the service before this message was written, so it does not hold it.
    const Message live = timingMessage(3, "I saved you a seat");
    realtime::MessageNewEvent event;
    event.conversationId = 5;
    event.message = std::make_shared<const Message>(live);
    context.realtime->events.emit(realtime::Event{event});
    ASSERT_EQ(rowIds(*view), (std::vector<std::int64_t>{3}));

    releasePage();
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() >= 2; }));
    test::pumpPending();
    EXPECT_EQ(rowIds(*view), (std::vector<std::int64_t>{1, 2, 3})) << "the live message survives the page";
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(2)) << "the newest is selected";
    EXPECT_EQ(view->statusLine()->GetLabel().utf8_string(), "3 messages");

    // F5 brings a page that holds the message too: still one row.
    {
        std::lock_guard lock(mutex);
        pageMessages.push_back(live);
    }
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return pageRequests == 2; }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(rowIds(*view), (std::vector<std::int64_t>{1, 2, 3}));

    if (!watching)
        GTEST_SKIP() << "the test display gives the frame no focus, so nobody watches the page";
    EXPECT_EQ(spoken(format::messagePreview(live)), 1) << "one spoken line for the live message";
}

TEST_F(ConversationPageTiming, ARefusedReadMarkWaitsLongerEachTimeAndStopsWhenTheConversationIsGone) {
    {
        std::lock_guard lock(mutex);
        pageMessages = {timingMessage(1, "Hi")};
    }
    readStatus = 500;
    test::LogCapture log;
    auto* view = openPage();
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 1; }));
    if (!watched(view))
        GTEST_SKIP() << "the test display gives the frame no focus, so nobody watches the page";
    // A report is on its way while the page's mark stands at the message; a refusal takes it back, and
    // once the page stops reporting the mark stays where it is.
    const auto reporting = [&] { return view->readMarks().last() == 1 && !view->readMarks().stopped(); };
    view->markReadIfWatching(); // unless the first page's answer already did
    ASSERT_TRUE(test::pumpUntil([&] { return readMarks == 1 && !reporting(); }));

    // One look a second for 70 seconds: tries after 1, 2, 4, 8, 16 and 32 more seconds.
    std::vector<int> triesAt;
    for (int second = 1; second <= 70; ++second) {
        clock.advance(std::chrono::seconds(1));
        tick();
        if (reporting()) {
            triesAt.push_back(second);
            ASSERT_TRUE(test::pumpUntil([&] { return !reporting(); }));
        }
    }
    EXPECT_EQ(triesAt, (std::vector<int>{1, 3, 7, 15, 31, 63}));
    EXPECT_EQ(readMarks, 7) << "each try reached the service once";
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("mark conversation 5 read") != std::string::npos &&
                    line.find("[warning]") != std::string::npos;
    EXPECT_EQ(warnings, 1) << "one warning for the whole run of failures";

    // The longest pause is a minute; then the service says the conversation is gone.
    readStatus = 404;
    std::vector<int> laterTries;
    for (int second = 71; second <= 400; ++second) {
        clock.advance(std::chrono::seconds(1));
        tick();
        if (reporting()) {
            laterTries.push_back(second);
            ASSERT_TRUE(test::pumpUntil([&] { return view->readMarks().stopped(); }));
        }
    }
    EXPECT_EQ(laterTries, (std::vector<int>{123})) << "nothing is sent for a conversation that is gone";
    test::pumpPending();
    EXPECT_EQ(readMarks, 8);
}

} // namespace
} // namespace sonvela::ui
