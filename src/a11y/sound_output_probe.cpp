#include "a11y/sound_output_probe.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace sonvela::a11y {

Result<Unit> probeSoundOutput() {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a device another program holds answers at once instead of waiting for it.
    const int r = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    // A device another program holds is still a sound output.
    if (r == -EBUSY || r == -EAGAIN)
        return Unit{};
    if (r < 0)
        return Error{0, "no_sound_output", kNoSoundOutputText, snd_strerror(r)};
    snd_pcm_close(pcm);
    return Unit{};
}

} // namespace sonvela::a11y
