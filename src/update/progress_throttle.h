#pragma once
// Lets through at most one progress report per whole percent per stage, however small the
// pieces are that the library reports.

#include "swapkeeper/update_records.h"

#include <cstdint>

namespace sonvela::update {

/// Belongs to one job and is used by that job's thread only.
class ProgressThrottle {
public:
    /// True when the report starts a new whole percent or a new stage.
    bool pass(const swapkeeper::Progress& progress);

    /// 0 for a total of 0; otherwise done × 100 / total, truncated.
    static std::int32_t percentOf(const swapkeeper::Progress& progress);

private:
    std::int32_t m_stage = -1;
    std::int32_t m_percent = -1;
};

} // namespace sonvela::update
