// The account page's setting rows without controls: the debounce, one save in flight with the
// newest value kept, a failure putting the last saved value back, the values a page closing sends,
// and how each kind of control reads and shows a value.

#include "support/log_capture.h"
#include "ui/settings/account_row.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui::settings {
namespace {

using format::SettingKind;
using nlohmann::json;

/// A control that just holds what it shows; `gone` stands for a destroyed window.
struct PlainControl final : RowControl {
    // Shared so that a test can still read and change what is shown after the control itself has
    // moved into the row.
    std::shared_ptr<ControlState> state = std::make_shared<ControlState>();
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
    std::optional<ControlState> shown() const override {
        if (*gone)
            return std::nullopt;
        return *state;
    }
    // Replaces the state without calling changed(), so a value put back by the row does not look
    // like an edit by the user.
    void show(const ControlState& next) override { *state = next; }
};

/// Keeps every save until the test answers it; posts are listed.
struct QueueSaver final : RowSaver {
    // A save waiting for its answer. The callback is kept here uncalled, which is how a test holds
    // a save in flight for as long as it needs.
    struct Sent {
        sdk::Request request;
        json value;
        std::function<void(Result<json>)> done;
    };
    std::deque<Sent> inFlight;
    // A history that answering does not shrink, unlike inFlight, so tests can count saves after
    // they are done.
    std::vector<sdk::Request> sentRequests;
    // Requests handed over without a callback, the way a closing row sends its value; they stay
    // apart from sentRequests so a test can tell the two routes apart.
    std::vector<sdk::Request> posted;

    Result<sdk::Request> request(const format::SettingRow& row, const json& value) override {
        auto request = sdk::makeRequest("PUT", "/settings/" + row.key);
        request.body = json{{"value", value}};
        return request;
    }
    void send(sdk::Request request, const format::SettingRow&, json sent,
              std::function<void(Result<json>)> done) override {
        // The copy comes first because the next line moves the request away.
        sentRequests.push_back(request);
        inFlight.push_back({std::move(request), std::move(sent), std::move(done)});
    }
    void post(sdk::Request request) override { posted.push_back(std::move(request)); }

    /// Answers the oldest save with what it sent, or with `confirmed`.
    void confirm(std::optional<json> confirmed = std::nullopt) {
        // Needs a save in flight, as front() on an empty queue is undefined. The entry is taken
        // out before its callback runs, because the callback may start a follow-up save that lands
        // in this same queue.
        auto next = std::move(inFlight.front());
        inFlight.pop_front();
        next.done(confirmed ? *confirmed : next.value);
    }
    void fail(const std::string& message) {
        auto next = std::move(inFlight.front());
        inFlight.pop_front();
        // The message is the part the row repeats to the user and in the log.
        next.done(Error{500, "server", message, {}});
    }
};

/// A one-shot timer the test fires.
struct HandTimer final : ViewTimer {
    std::function<void()> fire;
    bool isRunning = false;
    // The interval is ignored and starting again changes nothing while running, so many restarts
    // still end in one expire().
    void start(std::chrono::milliseconds, bool) override { isRunning = true; }
    void stop() override { isRunning = false; }
    bool running() const override { return isRunning; }
    void expire() {
        // Cleared before the callback, as a one-shot timer would be: the callback sees a stopped
        // timer, and if it starts the timer again that is not overwritten afterwards.
        isRunning = false;
        fire();
    }
};

// Builds a row with the same key and title for every kind. Sliders also get the range 0 to 60 and
// choices get three options, which the normalising test relies on.
format::SettingRow settingRow(SettingKind kind, json value) {
    format::SettingRow row;
    row.key = "playback.skip";
    row.title = "Skip length";
    row.kind = kind;
    row.value = std::move(value);
    if (kind == SettingKind::Slider) {
        row.min = 0;
        row.max = 60;
    }
    if (kind == SettingKind::Choice)
        row.options = {"everyone", "followers", "nobody"};
    return row;
}

// One row wired to the test doubles. The callbacks capture this, so a fixture must stay where it
// was built. The row is declared last and so destroyed first, while the saver and the results it
// may still reach are alive.
struct Fixture {
    std::shared_ptr<QueueSaver> saver = std::make_shared<QueueSaver>();
    PlainControl* control = nullptr;
    std::shared_ptr<ControlState> shown;
    std::shared_ptr<bool> controlGone;
    // Not owned: it points at the timer handed out by the factory and must not be used once the
    // row is gone.
    HandTimer* timer = nullptr;
    std::vector<std::pair<std::string, bool>> results;
    std::unique_ptr<AccountRow> row;

