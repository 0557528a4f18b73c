// Whole games against the local service's bots, played from the keyboard under Xvfb in a window of
// the program's default size: Crazy Eights (a hand chosen from and played, the others' cards as
// backs), Pig (dice rolled and held, the result spoken) and Ladders and Snakes (a die rolled and
// the token moved on the board). Each leaves a picture of its table in build/artifacts/ and is
// read from outside through the accessible tree. The keyboard walks each table as it is laid out,
// and after a move the focus stands where the member goes on.

#include "a11y/accessible_object.h"
#include "game_table_service_fixture.h"
#include "games/table_layout.h"
#include "support/test_paths.h"
#include "ui/games/table_canvas.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

namespace sonvela::ui::servicetest {
namespace {

/// The table's room inside the main window at its first size.
const wxSize kTableRoom(1140, 686);

class GamePlayGui : public GameTableServiceTest {
protected:
    void SetUp() override {
        GameTableServiceTest::SetUp();
        // The table's room inside the main window at its first size: the window opens at 1150×780,
        // and its menu bar, status line, the tabs and their border leave this much to a tab's page.
        sizeFrame(frame->FromDIP(kTableRoom));
    }

    const games::View& viewOf(GameTableView* view) { return view->session().tableState().view; }
    bool myTurnOrOver(GameTableView* view) {
        return test::pumpUntil([&] {
            return view->session().isOver() || (games::isMyTurn(viewOf(view)) && !view->session().isBusy());
        });
    }
    /// Presses the button with Space, focused as Tab would focus it.
    void press(GameTableView* view, const std::string& label) {
        auto* button = buttonOf(view, label);
        ASSERT_NE(button, nullptr) << label;
        const auto seq = view->session().tableState().seq;
        typeOn(button, WXK_SPACE);
        ASSERT_TRUE(seqAbove(view, seq)) << label << " brought no update";
    }
    /// Everything spoken so far, flushed, one sentence a line.
    std::string spoken() {
        flush();
        std::string all;
        for (const auto& s : announcer.spoken)
            all += s.text + "\n";
        return all;
    }
    /// Each of the member's turns is said once, by the prompt that starts it, never also in the
    /// third person.
    static void expectTurnsSaidOnce(const std::string& said) {
        EXPECT_EQ(said.find("River Okafor's turn."), std::string::npos) << said;
        std::size_t turns = 0;
        for (auto at = said.find("Your turn"); at != std::string::npos; at = said.find("Your turn", at + 1))
            ++turns;
        EXPECT_GE(turns, 2u) << "each turn's prompt, the first and the later ones:\n" << said;
    }
    /// A picture of the window with the table's panel scrolled to its top.
    void picture(GameTableView* view, const std::string& name) {
        frame->Raise();
        test::pumpPending();
        if (auto* panel = dynamic_cast<wxScrolledWindow*>(view->optionsButton()->GetParent()))
            panel->Scroll(0, 0);
        frame->Refresh();
        frame->Update();
        test::pumpPending();
        test::saveScreenPicture(name, sonvela::test::artifactsDir());
    }
    /// The first row that is neither unavailable nor, while another will do, `avoid`.
    static std::optional<std::size_t> firstAvailable(const std::vector<std::string>& rows,
                                                     const std::string& avoid = "") {
        std::optional<std::size_t> fallback;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].find(", unavailable") != std::string::npos)
                continue;
            if (!avoid.empty() && rows[i].rfind(avoid, 0) == 0) {
                if (!fallback)
                    fallback = i;
                continue;
            }
            return i;
        }
        return fallback;
    }
};

