// The feed view's own rules under Xvfb, over a scripted transport: failures, the end of paging when
// a page gives no way on, guests, live removals and updates, the re-read when the public feed is
// confirmed, changes told by other screens, the poll, the context menu, a reply that comes after
// the view closed, and the focused row's age worded again as time goes by.

#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "kit/passing_time.h"
#include "kit/view_stack.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "scoped_locale.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/signed_out_source.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/feeds/feed_view.h"
#include "ui/feeds/home_feeds.h"
#include "ui/navigation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace sonvela::ui {
namespace {

using feedtest::ManualTimer;
using nlohmann::json;

using test::SignedOutSource;

// Gives the text as UTF-8 bytes. A plain literal compared with a wxString is converted by the
// current locale, so a label holding "…" could fail to match under some locales; comparing bytes
// leaves the locale out of it.
std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Leaves out created_at, so rows made from it read without an age: "ana: B, 9 comments, 0
// reactions". A test about ages has to add the field itself.
json voxlet(const std::string& id, const std::string& title, int comments = 0) {
    return {{"public_id", id},
            {"title", title},
            {"author", {{"id", "u1"}, {"username", "ana"}}},
            {"comment_count", comments}};
}

// The flag and the cursor are set independently, so a test can build a page that contradicts
// itself, such as one with has_more true and no way to reach the next page. Without a cursor the
// key is absent, not null.
json page(std::vector<json> items, bool hasMore, std::optional<std::string> cursor = std::nullopt) {
    json data{{"items", items}, {"has_more", hasMore}};
    if (cursor)
        data["next_cursor"] = *cursor;
    return json{{"data", data}, {"success", true}};
}

class FeedViewGui : public ::testing::Test {
protected:
    /// One worker answers the requests in the order they were made.
    explicit FeedViewGui(int workers = 1)
        : pool(std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); },
                                          workers)) {}
    // Runs before the first fixture object is built, so the backend is chosen before `player` is
    // constructed.
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    void SetUp() override {
        // The settings live in the test's own temporary directory, so an order stored by one test
        // can't reach the next. The config that was in force is kept in `previous` for TearDown to
        // put back.
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        previous = wxConfigBase::Set(config);
        // Runs on a worker thread. The reply and the gate are copied under the lock, but the
        // waiting is done after the lock is released; waiting with it held would block answer()
        // and TearDown on the UI thread and the test would hang.
        fake.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            std::function<void()> wait;
            // A path that no test has registered gets this 404, which is still a complete reply.
            // Tests use that when they only need some call to come back.
            std::pair<int, json> reply{404, json{{"error", {{"message", "Not here"}}}}};
            {
                std::lock_guard lock(mutex);
                const auto path = r.url.substr(std::string("https://api.example.com").size());
                if (auto it = replies.find(path); it != replies.end())
                    reply = it->second;
                // The reply is already chosen at this point. A request held by the gate therefore
                // answers with what was registered when it came in, even if answer() replaces it
                // during the wait.
                wait = gate;
            }
            if (wait)
                wait();
            return http::HttpResponse{reply.first, {}, reply.second.dump(), r.url};
        });
        context.announcer = &announcer;
        context.api = &api;
        context.realtime = &realtimeService;
        context.playback = &controller;
        standIns.fill(context);
        frame = frametest::showFrame("feed", [](wxFrame* f) { f->SetSizer(new wxBoxSizer(wxVERTICAL)); });
    }

    void TearDown() override {
        {
            // Later requests no longer wait. One that is already waiting holds its own copy of the
            // gate, so the test that held it must release it, or the join below never ends.
            std::lock_guard lock(mutex);
            gate = nullptr;
        }
        // The views go first, while the services they refer to still exist.
        frametest::closeFrame(frame);
        api.shutdown();
        pool.reset(); // joins the workers while the client and the transport still exist
        // Workers may have posted results just before they were joined. Running those here lets
        // them find the fixture's members still alive.
        test::pumpPending();
        // Set returns the config installed in SetUp, which is the one deleted. Its destructor may
        // still write the file, so this has to happen before `dir` is destroyed.
        delete wxConfigBase::Set(previous);
    }

    // Replaces any earlier answer for the same path and query. It applies to requests that come in
    // afterwards and stays until replaced, so a repeated request gets the same answer again.
    void answer(const std::string& pathAndQuery, json body, int status = 200) {
        std::lock_guard lock(mutex);
        replies[pathAndQuery] = {status, std::move(body)};
    }

    // Compares the whole address including the query, so the first page and a page reached by
    // cursor are counted apart. A request counts once it has been made, even while its answer is
    // held.
    std::size_t requestsTo(const std::string& pathAndQuery) const {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            n += r.url == "https://api.example.com" + pathAndQuery;
        return n;
    }

    // The timer list is emptied first, so its indexes refer to the view opened last: timers[0] is
    // the delay after new voxlets are announced and timers[1] is the poll. A test that opens a
    // second view loses sight of the first one's timers. The frame owns the view as its child
    // window.
    FeedView* open(FeedKind kind, const wxString& title = "Latest", const platform::Clock* clock = nullptr) {
        timers.clear();
        auto* view = new FeedView(frame, context, kind, title, "", feedtest::manualTimers(timers), clock);
        view->init();
        frame->GetSizer()->Add(view, 1, wxEXPAND);
        frame->Layout();
        return view;
    }

    // True at once if nothing is loading, so call it only after the step that starts a load. Tests
    // of background re-reads wait for the rows or the status text to change instead.
    bool settled(FeedView* view) {
        return test::pumpUntil([&] { return !view->loading(); });
    }

    // Goes through the real event reader, then emits straight on the service's signal. The
    // handlers run before this returns, so a removal can be checked on the next line without
    // pumping.
    void raise(const std::string& type, const std::string& publicId) {
        realtimeService.events.emit(
            realtime::readEvent(type, json{{"voxlet_public_id", publicId}}).event.value());
    }

    static std::string rowText(const FeedView* view, std::size_t row) {
        return std::string(view->source().text(row).utf8_str());
    }

    // Declared first so that it is destroyed last, after everything that may use files in it.
    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previous = nullptr;
    // Guards `replies` and `gate`, which the UI thread writes and the workers read.
    std::mutex mutex;
    std::map<std::string, std::pair<int, json>> replies;
    // Called by every request before it is answered; empty means that nothing is held.
    std::function<void()> gate;
    test::FakeHttpTransport fake;
    // Must be declared before `api` and `realtimeService`, whose initializers dereference it.
    std::unique_ptr<Executor> pool;
    api::NoTokenSource tokens;
    api::ApiClient api{*pool, tokens, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    SignedOutSource signIn;
    // The tests emit on its signals themselves, so no live connection is needed.
    realtime::RealtimeService realtimeService{*pool, signIn, "wss://127.0.0.1:1/connection/websocket", "0"};
    a11y::RecordingAnnouncer announcer;
    audio::ContentPlayer player;
    playback::PlaybackController controller{api, player, platform::systemClock()};
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    app::AppContext context;
    wxFrame* frame = nullptr;
    std::vector<ManualTimer*> timers;
};