    explicit Fixture(format::SettingRow setting) {
        auto plain = std::make_unique<PlainControl>();
        control = plain.get();
        // The shared pointers are copied before the control is moved into the row, so they outlive
        // it.
        shown = plain->state;
        controlGone = plain->gone;
        RowTimerFactory timers = [this](std::function<void()> onFire) {
            auto made = std::make_unique<HandTimer>();
            made->fire = std::move(onFire);
            timer = made.get();
            return made;
        };
        row = std::make_unique<AccountRow>(
            std::move(setting), std::move(plain), saver, timers,
            [this](const std::string& text, bool interrupt) { results.emplace_back(text, interrupt); });
    }
    // Acts like a user moving the slider: the control changes first and the row is told after,
    // because the row reads the new value from the control.
    void slide(int position) {
        shown->position = position;
        row->changed();
    }
    void toggle() {
        shown->checked = !shown->checked;
        row->changed();
    }
    // Covers saves made through send(); values posted by a closing row are not in here.
    std::vector<json> sentValues() const {
        std::vector<json> values;
        for (const auto& request : saver->sentRequests)
            values.push_back(request.body->at("value"));
        return values;
    }
};

TEST(AccountRow, FiveSliderStepsWithinTheDebounceSendOnePutWithTheLastValue) {
    Fixture f(settingRow(SettingKind::Slider, 10));
    // Five changes while the timer runs. The value is read when it expires, so 11 to 14 are never
    // sent and 15 is.
    for (int step = 11; step <= 15; ++step)
        f.slide(step);
    EXPECT_TRUE(f.timer->running());
    EXPECT_TRUE(f.saver->sentRequests.empty()) << "nothing goes before the debounce ends";
    f.timer->expire();
    ASSERT_EQ(f.saver->sentRequests.size(), 1u);
    EXPECT_EQ(f.saver->sentRequests[0].method, "PUT");
    EXPECT_EQ(f.sentValues(), std::vector<json>{15});
    f.saver->confirm();
    EXPECT_EQ(f.row->lastSaved(), 15);
    ASSERT_EQ(f.results.size(), 1u);
    // The flag is false for a success and true for a failure, so only the failure asks to
    // interrupt.
    EXPECT_EQ(f.results[0], std::make_pair(std::string("Skip length saved"), false));
}

TEST(AccountRow, ChangesDuringASaveSendOnlyTheNewestValueOnceItDiffers) {
    struct Case {
        const char* name;
        int togglesDuringSave;
        std::vector<json> sent;
    };
    // The first toggle sends true, and the later ones start from there: two end on true again,
    // which is already being saved, while one or three end on false and need a second save.
    const std::vector<Case> cases{
        {"A then B then A again: back to the value being saved", 2, {true}},
        {"one more change: exactly one more save after the answer", 1, {true, false}},
        {"three more: the newest value wins", 3, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(settingRow(SettingKind::Toggle, false));
        f.toggle();
        // A toggle is sent at once, without waiting for the timer.
        ASSERT_EQ(f.saver->inFlight.size(), 1u);
        for (int i = 0; i < c.togglesDuringSave; ++i)
            f.toggle();
        EXPECT_EQ(f.saver->sentRequests.size(), 1u) << "one save in flight at a time";
        f.saver->confirm();
        // Answering a save may start the next one, so this runs until the row has nothing more to
        // send.
        while (!f.saver->inFlight.empty())
            f.saver->confirm();
        EXPECT_EQ(f.sentValues(), c.sent);
        EXPECT_FALSE(f.row->saving());
        EXPECT_EQ(f.row->lastSaved(), f.shown->checked);
    }
}

TEST(AccountRow, AFailedSaveRestoresTheLastSavedValueAndSaysWhy) {
    // Created before the failure so that the line logged for it is captured.
    test::LogCapture log;
    Fixture f(settingRow(SettingKind::Toggle, false));
    f.toggle();
    f.toggle(); // a pending value, dropped by the failure
    // Leaves the box ticked, so finding it clear after the failure proves that the row put the
    // saved value back.
    f.toggle();
    f.saver->fail("The server is busy.");
    EXPECT_FALSE(f.shown->checked) << "the checkbox flips back";
    EXPECT_EQ(f.row->lastSaved(), false);
    EXPECT_TRUE(f.saver->inFlight.empty()) << "the pending value is not sent";
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0],
              std::make_pair(std::string("Couldn't save Skip length: The server is busy."), true));
    EXPECT_TRUE(log.contains("settings: playback.skip not saved (The server is busy.)"));
}

