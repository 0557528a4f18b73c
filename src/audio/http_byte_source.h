#pragma once
// Bytes of an http(s) address, read as they arrive so playback starts before the download ends.
// A download thread fills a bounded buffer (memory does not grow with the file); a seek becomes a
// new ranged request when the server takes ranges.

#include "core/result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sonvela::http {
class HttpTransport;
}

namespace sonvela::audio {

/// A blocking reader over one address; used by one decode thread, interrupted from any.
class HttpByteSource {
public:
    /// Nothing is fetched before `open`.
    HttpByteSource(std::shared_ptr<http::HttpTransport> transport, std::string url);
    ~HttpByteSource();
    HttpByteSource(const HttpByteSource&) = delete;
    HttpByteSource& operator=(const HttpByteSource&) = delete;

    /// Probes the address (one-byte range) to learn its length and whether it takes ranges, then
    /// starts the download. An interrupt, before or during the probe, ends it as "cancelled".
    Result<Unit> open();

    /// Up to n bytes; 0 at the end; -1 when the transfer broke off.
    int64_t read(void* dst, int64_t n);
    /// Absolute position; false when the server takes no ranges (or the position is outside).
    bool seek(int64_t position);
    int64_t position() const;
    /// Total bytes, -1 when unknown.
    int64_t length() const;
    bool seekable() const;
    /// Ends the exchange under way (probe or download) at once and makes every read return -1;
    /// callable from another thread.
    void interrupt();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::audio
