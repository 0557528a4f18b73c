// The game table screen's own rules under Xvfb, over a scripted service: choosing pieces and
// sending them, an action's moves in a menu on its button, a hosted table that waits for its host,
// the focus when a zone or a button goes, names and tips set only when they change, the options
// menu's questions, and a table that fails to open.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "games/move_input.h"
#include "games/table_session.h"
#include "kit/view_stack.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "support/fake_http_transport.h"
#include "support/log_capture.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/games/game_table_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/weakref.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace sonvela::ui {
namespace {

using feedtest::ManualTimer;
using nlohmann::json;

// Runs GameTableView in a real window while the world around it is scripted: fake answers the HTTP
// requests, and the seams replace timers, questions, popups and sounds. A test sets the table with
// serve, builds the page with open or openShown, acts through key and click, and waits with
// pumpUntil, because answers are made on a worker thread and come back through the event loop.
// timers[0] holds speech until flush lets it out, and timers[1] is the view's regular tick. What
// the view did is gathered in sent, questions, anchors, menuLabels and announcer.spoken.
constexpr const char* kApi = "https://api.example.com";

// Copies the text out of utf8_str's temporary buffer, so the result outlives it.
std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

json piece(const std::string& id, const std::string& label, bool selectable = true) {
    return {{"id", id}, {"kind", "card"}, {"label", label}, {"selectable", selectable}};
}

json seat(int n, const std::string& name, const std::string& user, bool you = false) {
    return {{"seat", n}, {"name", name}, {"user", {{"id", user}}}, {"is_you", you}, {"label", name}};
}

/// A table of two zones: the member's hand, of which two cards are discarded together, and an
/// empty pile that takes no input.
json handView() {
    // discard takes exactly two pieces, as min and max are both 2, and "Four" is the card that
    // cannot be chosen. bid names no zone but carries finished bodies: picking "Pass" sends type
    // "bid" with n 0. Positions matter, since tests reach for actions[1] as the bid and zones[0]
    // as the hand.
    return {{"status", "playing"},
            {"prompt", {{"key", "discard"}, {"text", "Discard two cards."}, {"focus", true}}},
            {"seats", {seat(1, "River", "u-river", true), seat(2, "Mina", "u-mina")}},
            {"zones",
             {{{"id", "hand"},
               {"label", "Your hand"},
               {"pieces",
                {piece("a", "Ace"), piece("b", "Two"), piece("c", "Three"), piece("d", "Four", false)}}},
              {{"id", "pile"}, {"label", "Pile"}, {"pieces", json::array()}}}},
            {"actions",
             {{{"id", "discard"},
               {"label", "Discard"},
               {"kind", "select_pieces"},
               {"constraints", {{"zone", "hand"}, {"min", 2}, {"max", 2}}}},
              {{"id", "bid"},
               {"label", "Bid"},
               {"kind", "button"},
               {"moves",
                {{{"label", "One & two"}, {"body", {{"type", "bid"}, {"n", 12}}}},
                 {{"label", "Pass"}, {"body", {{"type", "bid"}, {"n", 0}}}}}}}}},
            {"aside", json::array()}};
}

// Wraps a view as the service's answer for a whole table. The status is copied out of the view
// before the view is moved in, which is sound because a braced list is evaluated from left to
// right; swapping those entries would read a moved-from value. Mina is the creator, so River, the
// member in these tests, is not.
json stateOf(json view, std::int64_t seq = 5) {
    return {{"data",
             {{"table",
               {{"public_id", "T1"},
                {"game_key", "hearts"},
                {"name", "Hearts"},
                {"status", view.value("status", "playing")},
                {"venue", {{"type", "conversation"}}},
                {"created_by", {{"id", "u-mina"}, {"name", "Mina"}}}}},
              {"seq", seq},
              {"view", std::move(view)},
              {"recent", json::array()}}}};
}

// mutex guards what the worker thread shares with the test: table, posts, sent, seq and
// holdingTable. Tests change them through serve, holdTable and releaseTable, or take the lock
// themselves, as they do for posts.
class GameTableRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    void SetUp() override {
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        // Set returns the config that was in place. TearDown puts that one back and deletes what
        // Set returns then, which is this test's own, so settings do not leak into the next test.
        previous = wxConfigBase::Set(config);
        // Runs with the mutex held. A POST is recorded and answered with 200, a path under table
        // T1 gets what serve last set, and whatever else is asked for gets a 404.
        fake.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            std::unique_lock lock(mutex);
            const std::string path = r.url.substr(std::string(kApi).size());
            std::pair<int, json> reply{404, json{{"error", {{"message", "Not here"}}}}};
            if (r.method == "POST") {
                // With exceptions switched off, a body that is not JSON becomes a discarded value
                // instead of throwing on the worker thread.
                sent.push_back({path, json::parse(r.body, nullptr, false)});
                // The table as it was, one step on.
                reply = {200, json{{"data",
                                    {{"seq", ++seq},
                                     {"view", table.second["data"]["view"]},
                                     {"events", json::array()}}}}};
                // A reply scripted for this path replaces the usual one. The request has already
                // been recorded and seq has already moved on by then.
                if (auto it = posts.find(path); it != posts.end())
                    reply = it->second;
            } else if (path.rfind("/games/tables/T1", 0) == 0) {
                // Waiting gives the mutex up, so the test can still call serve or releaseTable
                // meanwhile. The table is copied after the wait, so a change made during the hold
                // is what gets answered.
                tableReleased.wait(lock, [this] { return !holdingTable; });
                reply = table;
            }
            return http::HttpResponse{reply.first, {}, reply.second.dump(), r.url};
        });
        context.announcer = &announcer;
        context.api = &api;
        standIns.fill(context);
        frame = frametest::showStackFrame("table", page);
        // page is null until showStackFrame fills it in, so the stack can be handed over no
        // earlier than here.
        context.stack = page->stack;
    }

    void TearDown() override {
        // The release comes first, because a worker still waiting in the table handler would keep
        // the pool from ending. The last pump runs what CallAfter has queued while the fixture's
        // fields still exist.
        releaseTable();
        frametest::closeFrame(frame);
        api.shutdown();
        pool.reset();
        test::pumpPending();
        delete wxConfigBase::Set(previous);
    }

    // Changes the script and nothing else: an open view learns of it with its next request, so
    // tests call reload afterwards.
    void serve(json state, int status = 200) {
        std::lock_guard lock(mutex);
        table = {status, std::move(state)};
    }
    /// Holds the table's answers back until releaseTable.
    void holdTable() {
        std::lock_guard lock(mutex);
        holdingTable = true;
    }
    void releaseTable() {
        {
            // The lock is dropped before the notification, so the woken worker can take the mutex
            // straight away.
            std::lock_guard lock(mutex);
            holdingTable = false;
        }
        tableReleased.notify_all();
    }
    // Hands out a copy, since the worker may append to sent while the caller is still comparing.
    std::vector<std::pair<std::string, json>> posted() {
        std::lock_guard lock(mutex);
        return sent;
    }

    GameTableView* open(GameTableView::Host host = {}) {
        // Forgets the timers of an earlier view, so that indexes 0 and 1 mean those of the view
        // opened now.
        timers.clear();
        GameTableView::Seams seams;
        seams.timers = feedtest::manualTimers(timers);
        seams.watched = [this] { return watched; };
        // The question is noted before the hook runs, and answer is read after it. A hook can
        // therefore remove the view in the middle of its own question, as may happen in a real
        // dialog's event loop.
        seams.ask = [this](wxWindow*, const kit::QuestionOptions& q) {
            questions.push_back(utf8(q.title) + " / " + utf8(q.message));
            if (questionHook)
                questionHook();
            return answer;
        };
        // Stands in for the open menu: the labels are copied and onMenu makes its choice before
        // this returns, so nothing here depends on the menu living longer. A test must set onMenu
        // before the click that opens the menu.
        seams.popup = [this](wxWindow* anchor, wxMenu& menu) {
            anchors.push_back(anchor);
            menuLabels.clear();
            for (auto* item : menu.GetMenuItems()) {
                const std::string label = utf8(item->GetItemLabel());
                // A label without a tab gives npos, and substr then keeps it whole. A separator
                // comes out as an empty label.
                menuLabels.push_back(label.substr(0, label.find('\t'))); // the key shown beside it aside
            }
            if (onMenu)
                onMenu(menu);
        };
        GameSoundPorts sounds;
        sounds.timers = feedtest::manualTimers(soundTimers);
        sounds.bank = &bank;
        // Notes which entry was asked for and returns nothing to play, so a test can check the
        // sound by name.
        sounds.readEntry = [this](const std::string& entry) -> std::optional<std::vector<uint8_t>> {
            played.push_back(entry);
            return std::nullopt;
        };
        seams.sounds = std::move(sounds);
        // A bare pointer is enough, because a wx window belongs to its parent, here the stack.
        auto* view =
            new GameTableView(context.stack, context, "T1", "Table", std::move(host), std::move(seams));
        view->init();
        context.stack->push(view);
        frame->Layout();
        return view;
    }
    GameTableView* openShown(GameTableView::Host host = {}) {
        auto* view = open(std::move(host));
        // EXPECT and not ASSERT, since a fatal gtest check cannot be used in a function that
        // returns a value. On failure the caller gets a view without its hand.
        EXPECT_TRUE(test::pumpUntil([&] { return view->zoneList("hand") != nullptr; }));
        // The prompt has the focus when the page opens, so it was read; later tests start afresh.
        flush();
        announcer.spoken.clear();
        return view;
    }
    // Does nothing when no speech is waiting, so a test can also flush to show that nothing was
    // pending.
    void flush() {
        if (!timers.empty() && timers[0]->running())
            timers[0]->expire();
    }
    void tick() { timers.at(1)->expire(); }
    std::string lastSpoken() {
        return announcer.spoken.empty() ? std::string() : announcer.spoken.back().text;
    }
    /// A key pressed on a zone's list, as its key callback receives it; false when the list let it go.
    static bool key(kit::VirtualList* list, int code, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        // Calls the callback directly, so the native list never sees the key. If the selection
        // moves, the view moved it.
        return list->onKey(event);
    }
    // Reads column 0 through the control's own model, so it shows what the control was given. A
    // control or model of another kind gives an empty list, which fails the comparison instead of
    // crashing.
    static std::vector<std::string> rows(kit::VirtualList* list) {
        std::vector<std::string> out;
        auto* control = dynamic_cast<wxDataViewCtrl*>(list->window());
        auto* model = control ? dynamic_cast<wxDataViewVirtualListModel*>(control->GetModel()) : nullptr;
        for (unsigned row = 0; model && row < model->GetCount(); ++row) {
            wxVariant value;
            model->GetValueByRow(value, row, 0);
            out.push_back(utf8(value.GetString()));
        }
        return out;
    }
    static wxButton* button(GameTableView* view, const std::string& label) {
        for (auto* b : view->actionButtons())
            if (utf8(b->GetLabel()) == label)
                return b;
        return nullptr;
    }
    static void click(wxButton* b) {
        // A missing button fails the test but returns from click alone; the test's next lines
        // still run.
        ASSERT_NE(b, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, b->GetId());
        event.SetEventObject(b);
        // The event is handled before this returns, so menus and questions that a click opens are
        // already recorded when the caller goes on.
        b->ProcessWindowEvent(event);
    }
    /// Chooses the item of that label in the menu or a submenu, as the toolkit does.
    static void choose(wxMenu& menu, const std::string& label) {
        for (auto* item : menu.GetMenuItems()) {
            if (utf8(item->GetItemLabel()) == label) {
                // A checkable item is sent the opposite of its present state, as a real click
                // toggles it; -1 tells wx that the item has no check state.
                menu.SendEvent(item->GetId(), item->IsCheckable() ? !item->IsChecked() : -1);
                return;
            }
            if (auto* sub = item->GetSubMenu())
                for (auto* inner : sub->GetMenuItems())
                    if (utf8(inner->GetItemLabel()) == label) {
                        sub->SendEvent(inner->GetId());
                        return;
                    }
        }
        ADD_FAILURE() << "no item " << label;
    }
    bool sentCount(std::size_t n) {
        // Waits for at least n requests. A surplus is not noticed here, so a test that cares has
        // to look at posted itself.
        return test::pumpUntil([&] { return posted().size() >= n; });
    }

    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previous = nullptr;
    std::mutex mutex;
    std::condition_variable tableReleased;
    bool holdingTable = false;
    std::pair<int, json> table{200, stateOf(handView())};
    std::map<std::string, std::pair<int, json>> posts;
    std::vector<std::pair<std::string, json>> sent;
    // Starts at the seq that stateOf gives by default, so the first POST is answered with 6.
    std::int64_t seq = 5;
    test::FakeHttpTransport fake;
    // Results return to the main thread through CallAfter, so they wait until the test pumps
    // events. The pool sits in a unique_ptr so that TearDown can end it while the fields its work
    // uses are still alive.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1);
    api::NoTokenSource tokens;
    // Built from the pool, the tokens and the fake transport. Fields are initialized in the order
    // they are declared, so this one must stay below those three.
    api::ApiClient api{*pool, tokens, fake, api::ApiClient::Config{kApi, "k", "c"}};
    a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    kit::StackPage* page = nullptr;
    std::vector<ManualTimer*> timers;
    std::vector<ManualTimer*> soundTimers;
    std::vector<std::string> questions;
    bool answer = true;
    bool watched = true;
    // One sound name with one file, which makes the entry predictable: "buzz-refused" is read as
    // games/buzz-1.flac.
    SoundBank bank{{"buzz-refused", {"buzz-1"}}};
    std::vector<std::string> played;
    std::vector<wxWindow*> anchors;
    std::vector<std::string> menuLabels;
    std::function<void(wxMenu&)> onMenu;
    std::function<void()> questionHook;
};