TEST(AccountRow, TheServiceValueIsShownUnlessTheUserMovedOn) {
    {
        Fixture f(settingRow(SettingKind::Number, 5));
        f.shown->text = "500";
        // Committing a number sends it straight away, with no timer to expire.
        f.row->commit();
        f.saver->confirm(json(100)); // clamped by the service
        // The text still shows the 500 that was sent, so the confirmed value may replace it.
        EXPECT_EQ(f.shown->text, "100");
        EXPECT_EQ(f.row->lastSaved(), 100);
    }
    {
        Fixture f(settingRow(SettingKind::Number, 5));
        f.shown->text = "500";
        f.row->commit();
        f.shown->text = "7"; // typed, not yet committed
        f.saver->confirm(json(100));
        // The text no longer matches what was sent, so the answer must not overwrite what is being
        // typed.
        EXPECT_EQ(f.shown->text, "7");
    }
}

TEST(AccountRow, APageGoneDuringTheDebounceOrASaveStillSendsItsValue) {
    {
        SCOPED_TRACE("inside the debounce");
        Fixture f(settingRow(SettingKind::Slider, 10));
        f.slide(30);
        // Held separately because the saver has to be inspected and answered after the row is
        // gone.
        auto saver = f.saver;
        f.row.reset();
        EXPECT_TRUE(saver->sentRequests.empty());
        // Destroying the row posts the waiting value at once, since the timer can no longer do it.
        ASSERT_EQ(saver->posted.size(), 1u);
        EXPECT_EQ(saver->posted[0].body->at("value"), 30);
    }
    {
        SCOPED_TRACE("during a save, with a newer value");
        Fixture f(settingRow(SettingKind::Slider, 10));
        f.slide(20);
        f.timer->expire();
        f.slide(40);
        auto saver = f.saver;
        f.row.reset();
        EXPECT_TRUE(saver->posted.empty()) << "the follow-up waits for the save in flight";
        // The callback now runs with no row left, so it has to work from what it kept itself. It
        // finds 40 newer than the confirmed 20 and posts it.
        saver->confirm();
        ASSERT_EQ(saver->posted.size(), 1u);
        EXPECT_EQ(saver->posted[0].body->at("value"), 40);
        EXPECT_TRUE(f.results.empty()) << "a late answer reaches no row and says nothing";
    }
    {
        SCOPED_TRACE("during a save of the value shown");
        Fixture f(settingRow(SettingKind::Slider, 10));
        f.slide(20);
        f.timer->expire();
        auto saver = f.saver;
        f.row.reset();
        // The value shown was the one being saved, so there is nothing newer to post, and a failed
        // save is not tried again.
        saver->fail("gone");
        EXPECT_TRUE(saver->posted.empty());
        EXPECT_TRUE(f.results.empty());
    }
    {
        SCOPED_TRACE("a control already destroyed");
        Fixture f(settingRow(SettingKind::Slider, 10));
        f.slide(20);
        *f.controlGone = true;
        auto saver = f.saver;
        // The debounce still holds a change, but a destroyed control has no value to read, so
        // nothing is posted.
        f.row.reset();
        EXPECT_TRUE(saver->posted.empty());
    }
}

