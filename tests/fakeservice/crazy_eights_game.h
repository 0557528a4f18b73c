#pragma once
// Crazy Eights for two to six seats: five cards each from a shuffled deck, a draw pile and a
// discard pile. A card follows the pile's suit or rank, an eight goes on anything and calls the
// next suit, and whoever cannot or will not play draws one card. The first to play out wins.

#include "fakeservice/game_tables.h"

namespace sonvela::fakeservice {

class CrazyEightsGame final : public tables::TableGame {
public:
    std::string key() const override { return "crazy-eights"; }
    std::string name() const override { return "Crazy Eights"; }
    int minSeats() const override { return 2; }
    int maxSeats() const override { return 6; }
    void deal(tables::json& table) const override;
    tables::json view(const tables::json& table, int seat) const override;
    std::string seatLabel(const tables::json& table, int seat) const override;
    tables::json layout() const override;
    tables::json rules() const override;
    bool knows(const std::string& type) const override;
    tables::Outcome move(tables::json& table, int seat, const tables::json& action) const override;
    tables::json botMove(const tables::json& table, int seat) const override;
};

/// "Queen" for "QS", "10" for "10H", as the hand and the prompt read a rank.
std::string rankName(const std::string& card);
/// "Queen of spades" for "QS".
std::string cardName(const std::string& card);

} // namespace sonvela::fakeservice
