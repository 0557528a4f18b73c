#pragma once
// Pig with two dice for two to four seats: roll as often as you dare and hold to bank the turn's
// points; a one on either die loses them. The first to 30 points wins.

#include "fakeservice/game_tables.h"

namespace sonvela::fakeservice {

class PigGame final : public tables::TableGame {
public:
    std::string key() const override { return "pig"; }
    std::string name() const override { return "Pig"; }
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