TEST_F(GameTableRules, ChosenPiecesAreSentTogetherOnceEnoughAreChosen) {
    auto* view = openShown();
    auto* hand = view->zoneList("hand");
    EXPECT_EQ(rows(hand), (std::vector<std::string>{"Ace", "Two", "Three", "Four, unavailable"}));
    EXPECT_EQ(rows(view->zoneList("pile")), std::vector<std::string>{"Nothing here"})
        << "a zone without input marks nothing";
    EXPECT_EQ(utf8(view->title()), "Hearts");

    ASSERT_TRUE(key(hand, WXK_SPACE));
    flush();
    EXPECT_EQ(lastSpoken(), "Chosen");
    EXPECT_EQ(rows(hand)[0], "Ace, chosen");

    // Too few chosen: the hint, and nothing is sent.
    click(button(view, "Discard"));
    flush();
    // The expected hint comes from the same helper the program has, given one chosen piece. The
    // test thus checks that the hint is spoken, not how it is worded.
    EXPECT_EQ(lastSpoken(), games::choiceHint(view->session().tableState().view.actions[0], 1));
    EXPECT_TRUE(posted().empty());

    // Right moves on; the last row swallows a further Right; Shift lets the list have it.
    ASSERT_TRUE(key(hand, WXK_RIGHT));
    // The cursor's path: Right to "Two", where Space chooses it, then twice Right to "Four", the
    // last row. One more Right stays on row 3 and still counts as handled.
    EXPECT_EQ(hand->selection(), 1u);
    ASSERT_TRUE(key(hand, WXK_SPACE));
    ASSERT_TRUE(key(hand, WXK_RIGHT));
    ASSERT_TRUE(key(hand, WXK_RIGHT));
    EXPECT_EQ(hand->selection(), 3u);
    // Counted before the flush, while the "Chosen" for "Two" is still waiting. That flush adds one
    // entry and the later "Unavailable" a second, hence spoken + 2.
    const auto spoken = announcer.spoken.size();
    flush();
    ASSERT_TRUE(key(hand, WXK_RIGHT));
    EXPECT_EQ(hand->selection(), 3u);
    EXPECT_FALSE(key(hand, WXK_LEFT, wxMOD_SHIFT));
    ASSERT_TRUE(key(hand, WXK_SPACE));
    flush();
    EXPECT_EQ(lastSpoken(), "Unavailable") << "an unselectable piece is never chosen";
    EXPECT_EQ(announcer.spoken.size(), spoken + 2) << "\"Chosen\", then \"Unavailable\"";

    // Choosing and unchoosing a third leaves the first two in their order.
    ASSERT_TRUE(key(hand, WXK_LEFT));
    ASSERT_TRUE(key(hand, WXK_SPACE));
    ASSERT_TRUE(key(hand, WXK_SPACE));
    flush();
    // Both changes fell into one flush, so they are read as a single text.
    EXPECT_EQ(lastSpoken(), "Chosen Not chosen");

    click(button(view, "Discard"));
    ASSERT_TRUE(sentCount(1));
    const auto [path, body] = posted()[0];
    EXPECT_EQ(path, "/games/tables/T1/actions");
    // "a" and "b" go out in the order they were chosen, and based_on_seq is 5, the seq of the
    // table the member was looking at.
    EXPECT_EQ(body["action"], (json{{"type", "discard"}, {"pieces", {"a", "b"}}}));
    EXPECT_EQ(body["based_on_seq"], 5);
}

