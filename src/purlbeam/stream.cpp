// File and URL streams: a decoder thread per stream fills a ring of mono samples that the mixer reads.
#include "purlbeam/stream.h"
#include "purlbeam/guard.h"

#include "purlbeam/engine_state.h"

#include "platform/audio/decoder.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace purlbeam {

namespace {

using sonvela::audio::ByteSource;
using sonvela::audio::Decoder;

// Frames asked of the decoder at a time. decoderThread waits for this much free room, so a ring
// needs at least 8192 samples: one of 4096 never has more than 4095 free, and the thread would
// wait forever.
constexpr uint32_t kChunkFrames = 4096;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The unsigned difference, masked, stays right across the wrap: with capacity 8, write 2 and read
// 6, 2 - 6 masked by 7 gives 4. Equal indexes mean empty, so a ring holds at most capacity - 1
// samples.
uint32_t ringUsed(const PbStream& s) {
    return (s.writeIndex.load(std::memory_order_acquire) - s.readIndex.load(std::memory_order_acquire)) &
           (s.ringCapacity - 1);
}

// The downloaded bytes as the decoder sees them: the first 64 KiB stay in the header buffer so format
// probing can rewind; beyond it the bytes come straight from the fetcher.
class UrlByteSource final : public ByteSource {
public:
    explicit UrlByteSource(PbStream& s) : m_s(s) {}
    // Blocks, polling every 5 ms, until n bytes are delivered; a shorter count means the fetcher
    // is exhausted or the stream is stopping.
    int64_t read(void* dst, int64_t n) override {
        auto* out = static_cast<unsigned char*>(dst);
        int64_t got = 0;
        while (got < n && m_s.running.load()) {
            if (m_s.cursor < m_s.headerFill) {
                const int64_t k = std::min<int64_t>(int64_t(m_s.headerFill - m_s.cursor), n - got);
                std::memcpy(out + got, m_s.header.get() + m_s.cursor, size_t(k));
                m_s.cursor += uint64_t(k);
                got += k;
                continue;
            }
            // While the header has room, fetched bytes go into it and not to the caller; the next
            // pass finds cursor below headerFill and copies them out.
            if (m_s.headerFill < m_s.headerCapacity) {
                size_t k = pb_url_fetcher_read(m_s.fetcher, m_s.header.get() + m_s.headerFill,
                                               m_s.headerCapacity - m_s.headerFill);
                if (k > 0) {
                    m_s.headerFill += uint32_t(k);
                    continue;
                }
            } else {
                size_t k = pb_url_fetcher_read(m_s.fetcher, out + got, size_t(n - got));
                if (k > 0) {
                    m_s.cursor += k;
                    got += int64_t(k);
                    continue;
                }
            }
            // Asked only after a fetch gave nothing, so an empty read alone means waiting, not the
            // end.
            if (pb_url_fetcher_exhausted(m_s.fetcher))
                break;
            sleepMs(5);
        }
        return got;
    }
    // Reaches only the header bytes fetched so far and never fetches more. With headerFill 4096
    // and cursor 1000, SEEK_CUR by 200 lands on 1200, while an absolute 5000 returns -1 and leaves
    // the cursor alone.
    int64_t seek(int64_t offset, int whence) override {
        if (whence == SEEK_END)
            return -1;
        const int64_t target = whence == SEEK_CUR ? offset + int64_t(m_s.cursor) : offset;
        if (target < 0 || target > int64_t(m_s.headerFill))
            return -1;
        m_s.cursor = uint64_t(target);
        return target;
    }
    int64_t tell() override { return int64_t(m_s.cursor); }
    int64_t length() override { return -1; }

private:
    PbStream& m_s;
};

// Runs on the decoder thread, so the wait of up to 5 s (250 sleeps of 20 ms) doesn't hold up the
// caller of streamOpenUrl.
bool openUrlDecoder(PbStream& s) {
    int waited = 0;
    while (s.running.load() && pb_url_fetcher_available(s.fetcher) < s.prebufferThreshold &&
           !pb_url_fetcher_failed(s.fetcher) && !pb_url_fetcher_exhausted(s.fetcher) && waited < 5000) {
        sleepMs(20);
        waited += 20;
    }
    if (!s.running.load())
        return false;
    // A single byte is enough to try the decoder, even after a failed or timed-out fetch.
    if (pb_url_fetcher_available(s.fetcher) >= 1 || (!pb_url_fetcher_failed(s.fetcher) && waited < 5000)) {
        s.decoder = Decoder::openSource(std::make_unique<UrlByteSource>(s), uint32_t(s.sampleRate));
        if (s.decoder) {
            // The channel count is stored before decoderOpen, so whoever sees the flag set also
            // sees the count.
            s.channels.store(s.decoder->channels());
            s.decoderOpen.store(1);
            return true;
        }
    }
    return false;
}

void decoderThread(PbStream* sp) {
    PbStream& s = *sp;
    if (s.fetcher && !s.decoderOpen.load() && !openUrlDecoder(s)) {
        // With the ring still empty, ended makes streamRanOut true at once, which is how a URL
        // that can't be decoded shows itself after the open has succeeded.
        s.ended.store(1);
        s.running.store(0);
        return;
    }
    // At least 1, as it sizes the chunk and divides the downmix.
    const uint32_t ch = std::max<uint32_t>(s.channels.load(), 1);
    std::vector<float> chunk;
    try {
        chunk.resize(size_t(kChunkFrames) * ch);
    } catch (const std::bad_alloc&) {
        s.running.store(0);
        return;
    }
    const uint32_t mask = s.ringCapacity - 1;
    while (s.running.load()) {
        // Room for a whole chunk is needed because the copy below doesn't check again. One slot
        // always stays free, or a full ring would look empty.
        if (s.ringCapacity - 1 - ringUsed(s) < kChunkFrames) {
            sleepMs(5);
            continue;
        }
        // At the end the thread rewinds a looping stream or idles until running is cleared; it
        // doesn't exit by itself.
        if (s.ended.load()) {
            if (s.loop && s.decoder->rewind())
                s.ended.store(0);
            else
                sleepMs(10);
            continue;
        }
        const uint64_t got = s.decoder->read(chunk.data(), kChunkFrames);
        if (got == 0) {
            s.ended.store(1);
            continue;
        }
        uint32_t w = s.writeIndex.load(std::memory_order_relaxed);
        for (uint64_t f = 0; f < got; ++f) {
            float v;
            if (ch == 1) {
                v = chunk[f];
            } else {
                // Channels are averaged, not just added, so the mono sample stays within their
                // range: 0.5 and -0.1 give 0.2.
                float sum = 0;
                for (uint32_t c = 0; c < ch; ++c)
                    sum += chunk[f * ch + c];
                v = sum / float(ch);
            }
            s.ring[w] = v;
            w = (w + 1) & mask;
        }
        // Published once the samples are in place; the release pairs with the acquire in ringUsed,
        // so the reader never sees an index ahead of its data.
        s.writeIndex.store(w, std::memory_order_release);
    }
}

bool startThread(PbStream& s) {
    // Set before the thread exists, since decoderThread would otherwise find 0 and quit at once.
    s.running.store(1);
    try {
        s.thread = sonvela::NamedThread("pb-decoder", [&s] { decoderThread(&s); });
    } catch (const std::system_error&) {
        s.running.store(0);
        return false;
    }
    s.threadStarted = 1;
    return true;
}

// Rounds up to a power of two, which the index masks rely on: at 48000 Hz a file asks for 96000
// and gets 131072 samples, about 2.7 s.
bool allocRing(PbStream& s, uint32_t samples) {
    s.ringCapacity = std::bit_ceil(samples);
    s.ring.reset(new (std::nothrow) float[s.ringCapacity]());
    return s.ring != nullptr;
}

} // namespace

