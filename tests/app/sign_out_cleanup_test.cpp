/*
 * Checks that runSignOutCleanup runs its steps in a fixed order and that open work is asked first
 * only when the session ended by itself. Work hears of the sign-out through a CloseWorkSignal; a
 * listener that wants to stay sets kept in the request, and the function then returns false.
 */
#include "app/sign_out_cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sonvela::app;

namespace {

// Stands in for an open composer: it closes on request unless it may ask, has a draft and the
// member keeps it.
struct Composer {
    bool hasDraft = true;
    bool keepWhenAsked = false;
    bool open = true;
    std::vector<bool> asked; ///< askFirst of each request
    sonvela::Connection connection;

    void listen(CloseWorkSignal& signal) {
        // The handler holds this, so a Composer must not be copied or moved once it listens.
        connection = signal.connect([this](CloseWorkRequest& request) {
            asked.push_back(request.askFirst);
            if (request.askFirst && hasDraft && keepWhenAsked) {
                request.kept = true;
                return;
            }
            open = false;
        });
    }
};

TEST(SignOutCleanup, RunsTheStepsInOrder) {
    std::vector<std::string> order;
    CloseWorkSignal work;
    auto probe = work.connect([&](CloseWorkRequest&) { order.push_back("work"); });
    SignOutSteps steps{.stopPlayback = [&] { order.push_back("playback"); },
                       .clearReportUser = [&] { order.push_back("reports"); },
                       .leaveHangout = [&] { order.push_back("hangout"); },
                       .closeWork = &work,
                       .clearCounts = [&] { order.push_back("counts"); }};
    EXPECT_TRUE(runSignOutCleanup(steps, SignOutCause::Member));
    EXPECT_EQ(order, (std::vector<std::string>{"playback", "reports", "hangout", "work", "counts"}));
    EXPECT_TRUE(runSignOutCleanup(SignOutSteps{}, SignOutCause::Session)); // empty steps are skipped
}

TEST(SignOutCleanup, ASessionThatEndsByItselfAsksTheComposerFirst) {
    struct Case {
        SignOutCause cause;
        bool keepWhenAsked;
        bool askFirst;
        bool stillOpen;
    };
    for (const auto& c : std::vector<Case>{
             {SignOutCause::Member, true, false, false},  // the member chose: no question
             {SignOutCause::Session, true, true, true},   // the draft stays
             {SignOutCause::Session, false, true, false}, // the member lets it go
         }) {
        // Declared before the composer, so the composer and its connection are destroyed before
        // the signal.
        CloseWorkSignal work;
        Composer composer;
        composer.keepWhenAsked = c.keepWhenAsked;
        composer.listen(work);
        bool countsCleared = false;
        SignOutSteps steps;
        steps.closeWork = &work;
        steps.clearCounts = [&] { countsCleared = true; };
        // In the second row the composer sets kept and stays open, so the result is false; in the
        // other two it closes and the result is true.
        const bool allClosed = runSignOutCleanup(steps, c.cause);
        ASSERT_EQ(composer.asked.size(), 1u);
        EXPECT_EQ(composer.asked[0], c.askFirst);
        EXPECT_EQ(composer.open, c.stillOpen);
        EXPECT_EQ(allClosed, !c.stillOpen);
        EXPECT_TRUE(countsCleared); // the rest of the clean-up runs either way
    }
}

} // namespace