TEST_F(GameTableRules, SpaceOnAnEmptyZoneDoesNothingAndEnterMenusNeedInput) {
    auto* view = openShown();
    auto* pile = view->zoneList("pile");
    // The pile's one row, "Nothing here", is a placeholder: Space is handled, but there is no
    // piece to choose and nothing to say.
    ASSERT_TRUE(key(pile, WXK_SPACE));
    ASSERT_TRUE(key(pile, WXK_LEFT)) << "the first row swallows Left";
    flush();
    EXPECT_TRUE(announcer.spoken.empty());
    pile->onContextMenu(pile->selection());
    EXPECT_TRUE(anchors.empty()) << "no input in the pile, no menu";

    // The hand's menu: the piece's choice, a separator, then the zone's actions.
    auto* hand = view->zoneList("hand");
    // The callback is called directly, as for a right click or the menu key. Bid, which names no
    // zone, is not among the hand's entries.
    hand->onContextMenu(hand->selection());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0], hand->window());
    EXPECT_EQ(menuLabels, (std::vector<std::string>{"&Choose", "", "Discard"}));
}

TEST_F(GameTableRules, AnActionWithMovesOpensThemOnItsButton) {
    auto* view = openShown();
    onMenu = [](wxMenu& menu) { choose(menu, "Pass"); };
    click(button(view, "Bid"));
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0], button(view, "Bid"));
    EXPECT_EQ(menuLabels, (std::vector<std::string>{"One && two", "Pass"}))
        << "a label's & is shown as it is";
    ASSERT_TRUE(sentCount(1));
    EXPECT_EQ(posted()[0].second["action"], (json{{"type", "bid"}, {"n", 0}}));

    // The same id among the aside controls opens on that control.
    auto moved = handView();
    // The bid is copied to the aside before it is erased from the bar; the other way round,
    // actions[1] would no longer be there to copy.
    moved["aside"] = json::array({moved["actions"][1]});
    moved["actions"].erase(1);
    // The bid sent above was answered with seq 6, so waiting for 10 cannot mistake that answer for
    // the reloaded table.
    serve(stateOf(moved, 10));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 10; }));
    ASSERT_EQ(view->actionButtons().size(), 2u);
    // From here the menu opens and closes without a choice, so the second click sends nothing.
    onMenu = nullptr;
    ASSERT_FALSE(view->session().isBusy());
    click(button(view, "Bid"));
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[1], button(view, "Bid"));
    EXPECT_EQ(view->actionButtons().back(), button(view, "Bid")) << "aside controls come after the bar";
}