// A first page succeeds and the second fails. The failure must leave the one row and the cursor
// alone, so that Load more can try again.
TEST_F(FeedViewGui, AFailedLoadSaysWhyAndKeepsTheRows) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A")}, true, "c1"));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view->statusText(), "1 voxlet, more available");

    answer("/feeds/all?cursor=c1&limit=25", json{{"error", {{"message", "The feed is resting"}}}}, 503);
    view->loadMore();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view->statusText(), "Couldn't load: The feed is resting. Press Refresh to try again.");
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "Couldn't load Latest: The feed is resting");
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
    EXPECT_EQ(view->source().count(), 1u);
    EXPECT_TRUE(view->hasMore()) << "Load more asks for the same page again";
    // The 503 is still registered, so this try fails as well. What counts is that the same cursor
    // is sent again, making two requests to that address.
    view->loadMore();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(requestsTo("/feeds/all?cursor=c1&limit=25"), 2u);
}

// With no cursor to send, a further request would be for the first page again and would bring back
// the rows already listed. An empty page that claims more could be asked for without end.
TEST_F(FeedViewGui, PagesThatGiveNoWayOnEndThePaging) {
    struct Case {
        const char* name;
        json first;
    };
    const std::vector<Case> cases{
        {"more follow but no cursor", page({voxlet("a", "A"), voxlet("b", "B")}, true)},
        {"more follow but the page is empty", page({}, true, "c1")},
    };
    for (const auto& c : cases) {
        answer("/feeds/popular?limit=25", c.first);
        auto* view = open(FeedKind::Popular, "Popular");
        ASSERT_TRUE(settled(view)) << c.name;
        EXPECT_FALSE(view->hasMore()) << c.name;
        const auto asked = fake.requests().size();
        view->loadMore();
        // Reaching the last row is the other way to ask for more, so it is tried as well as
        // loadMore(). The empty case has no last row: count() is unsigned, and 0 - 1 would wrap to
        // a huge index.
        if (view->source().count() > 0) {
            view->list()->select(view->source().count() - 1);
            view->list()->onSelect(view->source().count() - 1);
        }
        test::pumpPending();
        EXPECT_EQ(fake.requests().size(), asked) << c.name << ": the first page must not be fetched again";
        EXPECT_FALSE(view->statusText().Contains("more available")) << c.name;
        // The next case opens its own view in the same frame, so this one must not stay there
        // beside it.
        view->Destroy();
    }
}

