#pragma once
// Ladders and Snakes for two to four seats: a race over thirty cells on the water. Each turn a
// die is rolled and the token moved to the cell it names; ladders lift, snakes drop, a current
// carries on. The first to reach the last cell wins.

#include "fakeservice/game_tables.h"

namespace sonvela::fakeservice {

class LaddersGame final : public tables::TableGame {
public:
    std::string key() const override { return "ladders"; }
    std::string name() const override { return "Ladders and Snakes"; }
    int minSeats() const override { return 2; }
    int maxSeats() const override { return 4; }
    void deal(tables::json& table) const override;
    tables::json view(const tables::json& table, int seat) const override;
    std::string seatLabel(const tables::json& table, int seat) const override;
    tables::json layout() const override;
    tables::json rules() const override;
    bool knows(const std::string& type) const override;
    tables::Outcome move(tables::json& table, int seat, const tables::json& action) const override;
    tables::json botMove(const tables::json& table, int seat) const override;
};

} // namespace sonvela::fakeservice