TEST_F(GameTableRules, AHostedTableWaitsForItsHost) {
    bool ready = false;
    std::vector<std::pair<bool, std::string>> waiting;
    GameTableView::Host host;
    host.hosted = true;
    host.ready = [&] { return ready; };
    host.onWaiting = [&](bool w, const std::string& key) { waiting.emplace_back(w, key); };
    auto* view = open(std::move(host));
    // ready still says false at these ticks, and the empty request list shows that the view does
    // not fetch the table before its host lets it. The lambda reads the local by reference, so
    // setting it later is seen at the next tick.
    for (int i = 0; i < 3; ++i)
        tick();
    test::pumpPending();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(utf8(view->promptField()->GetValue()), "Opening the table\u2026");
    EXPECT_EQ(utf8(view->title()), "") << "a hosted view leaves the page title alone";

    ready = true;
    tick();
    ASSERT_TRUE(test::pumpUntil([&] { return view->zoneList("hand") != nullptr; }));
    EXPECT_EQ(utf8(view->title()), "");
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting.back(), std::make_pair(true, std::string("discard")));
}

TEST_F(GameTableRules, WhenTheFocusedZoneGoesTheFocusMovesOn) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::function<wxWindow*(GameTableView*)> expected;
    };
    // The changes take away one landing place after another. Without the pile the hand is left,
    // without zones the bar's first button is next, and without actions as well just the prompt
    // remains.
    const std::vector<Case> cases = {
        {"to the first zone with input", [](json& v) { v["zones"].erase(1); },
         [](GameTableView* v) { return v->zoneList("hand")->window(); }},
        {"to the first bar button", [](json& v) { v["zones"] = json::array(); },
         [](GameTableView* v) { return static_cast<wxWindow*>(v->actionButtons().front()); }},
        {"to the prompt",
         [](json& v) {
             v["zones"] = json::array();
             v["actions"] = json::array();
         },
         [](GameTableView* v) { return static_cast<wxWindow*>(v->promptField()); }},
    };
    for (const auto& c : cases) {
        // Puts the full table back, as the case before left a reduced one in the script.
        serve(stateOf(handView()));
        auto* view = openShown();
        view->zoneList("pile")->focus();
        ASSERT_TRUE(
            test::pumpUntil([&] { return wxWindow::FindFocus() == view->zoneList("pile")->window(); }));
        auto changed = handView();
        c.change(changed);
        changed["prompt"]["key"] = "other";
        serve(stateOf(changed, 6));
        view->reload();
        ASSERT_TRUE(test::pumpUntil([&] { return view->zoneList("pile") == nullptr; })) << c.name;
        EXPECT_EQ(wxWindow::FindFocus(), c.expected(view)) << c.name;
        // The page goes before the next case opens its own, and the pump lets its deletion run.
        context.stack->pop();
        test::pumpPending();
    }
}

/// A board of four cells; with `target` the member moves there (a move of the zone's choose_move
/// action), else the member may roll. Like every game of the service it has table facts and an
/// attribution: a hidden window in the scrolled panel makes GTK complain when it scrolls.
json boardView(std::optional<int> target) {
    json cells = json::array();
    for (int n = 1; n <= 4; ++n) {
        // An empty optional equals no number, so without a target the four cells are unselectable
        // and carry no moves. boardView(3) makes the third cell selectable and gives it the move
        // to 3.
        json cell = piece("c" + std::to_string(n), std::to_string(n), target == n);
        if (target == n)
            cell["moves"] = {
                {{"label", "Move to " + std::to_string(n)}, {"body", {{"type", "move"}, {"to", n}}}}};
        cells.push_back(cell);
    }
    json actions = json::array();
    if (target)
        actions.push_back({{"id", "move"}, {"kind", "choose_move"}, {"constraints", {{"zone", "board"}}}});
    else
        actions.push_back({{"id", "roll"}, {"label", "Roll"}, {"kind", "button"}});
    return {{"status", "playing"},
            {"prompt", {{"key", target ? "move" : "roll"}, {"text", "Your turn."}, {"focus", true}}},
            {"seats", {seat(1, "River", "u-river", true), seat(2, "Mina", "u-mina")}},
            {"info", {{{"id", "turn"}, {"label", "Turn"}, {"value", "River"}}}},
            {"zones", {{{"id", "board"}, {"label", "Board"}, {"pieces", cells}}}},
            {"actions", actions},
            {"aside", json::array()},
            {"attribution", "Four cells."}};
}

