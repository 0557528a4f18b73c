#pragma once

#include "a11y/speech_backend.h"

namespace sonvela::a11y {

/// An output that accepts every text and says nothing ("silent").
std::unique_ptr<SpeechBackend> makeSilentBackend();

} // namespace sonvela::a11y
