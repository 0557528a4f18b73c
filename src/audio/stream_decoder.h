#pragma once
// A decoder of one audio stream into interleaved 32-bit float frames at the stream's own rate.

#include <cstdint>
#include <memory>
#include <string>

namespace sonvela::audio {

/// One open stream; used by a single decode thread.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;
    /// The decoder for a source (a local path), or none when nothing here can decode it.
    static std::unique_ptr<StreamDecoder> create(const std::string& source);

    /// Opens the source; false with `errorText` set when it cannot be decoded.
    virtual bool open(const std::string& source) = 0;
    /// Reads up to `frames` frames; 0 at the end or after a read error (then `failed` is true).
    virtual uint64_t read(float* out, uint64_t frames) = 0;
    virtual bool seek(double seconds) = 0;
    virtual uint32_t channels() const = 0;
    virtual uint32_t sampleRate() const = 0;
    /// Seconds, 0 when the stream does not tell.
    virtual double duration() const = 0;
    virtual bool failed() const = 0;
    virtual std::string errorText() const = 0;
};

/// Ogg Opus through opusfile, always at 48 kHz stereo.
std::unique_ptr<StreamDecoder> makeOpusDecoder();

} // namespace sonvela::audio
