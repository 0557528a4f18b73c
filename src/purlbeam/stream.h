#pragma once
// Streams (a decoder thread filling a ring of mono samples) and pushed voices (a jitter ring).

#include "platform/audio/decoder.h"
#include "purlbeam/purlbeam.h"

#include "core/named_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace purlbeam {

struct PbUrlFetcher;

/// What the producer's arrivals say of the lead a voice needs: each push's lateness against the
/// sound it carries (its arrival less the time of its first frame, over the earliest such lately),
/// held at its peak and let go slowly, plus the largest push, as a jitter buffer's delay
/// estimate grows at once with a late packet and shrinks over seconds. Times in ns, sizes in frames.
class VoiceArrivals {
public:
    explicit VoiceArrivals(uint32_t sampleRate = 48000) : m_rate(sampleRate) {}
    /// A push of `frames` frames at `nowNs`; returns the frames of lead the arrivals need.
    uint32_t arrive(uint64_t nowNs, uint32_t frames);
    /// The peak lateness held now, in frames.
    float latePeak() const { return m_latePeak; }

private:
    uint32_t m_rate;
    bool m_started = false;
    uint64_t m_firstNs = 0, m_lastNs = 0;
    uint64_t m_media = 0; ///< frames pushed before this push, since the arrivals (re)started
    double m_floor = 0;   ///< the earliest lateness lately, in frames
    float m_latePeak = 0; ///< frames
    float m_pushPeak = 0; ///< frames
};

/// Frames a voice's ring keeps behind its reader, so that it can jump back.
inline constexpr uint32_t kVoiceHistory = 1024;

/// The jitter ring of one pushed voice. Producer-owned and consumer-owned fields are marked.
struct PbVoiceRing {
    std::unique_ptr<float[]> data;
    uint32_t capacity = 0, channels = 0, sampleRate = 0, target = 0, lowMark = 0;
    std::atomic<uint32_t> writeIndex{0};     // producer
    std::atomic<uint32_t> releasedIndex{0};  // consumer
    std::atomic<uint32_t> readerPosition{0}; // consumer
    std::atomic<int32_t> flushRequested{0};  // set by the producer, cleared by the consumer
    uint32_t readPosition = 0;               // consumer
    double fraction = 0;
    uint32_t crossfadeSource = 0, crossfadeLeft = 0, crossfadeLength = 0;
    int32_t primed = 0;
    uint32_t fadeInLeft = 0, fadeOutLeft = 0;
    float lastOutput[2] = {0, 0};
    std::atomic<float> rate{1.0f};
    float smoothedLevel = 0;
    float integral = 0;
    uint32_t framesSinceEpoch = 0, epochSeen = 0;
    int32_t driftFollowing = 1;
    std::atomic<uint64_t> pushed{0}, dropped{0}, skipped{0}, repeated{0}, underrunFrames{0};
    uint32_t jumpWait = 0; // consumer: frames to play before the lead may jump again
    int32_t settled = 0;   // consumer: the lead has come down to the mark since the first start
    std::atomic<int32_t> underruns{0}, flushes{0};
    // The lead the reader steers to: lowMark at least, raised to what arrivals and the device's
    // requests need, up to maxMark.
    uint32_t maxMark = 0;
    VoiceArrivals arrivals;                // producer
    std::atomic<uint32_t> arrivalNeed{0};  // producer: frames the arrivals' jitter asks for
    float readPeak = 0, underrunBoost = 0; // consumer, in frames
    std::atomic<uint32_t> mark{0};         // consumer: the lead steered to now
};

/// A file or URL stream, or (voice mode) a pushed voice.
struct PbStream {
    std::unique_ptr<sonvela::audio::Decoder> decoder;
    std::atomic<int32_t> decoderOpen{0};
    std::unique_ptr<float[]> ring;
    uint32_t ringCapacity = 0;
    std::atomic<uint32_t> writeIndex{0}, readIndex{0};
    std::atomic<int32_t> ended{0};
    uint32_t loop = 0;
    std::atomic<uint32_t> channels{0};
    sonvela::NamedThread thread;
    std::atomic<uint32_t> running{0};
    PbUrlFetcher* fetcher = nullptr;
    int32_t sampleRate = 0;
    uint32_t prebufferThreshold = 0;
    std::unique_ptr<unsigned char[]> header;
    uint32_t headerCapacity = 0, headerFill = 0;
    uint64_t cursor = 0;
    uint32_t threadStarted = 0;
    uint32_t voice = 0;
    std::unique_ptr<PbVoiceRing> voiceRing;
};

// Voice ring (voice.cpp)
std::unique_ptr<PbVoiceRing> voiceRingCreate(uint32_t sampleRate, uint32_t channels, uint32_t targetMs,
                                             uint32_t lowMs);
/// A push at `nowNs` (the steady clock; tests give their own).
uint32_t voiceRingPush(PbVoiceRing& ring, const float* samples, uint32_t frames, uint64_t nowNs);
/// Reads n frames (interleaved with the ring's channels); returns how many came from the ring's samples.
uint32_t voiceRingRead(PbVoiceRing& ring, float* out, uint32_t n, uint32_t epoch,
                       std::atomic<float>& sharedIntegral, std::atomic<uint32_t>& sharedEpoch);
int32_t voiceRingLevel(const PbVoiceRing& ring, uint32_t position);
/// The interpolator's taps for a fraction (32 floats).
void voiceTaps(double fraction, float* taps);
/// Phase p's tap j of the shared table (built on first use).
float voiceFilterTap(int phase, int tap);

// URL fetcher (url_fetcher.cpp)
PbUrlFetcher* pb_url_fetcher_open(const char* url, int32_t loop);
size_t pb_url_fetcher_read(PbUrlFetcher* f, void* dst, size_t n);
size_t pb_url_fetcher_available(PbUrlFetcher* f);
int pb_url_fetcher_failed(PbUrlFetcher* f);
int pb_url_fetcher_exhausted(PbUrlFetcher* f);
void pb_url_fetcher_release(PbUrlFetcher* f);
/// Whether a URL may be fetched: https, or http to a loopback host.
bool pb_url_allowed(const char* url);

} // namespace purlbeam
