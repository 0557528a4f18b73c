#pragma once
// The "audio.status" events that tell an upload the server has moved on with its audio file.

#include "core/signal.h"

#include <functional>
#include <string>

namespace sonvela::realtime {

class RealtimeService;

/// Forwards every "audio.status" event to `notify` (audio file id, status) on the UI thread; an
/// absent key gives an empty text, and an event with a key that is not a text never comes.
[[nodiscard]] Connection
forwardAudioStatus(RealtimeService& service,
                   std::function<void(const std::string&, const std::string&)> notify);

} // namespace sonvela::realtime
