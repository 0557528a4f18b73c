/*
 * Stands in for a live hangout: getters return public fields that a test sets, and commands are
 * logged in lists and counters. Most commands leave the fields alone, so a getter keeps its old
 * answer until the test changes the field; applyAudio() and an accepted join() do update them.
 */
#pragma once
// A hangout for the hangout commands' tests: plain fields for what the commands read, and a record
// of what they asked.

#include "app/commands/hangout_controls.h"

#include <string>
#include <vector>

namespace sonvela::test {

class FakeHangout final : public app::HangoutControls {
public:
    int state() const override { return stateValue; }
    std::string hangoutId() const override { return id; }
    std::string title() const override { return titleText; }
    bool micMuted() const override { return muted; }
    void setMicMuted(bool on) override { mutes.push_back(on); }
    bool handRaised() const override { return hand; }
    void setHandRaised(bool on) override { hands.push_back(on); }
    bool onStage() const override { return stage; }
    std::string speakingText() const override { return "Ana is speaking"; }
    bool spatialAudio() const override { return spatial; }
    float volume() const override { return vol; }
    // Stores the volume as given, with no range check, and counts each call as one save.
    void applyAudio(bool on, float v) override {
        spatial = on;
        vol = v;
        ++saves;
    }
    bool sendExtras() const override { return extras; }
    void setSendExtras(bool on) override { extrasSet.push_back(on); }
    // Rank 0 has neither right, 1 moderates only, and 2 or more also manages roles.
    bool isModerator() const override { return rank > 0; }
    bool canManageRoles() const override { return rank > 1; }
    void end() override { ++ends; }
    void leave() override { ++leaves; }
    void join(const std::string& joinId, const std::string& joinTitle) override {
        // Logged before the check, so a refused join still appears in joins while state, id and
        // title stay as they were.
        joins.push_back(joinId);
        if (joinAccepted) {
            stateValue = 1;
            id = joinId;
            titleText = joinTitle;
        }
    }
    void tick() override { ++ticks; }

    int stateValue = 0;
    std::string id;
    std::string titleText;
    bool muted = false;
    bool hand = false;
    bool stage = false;
    bool spatial = false;
    float vol = 0.5f;
    bool extras = false;
    int rank = 0;
    bool joinAccepted = true;

    std::vector<bool> mutes, hands, extrasSet;
    std::vector<std::string> joins;
    int saves = 0, ends = 0, leaves = 0, ticks = 0;
};

} // namespace sonvela::test