/// A pile, the member's hand and, while an eight asks for it, the suit to call.
json suitView(bool calling) {
    // The cards in the pile and the hand are unselectable, so while a suit is called the suits
    // zone is the one with input. Its action comes and goes with it.
    json zones = {
        {{"id", "pile"}, {"label", "Pile"}, {"pieces", {piece("p1", "Nine of clubs", false)}}},
        {{"id", "hand"}, {"label", "Your hand"}, {"pieces", {piece("h1", "Two of hearts", false)}}}};
    json actions = json::array();
    if (calling) {
        zones.push_back({{"id", "suits"},
                         {"label", "Call a suit"},
                         {"pieces",
                          {{{"id", "s-c"}, {"label", "Clubs"}, {"value", "C"}, {"selectable", true}},
                           {{"id", "s-h"}, {"label", "Hearts"}, {"value", "H"}, {"selectable", true}}}}});
        actions.push_back({{"id", "call"}, {"kind", "choose_option"}, {"constraints", {{"zone", "suits"}}}});
    }
    return {{"status", "playing"},
            {"prompt", {{"key", calling ? "call" : "wait"}, {"text", "Call a suit."}, {"focus", true}}},
            {"seats", {seat(1, "River", "u-river", true), seat(2, "Mina", "u-mina")}},
            {"info", {{{"id", "suit"}, {"label", "Suit"}, {"value", "Clubs"}}}},
            {"zones", zones},
            {"actions", actions},
            {"aside", json::array()},
            {"attribution", "Eights are wild."}};
}

// A screen reader takes the focus change after the program made it: the control the focus leaves
// must still be there then, or it silently takes the new focus and says nothing.
TEST_F(GameTableRules, AFocusedControlThatGoesHandsTheFocusOnFirst) {
    struct Case {
        const char* name;
        json before;
        std::function<wxWindow*(GameTableView*)> focused;
        json after;
        std::function<wxWindow*(GameTableView*)> expected;
        std::optional<std::size_t> row; ///< the row the focused list stands on
    };
    auto buttonNamed = [](const char* label) {
        return [label](GameTableView* v) -> wxWindow* { return button(v, label); };
    };
    auto listOf = [](const char* zone) {
        return [zone](GameTableView* v) -> wxWindow* {
            auto* list = v->zoneList(zone);
            return list ? list->window() : nullptr;
        };
    };
    // boardView(3) opens the third cell, which is row 2 counted from 0. In the second case the
    // pile is the first zone and the hand the second, so landing on the hand shows that the focus
    // went to the neighbour and not back to the start.
    const std::vector<Case> cases = {
        {"Roll goes: to the cell the die names", boardView(std::nullopt), buttonNamed("Roll"), boardView(3),
         listOf("board"), 2},
        {"the suit called: to the hand before it, not the first zone", suitView(true), listOf("suits"),
         suitView(false), listOf("hand"), std::nullopt},
    };
    for (const auto& c : cases) {
        serve(stateOf(c.before));
        auto* view = open();
        ASSERT_TRUE(test::pumpUntil([&] { return c.focused(view) != nullptr; })) << c.name;
        wxWindow* old = c.focused(view);
        old->SetFocus();
        ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == old; })) << c.name;
        // The reference turns null when the window is deleted, so the checks below can ask about
        // the old control without touching freed memory.
        wxWeakRef<wxWindow> oldAlive(old);
        bool goneWithFocus = false;
        // Notes whether the old control still had the focus while it was being destroyed, which
        // would mean that the focus was not handed on beforehand.
        old->Bind(wxEVT_DESTROY, [&goneWithFocus, old](wxWindowDestroyEvent& event) {
            event.Skip();
            goneWithFocus = goneWithFocus || wxWindow::FindFocus() == old;
        });
        // Looked up before the update, so the zone must be in both tables and must keep its
        // control. If the view built a new list for it, the comparison with target would fail.
        wxWindow* target = c.expected(view);
        ASSERT_NE(target, nullptr) << c.name;
        bool oldThereOnArrival = false;
        // The test cannot look at the right moment from outside, so the handler notes, as the
        // focus arrives, whether the old control still exists. Skip lets the control handle the
        // event as usual.
        target->Bind(wxEVT_SET_FOCUS, [&](wxFocusEvent& event) {
            event.Skip();
            oldThereOnArrival = oldAlive;
        });

        serve(stateOf(c.after, 6));
        view->reload();
        ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 6; })) << c.name;
        test::pumpPending();
        EXPECT_EQ(wxWindow::FindFocus(), target) << c.name;
        EXPECT_TRUE(oldThereOnArrival) << c.name << ": the old control went before the focus arrived";
        EXPECT_FALSE(goneWithFocus) << c.name;
        if (c.row) {
            EXPECT_EQ(view->zoneList("board")->selection(), c.row) << c.name;
        }
        // At this point the old control may be gone or merely hidden, and both are accepted. After
        // the four ticks below it has to be gone.
        if (oldAlive) {
            EXPECT_FALSE(oldAlive->IsShownOnScreen()) << c.name << ": out of sight at once";
        }
        for (int i = 0; i < 4; ++i)
            tick();
        test::pumpPending();
        EXPECT_FALSE(oldAlive) << c.name << ": destroyed a moment later";
        context.stack->pop();
        test::pumpPending();
    }
}

TEST_F(GameTableRules, AFocusedButtonWhoseActionIsReplacedStaysAndTakesTheNewOne) {
    auto here = handView();
    // Just the pile is kept, and it takes no input, so the button is the one place where the
    // member can act.
    here["zones"] = json::array({here["zones"][1]});
    here["actions"] = json::array({{{"id", "table.here"}, {"label", "I'm here"}, {"kind", "button"}}});
    serve(stateOf(here));
    auto* view = open();
    ASSERT_TRUE(test::pumpUntil([&] { return button(view, "I'm here") != nullptr; }));
    wxButton* kept = button(view, "I'm here");
    kept->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == kept; }));
    wxWeakRef<wxButton> alive(kept);

    auto roll = here;
    roll["actions"] = json::array({{{"id", "roll"}, {"label", "Roll"}, {"kind", "button"}}});
    serve(stateOf(roll, 6));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 6; }));
    // kept is a plain pointer and is used from here on, so the test must stop if the control was
    // destroyed.
    ASSERT_TRUE(alive);
    EXPECT_EQ(wxWindow::FindFocus(), kept);
    EXPECT_EQ(utf8(kept->GetLabel()), "Roll");
    // One entry, and the same pointer: the button was reused and no second one was put beside it.
    EXPECT_EQ(view->actionButtons(), std::vector<wxButton*>{kept});
    click(kept);
    ASSERT_TRUE(sentCount(1));
    // The click sends the new action's id. A reused button that still held its old action would
    // send "table.here".
    EXPECT_EQ(posted()[0].second["action"], (json{{"type", "roll"}}));
}