TEST_F(GamePlayGui, CrazyEightsAgainstTwoBots) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable("crazy-eights", 2), "hand");
    ASSERT_NE(view, nullptr);
    timers.at(1)->expire(); // on screen: updates bring their sounds
    EXPECT_EQ(utf8(view->title()), "Crazy Eights");
    EXPECT_EQ(rowTexts(view->playersList()),
              (std::vector<std::string>{"River Okafor, 5 cards", "Steady bot 1, 5 cards",
                                        "Steady bot 2, 5 cards"}));
    ASSERT_NE(view->zoneList("hand-2"), nullptr) << "the others' hands, as backs";
    EXPECT_EQ(rowTexts(view->zoneList("hand-2")).size(), 5u);
    EXPECT_EQ(rowTexts(view->zoneList("stock")), std::vector<std::string>{"Draw pile, 36 cards"});
    ASSERT_EQ(rowTexts(view->zoneList("hand")).size(), 5u);
    // At the window's first size the whole table is in view: the others' hands beside it, the
    // piles, the member's own hand whole, the strips and the options.
    const std::vector<std::string> inSight = {"hand", "stock", "discard", "hand-2", "hand-3"};
    expectAllOnScreen(view, inSight);

    bool readChosen = false;
    bool pictured = false;
    for (int turn = 0; turn < 200 && !view->session().isOver(); ++turn) {
        ASSERT_TRUE(myTurnOrOver(view));
        if (view->session().isOver())
            break;
        if (auto* suits = view->zoneList("suits")) {
            // An eight was played: call the first suit.
            ASSERT_TRUE(moveTo(suits, 0));
            const auto seq = view->session().tableState().seq;
            typeOn(suits->window(), WXK_SPACE);
            ASSERT_TRUE(seqAbove(view, seq));
            EXPECT_EQ(wxWindow::FindFocus(), view->zoneList("hand")->window())
                << "the suits went: the focus is back in the hand";
            continue;
        }
        auto* hand = view->zoneList("hand");
        const auto rows = rowTexts(hand);
        const auto playable = firstAvailable(rows, "8 of");
        if (!playable) {
            ASSERT_NO_FATAL_FAILURE(press(view, "Draw"));
            continue;
        }
        ASSERT_TRUE(moveTo(hand, *playable));
        typeOn(hand->window(), WXK_SPACE);
        ASSERT_TRUE(test::pumpUntil([&] {
            const auto now = rowTexts(hand);
            return *playable < now.size() && now[*playable].ends_with(", chosen");
        })) << rows[*playable];
        if (!readChosen && test::accessibleTreeReadable()) {
            readChosen = true;
            const std::string tree = test::readAccessibleTree();
            EXPECT_NE(tree.find(rowTexts(hand)[*playable] + "'"), std::string::npos)
                << "the chosen card as the screen reader has it:\n"
                << tree;
        }
        ASSERT_NO_FATAL_FAILURE(press(view, "Play"));
        if (!pictured && turn >= 3) {
            // However the hands have grown, the table stays in view; the felt stays one table top
            // under every stacked zone wherever the panel is scrolled to.
            pictured = true;
            expectAllOnScreen(view, inSight);
            picture(view, "game-cards.png");
            if (auto* panel = dynamic_cast<wxScrolledWindow*>(view->optionsButton()->GetParent()))
                panel->Scroll(0, panel->GetScrollRange(wxVERTICAL));
            frame->Update();
            test::pumpPending();
            test::saveScreenPicture("game-cards-scrolled.png", sonvela::test::artifactsDir());
            wxImage scrolled;
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                wxImage::AddHandler(new wxPNGHandler);
            if (scrolled.LoadFile((sonvela::test::artifactsDir() / "game-cards-scrolled.png").string(),
                                  wxBITMAP_TYPE_PNG)) {
                const wxPoint corner = hand->window()->GetScreenPosition() + wxPoint(30, 12);
                const wxColour felt(scrolled.GetRed(corner.x, corner.y),
                                    scrolled.GetGreen(corner.x, corner.y),
                                    scrolled.GetBlue(corner.x, corner.y));
                EXPECT_GT(felt.Green(), felt.Red() + 20)
                    << "felt under the own hand once scrolled: " << utf8(felt.GetAsString(wxC2S_HTML_SYNTAX));
            }
        }
    }
    ASSERT_TRUE(view->session().isOver()) << "the game ends";
    const std::string said = spoken();
    EXPECT_NE(said.find("River Okafor plays the "), std::string::npos) << said;
    EXPECT_NE(said.find("Steady bot 1 "), std::string::npos) << said;
    EXPECT_NE(said.find("wins"), std::string::npos) << said;
    EXPECT_NE(utf8(view->promptField()->GetValue()).find("wins"), std::string::npos);
    if (!pictured)
        picture(view, "game-cards.png");
}