// The guest's text is there straight after opening, with no reply to wait for, because nothing was
// asked. The poll has to respect that too, which is why its timer is run by hand.
TEST_F(FeedViewGui, GuestsAndEmptyFeedsGetTheirTexts) {
    auto* bookmarks = open(FeedKind::Bookmarks, "Bookmarks");
    EXPECT_EQ(bookmarks->statusText(), "Sign in to see this. Use File, Sign in.");
    timers.back()->expire(); // the poll
    test::pumpPending();
    EXPECT_TRUE(fake.requests().empty()) << "a guest's feed asks for nothing";

    answer("/feeds/all?limit=25", page({}, false));
    auto* latest = open(FeedKind::Latest);
    ASSERT_TRUE(settled(latest));
    EXPECT_EQ(latest->statusText(), "Nothing here yet");
    wxMenu menu;
    // With no row there is no selected voxlet, so the menu is left untouched and the caller learns
    // from the result that there is nothing to show.
    EXPECT_FALSE(latest->fillActions(menu));
    EXPECT_EQ(menu.GetMenuItemCount(), 0u);
}

TEST_F(FeedViewGui, LiveEventsRemoveAndRereadListedVoxlets) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A"), voxlet("b", "B"), voxlet("c", "C")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));

    // An id that isn't listed changes neither the rows nor the count in the status text.
    raise("voxlet.delete", "zz");
    EXPECT_EQ(view->source().count(), 3u);
    EXPECT_EQ(view->statusText(), "3 voxlets");
    raise("voxlet.delete", "b");
    EXPECT_EQ(view->source().count(), 2u);
    EXPECT_EQ(view->statusText(), "2 voxlets");

    // The update event carries only the id, so the view has to read the voxlet itself. With "b"
    // gone, "c" is now row 1, and its new title and 4 comments come from this answer.
    answer("/voxlets/c", json{{"data", voxlet("c", "C renamed", 4)}});
    raise("voxlet.update", "c");
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().items.back().title == "C renamed"; }));
    EXPECT_EQ(rowText(view, 1), "ana: C renamed, 4 comments, 0 reactions");
    raise("voxlet.update", "unlisted");
    test::pumpPending();
    EXPECT_EQ(requestsTo("/voxlets/unlisted"), 0u);

    // Two announcements of new voxlets within the delay cost one re-read; a listed one starts nothing.
    ManualTimer* newest = timers[0];
    raise("voxlet.new", "a");
    EXPECT_FALSE(newest->running());
    raise("voxlet.new", "n1");
    raise("voxlet.new", "n2");
    EXPECT_TRUE(newest->running());
    // Registered after the events but before the delay ends, so the re-read gets this page. The
    // list holds a and c; the page meets it at a, so n2 and n1 go in front, and c stays although
    // the page lacks it: 4 rows.
    answer("/feeds/all?limit=25", page({voxlet("n2", "N2"), voxlet("n1", "N1"), voxlet("a", "A")}, false));
    newest->expire();
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 4u; }));
    EXPECT_EQ(view->source().items.front().public_id, "n2");
    EXPECT_EQ(view->statusText(), "4 voxlets");
}

