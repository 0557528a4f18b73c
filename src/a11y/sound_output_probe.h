#pragma once
// Whether this machine has a sound output to play speech on. Outputs that play by themselves ask it
// before they start, since one that opens no device plays nothing and still reports success.

#include "core/result.h"

#include <functional>

namespace sonvela::a11y {

/// Answers whether a sound output opens now; the error's message is the sentence for the member.
using SoundOutputProbe = std::function<Result<Unit>()>;

/// What a member is told when no sound output opens.
inline constexpr const char* kNoSoundOutputText = "Speech can't play: this machine has no sound output.";

/// Opens the default playback device without waiting for it and closes it again.
Result<Unit> probeSoundOutput();

} // namespace sonvela::a11y