TEST(AccountRow, NumberRowsSendOnlyWholeFiniteNumbers) {
    struct Case {
        const char* typed;
        std::optional<json> sent;
    };
    // The whole text must be a number once spaces around it are dropped, so "12abc" is refused
    // while "2.5" passes. "1e3" is sent as the integer 1000. "5" is valid but equals the saved
    // value, so it needs no save.
    const std::vector<Case> cases{
        {"12", json(12)},        {" 12 ", json(12)}, {"1e3", json(1000)},   {"2.5", json(2.5)},
        {"12abc", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt}, {"5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Fixture f(settingRow(SettingKind::Number, 5));
        f.shown->text = c.typed;
        f.row->commit();
        if (!c.sent) {
            EXPECT_TRUE(f.saver->sentRequests.empty());
            EXPECT_EQ(f.shown->text, c.typed) << "the typed text stays";
            continue;
        }
        ASSERT_EQ(f.saver->sentRequests.size(), 1u);
        const auto& value = f.saver->sentRequests[0].body->at("value");
        EXPECT_EQ(value, *c.sent);
        // JSON equality treats 12 and 12.0 as equal, so the stored number type needs its own
        // check.
        EXPECT_EQ(value.is_number_float(), c.sent->is_number_float());
    }
}

// The saved value is adjusted to what the control can show. If it stayed at 12.5 while the slider
// shows 13, a commit without any edit would look like a change and be sent.
TEST(AccountRow, ValuesAControlCannotShowAreNormalisedWithoutASave) {
    struct Case {
        const char* name;
        format::SettingRow row;
        json lastSaved;
        ControlState shown;
    };
    auto choice = settingRow(SettingKind::Choice, "strangers");
    auto fraction = settingRow(SettingKind::Slider, 12.5);
    auto high = settingRow(SettingKind::Slider, 900);
    auto nothing = settingRow(SettingKind::Slider, nullptr);
    auto number = settingRow(SettingKind::Number, 5.0);
    auto text = settingRow(SettingKind::Text, false);
    auto toggle = settingRow(SettingKind::Toggle, "yes");
    // The second value of the expected state is the selected option, -1 for kinds without a list;
    // the third is the slider position. A number keeps its text as "5.0" and still counts as equal
    // to 5.
    const std::vector<Case> cases{
        {"an option not in the list shows the first", choice, "everyone", {false, 0, 0, ""}},
        {"a fraction on a slider rounds half away from zero", fraction, 13, {false, -1, 13, ""}},
        {"a slider stops at its maximum", high, 60, {false, -1, 60, ""}},
        {"no value puts a slider at its minimum", nothing, 0, {false, -1, 0, ""}},
        {"a number box shows compact JSON", number, 5, {false, -1, 0, "5.0"}},
        {"false in a text box is empty text", text, "", {false, -1, 0, ""}},
        {"only true ticks a checkbox", toggle, false, {false, -1, 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.row);
        EXPECT_TRUE(sameValue(f.row->lastSaved(), c.lastSaved)) << f.row->lastSaved().dump();
        EXPECT_EQ(*f.shown, c.shown);
        // Commits an untouched control, which must compare equal to the saved value and send
        // nothing.
        f.row->commit();
        EXPECT_TRUE(f.saver->sentRequests.empty());
    }
}

TEST(AccountRow, ValuesCompareStructurallyAndNumbersByValue) {
    struct Case {
        json a;
        json b;
        bool same;
    };
    // Numbers match across integer and floating types, also inside objects, but a string never
    // equals a number and null is not false. The largest unsigned 64-bit value is set against -1
    // because casting it to signed would make the two equal.
    const std::vector<Case> cases{
        {5, 5.0, true},
        {json::parse("5"), json::parse("5.0"), true},
        {5, 5.5, false},
        {json::parse("18446744073709551615"), -1, false},
        {json::parse("3"), json(3u), true},
        {"5", 5, false},
        {json{{"a", 1}}, json{{"a", 1.0}}, true},
        {json::array({1, 2}), json::array({1, 2, 3}), false},
        {nullptr, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameValue(c.a, c.b), c.same) << c.a.dump() << " vs " << c.b.dump();
}

} // namespace
} // namespace sonvela::ui::settings