TEST_F(FeedViewGui, TheFocusedRowsAgeIsWordedAgainAsTimeGoesByWithoutMovingTheFocus) {
    test::ManualClock clock;
    // Posting times are worked out back from the manual clock, so the ages depend only on how far
    // the test advances it and not on how long the test takes to run.
    const auto posted = [&](std::chrono::seconds ago) { return format::isoTimestamp(clock.wallNow() - ago); };
    json first = voxlet("a", "Dawn on the canal");
    first["created_at"] = posted(std::chrono::seconds(60));
    json second = voxlet("b", "Book club");
    second["created_at"] = posted(std::chrono::minutes(40));
    answer("/feeds/all?limit=25", page({first, second}, false));
    auto* view = open(FeedKind::Latest, "Latest", &clock);
    ASSERT_TRUE(settled(view));
    wxWindow* list = view->focusTarget();
    list->SetFocus();
    // Focus arrives through the window system, not within SetFocus(), so the checks on the focused
    // row have to wait for it.
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == list && list->IsShownOnScreen(); }));
    test::pumpPending();
    ASSERT_EQ(a11y::focusedRow(list), 0);
    EXPECT_EQ(a11y::rowAccessibleName(list, 0),
              "ana: Dawn on the canal, 1 minute ago, 0 comments, 0 reactions");

    // The list stands while the minutes pass; each tick, the rows read their age of the moment,
    // with the focus where it was and no request made.
    const auto asked = fake.requests().size();
    const auto said = announcer.spoken.size();
    // Ages start at 1 and 40 minutes. After 25 minutes they are 26 and 65, after one more 27 and
    // 66, so the second row reads "about 1 hour ago" both times while the first changes at each
    // step.
    struct Step {
        std::chrono::minutes later;
        const char* focused;
        const char* below;
    };
    const Step steps[] = {{std::chrono::minutes(25), "26 minutes ago", "about 1 hour ago"},
                          {std::chrono::minutes(1), "27 minutes ago", "about 1 hour ago"}};
    for (const auto& step : steps) {
        clock.advance(step.later);
        // Advancing the clock tells nobody. This signal is what makes the rows word their age
        // again.
        kit::timePassed().emit();
        test::pumpPending();
        EXPECT_EQ(a11y::rowAccessibleName(list, 0),
                  std::string("ana: Dawn on the canal, ") + step.focused + ", 0 comments, 0 reactions");
        EXPECT_EQ(a11y::rowAccessibleName(list, 1),
                  std::string("ana: Book club, ") + step.below + ", 0 comments, 0 reactions");
        EXPECT_EQ(a11y::focusedRow(list), 0);
        EXPECT_EQ(wxWindow::FindFocus(), list);
    }
    EXPECT_EQ(fake.requests().size(), asked);
    EXPECT_EQ(announcer.spoken.size(), said) << "the program says nothing of it either";
}

/// Two workers, so a later request can be answered while an earlier one is held.
class FeedViewGuiTwoWorkers : public FeedViewGui {
protected:
    FeedViewGuiTwoWorkers() : FeedViewGui(2) {}
};

