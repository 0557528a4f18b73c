/*
 * Opens a sound through libsndfile and hands it out as interleaved floats at the rate the caller
 * chose. Each way of opening fills an Impl, whose setUp accepts or refuses the format and makes a
 * resampler only when the rates differ. From then on read drains a buffer of converted samples,
 * and refill tops it up one decoded chunk at a time. Position, buffer and end flag live in the
 * Impl without a lock, so calls on one decoder must not overlap.
 */
#include "platform/audio/decoder.h"

#include "platform/audio/resampler.h"
#include "platform/audio/sound_limits.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sonvela::audio {

namespace {

constexpr sf_count_t kChunkFrames = 1024;

struct MemorySource final : ByteSource {
    const unsigned char* data;
    int64_t size;
    int64_t pos = 0;
    MemorySource(const void* d, size_t n) : data(static_cast<const unsigned char*>(d)), size(int64_t(n)) {}
    int64_t read(void* dst, int64_t n) override {
        // Clamped to what is left: with size 10 and pos 8, a read of 4 copies 2, and the next
        // returns 0.
        n = std::max<int64_t>(0, std::min(n, size - pos));
        std::memcpy(dst, data + pos, size_t(n));
        pos += n;
        return n;
    }
    int64_t seek(int64_t offset, int whence) override {
        int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos + offset : size + offset;
        // A refused seek leaves pos as it was. Landing exactly on size is allowed.
        if (target < 0 || target > size)
            return -1;
        return pos = target;
    }
    int64_t tell() override { return pos; }
    int64_t length() override { return size; }
};

sf_count_t vioLength(void* user) {
    int64_t n = static_cast<ByteSource*>(user)->length();
    // A download of unknown length looks endless; formats take their own sizes from the headers.
    return n < 0 ? sf_count_t(1) << 40 : n;
}
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<ByteSource*>(user)->seek(offset, whence);
}
sf_count_t vioRead(void* ptr, sf_count_t count, void* user) {
    return static_cast<ByteSource*>(user)->read(ptr, count);
}
sf_count_t vioWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t vioTell(void* user) {
    return static_cast<ByteSource*>(user)->tell();
}

// The user pointer that libsndfile passes to these must be a ByteSource*, which is what openSource
// gives it.
SF_VIRTUAL_IO g_vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};

} // namespace

struct Decoder::Impl {
    std::unique_ptr<ByteSource> source;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    uint32_t outRate = 0;
    std::unique_ptr<Resampler> resampler;
    std::vector<float> inChunk;
    std::vector<float> pending; // converted frames not yet handed out
    size_t pendingPos = 0;      // in samples
    bool drained = false;

    // The file is closed before the members go, so source is still alive if the library calls it
    // during the close.
    ~Impl() {
        if (file)
            sf_close(file);
    }
    bool setUp(uint32_t rate) {
        if (!file || !playableFormat(info.samplerate, info.channels))
            return false;
        sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        // A rate of 0 keeps the sound's own rate, and then no resampler is made.
        outRate = rate ? rate : uint32_t(info.samplerate);
        if (outRate != uint32_t(info.samplerate)) {
            resampler = Resampler::create(uint32_t(info.channels), uint32_t(info.samplerate), outRate);
            if (!resampler)
                return false;
        }
        inChunk.resize(size_t(kChunkFrames) * size_t(info.channels));
        return true;
    }
    // Refills `pending`; false at the end.
    bool refill() {
        pending.clear();
        pendingPos = 0;
        if (drained)
            return false;
        sf_count_t got = sf_readf_float(file, inChunk.data(), kChunkFrames);
        // A decoding error is treated as the end of the sound.
        if (got < 0)
            got = 0;
        if (!resampler) {
            if (got == 0) {
                drained = true;
                return false;
            }
            pending.assign(inChunk.begin(), inChunk.begin() + got * info.channels);
            return true;
        }
        int room = resampler->maxOutput(int(got)) + 16;
        pending.resize(size_t(room) * size_t(info.channels));
        // At the end the resampler gets a null input with 0 frames, and whatever it still produces
        // becomes the last batch.
        int made = resampler->convert(got ? inChunk.data() : nullptr, int(got), pending.data(), room);
        if (made < 0)
            made = 0;
        pending.resize(size_t(made) * size_t(info.channels));
        if (got == 0) {
            drained = true;
            return made > 0;
        }
        // True even when the resampler made nothing yet: pending is then empty, and the loop in
        // read just refills again.
        return true;
    }
};

