#pragma once
// The game table screen against the local service in-process, under Xvfb: a seeded member signed
// in, tables made through the service's own routes, the screen opened with manual timers and
// sounds that only note what they would play, and keys typed through the X server.

#include "a11y/accessible_object.h"
#include "games/move_input.h"
#include "games/table_session.h"
#include "manual_view_timer.h"
#include "support/screen_reader.h"
#include "support/temp_dir.h"
#include "ui/games/game_table_view.h"
#include "voxlet_service_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/fileconf.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>

namespace sonvela::ui::servicetest {

using feedtest::ManualTimer;

class GameTableServiceTest : public VoxletServiceTest {
protected:
    void SetUp() override {
        VoxletServiceTest::SetUp();
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        previousConfig = wxConfigBase::Set(config);
    }
    void TearDown() override {
        VoxletServiceTest::TearDown();
        delete wxConfigBase::Set(previousConfig);
    }

    /// A session token of a seeded member, as a second device would hold it.
    std::string tokenOf(const std::string& username) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply =
            client.Post("/dev/games/sign-in", json{{"username", username}}.dump(), "application/json");
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? json::parse(reply->body)["data"]["access_token"].get<std::string>() : std::string();
    }
    json post(const std::string& token, const std::string& path, const json& body) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply =
            client.Post(path, {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
        EXPECT_TRUE(reply && reply->status / 100 == 2) << (reply ? reply->body : "no answer");
        return reply ? json::parse(reply->body)["data"] : json();
    }
    /// A table against `bots` steady bots, made as the games list makes it.
    std::string soloTable(const std::string& game = "noughts", int bots = 1) {
        json seats = json::array();
        for (int i = 0; i < bots; ++i)
            seats.push_back({{"skill", "steady"}});
        const json made =
            post(tokenOf("river"), "/games/tables",
                 {{"game_key", game}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", seats}});
        return made["table"]["public_id"].get<std::string>();
    }

    GameTableView* open(const std::string& tableId, const std::string& firstZone = "board") {
        GameTableView::Seams seams;
        seams.timers = feedtest::manualTimers(timers);
        seams.watched = [this] { return watched; };
        seams.ask = [this](wxWindow*, const kit::QuestionOptions& q) {
            questions.push_back(utf8(q.title));
            return answer;
        };
        GameSoundPorts sounds;
        sounds.bank = &bank;
        sounds.timers = feedtest::manualTimers(soundTimers);
        sounds.readEntry = [this](const std::string& entry) -> std::optional<std::vector<uint8_t>> {
            played.push_back(entry);
            return std::vector<uint8_t>{0};
        };
        sounds.playOwn = [](std::vector<uint8_t>, float) {};
        seams.sounds = std::move(sounds);
        const std::size_t first = timers.size();
        auto* view = new GameTableView(context.stack, context, tableId, "Table", GameTableView::Host{},
                                       std::move(seams));
        // The page asks for its announcement flush first, then its tick.
        pageTick = timers.size() > first + 1 ? timers[first + 1] : nullptr;
        view->init();
        context.stack->push(view);
        frame->Layout();
        EXPECT_TRUE(test::pumpUntil([&] { return view->zoneList(firstZone) != nullptr; }));
        return view;
    }
    /// Gives the frame the size and waits until the X server holds the window at it: the toolkit
    /// takes the size at once, the server later, and a picture of the screen shows the server's.
    void sizeFrame(const wxSize& size) {
        frame->SetSize(size);
        frame->Layout();
        auto onServer = [&] {
            GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
            int x = 0, y = 0, width = 0, height = 0;
            if (window)
                gdk_window_get_geometry(window, &x, &y, &width, &height);
            return window && wxSize(width, height) == frame->GetSize();
        };
        EXPECT_TRUE(test::pumpUntil(onServer)) << "the window never took its size";
        test::pumpPending();
    }
    /// The page's first two ticks, after which a prompt held back at the open takes the focus.
    void letPageStand() {
        ASSERT_NE(pageTick, nullptr);
        for (int i = 0; i < 2; ++i)
            pageTick->expire();
        test::pumpPending();
    }
    ManualTimer* pageTick = nullptr; ///< the tick of the page opened last
    /// The 300 ms flush, at once.
    void flush() {
        ASSERT_FALSE(timers.empty());
        if (timers[0]->running())
            timers[0]->expire();
    }
    std::string lastSpoken() {
        return announcer.spoken.empty() ? std::string() : announcer.spoken.back().text;
    }
    /// A key typed on the window through the X server, as a person would, once it has the focus.
    static void typeOn(wxWindow* window, int key) {
        if (wxWindow::FindFocus() != window) {
            window->SetFocus();
            test::pumpUntil([&] { return wxWindow::FindFocus() == window; });
        }
        wxUIActionSimulator().Char(key);
        test::pumpPending();
    }
    /// Left and Right on the list until its row is `target`.
    static bool moveTo(kit::VirtualList* list, std::size_t target) {
        for (std::size_t guard = 0; guard < 80 && list->selection() != target; ++guard) {
            const auto before = list->selection();
            typeOn(list->window(), before && *before < target ? WXK_RIGHT : WXK_LEFT);
            test::pumpUntil([&] { return list->selection() != before; }, std::chrono::seconds(2));
        }
        return list->selection() == target;
    }
    /// The bar or aside button of that label, or null.
    static wxButton* buttonOf(GameTableView* view, const std::string& label) {
        for (auto* b : view->actionButtons())
            if (utf8(b->GetLabel()) == label)
                return b;
        return nullptr;
    }
    /// A key typed on the board's list through the X server, as a person would.
    void type(GameTableView* view, int key) {
        view->zoneList("board")->focus();
        test::pumpUntil([&] { return wxWindow::FindFocus() == view->zoneList("board")->window(); });
        wxUIActionSimulator().Char(key);
        test::pumpPending();
    }
    /// Walks the three by three board to `target` as drawn, Up and Down to its row, then Left and
    /// Right to its column, and presses Space there.
    void placeAt(GameTableView* view, std::size_t target) {
        auto* board = view->zoneList("board");
        for (int guard = 0; guard < 12 && board->selection() != target; ++guard) {
            const std::size_t at = *board->selection();
            if (at / 3 != target / 3)
                type(view, at / 3 < target / 3 ? WXK_DOWN : WXK_UP);
            else
                type(view, at < target ? WXK_RIGHT : WXK_LEFT);
        }
        ASSERT_EQ(board->selection(), target);
        type(view, WXK_SPACE);
    }
    /// The strips and "Game options…" lie inside the visible part of the table's panel, once the
    /// layout that a size change starts has settled.
    static void expectAllOnScreen(GameTableView* view, const std::vector<std::string>& zones = {}) {
        auto* panel = view->optionsButton()->GetParent();
        std::vector<wxWindow*> windows = {view->optionsButton(), view->playersList()->window(),
                                          view->infoList()->window()};
        for (const auto& id : zones) {
            auto* zone = view->zoneList(id);
            EXPECT_NE(zone, nullptr) << id;
            if (zone)
                windows.push_back(zone->window());
        }
        auto inView = [&](wxWindow* window) {
            return panel->GetScreenRect().Contains(window->GetScreenRect());
        };
        test::pumpUntil([&] { return std::all_of(windows.begin(), windows.end(), inView); },
                        std::chrono::seconds(3));
        const wxRect visible = panel->GetScreenRect();
        for (wxWindow* window : windows)
            EXPECT_TRUE(inView(window))
                << a11y::accessibleName(window) << " at " << window->GetScreenRect().y << "+"
                << window->GetScreenRect().height << " beyond the panel's " << visible.GetBottom();
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel)) {
            EXPECT_EQ(scrolled->GetViewStart(), wxPoint(0, 0)) << "in view without scrolling";
        }
    }
    bool seqAbove(GameTableView* view, std::int64_t seq) {
        return test::pumpUntil([&] { return view->session().tableState().seq > seq; });
    }

    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
    std::vector<ManualTimer*> timers;
    std::vector<ManualTimer*> soundTimers;
    SoundBank bank{{"tap-soft", {"tap-soft-1"}},
                   {"chime-turn", {"chime-turn-1"}},
                   {"buzz-refused", {"buzz-1"}},
                   {"fanfare-win", {"fanfare-1"}}};
    std::vector<std::string> played;
    std::vector<std::string> questions;
    bool answer = true;
    bool watched = true;
};

/// The rows of a list as the screen reader gets them: the data view's own model.
inline std::vector<std::string> rowTexts(kit::VirtualList* list) {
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

} // namespace sonvela::ui::servicetest