TEST_F(GamePlayGui, PigAgainstABot) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable("pig", 1), "scores");
    ASSERT_NE(view, nullptr);
    timers.at(1)->expire();
    EXPECT_EQ(rowTexts(view->zoneList("dice")),
              std::vector<std::string>{"0 points at stake for River Okafor"})
        << "no dice before the first roll";
    EXPECT_EQ(rowTexts(view->zoneList("scores")),
              (std::vector<std::string>{"River Okafor: 0 points", "Steady bot: 0 points"}));
    auto atStake = [&] {
        for (const auto& zone : viewOf(view).zones)
            if (zone.id == "dice")
                for (const auto& piece : zone.pieces)
                    if (piece.id == "stake")
                        return std::stoi(games::faceLines(piece).first);
        return 0;
    };

    bool pictured = false;
    int rolls = 0;
    for (int step = 0; step < 300 && !view->session().isOver(); ++step) {
        ASSERT_TRUE(myTurnOrOver(view));
        if (view->session().isOver())
            break;
        if (atStake() >= 10 && buttonOf(view, "Hold")) {
            ASSERT_NO_FATAL_FAILURE(press(view, "Hold"));
            if (!buttonOf(view, "Hold")) {
                EXPECT_EQ(wxWindow::FindFocus(), view->zoneList("dice")->window())
                    << "the dice passed: the focus is on them";
            }
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(press(view, "Roll"));
        ++rolls;
        if (!view->session().isOver()) {
            const auto dice = rowTexts(view->zoneList("dice"));
            ASSERT_EQ(dice.size(), 3u) << "two dice and what is at stake";
            EXPECT_EQ(dice[0].rfind("Die 1 shows ", 0), 0u) << dice[0];
        }
        if (!pictured && rolls >= 3 && !view->session().isOver() && buttonOf(view, "Hold")) {
            pictured = true;
            expectAllOnScreen(view);
            EXPECT_NE(buttonOf(view, "Concede"), nullptr) << "an aside control beside the options";
            picture(view, "game-dice.png");
        }
    }
    ASSERT_TRUE(view->session().isOver());
    const std::string said = spoken();
    EXPECT_NE(said.find("River Okafor rolls "), std::string::npos) << said;
    EXPECT_NE(said.find(" wins with "), std::string::npos) << "the result is spoken:\n" << said;
    expectTurnsSaidOnce(said);
    const std::string prompt = utf8(view->promptField()->GetValue());
    EXPECT_NE(prompt.find(" wins with "), std::string::npos) << prompt;
    if (!pictured)
        picture(view, "game-dice.png");
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    const std::string tree = test::readAccessibleTree();
    EXPECT_NE(tree.find("[table] 'Scores'"), std::string::npos) << tree;
    for (const auto& row : rowTexts(view->zoneList("scores")))
        EXPECT_NE(tree.find("'" + row + "'"), std::string::npos) << row << " in\n" << tree;
}