PbStream* streamOpenFile(const char* path, int32_t loop, uint32_t sampleRate) {
    auto s = std::unique_ptr<PbStream>(new (std::nothrow) PbStream);
    if (!s || !path)
        return nullptr;
    s->decoder = Decoder::openFile(path, sampleRate);
    if (!s->decoder)
        return nullptr;
    s->decoderOpen.store(1);
    s->channels.store(s->decoder->channels());
    s->loop = loop ? 1 : 0;
    // The thread starts last, when the ring and decoder it uses are ready; a failure before that
    // has no thread to join.
    if (!allocRing(*s, 2 * sampleRate) || !startThread(*s))
        return nullptr;
    return s.release();
}

PbStream* streamOpenUrl(const char* url, int32_t loop, uint32_t sampleRate) {
    if (!url || !*url)
        return nullptr;
    auto s = std::unique_ptr<PbStream>(new (std::nothrow) PbStream);
    if (!s)
        return nullptr;
    s->fetcher = pb_url_fetcher_open(url, loop);
    if (!s->fetcher)
        return nullptr;
    s->sampleRate = int32_t(sampleRate);
    // Looping is left to the fetcher, which got the flag above, so the decoder thread doesn't
    // rewind this stream.
    s->loop = 0;
    s->headerCapacity = 65536;
    s->prebufferThreshold = loop ? 32768 : 4096;
    s->header.reset(new (std::nothrow) unsigned char[s->headerCapacity]);
    if (!s->header || !allocRing(*s, 6 * sampleRate) || !startThread(*s)) {
        // The fetcher is a raw pointer that deleting the stream wouldn't release.
        pb_url_fetcher_release(s->fetcher);
        return nullptr;
    }
    return s.release();
}

