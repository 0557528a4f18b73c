/*
 * Drops a report whose stage and truncated percent both equal the last one passed: 1 of 300 and 2
 * of 300 are both 0 percent, so the second is dropped.
 */
#include "update/progress_throttle.h"

namespace sonvela::update {

std::int32_t ProgressThrottle::percentOf(const swapkeeper::Progress& progress) {
    if (progress.total == 0)
        return 0;
    return static_cast<std::int32_t>((progress.done * 100) / progress.total);
}

bool ProgressThrottle::pass(const swapkeeper::Progress& progress) {
    const auto percent = percentOf(progress);
    if (progress.stage == m_stage && percent == m_percent)
        return false;
    m_stage = progress.stage;
    m_percent = percent;
    return true;
}

} // namespace sonvela::update
