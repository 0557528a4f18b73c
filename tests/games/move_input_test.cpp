// Move input: which actions reach the bar and which are bold, the input mode of each zone, the
// chosen lists and the bodies that are sent.
#include "games/move_input.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::games {

using nlohmann::json;

namespace {

// Leaves min and max at their defaults; tests that depend on the range set it themselves.
Action action(const std::string& id, const std::string& kind, const std::string& zone = "") {
    Action a;
    a.id = id;
    a.kind = kind;
    a.constraints.zone = zone;
    return a;
}

View viewOf(std::vector<Action> actions) {
    View view;
    view.actions = std::move(actions);
    return view;
}

// The list holds pointers to actions, so the view it was made from must still exist when this
// runs.
std::vector<std::string> ids(const ActionList& list) {
    std::vector<std::string> out;
    for (const Action* a : list)
        out.push_back(a->id);
    return out;
}

// Emphasis depends on what else is in the bar, so each action is judged against the full list and
// not alone.
std::vector<std::string> bold(const View& view) {
    const auto bar = barActions(view);
    std::vector<std::string> out;
    for (const Action* a : bar)
        if (isPrimaryAction(*a, bar))
            out.push_back(a->id);
    return out;
}

} // namespace

// An ordinary action is bold when it is the only one of its sort, as play beside
// table.remove_seat; a and b together cancel each other out. table.join takes the emphasis from
// play. In the last case the choose kinds stay out of the bar, "Button" fails on its capital, and
// table.away is left out whatever its kind.
TEST(MoveInput, BarActionsAndEmphasis) {
    struct Case {
        std::vector<Action> actions;
        std::vector<std::string> bar;
        std::vector<std::string> bold;
    } cases[] = {
        {{action("table.here", "button"), action("table.away", "button")}, {"table.here"}, {"table.here"}},
        {{action("table.join", "button"), action("play", "button")}, {"table.join", "play"}, {"table.join"}},
        {{action("play", "button"), action("table.remove_seat", "button")},
         {"play", "table.remove_seat"},
         {"play"}},
        {{action("a", "button"), action("b", "button")}, {"a", "b"}, {}},
        {{action("pick", "select_pieces"), action("opt", "choose_option"), action("mv", "choose_move"),
          action("x", "Button"), action("table.away", "select_pieces")},
         {"pick"},
         {"pick"}},
    };
    for (const auto& c : cases) {
        // Needs a name: the action pointers would dangle if the view were a temporary.
        const auto view = viewOf(c.actions);
        EXPECT_EQ(ids(barActions(view)), c.bar);
        EXPECT_EQ(bold(view), c.bold);
    }
    EXPECT_FALSE(isPrimaryAction(action("a", "button"), {}));
}

TEST(MoveInput, MovesAndTurns) {
    // Ids that begin with "table." are about sitting at the table and aren't moves. The dot is
    // part of the test, so the bare id "table" is a move.
    EXPECT_FALSE(offersMove(viewOf({action("table.here", "button"), action("table.join", "button")})));
    EXPECT_TRUE(offersMove(viewOf({action("table", "button")})));
    View view;
    Seat seat;
    seat.isTurn = true;
    view.seats.push_back(seat);
    // A seat having the turn isn't enough; it must also be marked as yours.
    EXPECT_FALSE(isMyTurn(view));
    view.seats[0].isYou = true;
    EXPECT_TRUE(isMyTurn(view));
}

