#pragma once
// The echo canceller's processing module over the LiveKit library's own (livekit_apm.h), and the
// choice the program makes: the LiveKit library's where it loads, the WebRTC audio processing
// library's where it doesn't (a copy without the LiveKit library still cancels echo).

#include "hangout/echo_canceller.h"
#include "hangout/rtc/livekit_library.h"

#include <filesystem>
#include <memory>

namespace sonvela::hangout {

/// The module of the LiveKit library `library` (loaded in this process); throws std::runtime_error
/// when the library makes none.
std::unique_ptr<EchoModule> makeLiveKitEchoModule(const rtc::LiveKitFunctions& library);

/// The module of the LiveKit library in `folder` (the program's), else the WebRTC library's; throws
/// when neither can be made. An empty folder names no LiveKit library.
std::unique_ptr<EchoModule> makePreferredEchoModule(const std::filesystem::path& folder);

} // namespace sonvela::hangout
