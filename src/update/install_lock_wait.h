#pragma once
// How long an update step waits for another process's hold on the install lock.

#include <cstdint>

namespace sonvela::update {

inline constexpr std::int64_t kInstallLockWaitMs = 5000;

} // namespace sonvela::update