/// Counts the name and description changes a screen reader is told of for a control.
struct AccessibleChanges {
    // Listens on the ATK object that GTK keeps for the widget, which is where assistive technology
    // hears of changes. The signal holds this as a bare pointer, hence the deleted copies and the
    // disconnect in the destructor. The object belongs to the widget, so the window must outlive
    // the counter.
    explicit AccessibleChanges(wxWindow* window) : atk(gtk_widget_get_accessible(window->GetHandle())) {
        handler = g_signal_connect(atk, "property-change",
                                   G_CALLBACK(+[](AtkObject*, AtkPropertyValues* values, gpointer self) {
                                       const std::string property = values->property_name;
                                       auto* me = static_cast<AccessibleChanges*>(self);
                                       // A comparison adds 0 or 1, so a change of some other
                                       // property counts for neither.
                                       me->names += property == "accessible-name";
                                       me->descriptions += property == "accessible-description";
                                   }),
                                   this);
    }
    ~AccessibleChanges() { g_signal_handler_disconnect(atk, handler); }
    AccessibleChanges(const AccessibleChanges&) = delete;
    AccessibleChanges& operator=(const AccessibleChanges&) = delete;

    AtkObject* atk;
    gulong handler = 0;
    int names = 0;
    int descriptions = 0;
};

TEST_F(GameTableRules, AnUpdateSetsNoNameOrTipThatDidNotChange) {
    auto tipped = handView();
    tipped["actions"][1]["hint"] = "Bid for the next trick";
    serve(stateOf(tipped));
    auto* view = openShown();
    wxButton* bid = button(view, "Bid");
    ASSERT_NE(bid, nullptr);
    bid->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == bid; }));
    // The counters start after the page is built and the focus is set, so names and tips given
    // while opening are not counted.
    AccessibleChanges bidChanges(bid);
    AccessibleChanges promptChanges(view->promptField());

    // The table moves on and nothing of the bar changes: the focused button is not read again.
    for (std::int64_t next = 6; next <= 7; ++next) {
        auto moved = tipped;
        moved["prompt"]["text"] = "Discard two cards, move " + std::to_string(next) + ".";
        serve(stateOf(moved, next));
        view->reload();
        ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == next; }));
    }
    test::pumpPending();
    EXPECT_EQ(bidChanges.names, 0);
    EXPECT_EQ(bidChanges.descriptions, 0);
    EXPECT_EQ(promptChanges.names, 0);
    EXPECT_EQ(wxWindow::FindFocus(), bid);

    // A new tip is told once.
    auto retipped = tipped;
    retipped["actions"][1]["hint"] = "Bid, or pass";
    serve(stateOf(retipped, 8));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 8; }));
    test::pumpPending();
    EXPECT_EQ(utf8(bid->GetToolTipText()), "Bid, or pass");
    EXPECT_EQ(bidChanges.descriptions, 1);
    EXPECT_EQ(bidChanges.names, 0);
}

TEST_F(GameTableRules, TheOptionsMenuAsksBeforeEndingOrRemoving) {
    std::vector<std::string> ended;
    GameTableView::Host host;
    host.onEnded = [&](const std::string& id) { ended.push_back(id); };
    auto* view = openShown(std::move(host));
    // onMenu is not set yet, so this click just collects the labels and chooses nothing.
    click(view->optionsButton());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0], view->optionsButton());
    // In a conversation every member may end the table; Mina made it, so she is never offered.
    EXPECT_EQ(menuLabels, (std::vector<std::string>{"&How to play", "Game &sounds", "Sound &volume", "",
                                                    "&Leave game\u2026", "", "&End table\u2026"}));

    answer = false;
    onMenu = [](wxMenu& menu) { choose(menu, "&End table\u2026"); };
    click(view->optionsButton());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "End this Hearts table? / The game ends for everyone at the table.");
    test::pumpPending();
    EXPECT_TRUE(posted().empty()) << "\"Keep playing\" sends nothing";

    answer = true;
    click(view->optionsButton());
    ASSERT_TRUE(sentCount(1));
    EXPECT_EQ(posted()[0].first, "/games/tables/T1/end");
    // The host hears of the end after the service has answered, so the test waits for the callback
    // and not merely for the request.
    ASSERT_TRUE(test::pumpUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<std::string>{"T1"});

    onMenu = [](wxMenu& menu) { choose(menu, "&Leave game\u2026"); };
    click(view->optionsButton());
    // The End question was asked twice, once refused and once accepted, which makes the Leave
    // question the third, at index 2.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2], "Leave this game? / A bot finishes your seat for you.");
}

TEST_F(GameTableRules, RemovingAPlayerSendsTheirSeat) {
    auto withThird = handView();
    withThird["seats"].push_back(seat(3, "Theo & Co", "u-theo"));
    serve(stateOf(withThird));
    auto* view = openShown();
    // choose compares the raw menu label, in which the name's & is doubled. The question that
    // follows shows the name as it is.
    onMenu = [](wxMenu& menu) { choose(menu, "Theo && Co"); };
    click(view->optionsButton());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Remove Theo & Co? / A bot takes their seat for the rest of the game.");
    ASSERT_TRUE(sentCount(1));
    EXPECT_EQ(posted()[0].second["action"],
              (json{{"type", "table.remove_seat"}, {"seat", 3}, {"user_id", "u-theo"}}));
}

