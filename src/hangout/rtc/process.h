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

/// Something process-wide beneath the layer (a loaded library) that starts and ends with it.
class ProcessPart {
public:
    virtual ~ProcessPart() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/// Adds a part, held weakly; when the layer is already started, the part starts at once.
void addProcessPart(const std::shared_ptr<ProcessPart>& part);

/// Starts the layer and every part; a second call changes nothing. Returns whether it is started.
bool initialize(const LogLevel& level);
/// Where the layer's messages go, from any of its threads.
void setLogCallback(LogCallback callback);
/// Ends the layer and stops every part; rooms made later still work on a backend without one.
void shutdown();
bool initialized();

/// Hands one message to the log callback when its level is at or above the initialised one.
void emitLog(LogLevel level, const std::string& target, const std::string& message);
/// Whether a message of that level would be handed on, so a caller can skip preparing it.
bool logs(LogLevel level);

/// The backend rooms use when made without one: the null backend unless set.
std::shared_ptr<Backend> defaultBackend();
void setDefaultBackend(std::shared_ptr<Backend> backend);

} // namespace sonvela::rtc
