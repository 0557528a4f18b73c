/*
 * Declares a game that adds no fields of its own: its state lives in the table JSON passed to each
 * call, and only deal and move may change it.
 */
#pragma once
// Noughts and crosses for two seats: a board of nine cells, each placed by choosing an option.

#include "fakeservice/game_tables.h"

namespace sonvela::fakeservice::noughts {

inline constexpr const char* kGameKey = "noughts";

class NoughtsGame final : public tables::TableGame {
public:
    std::string key() const override { return kGameKey; }
    std::string name() const override { return "Noughts and Crosses"; }
    // Both limits are two, which the marks depend on: markOf gives "X" to seat 1 and "O" to any
    // other seat.
    int minSeats() const override { return 2; }
    int maxSeats() const override { return 2; }
    void deal(tables::json& table) const override;
    std::string opening(const tables::json& table) const override;
    tables::json view(const tables::json& table, int seat) const override;
    std::string seatLabel(const tables::json& table, int seat) const override;
    tables::json layout() const override;
    tables::json sounds() const override;
    tables::json rules() const override;
    // Must agree with the action id that view offers and the type that botMove sends.
    bool knows(const std::string& type) const override { return type == "place"; }
    tables::Outcome move(tables::json& table, int seat, const tables::json& action) const override;
    tables::json botMove(const tables::json& table, int seat) const override;
};

} // namespace sonvela::fakeservice::noughts
