#pragma once
// Decoding of WAV, FLAC, MP3 and Ogg (Vorbis, Opus) from a file, from memory or from a byte source,
// into interleaved 32-bit float at a chosen rate. This is the one place that knows the decoding library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::audio {

/// Bytes a decoder reads from (a download in progress, for example).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Copies up to n bytes; returns how many (0 at the end).
    virtual int64_t read(void* dst, int64_t n) = 0;
    /// whence: SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position, or -1 when refused.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    virtual int64_t tell() = 0;
    /// Total length when known, else -1.
    virtual int64_t length() = 0;
};

/// One open sound, read frame by frame at the output rate.
class Decoder {
public:
    /// None when no format accepts the file.
    static std::unique_ptr<Decoder> openFile(const std::string& path, uint32_t outRate);
    /// The bytes must stay alive while the decoder exists.
    static std::unique_ptr<Decoder> openMemory(const void* data, size_t size, uint32_t outRate);
    static std::unique_ptr<Decoder> openSource(std::unique_ptr<ByteSource> source, uint32_t outRate);
    ~Decoder();

    uint32_t channels() const;
    uint32_t outputRate() const;
    /// Length in output frames, when the format knows it.
    std::optional<uint64_t> lengthFrames() const;
    /// Reads up to `frames` frames into out (frames x channels floats); 0 at the end or on an error.
    uint64_t read(float* out, uint64_t frames);
    /// Back to the first frame.
    bool rewind();

private:
    Decoder();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::audio
