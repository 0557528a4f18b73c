#pragma once
// A send the member waits on that stands still this long is said once to be still going: an upload
// whose bytes stop moving, or a change whose answer has not come. Every send says the same words
// after the same wait, so the member learns one sign of a slow link.

#include <chrono>

namespace sonvela::api {

/// How long a send may stand still before it is said to be still going.
inline constexpr std::chrono::milliseconds kStillSendingAfter{5000};
/// What is said then, once.
inline constexpr const char* kStillSendingText = "Still sending\xE2\x80\xA6";

} // namespace sonvela::api
