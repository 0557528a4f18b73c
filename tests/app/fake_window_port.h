/*
 * Stands in for the main window and does no GUI work: requests land in public counters and lists,
 * and answers come from public fields such as signedIn, tabs and pages, which a test sets
 * directly. Selecting a tab also updates the current one, so later commands see the switch. Steps
 * given to post() wait in a queue until the test calls runPosted(), which lets it check the state
 * both before and after them.
 */
#pragma once
// A main window for the command handlers' tests: records what was asked of it and holds the steps
// posted for later, so a test runs them when it wants.

#include "app/commands/window_port.h"

#include <functional>
#include <string>
#include <vector>

namespace sonvela::test {

class FakeWindowPort final : public app::WindowPort {
public:
    std::optional<sdk::models::Voxlet> voxletPage; ///< the voxlet whose page is in front

    void speak(const std::string& text) override { spoken.push_back(text); }
    // Runs the change at once, so its effects are in place on return, and its text joins the same
    // list as plain speech.
    void sayChange(const std::function<std::string()>& change) override { spoken.push_back(change()); }
    void sayPlayerPosition(const std::string& text) override { spoken.push_back(text); }
    bool isSignedIn() const override { return signedIn; }
    void promptSignIn() override { ++signInPrompts; }
    void signOut() override { ++signOuts; }
    void requestExit() override { ++exits; }
    void hideWindow() override { ++hides; }
    // The enum value is the index, so a tab passed in must have a value from 0 to 3.
    bool hasTab(app::Tab tab) const override { return tabs[static_cast<int>(tab)]; }
    bool anyTab() const override { return tabs[0] || tabs[1] || tabs[2] || tabs[3]; }
    app::Tab currentTab() const override { return current; }
    void selectTab(app::Tab tab) override {
        selected.push_back(tab);
        current = tab;
    }
    void reloadCurrent() override { ++reloads; }
    bool popView() override {
        // The bottom page stays: from 3 pages, two calls succeed and the third answers false with
        // one page left.
        if (pages < 2)
            return false;
        --pages;
        return true;
    }
    void cycleRegion(bool forward) override { regionMoves.push_back(forward); }
    std::optional<sdk::models::Voxlet> pageVoxlet() const override { return voxletPage; }
    void openHelp() override { ++helps; }
    void checkForUpdates() override { ++updateChecks; }
    void sendReport() override { ++reports; }
    void showLicences() override { ++licences; }
    void openSettings(std::optional<int> page) override { settingsPages.push_back(page); }
    void showAbout() override { ++abouts; }
    void checkMenuItem(int id) override { checkedItems.push_back(id); }
    void post(std::function<void()> step) override { posted.push_back(std::move(step)); }

    /// Runs the posted steps, as the event loop would after the current event.
    void runPosted() {
        // The queue is taken out before it runs, so a step that posts another leaves this loop's
        // vector alone; the new step waits for the next call.
        auto steps = std::move(posted);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        posted.clear();
        for (auto& step : steps)
            step();
    }

    bool signedIn = false;
    bool tabs[4] = {true, true, true, true};
    app::Tab current = app::Tab::Home;
    int pages = 1;

    std::vector<std::string> spoken;
    std::vector<app::Tab> selected;
    std::vector<bool> regionMoves;
    std::vector<int> checkedItems;
    std::vector<std::function<void()>> posted;
    int signInPrompts = 0;
    int signOuts = 0;
    int exits = 0;
    int hides = 0;
    int reloads = 0;
    int bookmarks = 0;
    int helps = 0;
    int updateChecks = 0;
    int reports = 0;
    int licences = 0;
    std::vector<std::optional<int>> settingsPages;
    int abouts = 0;
};

} // namespace sonvela::test