TEST_F(FeedViewGuiTwoWorkers, AConfirmedPublicFeedReadsTheNewestOnceAfterTheLoadOnItsWay) {
    // The first page is held on its way; its answer is the older one, taken when it was asked.
    std::promise<void> release;
    auto released = release.get_future().share();
    // A failed ASSERT returns from the test body at once. Without this destructor the worker would
    // wait for ever, and the pool.reset() in TearDown would never finish joining it.
    struct ReleaseAtEnd { // a failing step must not leave the worker held
        std::promise<void>& promise;
        bool given = false;
        void now() {
            // The test releases the load itself and the destructor runs later as well. A second
            // set_value() would throw, so only the first call gets through.
            if (!std::exchange(given, true))
                promise.set_value();
        }
        ~ReleaseAtEnd() { now(); }
    } releaseLoad{release};
    {
        std::lock_guard lock(mutex);
        // Only the first request waits. The gate is copied for each request, so the counter sits
        // behind a shared pointer to be common to the copies, and it is atomic because two workers
        // may call it at once.
        gate = [released, calls = std::make_shared<std::atomic<int>>(0)] {
            if ((*calls)++ == 0)
                released.wait();
        };
    }
    answer("/feeds/all?limit=25", page({voxlet("a", "A")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(test::pumpUntil([&] { return !fake.requests().empty(); }));
    answer("/feeds/all?limit=25", page({voxlet("n", "N"), voxlet("a", "A")}, false));

    // The subscription is confirmed while the page loads. A re-read answered first would be wiped
    // by the older page, so it waits for the load. The other worker answers a later call in order:
    // once that call's reply is in, a re-read asked for now would have been merged.
    realtimeService.confirmed.emit("game:1");
    realtimeService.confirmed.emit(realtime::kPublicFeedChannel);
    bool later = false;
    api.call<json>(sdk::makeRequest("GET", "/later"), CancelToken(), [&](Result<json>) { later = true; });
    ASSERT_TRUE(test::pumpUntil([&] { return later; }));
    EXPECT_EQ(requestsTo("/feeds/all?limit=25"), 1u);
    EXPECT_EQ(view->source().count(), 0u);
    // The held page brings only "a"; the re-read that waited for it then brings "n" and "a". That
    // makes 2 rows and 2 requests for the first page.
    releaseLoad.now();
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 2u; })) << view->statusText();
    EXPECT_EQ(view->source().items.front().public_id, "n");
    EXPECT_EQ(requestsTo("/feeds/all?limit=25"), 2u);
    EXPECT_FALSE(timers[0]->running()) << "no delay: nothing announced a voxlet";

    // Every later confirmation (a reconnection) reads once more; kinds that take no new voxlets live
    // and other channels read nothing.
    answer("/feeds/all?limit=25", page({voxlet("m", "M"), voxlet("n", "N"), voxlet("a", "A")}, false));
    realtimeService.confirmed.emit(realtime::kPublicFeedChannel);
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 3u; }));
    answer("/feeds/popular?limit=25", page({voxlet("a", "A")}, false));
    auto* popular = open(FeedKind::Popular, "Popular");
    ASSERT_TRUE(settled(popular));
    // The Latest view is still open beside Popular. The user channel moves neither; the public one
    // makes Latest read for the fourth time (load, re-read, reconnection, this one), while Popular
    // stays at its single load.
    realtimeService.confirmed.emit("user:u1");
    realtimeService.confirmed.emit(realtime::kPublicFeedChannel);
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/feeds/all?limit=25") == 4u; }));
    later = false;
    // This call gives a wrongly started read time to show up before the counts are checked.
    api.call<json>(sdk::makeRequest("GET", "/later"), CancelToken(), [&](Result<json>) { later = true; });
    ASSERT_TRUE(test::pumpUntil([&] { return later; }));
    EXPECT_EQ(requestsTo("/feeds/all?limit=25"), 4u);
    EXPECT_EQ(requestsTo("/feeds/popular?limit=25"), 1u);
}

TEST_F(FeedViewGui, ChangesToldByOtherScreensReachTheRows) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A"), voxlet("b", "B")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));

    // A copy of the listed voxlet with one field changed. Signals run their handlers at once, so
    // the row can be read straight after the emit.
    sdk::models::Voxlet changed = view->source().items[1];
    changed.comment_count = 9;
    context.voxletChanged.emit(changed);
    EXPECT_EQ(rowText(view, 1), "ana: B, 9 comments, 0 reactions");

    // A page that knows the voxlet only by its id tells its reaction, then its bookmark, over an
    // otherwise empty copy: the row keeps its author, title and counts and takes only the change.
    sdk::models::Voxlet byId;
    byId.public_id = "b";
    format::applyMyReaction(byId, std::string("like"));
    context.voxletChanged.emit(byId);
    EXPECT_EQ(rowText(view, 1), "ana: B, 9 comments, 1 reaction");
    // The same copy still carries the reaction told a moment ago. Telling it again must not count
    // it twice, so the row stays at 1 reaction; taking it back below brings it to 0.
    byId.is_bookmarked = true;
    context.voxletChanged.emit(byId);
    EXPECT_EQ(rowText(view, 1), "ana: B, 9 comments, 1 reaction");
    EXPECT_TRUE(view->source().items[1].is_bookmarked);
    format::applyMyReaction(byId, std::nullopt);
    context.voxletChanged.emit(byId);
    EXPECT_EQ(rowText(view, 1), "ana: B, 9 comments, 0 reactions");

    context.voxletRemoved.emit("a");
    EXPECT_EQ(view->source().count(), 1u);
    EXPECT_EQ(view->statusText(), "1 voxlet");
}

