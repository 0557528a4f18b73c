#pragma once
// What the People list shows of who is speaking. A voice comes and goes many times a second, and a
// screen reader reads the focused row again at every change of its text; so a row shows a start
// or a stop of speaking at most once per hold, and a stop only after the person has been quiet for
// the whole hold.

#include "hangout/session/hangout_session.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

class SpeakingHold {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit SpeakingHold(std::chrono::milliseconds hold) : m_hold(hold) {}

    /// Sets each person's `speaking` to what their row shows at `now`; returns when a change held
    /// back is due, or nothing when none waits. People no longer given are forgotten.
    std::optional<TimePoint> apply(std::vector<hangout::HangoutPerson>& people, TimePoint now);

private:
    struct Row {
        bool shown = false;
        std::optional<TimePoint> changedAt; ///< none while the row shows what it showed at first
        std::optional<TimePoint> quietSince;
    };

    std::chrono::milliseconds m_hold;
    std::map<std::string, Row> m_rows;
};

} // namespace sonvela::ui
