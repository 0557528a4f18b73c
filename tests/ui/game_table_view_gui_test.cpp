// The game table screen against the local service in-process, under Xvfb: a game against the
// steady bot played with keys typed through the X server, its rows, speech and sounds, a move
// refused because the table moved on, the end of the game, and the screen read from outside; the
// games list, labelled by what Enter does.

#include "game_table_service_fixture.h"
#include "support/test_paths.h"
#include "ui/games/games_view.h"

#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui::servicetest {
namespace {

using GameTableGui = GameTableServiceTest;

TEST_F(GameTableGui, AGameAgainstTheBotPlayedFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    const std::string id = soloTable();
    auto* view = open(id);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        test::pumpUntil([&] { return utf8(view->promptField()->GetValue()) == "Your turn. You are X."; }));
    timers.at(1)->expire(); // the 250 ms tick: the table is on screen, so its updates bring sounds
    flush();
    EXPECT_EQ(utf8(view->title()), "Noughts and Crosses");
    EXPECT_EQ(rowTexts(view->playersList()), (std::vector<std::string>{"X: River Okafor", "O: Steady bot"}));
    EXPECT_EQ(rowTexts(view->infoList()), std::vector<std::string>{"Turn: River Okafor"});
    auto board = rowTexts(view->zoneList("board"));
    ASSERT_EQ(board.size(), 9u);
    EXPECT_EQ(board[4], "centre, empty");
    EXPECT_TRUE(view->actionButtons().empty()) << "placing a mark is done on the board, not on a button";

    // Down, Right and Space: the centre. The bot answers in the same update.
    ASSERT_NO_FATAL_FAILURE(placeAt(view, 4));
    ASSERT_TRUE(
        test::pumpUntil([&] { return rowTexts(view->zoneList("board"))[0] == "top left, O, unavailable"; }));
    board = rowTexts(view->zoneList("board"));
    EXPECT_EQ(board[4], "centre, X, unavailable");
    EXPECT_EQ(board[1], "top middle, empty");
    flush();
    EXPECT_NE(lastSpoken().find("Steady bot placed O in the top left."), std::string::npos)
        << "one burst, one queued sentence: " << lastSpoken();
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kQueue);
    EXPECT_FALSE(played.empty()) << "the update's sounds play while the table is on screen";

    // A taken square answers at once and sends nothing.
    const auto seq = view->session().tableState().seq;
    ASSERT_NO_FATAL_FAILURE(placeAt(view, 0));
    flush();
    EXPECT_EQ(lastSpoken(), "Unavailable");
    EXPECT_EQ(view->session().tableState().seq, seq);

    // The member moves from another device; this screen's move then comes too late and is refused.
    post(tokenOf("river"), "/games/tables/" + id + "/actions",
         {{"client_id", "elsewhere-1"},
          {"based_on_seq", seq},
          {"action", {{"type", "place"}, {"option", 2}}}});
    // The sounds of the last update finish their 150 ms chain first.
    for (auto* timer : soundTimers)
        while (timer->running())
            timer->expire();
    played.clear();
    ASSERT_NO_FATAL_FAILURE(placeAt(view, 2));
    const std::string refusal = "The table moved on before your move arrived. Try again.";
    ASSERT_TRUE(test::pumpUntil([&] { return utf8(view->noticeText()->GetLabel()) == refusal; }));
    // The read that follows the refusal brings the other device's X and the bot's answer; it may
    // land in the same batch of events as the refusal, so wait for it whatever the timing.
    ASSERT_TRUE(
        test::pumpUntil([&] { return rowTexts(view->zoneList("board"))[2] == "top right, X, unavailable"; }));
    EXPECT_EQ(rowTexts(view->zoneList("board"))[1], "top middle, O, unavailable");
    // The notice shows until the next render, which that read brought.
    EXPECT_FALSE(view->noticeText()->IsShown());
    // The buzz first and once; the read's own sounds may follow it.
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), "games/buzz-1.flac");
    EXPECT_EQ(std::count(played.begin(), played.end(), "games/buzz-1.flac"), 1);
    // One burst: the refusal, the turn it is again, then what moved the table on.
    flush();
    EXPECT_EQ(
        lastSpoken().rfind(refusal + " Your turn. You are X. River Okafor placed X in the top right.", 0), 0u)
        << lastSpoken();
    EXPECT_NE(lastSpoken().find("Steady bot placed O in the top middle."), std::string::npos) << lastSpoken();

    // F5 reads the table again: the other device's X and the bot's answer stay, the notice stays gone.
    view->reload();
    ASSERT_TRUE(
        test::pumpUntil([&] { return rowTexts(view->zoneList("board"))[2] == "top right, X, unavailable"; }));
    EXPECT_FALSE(view->noticeText()->IsShown());

    // The bottom left completes the diagonal.
    ASSERT_NO_FATAL_FAILURE(placeAt(view, 6));
    ASSERT_TRUE(test::pumpUntil([&] { return view->session().isOver(); }));
    flush();
    EXPECT_NE(lastSpoken().find("River Okafor wins."), std::string::npos) << lastSpoken();
    EXPECT_EQ(utf8(view->promptField()->GetValue()), "River Okafor wins.");
    EXPECT_EQ(rowTexts(view->infoList()), std::vector<std::string>{"Turn: Game over"});
    for (const auto& row : rowTexts(view->zoneList("board")))
        EXPECT_EQ(row.find(", unavailable"), std::string::npos) << "no input once the game is over: " << row;

    // The whole table in the picture, painted as it is now, at the main window's first size: the
    // board's tiles fit the room, so the strips and the options stay in view.
    sizeFrame(frame->FromDIP(wxSize(1150, 780)));
    expectAllOnScreen(view);
    frame->Raise();
    view->zoneList("board")->focus();
    test::pumpPending();
    frame->Refresh();
    frame->Update();
    test::pumpPending();
    test::saveScreenPicture("game-table.png", test::artifactsDir());

    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    const std::string tree = test::readAccessibleTree();
    for (const char* text : {"'Board'", "'centre, X'", "'top right, X'", "'Players'", "'X: River Okafor'",
                             "[text] 'Noughts and Crosses'", "'Game options\u2026'"})
        EXPECT_NE(tree.find(text), std::string::npos) << text << " in\n" << tree;
}