TEST_F(FeedViewGui, ThePollMergesOnlyWhenIdleAndShown) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));
    ManualTimer* poll = timers[1];
    EXPECT_TRUE(poll->running());

    // The list holds "a" and this page holds x and y. With no voxlet in common, others may lie
    // between them, so the view only says that there are new ones.
    answer("/feeds/all?limit=25", page({voxlet("x", "X"), voxlet("y", "Y")}, false));
    poll->fire();
    ASSERT_TRUE(test::pumpUntil([&] { return view->statusText() == "New voxlets. Press F5 to show them."; }));
    EXPECT_EQ(view->source().count(), 1u) << "a page with no listed voxlet may leave a gap: nothing goes in";

    // The poll timer is still run by hand after this, so it is the view's own check on being shown
    // that has to stop the request.
    view->Hide();
    const auto asked = fake.requests().size();
    poll->fire();
    test::pumpPending();
    EXPECT_EQ(fake.requests().size(), asked) << "a hidden feed does not poll";
}

TEST_F(FeedViewGui, TheMenuOffersTheActionsOfTheSelectedVoxlet) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A"), voxlet("b", "B")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));
    // The first row is selected by the load itself, so the menu has a voxlet to act on before the
    // user moves.
    ASSERT_EQ(view->selectedVoxlet()->public_id, "a");

    wxMenu menu;
    ASSERT_TRUE(view->fillActions(menu));
    std::vector<wxString> labels;
    for (auto* item : menu.GetMenuItems())
        labels.push_back(item->GetItemLabel());
    // The labels are compared whole and in order, with the access key after "&" and the shortcut
    // after the tab, so a change to either one shows up here.
    const std::vector<wxString> expected{"&Play\tSpace",        "Play all &from here", "&Open\tEnter",
                                         "&Transcript\tCtrl+T", "&Bookmark",           "Copy &link",
                                         "&View profile"};
    EXPECT_EQ(labels, expected) << "a guest gets no reactions and none of the member's voxlet items";

    // Reversing gives b, a. The selection has to move from row 0 to row 1 to stay on "a".
    view->toggleOrder();
    EXPECT_EQ(view->selectedVoxlet()->public_id, "a") << "the selection follows its voxlet";
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(1));
}

TEST_F(FeedViewGui, ButtonsAndLoadingTextsReadTheSameInEveryLocale) {
    answer("/feeds/all?limit=25", page({voxlet("a", "A")}, true, "c1"));
    answer("/feeds/all?cursor=c1&limit=25", page({voxlet("b", "B")}, false));
    for (const char* name : test::kLabelLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        // A locale that couldn't be set on this machine is passed over, since running under the
        // previous one would prove nothing.
        if (!locale.ok())
            continue;
        // Answers are handled only when events are pumped, so the loading text is still there to
        // read on the next line, however fast the worker is.
        auto* view = open(FeedKind::Latest);
        EXPECT_EQ(utf8(view->statusText()), "Loading…") << "read before any answer is handled";
        std::vector<std::string> buttons;
        for (auto* child : view->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child))
                buttons.push_back(utf8(b->GetLabel()));
        EXPECT_EQ(buttons, (std::vector<std::string>{"Actions…", "Load more"}));
        ASSERT_TRUE(settled(view));
        view->loadMore();
        EXPECT_EQ(utf8(view->statusText()), "Loading more…");
        ASSERT_TRUE(settled(view));
        view->Destroy();
        test::pumpPending();
    }
}

