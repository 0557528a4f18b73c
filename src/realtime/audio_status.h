#pragma once
// The "audio.status" events that tell an upload the server has moved on with its audio file.

#include "core/signal.h"
#include "realtime/event.h"

#include <functional>
#include <optional>
#include <string>

namespace sonvela::realtime {

class RealtimeService;

inline constexpr const char* kAudioStatusEvent = "audio.status";

struct AudioStatus {
    std::string audioFileId;
    std::string status;
};

/// The id and status of an "audio.status" event (absent keys read as empty); nothing for other
/// types or for fields that are not texts.
std::optional<AudioStatus> readAudioStatus(const Event& event);

/// Forwards every "audio.status" event to `notify` (audio file id, status) on the UI thread.
[[nodiscard]] Connection
forwardAudioStatus(RealtimeService& service,
                   std::function<void(const std::string&, const std::string&)> notify);

} // namespace sonvela::realtime