TEST_F(GameTableRules, ARefusalWhileAwayIsHeldButStillSoundsAndShows) {
    auto* view = openShown();
    {
        std::lock_guard lock(mutex);
        // Just the actions path is refused. The table itself can still be fetched, so the view
        // stays usable.
        posts["/games/tables/T1/actions"] = {409, json{{"error", {{"message", "It isn't your turn."}}}}};
    }
    // The tick lets the view take note that the member looks away before the refusal arrives; the
    // sentence is then held instead of spoken.
    watched = false;
    tick();
    onMenu = [](wxMenu& menu) { choose(menu, "Pass"); };
    click(button(view, "Bid"));
    ASSERT_TRUE(test::pumpUntil([&] { return !played.empty(); }));
    EXPECT_EQ(played, std::vector<std::string>{"games/buzz-1.flac"});
    EXPECT_NE(utf8(view->noticeText()->GetLabel()).find("It isn't your turn."), std::string::npos);
    flush();
    EXPECT_TRUE(announcer.spoken.empty()) << "held while the member looks elsewhere";

    // Back at the table: the held sentence is read on the first watched tick, then never again.
    watched = true;
    tick();
    flush();
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_NE(announcer.spoken[0].text.find("It isn't your turn."), std::string::npos);
    EXPECT_EQ(announcer.spoken[0].mode, a11y::kQueue);
    tick();
    flush();
    EXPECT_EQ(announcer.spoken.size(), 1u);
}

// While a table opens on a page of its own, its prompt reads "Opening the table…" without the focus:
// a screen reader reading it then might hear either text, as the prompt is replaced without a word
// to it. The focus comes with what the table says first, which the reader says as it arrives, and so
// the program does not; on a page that has stood less than half a second (two ticks) it comes at the
// second tick, once a screen reader has handled the page's first events. A table that fails to open
// says so at once.
TEST_F(GameTableRules, ThePromptTakesTheFocusWithWhatTheTableSaysFirst) {
    struct Case {
        const char* name;
        json answer;
        int status;
        std::string said;
        int ticksBefore; ///< ticks the page stands before the table comes
    };
    const std::vector<Case> cases = {
        {"the first prompt on a new page", stateOf(handView()), 200, "Discard two cards.", 1},
        {"the first prompt on a page that stood", stateOf(handView()), 200, "Discard two cards.", 2},
        {"a table that fails to open, said at once",
         json{{"error", {{"message", "You can't see this table."}}}}, 403, "You can't see this table.", 1},
    };
    announcer.screenReader = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.answer, c.status);
        // Must come before open, or the table could be answered before the page has stood for the
        // ticks this case wants.
        holdTable();
        auto* view = open();
        for (int i = 0; i < c.ticksBefore; ++i)
            tick();
        test::pumpPending();
        EXPECT_EQ(utf8(view->promptField()->GetValue()), "Opening the table\u2026");
        EXPECT_NE(wxWindow::FindFocus(), view->promptField());

        releaseTable();
        ASSERT_TRUE(test::pumpUntil([&] { return utf8(view->promptField()->GetValue()) == c.said; }));
        // This is for the first case, with status 200 and one tick behind it; the tick inside is
        // then the page's second. The 403 also comes after one tick, but it has to hold the focus
        // without another.
        if (c.status == 200 && c.ticksBefore < 2) {
            EXPECT_NE(wxWindow::FindFocus(), view->promptField()) << "the page is too new for the focus";
            tick();
        }
        EXPECT_EQ(wxWindow::FindFocus(), view->promptField());
        flush();
        EXPECT_TRUE(announcer.spoken.empty()) << lastSpoken();
        context.stack->pop();
        test::pumpPending();
    }
}

TEST_F(GameTableRules, ATableThatFailsToOpenSaysSoAtOnce) {
    serve(json{{"error", {{"message", "You can't see this table."}}}}, 403);
    auto* view = open();
    // There is no flush here: the failure reaches the announcer without the speech timer running
    // out.
    ASSERT_TRUE(test::pumpUntil([&] { return !announcer.spoken.empty(); }));
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
    EXPECT_EQ(utf8(view->promptField()->GetValue()), announcer.spoken.back().text);
    EXPECT_NE(announcer.spoken.back().text.find("You can't see this table."), std::string::npos)
        << announcer.spoken.back().text;
}

TEST_F(GameTableRules, TwoZonesOfOneIdShowTheFirstOnceAndSayWhy) {
    // Set up before the page opens, so that the line written at the first rendering is caught.
    test::LogCapture log;
    auto twice = handView();
    // This third zone repeats the id of the first. Its piece "Zed" must not turn up in the rows,
    // neither in place of the hand's cards nor behind them.
    twice["zones"].push_back(
        {{"id", "hand"}, {"label", "Again"}, {"pieces", json::array({piece("z", "Zed")})}});
    serve(stateOf(twice));
    auto* view = openShown();
    EXPECT_EQ(rows(view->zoneList("hand")),
              (std::vector<std::string>{"Ace", "Two", "Three", "Four, unavailable"}));
    EXPECT_TRUE(log.contains("game: table T1 sends two zones with the id \"hand\"; only the first is shown"));
    // Rendering again neither fails nor repeats the line.
    serve(stateOf(twice, 6));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 6; }));
    // Counts over both renderings, so a line written once per update would give 2.
    std::size_t said = 0;
    for (const auto& line : log.lines())
        said += line.find("two zones with the id") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

TEST_F(GameTableRules, AViewThatGoesDuringItsOwnMenuOrQuestionRunsNoAnswer) {
    struct Case {
        const char* name;
        std::function<void(GameTableView*)> start;
        bool byQuestion;
    };
    const std::vector<Case> cases = {
        {"a move chosen from a menu", [](GameTableView* v) { click(button(v, "Bid")); }, false},
        {"End table\u2026 answered", [](GameTableView* v) { click(v->optionsButton()); }, true},
    };
    openShown(); // the stack's root, which stays
    // The page goes as a page does, and at once: the idle time that deletes it may come while
    // the menu's or the question's own event loop runs.
    auto goAway = [this] {
        context.stack->pop();
        test::deleteClosedWindows();
    };
    for (const auto& c : cases) {
        auto* view = openShown();
        wxWeakRef<GameTableView> alive(view);
        // The item's event is sent first and the page goes second, so the popup returns into a
        // view that has a choice to act on and no longer exists. In the question's case the menu
        // returns normally and the hook below removes the page.
        onMenu = [&](wxMenu& menu) {
            choose(menu, c.byQuestion ? "&End table\u2026" : "Pass");
            if (!c.byQuestion)
                goAway();
        };
        answer = true;
        questionHook = [&] {
            if (c.byQuestion)
                goAway();
        };
        c.start(view);
        // Checked before events are pumped: the deletion took place inside the click, and the
        // view's own code ran on after it.
        EXPECT_FALSE(alive) << c.name;
        test::pumpPending();
        EXPECT_TRUE(posted().empty()) << c.name << ": nothing is sent for a view that has gone";
        // The hooks refer to this round's c and must not outlast it.
        questionHook = nullptr;
        onMenu = nullptr;
    }
}