TEST_F(FeedViewGui, AReplyAfterTheViewClosedIsDropped) {
    std::promise<void> release;
    auto released = release.get_future().share();
    {
        std::lock_guard lock(mutex);
        // Holds every request, not only the first. Once the promise is set, the shared future is
        // ready for good, so the later call below passes straight through.
        gate = [released] { released.wait(); };
    }
    // A failure would be spoken, so a reply that reached the closed view would show.
    answer("/feeds/all?limit=25", json{{"error", {{"message", "Too late"}}}}, 503);
    auto* view = open(FeedKind::Latest);
    EXPECT_TRUE(view->loading());
    ASSERT_TRUE(test::pumpUntil([&] { return !fake.requests().empty(); }));
    // The view has to be gone before the worker is let go; otherwise the reply could still reach
    // it.
    view->Destroy();
    test::pumpPending();
    release.set_value();
    // One worker answers in order: once a later call's reply is in, the closed view's was dropped.
    bool later = false;
    api.call<json>(sdk::makeRequest("GET", "/feeds/all"), CancelToken(), [&](Result<json>) { later = true; });
    ASSERT_TRUE(test::pumpUntil([&] { return later; }));
    EXPECT_TRUE(announcer.spoken.empty());
}

TEST_F(FeedViewGui, TheListKeysPlayRefreshAndPage) {
    // Must be written before the view opens, as that is when the order is read. The service sends
    // a, b with the newest first, so the rows stand as b, a.
    config->Write("/Feeds/Reversed/Latest", true);
    answer("/feeds/all?limit=25", page({voxlet("a", "A"), voxlet("b", "B")}, true, "c1"));
    answer("/feeds/all?cursor=c1&limit=25", page({voxlet("c", "C")}, false));
    auto* view = open(FeedKind::Latest);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view->source().key(0), "b") << "the stored order is read: oldest first";

    // Calls the list's key handler directly. True means that the key was used up; false leaves it
    // to the list's normal handling, as for Up, which both asks for more and moves.
    auto press = [&](int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        return view->list()->onKey(event);
    };
    view->list()->select(1);
    EXPECT_TRUE(press(WXK_SPACE));
    ASSERT_TRUE(controller.currentVoxlet());
    EXPECT_EQ(controller.currentVoxlet()->public_id, "a");
    EXPECT_FALSE(press(WXK_SPACE, wxMOD_CONTROL));

    view->list()->select(0);
    EXPECT_FALSE(press(WXK_UP)) << "Up still moves the list";
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(requestsTo("/feeds/all?cursor=c1&limit=25"), 1u) << "Up on the oldest row asks for more";
    // The older page adds "c" above "b" in this order. The rows become c, b, a, so the selection
    // has to go from row 0 to row 1 to stay on "b".
    EXPECT_EQ(view->source().count(), 3u);
    EXPECT_EQ(view->selectedVoxlet()->public_id, "b") << "the selection stays on its voxlet";

    // The refresh drops "c", which came from the second page, and asks for the first page a second
    // time: back to 2 rows.
    EXPECT_TRUE(press(WXK_F5));
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(requestsTo("/feeds/all?limit=25"), 2u);
    EXPECT_EQ(view->source().count(), 2u) << "a refresh starts from the first page";
}

TEST_F(FeedViewGui, BookmarksOpenOnTheStackAndPagesLeadToTheirFeed) {
    auto* stack = new kit::ViewStack(frame);
    frame->GetSizer()->Add(stack, 1, wxEXPAND);
    auto* home = new FeedsView(stack, context);
    home->init();
    stack->reset(home);
    // openBookmarks() finds the stack through the context, so it must be set before that call.
    context.stack = stack;
    EXPECT_EQ(feedViewOf(home), home->current());

    openBookmarks(context);
    // feedViewOf() accepts more than one kind of page: for the home page it gives the feed shown
    // now, for the bookmarks page that page's feed, and for a window without a feed null.
    auto* bookmarks = feedViewOf(stack->top());
    ASSERT_NE(bookmarks, nullptr);
    EXPECT_EQ(bookmarks->kind(), FeedKind::Bookmarks);
    EXPECT_EQ(bookmarks->title(), "Bookmarks");
    EXPECT_EQ(bookmarks->statusText(), "Sign in to see this. Use File, Sign in.");
    EXPECT_EQ(feedViewOf(frame), nullptr);
    // The stack is destroyed with the frame in TearDown, while the context lives on until the
    // fixture ends, so the pointer is cleared first.
    context.stack = nullptr;
}

} // namespace
} // namespace sonvela::ui