// Returns the count of real samples and fills the rest with silence: n 512 with 200 in the ring
// gives 200 samples, 312 zeros and a result of 200. Voices go to their own ring, whose output is
// interleaved.
uint32_t streamRead(PbStream* s, float* out, uint32_t n) {
    PbEngine& e = engine();
    if (s->voice)
        return voiceRingRead(*s->voiceRing, out, n, e.epoch.load(std::memory_order_relaxed),
                             e.sharedDriftIntegral, e.epoch);
    const uint32_t mask = s->ringCapacity - 1;
    const uint32_t used = ringUsed(*s);
    const uint32_t k = std::min(n, used);
    uint32_t r = s->readIndex.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < k; ++i) {
        out[i] = s->ring[r];
        r = (r + 1) & mask;
    }
    // Stored after the copy, since it hands the slots back to the decoder thread for overwriting.
    s->readIndex.store(r, std::memory_order_release);
    for (uint32_t i = k; i < n; ++i)
        out[i] = 0.0f;
    return k;
}

// Decoding has ended, though samples may still wait in the ring; a looping file raises this only
// until its rewind.
bool streamReachedEnd(const PbStream* s) {
    return s->ended.load() != 0;
}
bool streamRanOut(const PbStream* s) {
    // The order matters: ended is set after the last samples are published, so a ring found empty
    // afterwards is truly played out.
    return s->ended.load() != 0 && ringUsed(*s) == 0;
}
bool streamIsVoice(const PbStream* s) {
    return s->voice != 0;
}
uint32_t streamVoiceChannels(const PbStream* s) {
    return s->voice ? s->voiceRing->channels : 0;
}

void streamRelease(PbStream* s) {
    if (!s)
        return;
    // The thread must be stopped and joined before anything it uses goes. The decoder follows, as
    // its byte source refers to the stream and the fetcher.
    s->running.store(0);
    if (s->threadStarted && s->thread.joinable())
        s->thread.join();
    s->decoder.reset();
    pb_url_fetcher_release(s->fetcher);
    s->fetcher = nullptr;
    delete s;
}

} // namespace purlbeam

using namespace purlbeam;

namespace {

PbResult playStream(PbStream* (*open)(const char*, int32_t, uint32_t), const char* what, int32_t is2d,
                    float x, float y, float z, int32_t loop, float pitch, float gain, float maxDistance,
                    PbHandle* handle) {
    // Set first, so the early error returns below leave no stale handle.
    if (handle)
        *handle = -1;
    if (!isRunning())
        return PB_ERROR_NOT_INITIALIZED;
    if (!what)
        return PB_ERROR_INVALID_ARGS;
    PbStream* stream = open(what, loop, engine().sampleRate);
    // Covers every null from open, including a failed allocation or thread start.
    if (!stream)
        return PB_ERROR_DECODE_FAILED;
    return startStreamSlot(stream, is2d, x, y, z, loop, pitch, gain, maxDistance, handle);
}

} // namespace

extern "C" {

PbResult pb_play_file_3d(const char* path, float x, float y, float z, int32_t loop, float pitch, float gain,
                         float maxDistance, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        return playStream(streamOpenFile, path, 0, x, y, z, loop, pitch, gain, maxDistance, handle);
    });
}

PbResult pb_play_file_2d(const char* path, int32_t loop, float pitch, float gain, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        return playStream(streamOpenFile, path, 1, 0, 0, 0, loop, pitch, gain, 0, handle);
    });
}

PbResult pb_play_url_3d(const char* url, float x, float y, float z, int32_t loop, float pitch, float gain,
                        float maxDistance, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        return playStream(streamOpenUrl, url, 0, x, y, z, loop, pitch, gain, maxDistance, handle);
    });
}

PbResult pb_play_url_2d(const char* url, int32_t loop, float pitch, float gain, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        return playStream(streamOpenUrl, url, 1, 0, 0, 0, loop, pitch, gain, 0, handle);
    });
}

} // extern "C"
