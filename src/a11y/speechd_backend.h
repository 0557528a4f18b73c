#pragma once

#include "a11y/speech_backend.h"

namespace sonvela::a11y {

/// The speech-dispatcher output (libspeechd): the desktop's speech service that screen readers use.
std::unique_ptr<SpeechBackend> makeSpeechDispatcherBackend();

} // namespace sonvela::a11y