TEST_F(GameTableRules, AViewDisposedDuringItsMenuGoesOnceTheMenuCloses) {
    auto* view = openShown();
    wxWeakRef<GameTableView> alive(view);
    onMenu = [&](wxMenu& menu) {
        choose(menu, "Pass");
        // Called while the popup is still on the call stack. The view hides at once, but it can be
        // deleted only after the popup has returned into it, so the end of its life is awaited
        // after the click.
        view->dispose();
        EXPECT_TRUE(alive) << "not under the open menu's feet";
        EXPECT_FALSE(view->IsShown());
    };
    click(button(view, "Bid"));
    EXPECT_TRUE(test::pumpUntil([&] { return !alive; }));
    EXPECT_TRUE(posted().empty()) << "the answer of a table that was replaced is dropped";
}

TEST_F(GameTableRules, KeysThatCannotActSaySo) {
    auto* view = openShown();
    // A move while the last is on its way.
    {
        std::lock_guard lock(mutex);
        posts.clear();
    }
    ASSERT_TRUE(key(view->zoneList("hand"), WXK_SPACE));
    ASSERT_TRUE(key(view->zoneList("hand"), WXK_RIGHT));
    ASSERT_TRUE(key(view->zoneList("hand"), WXK_SPACE));
    click(button(view, "Discard"));
    // This does not race with the worker: the answer is taken in when events are pumped, and
    // nothing between the click and this check does that.
    ASSERT_TRUE(view->session().isBusy());
    flush();
    onMenu = [](wxMenu& menu) { choose(menu, "Pass"); };
    click(button(view, "Bid"));
    flush();
    EXPECT_EQ(lastSpoken(), "Your last move is still on its way.");
    ASSERT_TRUE(sentCount(1));
    onMenu = nullptr;

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* spoken;
    };
    // Without actions Space has nothing to choose, and the view must say why. The reason follows
    // from the rest of the table: Mina has the turn, the status is finished, or River's seat is no
    // longer the member's.
    const std::vector<Case> cases = {
        {"out of turn",
         [](json& v) {
             v["actions"] = json::array();
             v["seats"][1]["is_turn"] = true;
         },
         "It isn't your turn."},
        {"after the game",
         [](json& v) {
             v["actions"] = json::array();
             v["status"] = "finished";
         },
         "The game is over."},
        {"watching",
         [](json& v) {
             v["actions"] = json::array();
             v["seats"][0]["is_you"] = false;
         },
         "You're watching this table."},
    };
    // Well above the 6 that answered the discard, so waiting for 21, 22 and 23 in turn cannot be
    // met by an older state.
    std::int64_t next = 20;
    for (const auto& c : cases) {
        auto changed = handView();
        c.change(changed);
        serve(stateOf(changed, ++next));
        // The discard's answer has to be in before the reload, or the busy sentence could be
        // spoken in place of the case's own.
        ASSERT_TRUE(test::pumpUntil([&] { return !view->session().isBusy(); }));
        view->reload();
        ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == next; })) << c.name;
        // Lets out and drops what the update itself had to say, so the text read below comes from
        // the key.
        flush();
        announcer.spoken.clear();
        ASSERT_TRUE(key(view->zoneList("hand"), WXK_SPACE)) << c.name;
        flush();
        EXPECT_EQ(lastSpoken(), c.spoken) << c.name;
    }
}

/// Counts what a list's model tells its control.
class ModelWatch : public wxDataViewModelNotifier {
public:
    bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override {
        ++added;
        return true;
    }
    bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemChanged(const wxDataViewItem&) override {
        ++changed;
        return true;
    }
    // A changed row may be reported through this call or through ItemChanged, so both add to the
    // same count.
    bool ValueChanged(const wxDataViewItem&, unsigned) override {
        ++changed;
        return true;
    }
    bool Cleared() override {
        ++cleared;
        return true;
    }
    void Resort() override {}
    int changed = 0;
    int cleared = 0;
    int added = 0;
};

TEST_F(GameTableRules, AnUpdateTellsTheListOnlyOfRowsThatChanged) {
    auto* view = openShown();
    auto* hand = view->zoneList("hand");
    // Puts the list on row 1, "Two" with the id "b", so the later checks can tell a kept row from
    // a reset to the first.
    ASSERT_TRUE(key(hand, WXK_RIGHT));
    auto* control = dynamic_cast<wxDataViewCtrl*>(hand->window());
    ASSERT_NE(control, nullptr);
    auto* watch = new ModelWatch; // the model owns its notifiers
    control->GetModel()->AddNotifier(watch);

    // The same rows again: nothing is said to the control, so nothing is read again.
    serve(stateOf(handView(), 6));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 6; }));
    EXPECT_EQ(watch->cleared, 0);
    EXPECT_EQ(watch->changed, 0);

    // One label changes: that row alone, and the focused row stays.
    auto changed = handView();
    changed["zones"][0]["pieces"][2]["label"] = "Three of a kind";
    serve(stateOf(changed, 7));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 7; }));
    EXPECT_EQ(watch->cleared, 0);
    EXPECT_EQ(watch->changed, 1);
    EXPECT_EQ(rows(hand)[2], "Three of a kind");
    EXPECT_EQ(hand->selection(), 1u);

    // A piece more: that row alone comes in, and the list keeps its row by key.
    changed["zones"][0]["pieces"].insert(changed["zones"][0]["pieces"].begin(), piece("n", "New"));
    serve(stateOf(changed, 8));
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().tableState().seq == 8; }));
    EXPECT_EQ(watch->cleared, 0);
    EXPECT_EQ(watch->added, 1);
    EXPECT_EQ(hand->selectedKey(), "b");
    // RemoveNotifier also deletes the watch, so its counts have to be read before this.
    control->GetModel()->RemoveNotifier(watch);
}

} // namespace
} // namespace sonvela::ui