TEST_F(GamePlayGui, LaddersAndSnakesAgainstABot) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable("ladders", 1), "board");
    ASSERT_NE(view, nullptr);
    timers.at(1)->expire();
    auto* board = view->zoneList("board");
    auto rows = rowTexts(board);
    ASSERT_EQ(rows.size(), 31u) << "thirty cells and the start";
    EXPECT_EQ(rows[2], "3, ladder up to 11");
    EXPECT_EQ(rows[16], "17, snake down to 6");
    EXPECT_EQ(rows[30], "Start, River Okafor, Steady bot");

    bool pictured = false;
    bool readTokens = false;
    for (int turn = 0; turn < 120 && !view->session().isOver(); ++turn) {
        ASSERT_TRUE(myTurnOrOver(view));
        if (view->session().isOver())
            break;
        ASSERT_NO_FATAL_FAILURE(press(view, "Roll"));
        ASSERT_EQ(utf8(view->promptField()->GetValue()).rfind("You rolled ", 0), 0u);
        rows = rowTexts(board);
        const auto target = firstAvailable(rows);
        ASSERT_TRUE(target) << "the cell the die names";
        EXPECT_EQ(wxWindow::FindFocus(), board->window()) << "Roll went: the focus is on the board";
        EXPECT_EQ(board->selection(), target) << "on the cell to move to";
        ASSERT_TRUE(moveTo(board, *target));
        const auto seq = view->session().tableState().seq;
        typeOn(board->window(), WXK_SPACE);
        ASSERT_TRUE(seqAbove(view, seq));
        if (!readTokens && !view->session().isOver() && test::accessibleTreeReadable()) {
            readTokens = true;
            const std::string tree = test::readAccessibleTree();
            EXPECT_NE(tree.find(", River Okafor"), std::string::npos) << "a cell names the token on it:\n"
                                                                      << tree;
        }
        if (!pictured && turn >= 2 && !view->session().isOver()) {
            pictured = true;
            expectAllOnScreen(view);
            picture(view, "game-board.png");
        }
    }
    ASSERT_TRUE(view->session().isOver());
    const std::string said = spoken();
    EXPECT_NE(said.find("River Okafor moves to "), std::string::npos) << said;
    EXPECT_NE(said.find("Steady bot moves to "), std::string::npos) << said;
    EXPECT_NE(said.find("reaches the finish and wins."), std::string::npos) << said;
    expectTurnsSaidOnce(said);
    if (!pictured)
        picture(view, "game-board.png");
}

// From the smallest window to the whole screen, the board fills the room its column gives: its
// cells reach across the column or down to the bar, and everything stays in view unscrolled.
TEST_F(GamePlayGui, TheBoardFillsTheRoomAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable("ladders", 1), "board");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(myTurnOrOver(view));
    auto* list = view->zoneList("board")->window();
    auto canvasOf = [&]() -> TableCanvas* {
        for (auto* child : list->GetParent()->GetChildren())
            if (auto* canvas = dynamic_cast<TableCanvas*>(child);
                canvas && canvas->GetRect() == list->GetRect())
                return canvas;
        return nullptr;
    };
    const wxSize screen = wxGetDisplaySize();
    for (const wxSize size : {wxSize(800, 600), frame->FromDIP(kTableRoom), screen}) {
        sizeFrame(size);
        expectAllOnScreen(view, {"board"});
        auto* canvas = canvasOf();
        ASSERT_NE(canvas, nullptr);
        auto* roll = buttonOf(view, "Roll");
        ASSERT_NE(roll, nullptr);
        // The cells' extent, the start's row below them left out.
        wxRect grid;
        for (const auto& target : canvas->laidOut().targets)
            if (target.rect.width == target.rect.height)
                grid = grid.IsEmpty() ? target.rect : grid.Union(target.rect);
        const wxRect panel = list->GetParent()->GetScreenRect();
        const double spareAcross = 1.0 - static_cast<double>(grid.width) / canvas->GetClientSize().x;
        const double spareDown =
            static_cast<double>(panel.GetBottom() - roll->GetScreenRect().GetBottom()) / panel.height;
        EXPECT_LT(std::min(spareAcross, spareDown), 0.12)
            << size.x << "x" << size.y << ": cells of " << grid.width / 6 << " px leave " << spareAcross * 100
            << " % of the width and " << spareDown * 100 << " % of the height";
    }
}