// The arrows walk the noughts board as it is drawn, three cells to a row: Left and Right along the
// row, Up and Down along the column, stopping at its edges, with the tree view's cursor, the row a
// screen reader reads, on the cell reached. Each press starts where the last one left the board.
TEST_F(GameTableGui, TheBoardsArrowsWalkItsRowsAndColumns) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto* view = open(soloTable());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        test::pumpUntil([&] { return utf8(view->promptField()->GetValue()) == "Your turn. You are X."; }));
    auto* board = view->zoneList("board");
    auto* tree = GTK_TREE_VIEW(dynamic_cast<wxDataViewCtrl*>(board->window())->GtkGetTreeView());
    auto cursorRow = [tree] {
        GtkTreePath* path = nullptr;
        gtk_tree_view_get_cursor(tree, &path, nullptr);
        const int row = path ? gtk_tree_path_get_indices(path)[0] : -1;
        if (path)
            gtk_tree_path_free(path);
        return row;
    };
    struct Case {
        std::size_t from;
        int key;
        const char* name;
        std::size_t to;
    };
    const Case cases[] = {
        {0, WXK_UP, "Up", 0},       {0, WXK_LEFT, "Left", 0},   {0, WXK_RIGHT, "Right", 1},
        {1, WXK_RIGHT, "Right", 2}, {2, WXK_RIGHT, "Right", 2}, {2, WXK_DOWN, "Down", 5},
        {5, WXK_DOWN, "Down", 8},   {8, WXK_DOWN, "Down", 8},   {8, WXK_RIGHT, "Right", 8},
        {8, WXK_LEFT, "Left", 7},   {7, WXK_LEFT, "Left", 6},   {6, WXK_LEFT, "Left", 6},
        {6, WXK_UP, "Up", 3},       {3, WXK_LEFT, "Left", 3},   {3, WXK_RIGHT, "Right", 4},
        {4, WXK_UP, "Up", 1},       {1, WXK_UP, "Up", 1},       {1, WXK_DOWN, "Down", 4},
    };
    ASSERT_TRUE(board->select(0));
    const auto cells = rowTexts(board);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + cells.at(c.from));
        ASSERT_EQ(board->selection(), c.from) << "the last press moved the board on after all";
        type(view, c.key);
        EXPECT_TRUE(test::pumpUntil([&] { return board->selection() == c.to; }, std::chrono::seconds(2)))
            << "reached " << cells.at(board->selection().value_or(0));
        EXPECT_EQ(cursorRow(), static_cast<int>(c.to));
    }
    EXPECT_EQ(cells, rowTexts(board)) << "the cells read as they did";
    EXPECT_EQ(cells[4], "centre, empty");
}