Decoder::Decoder() : m_impl(std::make_unique<Impl>()) {}
Decoder::~Decoder() = default;

std::unique_ptr<Decoder> Decoder::openFile(const std::string& path, uint32_t outRate) {
    // make_unique can't reach the private constructor.
    std::unique_ptr<Decoder> d(new Decoder);
    d->m_impl->file = sf_open(path.c_str(), SFM_READ, &d->m_impl->info);
    if (!d->m_impl->setUp(outRate))
        return nullptr;
    return d;
}

std::unique_ptr<Decoder> Decoder::openMemory(const void* data, size_t size, uint32_t outRate) {
    if (!data || !size)
        return nullptr;
    return openSource(std::make_unique<MemorySource>(data, size), outRate);
}

std::unique_ptr<Decoder> Decoder::openSource(std::unique_ptr<ByteSource> source, uint32_t outRate) {
    if (!source)
        return nullptr;
    std::unique_ptr<Decoder> d(new Decoder);
    // Stored before the open, because libsndfile already reads the headers through it there and
    // keeps the raw pointer afterwards.
    d->m_impl->source = std::move(source);
    d->m_impl->file = sf_open_virtual(&g_vio, SFM_READ, &d->m_impl->info, d->m_impl->source.get());
    if (!d->m_impl->setUp(outRate))
        return nullptr;
    return d;
}

uint32_t Decoder::channels() const {
    return uint32_t(m_impl->info.channels);
}
uint32_t Decoder::outputRate() const {
    return m_impl->outRate;
}

std::optional<uint64_t> Decoder::lengthFrames() const {
    const auto& info = m_impl->info;
    // The upper bound matches the length vioLength reports for a source of unknown size, so such a
    // count isn't passed on as real.
    if (info.frames <= 0 || info.frames >= (sf_count_t(1) << 40))
        return std::nullopt;
    uint64_t frames = uint64_t(info.frames);
    if (m_impl->outRate == uint32_t(info.samplerate))
        return frames;
    // Rounds up: 1000 frames at 44100 become 1089 at 48000 (1088.4 before rounding).
    return (frames * m_impl->outRate + uint64_t(info.samplerate) - 1) / uint64_t(info.samplerate);
}

// Chunks needn't match the request: without resampling, asking for 1500 takes 1024 frames and then
// 476, leaving 548 pending for the next call. Fewer frames than asked means the end was reached.
uint64_t Decoder::read(float* out, uint64_t frames) {
    auto& m = *m_impl;
    const size_t ch = size_t(m.info.channels);
    uint64_t done = 0;
    while (done < frames) {
        if (m.pendingPos >= m.pending.size() && !m.refill())
            break;
        size_t availFrames = (m.pending.size() - m.pendingPos) / ch;
        size_t take = size_t(std::min<uint64_t>(availFrames, frames - done));
        std::memcpy(out + done * ch, m.pending.data() + m.pendingPos, take * ch * sizeof(float));
        m.pendingPos += take * ch;
        done += take;
    }
    return done;
}

bool Decoder::rewind() {
    auto& m = *m_impl;
    if (sf_seek(m.file, 0, SEEK_SET) < 0)
        return false;
    // Leftover samples would otherwise play ahead of the first frame, and a set drained flag would
    // make refill refuse.
    m.pending.clear();
    m.pendingPos = 0;
    m.drained = false;
    if (m.resampler)
        m.resampler = Resampler::create(uint32_t(m.info.channels), uint32_t(m.info.samplerate), m.outRate);
    return true;
}

} // namespace sonvela::audio