// The noughts board in the room a table has in the program's window at its default size: the board
// and the table's lists all show without scrolling. The picture is looked at by a person.
TEST_F(GamePlayGui, TheNoughtsBoardShowsWholeInTheDefaultWindow) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable("noughts", 1), "board");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(myTurnOrOver(view));
    expectAllOnScreen(view, {"board"});
    // The cells are drawn once the board's canvas has laid them out.
    auto* list = view->zoneList("board")->window();
    EXPECT_TRUE(test::pumpUntil([&] {
        for (auto* child : list->GetParent()->GetChildren())
            if (auto* canvas = dynamic_cast<TableCanvas*>(child);
                canvas && canvas->GetRect() == list->GetRect())
                return !canvas->laidOut().targets.empty();
        return false;
    })) << "the board's cells laid out";
    picture(view, "noughts-board.png");
}

// Tab walks the table as it is drawn, each column top to bottom and left to right: the table and
// the member's own zones with the bar below them, then the column beside them with its zones, the
// players, the table facts and the controls.
TEST_F(GamePlayGui, TabWalksEachTableAsItIsLaidOut) {
    struct Case {
        const char* game;
        int bots;
        const char* firstZone;
        std::vector<std::string> names; ///< what Tab reaches, when the case names it
    };
    const std::vector<Case> cases = {
        {"crazy-eights", 2, "hand", {}},
        {"pig", 1, "scores", {"Dice", "Roll", "Scores", "Players", "Table", "Concede", "Game options\u2026"}},
        {"ladders", 1, "board", {"The river", "Roll", "Players", "Table", "Game options\u2026"}},
    };
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const auto& c : cases) {
        auto* view = open(soloTable(c.game, c.bots), c.firstZone);
        ASSERT_NE(view, nullptr) << c.game;
        ASSERT_TRUE(myTurnOrOver(view)) << c.game;
        ASSERT_FALSE(view->session().isOver()) << c.game;
        letPageStand();
        view->promptField()->SetFocus();
        ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == view->promptField(); })) << c.game;
        std::vector<wxWindow*> walked;
        for (int guard = 0; guard < 30 && wxWindow::FindFocus() != view->optionsButton(); ++guard) {
            wxWindow* before = wxWindow::FindFocus();
            wxUIActionSimulator().Char(WXK_TAB);
            ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() != before; })) << c.game;
            walked.push_back(wxWindow::FindFocus());
        }
        ASSERT_EQ(walked.back(), view->optionsButton()) << c.game;
        std::vector<std::string> names;
        for (auto* window : walked)
            names.push_back(a11y::accessibleName(window));
        const int sideColumn = view->playersList()->window()->GetScreenRect().GetLeft();
        auto place = [sideColumn](wxWindow* window) {
            const wxRect rect = window->GetScreenRect();
            return std::make_tuple(rect.GetLeft() >= sideColumn, rect.GetTop(), rect.GetLeft());
        };
        std::string order;
        for (std::size_t i = 0; i < walked.size(); ++i)
            order += names[i] + " at " + std::to_string(std::get<1>(place(walked[i]))) + "," +
                     std::to_string(std::get<2>(place(walked[i]))) + "\n";
        EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(),
                                   [&](wxWindow* a, wxWindow* b) { return place(a) < place(b); }))
            << c.game << ", as Tab walked it:\n"
            << order;
        if (!c.names.empty()) {
            EXPECT_EQ(names, c.names) << c.game;
        }
        context.stack->pop();
        test::pumpPending();
    }
}

