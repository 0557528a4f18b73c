/*
 * Deals, shows and plays Crazy Eights on a JSON table, keeping the whole state of the game under
 * table["game"], so the class itself holds none. Cards are strings of rank and suit letter, such
 * as "10H", and as one deck is used a card's string also serves as its id. deal must run first,
 * since the other methods read the keys it writes. move then changes the table and returns events
 * or a refusal, view turns the table into what one seat may see, and botMove proposes an action in
 * the form move reads. An eight takes two moves, the play and then the call, with the "calling"
 * flag set between them.
 */
#include "fakeservice/crazy_eights_game.h"

#include <algorithm>
#include <map>

namespace sonvela::fakeservice {

namespace {

using tables::event;
using json = nlohmann::json;
using tables::nameOfSeat;
using tables::Refusal;

constexpr int kHandSize = 5;
/// How many cards of the discard pile show, the top one last.
constexpr std::size_t kDiscardShown = 4;
// Ace is low. The order decides how a hand is sorted, and the strings must match the rank part of
// a card exactly.
const std::string kRanks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
// The order serves the deck, the sorting of hands and the suits on offer; move also checks a
// called suit against it.
const std::string kSuits = "CDHS";

// All but the last character, because a rank can have two: "10H" gives "10". The card must not be
// empty.
std::string rankOf(const std::string& card) {
    return card.substr(0, card.size() - 1);
}

char suitOf(const std::string& card) {
    return card.back();
}

// Anything other than C, D or H reads as spades, so a letter from a request has to be checked
// before it gets here, as move does.
std::string suitName(char suit) {
    switch (suit) {
    case 'C':
        return "clubs";
    case 'D':
        return "diamonds";
    case 'H':
        return "hearts";
    default:
        return "spades";
    }
}

// Works for a first letter from a to z, which is what suitName gives; other characters would be
// shifted to something else.
std::string capitalised(std::string word) {
    if (!word.empty())
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// "AC" gives 0 and "10H" gives 9; comparing the strings themselves would put "10" before "2". An
// unknown rank gives 13, after the king.
int rankOrder(const std::string& card) {
    const auto rank = rankOf(card);
    return static_cast<int>(std::find(std::begin(kRanks), std::end(kRanks), rank) - std::begin(kRanks));
}

// Seats count from 1 and are written as strings, because JSON object keys are strings. On a seat
// that wasn't dealt in, this form adds a null entry to the table.
json& handOf(json& table, int seat) {
    return table["game"]["hands"][std::to_string(seat)];
}

// The const lookup can't add a missing key, so the seat must have been dealt a hand.
const json& handOf(const json& table, int seat) {
    return table["game"]["hands"][std::to_string(seat)];
}

std::string topCard(const json& table) {
    return table["game"]["discard"].back();
}

// The suit to follow is read from the game, not from the top card, since an eight may have called
// another. With 8S on top and hearts called, 4H and 8C can be played and 4S can't.
bool playable(const json& table, const std::string& card) {
    const auto& game = table["game"];
    const std::string suit = game["suit"];
    return rankOf(card) == "8" || suitOf(card) == suit[0] || rankOf(card) == rankOf(topCard(table));
}

// Sorts a copy by suit and then by rank, so the hand on the table keeps its own order.
std::vector<std::string> sortedHand(const json& hand) {
    auto cards = hand.get<std::vector<std::string>>();
    std::stable_sort(cards.begin(), cards.end(), [](const std::string& a, const std::string& b) {
        if (suitOf(a) != suitOf(b))
            return kSuits.find(suitOf(a)) < kSuits.find(suitOf(b));
        return rankOrder(a) < rankOrder(b);
    });
    return cards;
}

json cardPiece(const std::string& card) {
    return {{"id", card}, {"kind", "card"}, {"label", cardName(card)}, {"value", card}};
}

/// The turn passes on, and everyone hears whose it is.
void passTurn(json& table, int seat, json& events) {
    table["turn"] = tables::nextSeat(table, seat);
    events.push_back(tables::turnEvent(table));
}

/// Turns the discards under the top card into a new draw pile.
void reshuffle(json& table) {
    auto& game = table["game"];
    auto& discard = game["discard"];
    if (discard.size() < 2)
        return;
    // The top card stays where it is, as play goes on from it. With one discard there is nothing
    // under it to turn over, and the draw pile stays empty.
    auto cards = discard.get<std::vector<std::string>>();
    cards.pop_back();
    auto random = tables::randomFor(table, 7);
    std::shuffle(cards.begin(), cards.end(), random);
    game["stock"] = cards;
    // topCard still reads the old pile here, because its result is worked out before the
    // assignment replaces the pile.
    game["discard"] = json::array({topCard(table)});
}

} // namespace

// Number ranks have no entry in the map and are shown as they are: "QS" gives "Queen" and "10H"
// gives "10".
std::string rankName(const std::string& card) {
    static const std::map<std::string, std::string> names = {
        {"A", "Ace"}, {"J", "Jack"}, {"Q", "Queen"}, {"K", "King"}};
    const auto rank = rankOf(card);
    const auto found = names.find(rank);
    return found == names.end() ? rank : found->second;
}

std::string cardName(const std::string& card) {
    return rankName(card) + " of " + suitName(suitOf(card));
}

// Needs five cards a seat and one to turn up, so the 52 cards serve up to ten seats. With two
// seats, 52 - 10 - 1 leaves 41 in the draw pile.
void CrazyEightsGame::deal(json& table) const {
    std::vector<std::string> deck;
    for (const char suit : kSuits)
        for (const auto& rank : kRanks)
            deck.push_back(rank + suit);
    auto random = tables::randomFor(table, 1);
    std::shuffle(deck.begin(), deck.end(), random);
    json hands = json::object();
    for (int seat = 1; seat <= tables::seatCount(table); ++seat) {
        json hand = json::array();
        for (int k = 0; k < kHandSize; ++k) {
            // The back of the array is the top of the deck, here and later in the draw pile.
            hand.push_back(deck.back());
            deck.pop_back();
        }
        hands[std::to_string(seat)] = hand;
    }
    const std::string first = deck.back();
    deck.pop_back();
    // The turned-up card sets the suit even if it is an eight, for which nobody calls. Winner 0
    // means no one yet, as seats begin at 1.
    table["game"] = {{"stock", deck},    {"discard", json::array({first})},
                     {"hands", hands},   {"suit", std::string(1, suitOf(first))},
                     {"calling", false}, {"passes", 0},
                     {"winner", 0}};
}

std::string CrazyEightsGame::seatLabel(const json& table, int seat) const {
    const auto count = handOf(table, seat).size();
    return nameOfSeat(table, seat) + ", " + std::to_string(count) + (count == 1 ? " card" : " cards");
}

// mine is the seat looking on, or 0 for someone who only watches. Card faces appear in that seat's
// own hand and on the discard pile; other hands and the draw pile are given as counts.
json CrazyEightsGame::view(const json& table, int mine) const {
    const auto& game = table["game"];
    const bool over = tables::closed(table);
    const int turn = table["turn"];
    // Once the table is closed it is nobody's turn, which also turns off calling, the selectable
    // cards and the actions below.
    const bool myTurn = !over && mine == turn;
    const bool calling = myTurn && game["calling"].get<bool>();
    const std::string suit = game["suit"];
    const auto stockSize = game["stock"].size();
    const std::string stockText = std::to_string(stockSize) + (stockSize == 1 ? " card" : " cards");

    // The others' hands across the table, then the piles, then the member's own hand.
    json zones = json::array();

    for (int seat = 1; seat <= tables::seatCount(table); ++seat) {
        if (seat == mine)
            continue;
        json backs = json::array();
        const auto count = handOf(table, seat).size();
        for (std::size_t k = 0; k < count; ++k) {
            // The id is made from the seat and the position, so it tells nothing about the card
            // behind it.
            json back = {{"id", "hand-" + std::to_string(seat) + "-" + std::to_string(k + 1)},
                         {"kind", "card"},
                         {"label", "Card " + std::to_string(k + 1) + " of " + std::to_string(count)},
                         {"face_up", false}};
            // One back a hand, the last, carries the seat number.
            if (k + 1 == count)
                back["seats"] = {seat};
            backs.push_back(std::move(back));
        }
        zones.push_back({{"id", "hand-" + std::to_string(seat)},
                         {"label", nameOfSeat(table, seat) + "'s hand"},
                         {"layout", "stack"},
                         {"pieces", backs}});
    }
    json stock = json::array();
    if (stockSize > 0)
        stock.push_back({{"id", "stock"},
                         {"kind", "stack"},
                         {"label", "Draw pile, " + stockText},
                         {"face", stockText},
                         {"face_up", false}});
    zones.push_back({{"id", "stock"}, {"label", "Draw pile"}, {"layout", "stack"}, {"pieces", stock}});

    json discard = json::array();
    const auto& pile = game["discard"];
    // Guards the unsigned subtraction, which would wrap round for a pile shorter than four. A pile
    // of seven starts at index 3 and shows the last four cards.
    for (std::size_t i = pile.size() > kDiscardShown ? pile.size() - kDiscardShown : 0; i < pile.size();
         ++i) {
        json piece = cardPiece(pile[i]);
        if (i + 1 == pile.size()) {
            // The card to follow is marked as the server's choice; the winner's last card shows the result.
            piece["selected"] = true;
            piece["label"] = cardName(pile[i]) + ", on top";
            if (over && game["winner"].get<int>() != 0)
                piece["reveal"] = "winner";
        }
        discard.push_back(std::move(piece));
    }
    zones.push_back({{"id", "discard"}, {"label", "Discard pile"}, {"layout", "stack"}, {"pieces", discard}});

    if (mine != 0) {
        json hand = json::array();
        for (const auto& card : sortedHand(handOf(table, mine))) {
            json piece = cardPiece(card);
            // Uses the same test as move, so a card offered here isn't refused there. While a suit
            // is being called no card can be chosen.
            piece["selectable"] = myTurn && !calling && playable(table, card);
            if (rankOf(card) == "8")
                piece["token"] = "wild";
            hand.push_back(std::move(piece));
        }
        zones.push_back({{"id", "hand"}, {"label", "Your hand"}, {"layout", "row"}, {"pieces", hand}});
    }
    if (calling) {
        json suits = json::array();
        // The value is the single letter that move takes as its option; an id such as "suit-C"
        // would be refused.
        for (const char s : kSuits) {
            static const std::map<char, std::string> marks = {
                {'C', "\u2663"}, {'D', "\u2666"}, {'H', "\u2665"}, {'S', "\u2660"}};
            suits.push_back({{"id", std::string("suit-") + s},
                             {"kind", "option"},
                             {"label", capitalised(suitName(s))},
                             {"face", marks.at(s)},
                             {"value", std::string(1, s)},
                             {"selectable", true}});
        }
        zones.push_back({{"id", "suits"}, {"label", "Call a suit"}, {"layout", "grid"}, {"pieces", suits}});
    }

    json actions = json::array();
    // Draw is offered even when the draw pile is empty, because that is how a seat reshuffles or
    // passes.
    if (myTurn && !calling) {
        actions.push_back({{"id", "play"},
                           {"label", "Play"},
                           {"hint", "Play the chosen card: the same suit, the same rank, or an eight"},
                           {"kind", "select_pieces"},
                           {"constraints", {{"zone", "hand"}, {"min", 1}, {"max", 1}}}});
        actions.push_back({{"id", "draw"},
                           {"label", "Draw"},
                           {"hint", "Take the top card of the draw pile; your turn ends"},
                           {"kind", "button"},
                           {"params", {{"count", 1}}}});
    }
    if (calling)
        actions.push_back({{"id", "call"},
                           {"label", "Call a suit"},
                           {"kind", "choose_option"},
                           {"constraints", {{"zone", "suits"}}}});

    std::string prompt = "Watching.";
    std::string key = "watch";
    if (over) {
        prompt = table.value("result", "The game is over.");
        key = "over";
    } else if (calling) {
        prompt = "Call the suit that follows your eight.";
        key = "call";
    } else if (myTurn) {
        // Names the suit to follow and the top card's rank separately, as they can come from
        // different cards: after an eight with hearts called it reads "Follow hearts or the 8".
        prompt = "Your turn. Follow " + suitName(suit[0]) + " or the " + rankName(topCard(table)) +
                 ", play an eight, or draw.";
        key = tables::turnKey(table, "play");
    } else if (mine != 0) {
        prompt = "Waiting for " + nameOfSeat(table, turn) + ".";
        key = "wait";
    }
    return {{"phase", over      ? "over"
                      : calling ? "call"
                                : "play"},
            {"prompt", {{"key", key}, {"text", prompt}, {"focus", myTurn}}},
            {"info",
             {{{"id", "suit"}, {"label", "Suit"}, {"value", capitalised(suitName(suit[0]))}},
              {{"id", "stock"}, {"label", "Draw pile"}, {"value", stockText}},
              tables::turnInfo(table)}},
            {"zones", zones},
            {"actions", actions},
            {"attribution", "Crazy Eights as the local service deals it: five cards each."}};
}

// The zone names have to match the ids view gives; "hand-*" stands for the other seats' zones and
// "hand" for the member's own. The "wild" tone goes with the token view puts on eights.
json CrazyEightsGame::layout() const {
    return {{"surface", "felt"},
            {"zones",
             {{"hand-*", {{"area", "side"}, {"arrange", "pile"}, {"size", "small"}}},
              {"hand", {{"area", "mine"}, {"arrange", "spread"}}},
              {"suits", {{"area", "mine"}, {"arrange", "tiles"}, {"columns", 4}}},
              {"stock", {{"arrange", "pile"}, {"size", "small"}}},
              {"discard", {{"arrange", "pile"}}}}},
            {"tones", {{"wild", "special"}}}};
}

json CrazyEightsGame::rules() const {
    return tables::listRules("Play out your hand first.", "Your turn",
                             {"Play a card of the suit to follow or of the top card's rank.",
                              "An eight goes on anything; then call the next suit.",
                              "Or draw one card, which ends your turn."});
}

bool CrazyEightsGame::knows(const std::string& type) const {
    return type == "play" || type == "draw" || type == "call";
}

// The refusals come before the first change in their branch, so a refused move leaves the table as
// it was. The seat is taken to be the one whose turn it is, and a type other than call or draw is
// handled as a play.
tables::Outcome CrazyEightsGame::move(json& table, int seat, const json& action) const {
    auto& game = table["game"];
    const std::string type = action.value("type", "");
    const std::string name = nameOfSeat(table, seat);
    const bool calling = game["calling"].get<bool>();
    json events = json::array();
    if (type == "call") {
        const json option = action.value("option", json());
        if (!calling)
            return Refusal{409, "NOT_CALLING", "Play an eight before you call a suit."};
        // The length is checked before the first character is read, so an empty string is refused
        // too.
        if (!option.is_string() || option.get<std::string>().size() != 1 ||
            kSuits.find(option.get<std::string>()[0]) == std::string::npos)
            return Refusal{422, "ILLEGAL_MOVE", "Choose clubs, diamonds, hearts or spades."};
        game["suit"] = option;
        game["calling"] = false;
        events.push_back(
            event("suit.called", name + " calls " + suitName(option.get<std::string>()[0]) + ".", "play"));
        passTurn(table, seat, events);
        return events;
    }
    if (calling)
        return Refusal{409, "CALL_FIRST", "Call a suit for your eight first."};
    if (type == "draw") {
        // The pile is refilled when someone needs a card from it, not when the last one is taken.
        // The second check then finds it empty only if there was nothing to turn over.
        if (game["stock"].empty())
            reshuffle(table);
        if (game["stock"].empty()) {
            // Passes count in a row without being reset by a draw: with the draw pile empty and
            // one discard, only a played card can bring cards back, and a play sets the count to
            // 0.
            game["passes"] = game["passes"].get<int>() + 1;
            events.push_back(event("pass", "The draw pile is empty; " + name + " passes.", "draw"));
            if (game["passes"].get<int>() >= tables::seatCount(table)) {
                // Nobody can play or draw: the fewest cards win.
                int best = 1;
                // The strict comparison leaves a tie with the lowest seat: hands of 3, 2 and 2
                // cards make seat 2 the winner.
                for (int s = 2; s <= tables::seatCount(table); ++s)
                    if (handOf(table, s).size() < handOf(table, best).size())
                        best = s;
                game["winner"] = best;
                // finish comes before the event, whose text is read from the table's result.
                tables::finish(table, "Nobody can play. " + nameOfSeat(table, best) +
                                          " wins with the fewest cards.");
                events.push_back(event("game.won", table["result"], "good", "win"));
                return events;
            }
        } else {
            handOf(table, seat).push_back(game["stock"].back());
            game["stock"].erase(game["stock"].size() - 1);
            events.push_back(event("draw", name + " draws a card.", "draw"));
        }
        passTurn(table, seat, events);
        return events;
    }
    // Play.
    const json pieces = action.value("pieces", json());
    if (!pieces.is_array() || pieces.size() != 1 || !pieces[0].is_string())
        return Refusal{422, "ILLEGAL_MOVE", "Choose one card to play."};
    const std::string card = pieces[0];
    // A reference into the table, so the erase below takes the card out of the real hand.
    auto& hand = handOf(table, seat);
    const auto at = std::find(hand.begin(), hand.end(), card);
    if (at == hand.end())
        return Refusal{422, "ILLEGAL_MOVE", "That card isn't in your hand."};
    if (!playable(table, card))
        return Refusal{422, "ILLEGAL_MOVE", "The " + cardName(card) + " doesn't follow the pile."};
    hand.erase(at);
    game["discard"].push_back(card);
    // An eight sets its own suit for now; the call that follows replaces it.
    game["suit"] = std::string(1, suitOf(card));
    game["passes"] = 0;
    events.push_back(event("card.played", name + " plays the " + cardName(card) + ".", "play"));
    // Checked before the eight, so a last card that is an eight wins at once with no suit to call.
    // The turn isn't passed on after a win.
    if (hand.empty()) {
        game["winner"] = seat;
        tables::finish(table, name + " plays out and wins.");
        events.push_back(event("game.won", name + " plays out and wins.", "good", "win"));
        return events;
    }
    // Returns without passing the turn: the same seat has to move again, and until it calls, a
    // play or a draw is refused.
    if (rankOf(card) == "8") {
        game["calling"] = true;
        return events;
    }
    passTurn(table, seat, events);
    return events;
}

// Chooses from the sorted hand with no chance involved, so the same table gives the same move.
json CrazyEightsGame::botMove(const json& table, int seat) const {
    const auto& game = table["game"];
    const auto cards = sortedHand(handOf(table, seat));
    if (game["calling"].get<bool>()) {
        // The suit it holds most of.
        std::map<char, int> held;
        for (const auto& card : cards)
            if (rankOf(card) != "8")
                ++held[suitOf(card)];
        // Spades stand if the hand holds nothing but eights, which aren't counted. Otherwise the
        // fullest suit wins, and a tie goes to the first letter, as the map is in order: two clubs
        // and two hearts call clubs.
        char best = 'S';
        int most = -1;
        for (const auto& [suit, count] : held)
            if (count > most)
                best = suit, most = count;
        return {{"type", "call"}, {"option", std::string(1, best)}};
    }
    // Goes through the hand twice, plain cards first, so an eight is kept until nothing else fits.
    // On 4S with spades to follow, a hand of 8D and 4H plays 4H.
    for (const bool eights : {false, true})
        for (const auto& card : cards)
            if ((rankOf(card) == "8") == eights && playable(table, card))
                return {{"type", "play"}, {"pieces", {card}}};
    // Also right with an empty draw pile, where move turns the draw into a reshuffle or a pass.
    return {{"type", "draw"}, {"count", 1}};
}

} // namespace sonvela::fakeservice
