/*
 * Keeps a dice game in table["game"]: banked scores by seat, the running "turnTotal" of the
 * current turn, the last dice and the winner. move is where play advances: a roll adds to
 * turnTotal or loses it, a hold moves it into the seat's score, and both a hold and a one end the
 * turn through passDice. The game finishes inside a roll that reaches the target, or when a seat
 * concedes. view only reads this state, so deal has to fill it first.
 */
#include "fakeservice/pig_game.h"

namespace sonvela::fakeservice {

namespace {

using tables::event;
using json = nlohmann::json;
using tables::nameOfSeat;
using tables::Refusal;

// Compared in move and shown by view, but the rules text and the attribution spell out 30
// themselves, so a new target has to be changed there too.
constexpr int kTarget = 30;
/// A bot holds once this much is at stake.
constexpr int kBotHoldsAt = 12;

// Scores are stored under the seat number as text ("1", "2"), because JSON object keys are
// strings. The lookup is const and expects the key that deal made for the seat.
int scoreOf(const json& table, int seat) {
    return table["game"]["scores"][std::to_string(seat)];
}

std::string points(int n) {
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

/// The seat with the best score, the earliest on a tie; `except` never wins.
int leader(const json& table, int except = 0) {
    // Seats start at 1, so 0 means no candidate yet. With scores 12, 20 and 20 the strict
    // comparison keeps seat 2; with seat 2 excepted the answer is seat 3.
    int best = 0;
    for (int seat = 1; seat <= tables::seatCount(table); ++seat)
        if (seat != except && (best == 0 || scoreOf(table, seat) > scoreOf(table, best)))
            best = seat;
    return best;
}

// Clears the stake whether it was banked or lost, so a hold must add it to the score before
// calling this. The turn event goes last, after the event that explains why the turn ended.
void passDice(json& table, int seat, json& events) {
    table["game"]["turnTotal"] = 0;
    table["turn"] = tables::nextSeat(table, seat);
    events.push_back(tables::turnEvent(table));
}

} // namespace

// Replaces the whole game object, so the "rolls" counter that move adds later is dropped as well
// and starts again from 1.
void PigGame::deal(json& table) const {
    json scores = json::object();
    for (int seat = 1; seat <= tables::seatCount(table); ++seat)
        scores[std::to_string(seat)] = 0;
    table["game"] = {{"scores", scores}, {"turnTotal", 0}, {"dice", json::array()}, {"winner", 0}};
}

std::string PigGame::seatLabel(const json& table, int seat) const {
    return nameOfSeat(table, seat) + ", " + points(scoreOf(table, seat));
}

json PigGame::view(const json& table, int mine) const {
    const auto& game = table["game"];
    const bool over = tables::closed(table);
    const int turn = table["turn"];
    const bool myTurn = !over && mine == turn;
    const int atStake = game["turnTotal"];
    const int winner = game["winner"];

    json dice = json::array();
    int n = 0;
    // These are the dice of the latest roll, whoever made it. Passing the turn doesn't clear them,
    // so the next player still sees the one that ended the previous turn. The list is empty before
    // the first roll and after a concession.
    for (const auto& die : game["dice"]) {
        const int face = die;
        ++n;
        dice.push_back({{"id", "die-" + std::to_string(n)},
                        {"kind", "die"},
                        {"label", "Die " + std::to_string(n) + " shows " + std::to_string(face)},
                        {"value", face},
                        {"token", face == 1 ? "one" : "pips"},
                        {"reveal", face == 1 ? "wrong" : "correct"}});
    }
    // What is at stake sits beside the dice, marked with the seat that rolls for it.
    if (!over)
        dice.push_back({{"id", "stake"},
                        {"kind", "total"},
                        {"label", points(atStake) + " at stake for " + nameOfSeat(table, turn)},
                        {"face", std::to_string(atStake)},
                        {"token", "stake"},
                        {"seats", {turn}}});
    json scores = json::array();
    const int lead = leader(table);
    for (int seat = 1; seat <= tables::seatCount(table); ++seat) {
        json score = {{"id", "score-" + std::to_string(seat)},
                      {"kind", "score"},
                      {"label", nameOfSeat(table, seat) + ": " + points(scoreOf(table, seat))},
                      {"face", nameOfSeat(table, seat) + ": " + points(scoreOf(table, seat))}};
        // At the start leader returns seat 1 with no points, and the test for a positive score
        // keeps it from being marked. On a tie only the earliest seat gets the mark.
        if (seat == lead && scoreOf(table, seat) > 0)
            score["token"] = "lead";
        if (over && seat == winner)
            score["reveal"] = "winner";
        scores.push_back(std::move(score));
    }

    json actions = json::array();
    json aside = json::array();
    if (myTurn) {
        actions.push_back({{"id", "roll"},
                           {"label", "Roll"},
                           {"hint", "Roll both dice; a one loses this turn's points"},
                           {"kind", "button"}});
        // Offered under the same condition that move enforces, so a viewer isn't shown a hold that
        // would be refused.
        if (atStake > 0)
            actions.push_back({{"id", "hold"},
                               {"label", "Hold"},
                               {"hint", "Bank " + points(atStake) + " and pass the dice"},
                               {"kind", "button"}});
        aside.push_back({{"id", "concede"},
                         {"label", "Concede"},
                         {"hint", "End the game now; the best score of the others wins"},
                         {"kind", "button"}});
    }

    std::string prompt = "Watching.";
    if (over)
        prompt = table.value("result", "The game is over.");
    else if (myTurn)
        prompt = atStake > 0 ? "Your turn: " + points(atStake) + " at stake. Roll again or hold."
                             : "Your turn. Roll the dice.";
    else if (mine != 0)
        prompt = "Waiting for " + nameOfSeat(table, turn) + ".";
    return {
        {"phase", over ? "over" : "play"},
        {"prompt",
         {{"key", over     ? "over"
                  : myTurn ? tables::turnKey(table, "your_turn")
                           : "wait"},
          {"text", prompt},
          {"focus", myTurn}}},
        {"info",
         {{{"id", "target"}, {"label", "First to"}, {"value", points(kTarget)}}, tables::turnInfo(table)}},
        {"zones",
         {{{"id", "dice"}, {"label", "Dice"}, {"layout", "row"}, {"pieces", dice}},
          {{"id", "scores"}, {"label", "Scores"}, {"layout", "list"}, {"pieces", scores}}}},
        {"actions", actions},
        {"aside", aside},
        {"attribution", "Pig with two dice, to 30 points."}};
}

json PigGame::layout() const {
    // The names under "tones" are tokens that view puts on its pieces: "lead" on a score, "stake"
    // on the total and "one" on a die. The two must stay in step.
    return {{"zones",
             {{"dice", {{"arrange", "spread"}, {"size", "large"}}},
              {"scores", {{"area", "side"}, {"arrange", "list"}}}}},
            {"tones", {{"lead", "good"}, {"stake", "special"}, {"one", "bad"}}}};
}

json PigGame::rules() const {
    return tables::listRules("Be the first to bank 30 points.", "Your turn",
                             {"Roll both dice: their sum joins the points at stake.",
                              "A one on either die loses what is at stake and ends your turn.",
                              "Hold to bank the points at stake and pass the dice."});
}

// move treats every type other than "concede" and "hold" as a roll, so this list is what keeps an
// unknown type from rolling the dice.
bool PigGame::knows(const std::string& type) const {
    return type == "roll" || type == "hold" || type == "concede";
}

tables::Outcome PigGame::move(json& table, int seat, const json& action) const {
    auto& game = table["game"];
    const std::string type = action.value("type", "");
    const std::string name = nameOfSeat(table, seat);
    json events = json::array();
    if (type == "concede") {
        // Conceding ends the game for all seats, even with three or four playing. The conceding
        // seat is left out of the comparison, so it can't win with the best score, and its stake
        // isn't banked.
        const int best = leader(table, seat);
        game["winner"] = best;
        game["dice"] = json::array();
        tables::finish(table, name + " concedes. " + nameOfSeat(table, best) + " wins with " +
                                  points(scoreOf(table, best)) + ".");
        // The text is read from table["result"], so finish has to run first.
        events.push_back(event("game.won", table["result"], "end", "win"));
        return events;
    }
    if (type == "hold") {
        const int stake = game["turnTotal"];
        // The smallest roll that scores is 2 and 2, which puts 4 at stake, so a stake of 0 means
        // this seat hasn't rolled yet this turn.
        if (stake == 0)
            return Refusal{409, "ROLL_FIRST", "Roll before you hold."};
        // A hold needs no test for the target: the roll that brings score and stake to 30 has
        // already ended the game, so at most 29 is banked here.
        const int total = scoreOf(table, seat) + stake;
        game["scores"][std::to_string(seat)] = total;
        events.push_back(event(
            "hold", name + " holds and banks " + points(stake) + ", " + points(total) + " in all.", "good"));
        passDice(table, seat, events);
        return events;
    }
    // Each roll of the table its own draw: several can share a sequence number.
    const int rolls = game.value("rolls", 0) + 1;
    game["rolls"] = rolls;
    auto random = tables::randomFor(table, static_cast<std::uint32_t>(rolls));
    std::uniform_int_distribution<int> die(1, 6);
    // The two declarators are evaluated in order, so a is always the first draw and b the second.
    const int a = die(random), b = die(random);
    game["dice"] = {a, b};
    const std::string rolled = name + " rolls " + std::to_string(a) + " and " + std::to_string(b);
    // Only the stake is lost; the banked score stays. passDice does the clearing.
    if (a == 1 || b == 1) {
        events.push_back(event("roll", rolled + " and loses the points at stake.", "bad"));
        passDice(table, seat, events);
        return events;
    }
    const int stake = game["turnTotal"].get<int>() + a + b;
    game["turnTotal"] = stake;
    events.push_back(event("roll", rolled + ": " + points(stake) + " at stake.", "play"));
    // Reaching the target wins at once, without a hold. With 20 banked and 6 at stake, a roll of 2
    // and 3 makes the stake 11, and 20 + 11 = 31 ends the game.
    if (scoreOf(table, seat) + stake >= kTarget) {
        const int total = scoreOf(table, seat) + stake;
        game["scores"][std::to_string(seat)] = total;
        game["turnTotal"] = 0;
        game["winner"] = seat;
        tables::finish(table, name + " wins with " + points(total) + ".");
        events.push_back(event("game.won", table["result"], "good", "win"));
    }
    return events;
}

json PigGame::botMove(const json& table, int seat) const {
    const int stake = table["game"]["turnTotal"];
    // At 11 the bot rolls again, at 12 it holds. The limit is above zero, so it never tries to
    // hold before rolling. Its banked score plays no part.
    if (stake >= kBotHoldsAt)
        return {{"type", "hold"}};
    (void)seat;
    return {{"type", "roll"}};
}

} // namespace sonvela::fakeservice