// When the bots' round brings the member's turn back, the turn is the first thing said and the
// round follows it, however long three bots make it.
TEST_F(GamePlayGui, TheTurnThatComesBackIsSaidBeforeTheRoundThatBroughtIt) {
    struct Case {
        const char* game;
        int bots;
        const char* firstZone;
        const char* prompt;       ///< what the member's next turn begins with
        const char* lastBotWords; ///< words of the last bot's part of the round
    };
    const std::vector<Case> cases = {
        {"pig", 3, "scores", "Your turn. Roll the dice.", "Steady bot 3 "},
        {"ladders", 3, "board", "Your turn. Roll the die.", "Steady bot 3 moves to "},
        {"noughts", 1, "board", "Your turn. You are X.", "Steady bot placed O "},
    };
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        timers.clear();
        auto* view = open(soloTable(c.game, c.bots), c.firstZone);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(myTurnOrOver(view));
        letPageStand();
        std::string keyBefore = viewOf(view).prompt.key;
        flush();
        announcer.spoken.clear();
        // The member's part of the turn; the last step of it hands the dice or the board on.
        if (std::string(c.game) == "noughts") {
            ASSERT_NO_FATAL_FAILURE(placeAt(view, 4));
        } else if (std::string(c.game) == "pig") {
            ASSERT_NO_FATAL_FAILURE(press(view, "Roll"));
            if (viewOf(view).prompt.key == keyBefore) {
                ASSERT_NE(buttonOf(view, "Hold"), nullptr);
                flush();
                announcer.spoken.clear();
                ASSERT_NO_FATAL_FAILURE(press(view, "Hold"));
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(press(view, "Roll"));
            auto* board = view->zoneList("board");
            ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == board->window(); }));
            keyBefore = viewOf(view).prompt.key;
            flush();
            announcer.spoken.clear();
            const auto seq = view->session().tableState().seq;
            typeOn(board->window(), WXK_SPACE);
            ASSERT_TRUE(seqAbove(view, seq));
        }
        ASSERT_TRUE(myTurnOrOver(view));
        ASSERT_FALSE(view->session().isOver()) << "a first round ends no game";
        ASSERT_NE(viewOf(view).prompt.key, keyBefore) << "the member's turn came back";
        flush();
        ASSERT_EQ(announcer.spoken.size(), 1u) << "one burst, one sentence";
        const std::string said = announcer.spoken.front().text;
        EXPECT_EQ(said.rfind(c.prompt, 0), 0u) << "nothing before the turn: " << said;
        EXPECT_EQ(said.find("Your turn", 1), std::string::npos) << "the turn said once: " << said;
        EXPECT_NE(said.find(c.lastBotWords), std::string::npos) << "the round follows in full: " << said;
        context.stack->pop();
        test::pumpPending();
    }
}

// A game opens on its prompt, which takes the focus once it holds the member's first turn: a running
// screen reader reads the turn there, so the program does not say it too; without one, it does.
TEST_F(GamePlayGui, TheOpeningTurnIsSaidOnceByTheFocusedPromptOrByTheProgram) {
    struct Case {
        const char* game;
        int bots;
        const char* firstZone;
    };
    const std::vector<Case> cases = {
        {"noughts", 1, "board"}, {"crazy-eights", 3, "hand"}, {"pig", 3, "scores"}, {"ladders", 3, "board"}};
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const bool reader : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.game) + (reader ? ", with a screen reader" : ", without one"));
            announcer.screenReader = reader;
            announcer.spoken.clear();
            timers.clear(); // the flush timer of the table opened next comes first
            auto* view = open(soloTable(c.game, c.bots), c.firstZone);
            ASSERT_NE(view, nullptr);
            letPageStand();
            const std::string prompt = utf8(view->promptField()->GetValue());
            EXPECT_EQ(prompt.rfind("Your turn", 0), 0u) << prompt;
            EXPECT_EQ(wxWindow::FindFocus(), view->promptField())
                << "the prompt holds the turn and the focus";
            const std::string said = spoken();
            EXPECT_EQ(said.find(prompt) != std::string::npos, !reader) << said;
            context.stack->pop();
            test::pumpPending();
        }
    }
}

} // namespace
} // namespace sonvela::ui::servicetest
