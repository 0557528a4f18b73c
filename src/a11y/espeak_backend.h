#pragma once

#include "a11y/sound_output_probe.h"
#include "a11y/speech_backend.h"

#include <functional>

namespace sonvela::a11y {

/// The espeak-ng output, playing on the default audio device. It does not start when `probe` finds no
/// sound output: its playback would then say nothing and report every text as spoken.
std::unique_ptr<SpeechBackend> makeEspeakBackend(SoundOutputProbe probe = probeSoundOutput);

/// Receives synthesised 16-bit mono samples.
using SampleSink = std::function<void(const short* samples, int count)>;

/// The espeak-ng output synthesising into memory: `output` returns once the text is synthesised and
/// every sample went to `sink`. For checking the synthesiser without a sound card.
std::unique_ptr<SpeechBackend> makeEspeakMemoryBackend(SampleSink sink);

} // namespace sonvela::a11y