// The first fitting action fixes the mode of its zone, and later ones join only where the mode
// allows it. Selecting keeps both s1 and s2, choosing an option keeps just o1, and s3 is dropped
// because m1 has already made mv a move zone.
TEST(MoveInput, FirstActionNamingAZoneDecidesItsMode) {
    const auto view = viewOf({action("none", "select_pieces"), action("btn", "button", "z0"),
                              action("o1", "choose_option", "opt"), action("o2", "choose_option", "opt"),
                              action("s1", "select_pieces", "sel"), action("s2", "select_pieces", "sel"),
                              action("m1", "choose_move", "mv"), action("s3", "select_pieces", "mv"),
                              action("odd", "whatever", "other")});
    const auto zones = pieceActions(view);
    // The four are opt, sel, mv and other. The action without a zone has nowhere to go, and a
    // button doesn't make z0 take input.
    EXPECT_EQ(zones.size(), 4u);
    EXPECT_FALSE(zones.count("z0"));
    EXPECT_EQ(zones.at("opt").mode, ZoneInput::Mode::ChooseOption);
    EXPECT_EQ(ids(zones.at("opt").actions), (std::vector<std::string>{"o1"}));
    EXPECT_EQ(zones.at("sel").mode, ZoneInput::Mode::SelectPieces);
    EXPECT_EQ(ids(zones.at("sel").actions), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(zones.at("mv").mode, ZoneInput::Mode::ChooseMove);
    EXPECT_EQ(ids(zones.at("mv").actions), (std::vector<std::string>{"m1"}));
    // An unknown kind that names a zone is treated as selecting pieces.
    EXPECT_EQ(zones.at("other").mode, ZoneInput::Mode::SelectPieces);
}

TEST(MoveInput, AcceptsAndHints) {
    Action a = action("pick", "select_pieces");
    // Equal limits are written as one number and different ones as a range. The last case shows
    // that a reversed range is printed as it stands.
    struct Case {
        int min, max;
        std::uint64_t chosen;
        const char* hint;
    } cases[] = {{2, 2, 1, "Choose 2 first. 1 chosen."},
                 {1, 3, 0, "Choose 1 to 3 first. 0 chosen."},
                 {1, 1, 2, "Choose 1 first. 2 chosen."},
                 {2, 1, 0, "Choose 2 to 1 first. 0 chosen."}};
    for (const auto& c : cases) {
        a.constraints.min = c.min;
        a.constraints.max = c.max;
        EXPECT_EQ(choiceHint(a, c.chosen), c.hint);
    }
    a.constraints.min = 0;
    a.constraints.max = 2;
    EXPECT_TRUE(a.accepts(0));
    EXPECT_FALSE(a.accepts(3));
    // With a minimum of 2 and a maximum of 1 no count meets both limits, so -1 to 3 are each
    // refused.
    a.constraints.min = 2;
    a.constraints.max = 1;
    for (int n = -1; n < 4; ++n)
        EXPECT_FALSE(a.accepts(n));
}

TEST(MoveInput, ToggleChosenAndIsChosen) {
    // Removes just the first match, so the second "a" of the three entries stays.
    EXPECT_EQ(toggleChosen({"a", "b", "a"}, "a"), (std::vector<std::string>{"b", "a"}));
    // Taking a piece out and choosing it again moves it to the end, so the list keeps the order of
    // choosing: a, b becomes b, then b, a.
    auto list = toggleChosen({"a", "b"}, "a");
    list = toggleChosen(list, "a");
    EXPECT_EQ(list, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(toggleChosen({}, "x"), (std::vector<std::string>{"x"}));
    Piece p;
    p.id = "p";
    p.selected = true;
    // Either source is enough: the piece's own selected flag, even with an empty list, or its id
    // among the chosen.
    EXPECT_TRUE(p.isChosen({}));
    p.selected = false;
    EXPECT_FALSE(p.isChosen({"q"}));
    EXPECT_TRUE(p.isChosen({"q", "p"}));
}

TEST(MoveInput, Bodies) {
    Action a = action("play", "button");
    EXPECT_EQ(actionBody(a), json({{"type", "play"}}));
    // The params are copied into the body, but the action's id has the last word on "type", so
    // "other" is lost and "cell" is kept.
    a.params = {{"type", "other"}, {"cell", {{"x", 1}}}};
    EXPECT_EQ(actionBody(a), json({{"type", "play"}, {"cell", {{"x", 1}}}}));
    Piece p;
    // A piece without a value still sends the option key, as null, and doesn't leave it out.
    EXPECT_EQ(optionBody(a, p), json({{"type", "play"}, {"option", nullptr}}));
    p.value = 3;
    EXPECT_EQ(optionBody(a, p)["option"], 3);
    // An empty choice is sent as an empty array, and chosen pieces go in the order they were
    // picked, unsorted.
    EXPECT_EQ(piecesBody(a, {}), json({{"type", "play"}, {"pieces", json::array()}}));
    EXPECT_EQ(piecesBody(a, {"b", "a"})["pieces"], json({"b", "a"}));
}

} // namespace sonvela::games
