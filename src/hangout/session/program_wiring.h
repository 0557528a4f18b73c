#pragma once
// What the program's hangouts run on, in one place, so that tests of the whole road run the same:
// the room layer's backend (the LiveKit library in the program's folder, loaded when the layer
// first starts, on a thread of its own) and the hangout audio's own stage, microphone, echo
// canceller and send mix.

#include "hangout/session/hangout_session.h"

#include <filesystem>
#include <memory>
#include <string>

namespace sonvela::rtc {
class DeferredBackend;
}

namespace sonvela::hangout {

/// Makes the process's default room backend the LiveKit library of `folder`, made when the room
/// layer first starts (a member's first join) and named to the media server with `version`. When
/// the library is missing or doesn't load, rooms join without sound and the backend's
/// silenceReason() says why. Call once, at start-up, before any room.
std::shared_ptr<rtc::DeferredBackend> useLiveKitBackend(const std::filesystem::path& folder,
                                                        const std::string& version);

/// Fills the session's stage, microphone, echo canceller and send mix with the hangout audio's own
/// objects, the stage's output tapped for the canceller, which cancels with the audio processing of
/// the LiveKit library in `liveKitFolder` (the one useLiveKitBackend was given) where it loads.
void useEngineAudio(HangoutSession::Services& services, const std::filesystem::path& liveKitFolder = {});

} // namespace sonvela::hangout
