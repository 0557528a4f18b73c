#pragma once
// Generated Ogg Opus files for the audio tests (libopusenc), so no recording is checked in.

#include <opus/opusenc.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace sonvela::test {

/// Writes `seconds` of a mono sine at `hz` as Ogg Opus; false when the encoder refuses.
inline bool writeSineOpus(const std::string& path, double seconds, double hz, float level = 0.5f) {
    int err = 0;
    OggOpusComments* comments = ope_comments_create();
    OggOpusEnc* enc = ope_encoder_create_file(path.c_str(), comments, 48000, 1, 0, &err);
    ope_comments_destroy(comments);
    if (!enc)
        return false;
    const int frames = int(seconds * 48000);
    std::vector<float> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = level * float(std::sin(2 * std::numbers::pi * hz * i / 48000.0));
    bool ok = ope_encoder_write_float(enc, pcm.data(), frames) == OPE_OK && ope_encoder_drain(enc) == OPE_OK;
    ope_encoder_destroy(enc);
    return ok;
}

} // namespace sonvela::test
