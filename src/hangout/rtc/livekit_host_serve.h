#pragma once
// What the LiveKit host does with the program's messages (livekit_host_wire.h): it reads them in
// order from its socket and serves them with the library's functions, and sends back through its
// outbox what the library answers and tells.
//
// The program's messages are outside data here too: a request goes to the library only when it is
// one of the kinds the program asks for, and never one that names a buffer address (the library
// would read the host's own memory there); a capture's samples are bounded and kept here, where
// the address the library is given points; an Initialize is taken once.

#include "hangout/rtc/livekit_host_outbox.h"
#include "hangout/rtc/livekit_library.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::rtc::host {

/// Runs one job (a request, a drop) on a thread of the caller's choosing, or right away.
using Post = std::function<void(std::function<void()> job)>;

/// Serves the program at the other end of `fd` until it says Dispose or its end of the stream
/// closes. Requests and drops go through `post`; captures are made in order on this thread, as they
/// are read. True when the library was initialised: disposing of it is then the caller's, and what
/// the library tells from then on is not sent. One at a time per process (the library's callback is
/// one for the process).
bool serve(int fd, const LiveKitFunctions& library, Outbox& outbox, const Post& post);

/// The request as it may go to the library: re-encoded, only when it is a kind the program asks
/// for; nothing for any other (a capture in the library's form, which names an address, among them).
std::optional<std::string> admittedRequest(std::string_view bytes);

} // namespace sonvela::rtc::host
