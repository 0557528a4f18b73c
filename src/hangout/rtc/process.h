#pragma once
// Process-wide calls of the room layer: start-up, where its messages go, and shutdown.

#include "hangout/rtc/media_types.h"

#include <functional>
#include <memory>
#include <string>

namespace sonvela::rtc {

class Backend;

using LogCallback =
    std::function<void(LogLevel level, const std::string& target, const std::string& message)>;

/// Starts the layer; a second call changes nothing. Returns whether it is started.
bool initialize(const LogLevel& level);
/// Where the layer's messages go, from any of its threads.
void setLogCallback(LogCallback callback);
/// Ends the layer; rooms made later still work on their backend.
void shutdown();
bool initialized();

/// Hands one message to the log callback when its level is at or above the initialised one.
void emitLog(LogLevel level, const std::string& target, const std::string& message);

/// The backend rooms use when made without one: the null backend unless set.
std::shared_ptr<Backend> defaultBackend();
void setDefaultBackend(std::shared_ptr<Backend> backend);

} // namespace sonvela::rtc
