#pragma once
// The LiveKit library in a process of its own, the LiveKit host (sonvela-livekit-host, beside the
// library). Once a room has been joined, the library keeps its WebRTC factory and the factory's
// threads (an audio device among them, ticking every 10 ms) for as long as its process lives:
// leaving, dropping every handle and disposing of the library free none of it. So the program
// runs the library in a process it can end.
//
// The four functions here stand in for the library's, with the two for sound in a form of our own
// (LiveKitFunctions::takeFrames and capture). initialize starts a host (or takes the one that
// showed the library loads), dispose tells it to leave what is left and end, and requests, drops and
// the callback's events go over its socket (livekit_host_wire.h). A capture's samples go with it, and
// the pump goes on at once (the library's word on the frame comes through the callback, as it
// would); a capture request of the library's own form is refused, its buffer being in this process.
// A remote frame's samples come with it and are lent to the frame callback where they were read;
// an answer stays readable until its handle is dropped or its thread asks again, and its drop
// never reaches the host, which let go of it on its side already.
//
// The host is outside data to the program: what it sends is read in our own form only, within
// bounds (livekit_host_wire.h), and no address it could name is ever used. A request or a message
// the host doesn't take or answer within 10 s ends it, as a host that hangs; a host that ends
// unasked is told to the callback as the library tells a failure of its own (a panic event), so
// its rooms are lost connections.
//
// Threads: one reader per host, `livekit-link`, answers the requests waiting for it and calls the
// callbacks, one event or frame at a time, in the host's order; it ends once its host has exited and
// is reaped. Requests wait on their callers' threads. Once dispose returns, that host calls back no
// more, and the calls that follow go to the next host.

#include "core/result.h"
#include "hangout/rtc/livekit_library.h"

#include <chrono>
#include <filesystem>

namespace sonvela::rtc {

/// The host program as the build puts it beside the program and the library.
std::filesystem::path liveKitHostIn(const std::filesystem::path& folder);

/// Starts a host over the library of `folder` and waits until it has loaded the library: the
/// functions then stand for it (and for every host after it). An Error with the member's sentence
/// when a file is missing, or when the library didn't load within `loadWait`. A host that runs
/// already serves the call.
Result<LiveKitFunctions> startLiveKitHost(const std::filesystem::path& folder,
                                          std::chrono::milliseconds loadWait = std::chrono::seconds(20));

/// Functions that speak to a host at the other end of `fd` (a stream socket, taken over), as those of
/// startLiveKitHost do, for tests and the link's fuzzer: no process is started, reaped or killed.
/// A request unanswered after `requestWait` ends the link, as it ends a host that hangs.
LiveKitFunctions attachLiveKitHost(int fd, std::chrono::milliseconds requestWait);

/// Hosts of this process that have not yet exited and been reaped.
int liveKitHostsRunning();

} // namespace sonvela::rtc
