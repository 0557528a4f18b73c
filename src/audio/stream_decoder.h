#pragma once
// A decoder of one audio source (an http(s) address or a local file) into interleaved 32-bit float
// frames at the stream's own rate. Made, used and destroyed on one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sonvela::http {
class HttpTransport;
}

namespace sonvela::audio {

/// One open stream.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;
    /// An address ("://") goes to FFmpeg; a local ".opus" or ".ogg" file to opusfile, any other to FFmpeg.
    static std::unique_ptr<StreamDecoder> create(const std::string& source);

    /// Opens the source; on failure writes a sentence for the member into `error`.
    virtual bool open(const std::string& source, std::string& error) = 0;
    /// Fills up to `frames` frames; fewer (down to 0) at the end or after an error.
    virtual size_t read(float* interleaved, size_t frames) = 0;
    virtual bool seek(double seconds) = 0;
    /// Seconds, 0 when the source does not tell.
    virtual double duration() const = 0;
    virtual uint32_t sampleRate() const = 0;
    virtual uint32_t channels() const = 0;
    /// True once an open or read error happened.
    virtual bool failed() const = 0;
    /// Makes a read that waits for the network return at once; callable from another thread.
    virtual void interrupt() {}
};

/// How streams reach the network: the shared HTTP session, and whether plain http to this machine is
/// allowed (the local profile). Without a transport, addresses fail to open.
void setStreamTransport(std::shared_ptr<http::HttpTransport> transport, bool allowLoopbackHttp);

std::unique_ptr<StreamDecoder> makeOpusFileDecoder();
std::unique_ptr<StreamDecoder> makeFfmpegDecoder();

} // namespace sonvela::audio