TEST_F(GameTableGui, TheGamesListOpensOwnTablesButNotAHangoutsOne) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    openGames(context);
    auto* games = dynamic_cast<GamesView*>(context.stack->top());
    ASSERT_NE(games, nullptr);
    EXPECT_EQ(utf8(games->title()), "Games");
    ASSERT_TRUE(
        test::pumpUntil([&] { return games->gameRows().count() == 4 && games->mineRows().count() == 2; }));
    EXPECT_EQ(utf8(games->gameRows().text(1)), "Noughts and crosses, 2 players. Three in a row wins.");
    EXPECT_EQ(utf8(games->gameRows().text(0)),
              "Crazy Eights, 2 to 6 players. Match the suit or the number; eights are wild.");
    EXPECT_EQ(utf8(games->statusText()), "Enter plays a game against bots.");
    // The newest first: the conversation's table, then the hangout's.
    EXPECT_EQ(utf8(games->mineRows().text(0)), "Noughts and Crosses, in a conversation");
    EXPECT_EQ(utf8(games->mineRows().text(1)), "Noughts and Crosses, in a hangout");
    EXPECT_TRUE(games->mineList()->window()->IsShown());
    EXPECT_EQ(games->focusTarget(), games->mineList()->window());

    games->openTable(1);
    EXPECT_EQ(lastSpoken(), "This table is in a hangout. Join the hangout to play it.");
    EXPECT_EQ(context.stack->top(), games);

    games->mineList()->onActivate(0);
    auto* table = dynamic_cast<GameTableView*>(context.stack->top());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->tableId(), "tbl-conversation-1");
    EXPECT_EQ(utf8(table->title()), "Noughts and Crosses");

    ASSERT_TRUE(games->gamesList()->select(1));
    auto menu = games->makeGameActions();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (const auto& label : labels(*menu))
        items.push_back(label.substr(0, label.find('\t')));
    EXPECT_EQ(items, (std::vector<std::string>{"&Play against bots\u2026", "&How to play"}));

    // What Enter does is said as the focus enters the catalogue: a screen reader reads what labels a
    // list then, never its description.
    context.stack->pop();
    test::pumpPending();
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    const auto controls = test::readAccessibleControls();
    const auto catalogue =
        std::find_if(controls.begin(), controls.end(),
                     [](const test::AccessibleControl& c) { return c.role == "table" && c.name == "Games"; });
    ASSERT_NE(catalogue, controls.end());
    EXPECT_EQ(catalogue->labelledBy, (std::vector<std::string>{"Games", "Enter plays a game against bots."}));
}

TEST_F(GameTableGui, WhenTheLastOwnTableGoesTheCatalogueTakesTheFocus) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    openGames(context);
    auto* games = dynamic_cast<GamesView*>(context.stack->top());
    ASSERT_NE(games, nullptr);
    ASSERT_TRUE(
        test::pumpUntil([&] { return games->gameRows().count() == 4 && games->mineRows().count() == 2; }));
    games->mineList()->focus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == games->mineList()->window(); }));

    // The member leaves both tables elsewhere; F5 reads the page again.
    const std::string token = tokenOf("river");
    httplib::Client client("127.0.0.1", service->ports().api);
    for (const char* id : {"tbl-hangout-1", "tbl-conversation-1"}) {
        auto reply = client.Delete(std::string("/games/tables/") + id + "/join",
                                   {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(reply && reply->status == 200) << id;
    }
    games->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return games->mineRows().count() == 0; }));
    EXPECT_FALSE(games->mineList()->window()->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), games->gamesList()->window());
    EXPECT_EQ(games->focusTarget(), games->gamesList()->window());
    EXPECT_EQ(games->gameRows().count(), 4u) << "the catalogue keeps its rows";
}

} // namespace
} // namespace sonvela::ui::servicetest
