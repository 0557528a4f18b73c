#pragma once
// Sample-rate conversion of interleaved float audio (libswresample behind a private implementation).

#include <cstdint>
#include <memory>

namespace sonvela::audio {

/// Converts interleaved 32-bit float frames from one rate to another.
class Resampler {
public:
    /// None when a rate or the channel count is outside what the program plays, or the converter
    /// cannot be made.
    static std::unique_ptr<Resampler> create(uint32_t channels, uint32_t inRate, uint32_t outRate);
    ~Resampler();
    /// The most frames `convert` can produce for `inFrames` input frames now.
    int maxOutput(int inFrames) const;
    /// Converts `inFrames` frames (in may be NULL with 0 frames to drain what is held back) into out
    /// (room for outCapacity frames); returns the frames written, or -1 on failure.
    int convert(const float* in, int inFrames, float* out, int outCapacity);

private:
    Resampler() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::audio
