#include "ui/hangouts/speaking_hold.h"

#include <algorithm>

namespace sonvela::ui {

std::optional<SpeakingHold::TimePoint> SpeakingHold::apply(std::vector<hangout::HangoutPerson>& people,
                                                           TimePoint now) {
    std::map<std::string, Row> rows;
    std::optional<TimePoint> due;
    const auto waitUntil = [&](TimePoint at) {
        if (!due || at < *due)
            due = at;
    };
    for (auto& person : people) {
        const auto known = m_rows.find(person.identity);
        if (known == m_rows.end()) {
            rows[person.identity] = {person.speaking, std::nullopt,
                                     person.speaking ? std::nullopt : std::optional<TimePoint>(now)};
            continue;
        }
        Row row = known->second;
        if (person.speaking)
            row.quietSince.reset();
        else if (!row.quietSince)
            row.quietSince = now;
        if (person.speaking != row.shown) {
            // A start shows at once unless the row changed less than a hold ago; a stop waits for a
            // hold of quiet, and for a hold after the row's last change.
            const auto since = row.changedAt.value_or(TimePoint::min());
            const auto at = person.speaking ? (row.changedAt ? since + m_hold : now)
                                            : std::max(since, *row.quietSince) + m_hold;
            if (now >= at) {
                row.shown = person.speaking;
                row.changedAt = now;
            } else {
                waitUntil(at);
            }
        }
        person.speaking = row.shown;
        rows[person.identity] = row;
    }
    m_rows = std::move(rows);
    return due;
}

} // namespace sonvela::ui
