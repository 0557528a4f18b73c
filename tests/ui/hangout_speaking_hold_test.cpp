// The People list's speaking hold: a voice that comes and goes many times a second changes a row at
// most once per hold, a stop shows only after a hold of quiet, and a change held back names when it
// is due.

#include "ui/hangouts/speaking_hold.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;
using TimePoint = SpeakingHold::TimePoint;

// Ten seconds rather than zero keeps the test's times apart from a default TimePoint.
const TimePoint kStart = TimePoint(10s);

struct Step {
    std::chrono::milliseconds at; ///< after kStart
    bool speaking;                ///< what the room says
    bool shown;                   ///< what the row says
    // Also counted from kStart; empty when no change is being held back.
    std::optional<std::chrono::milliseconds> due;
};

// Runs the steps through one hold. The people are built anew each time, so whatever carries over
// between steps lives in the hold. apply overwrites speaking with what the row should show, and
// the silent first person checks that a neighbour's voice doesn't leak into their row.
void play(const char* name, const std::vector<Step>& steps) {
    SCOPED_TRACE(name);
    SpeakingHold hold(3s);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        std::vector<hangout::HangoutPerson> people(2);
        people[0].identity = "me";
        people[1].identity = "theo";
        people[1].speaking = step.speaking;
        const auto due = hold.apply(people, kStart + step.at);
        EXPECT_FALSE(people[0].speaking);
        EXPECT_EQ(people[1].speaking, step.shown);
        EXPECT_EQ(due, step.due ? std::optional<TimePoint>(kStart + *step.due) : std::nullopt);
    }
}

TEST(SpeakingHold, ARowChangesAtMostOncePerHold) {
    // The first start shows at once. Each return of the voice cancels the waiting stop, and the
    // next quiet starts a full hold again: quiet from 1000ms is due at 4000ms, still held at
    // 3999ms and shown at exactly 4000ms.
    play("ten flips in a second show one start; the stop waits for three seconds of quiet",
         {{0ms, false, false, {}},
          {100ms, true, true, {}},
          {200ms, false, true, 3200ms},
          {300ms, true, true, {}},
          {400ms, false, true, 3400ms},
          {500ms, true, true, {}},
          {600ms, false, true, 3600ms},
          {700ms, true, true, {}},
          {800ms, false, true, 3800ms},
          {900ms, true, true, {}},
          {1000ms, false, true, 4000ms},
          {3999ms, false, true, 4000ms},
          {4000ms, false, false, {}}});
    // The wait runs from the stop as shown, not from the new voice: 3500ms + 3000ms gives 6500ms.
    play("a start right after a stop waits for the hold since the stop", {{0ms, true, true, {}},
                                                                          {500ms, false, true, 3500ms},
                                                                          {3500ms, false, false, {}},
                                                                          {4000ms, true, false, 6500ms},
                                                                          {6500ms, true, true, {}}});
    // Quiet at 3300ms matches what the row already shows, so the waiting start is dropped and no
    // due time remains.
    play("a start that ends within the hold of the stop is never shown", {{0ms, true, true, {}},
                                                                          {100ms, false, true, 3100ms},
                                                                          {3100ms, false, false, {}},
                                                                          {3200ms, true, false, 6100ms},
                                                                          {3300ms, false, false, {}},
                                                                          {7000ms, false, false, {}}});
}

TEST(SpeakingHold, APersonWhoLeftShowsWhatIsTrueOnTheirReturn) {
    SpeakingHold hold(3s);
    std::vector<hangout::HangoutPerson> people(1);
    people[0].identity = "theo";
    people[0].speaking = true;
    hold.apply(people, kStart);
    std::vector<hangout::HangoutPerson> nobody;
    // Leaving the list has to clear the person's entry. If it were kept, the quiet at 200ms would
    // count as a stop and be held until 3200ms, showing a returning person as speaking.
    EXPECT_EQ(hold.apply(nobody, kStart + 100ms), std::nullopt);
    people[0].speaking = false;
    EXPECT_EQ(hold.apply(people, kStart + 200ms), std::nullopt);
    EXPECT_FALSE(people[0].speaking);
}

} // namespace
} // namespace sonvela::ui
