/*
 * Moves audio frames from a source to their taker and ties a local track's mute to its
 * publication. A captured frame is checked, then goes to the source's tap if one is set, else to
 * the feed the source shares with its track, never to both. An AudioStream hangs on that feed, so
 * it gets captured frames only while no tap is set.
 */
#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/track.h"

#include <stdexcept>

namespace sonvela::rtc {

AudioSource::AudioSource(int sampleRate, int numChannels, int queueSize)
    : m_sampleRate(sampleRate), m_numChannels(numChannels), m_queueSize(queueSize < 0 ? 0 : queueSize) {
    if (sampleRate <= 0 || numChannels <= 0)
        throw std::invalid_argument("an audio source needs a rate and channels");
}

void AudioSource::check(const AudioFrame& frame) const {
    if (frame.sampleRate() != m_sampleRate || frame.numChannels() != m_numChannels)
        throw std::invalid_argument("frame shape differs from the source's");
    // 480 samples per channel in 2 channels need exactly 960 samples. A negative count is refused
    // first, as the cast would make it a huge number.
    if (frame.samplesPerChannel() < 0 ||
        frame.samples().size() != static_cast<std::size_t>(frame.samplesPerChannel()) * m_numChannels)
        throw std::invalid_argument("frame length disagrees with its channels");
}

// The copy keeps the tap alive through a capture that runs while setTap replaces it, and no lock
// is held during the capture.
std::shared_ptr<AudioSource::Tap> AudioSource::tap() const {
    std::lock_guard lock(m_tapMutex);
    return m_tap;
}

void AudioSource::setTap(std::shared_ptr<Tap> tap) {
    std::lock_guard lock(m_tapMutex);
    m_tap = std::move(tap);
}

void AudioSource::captureFrame(const AudioFrame& frame, int timeoutMs) {
    check(frame);
    if (auto taken = tap())
        taken->capture(frame, timeoutMs);
    else
        m_feed->feed(frame);
}

void AudioSource::captureFrame(AudioFrame&& frame, int timeoutMs) {
    // Checked before the move, so a refused frame stays whole with the caller.
    check(frame);
    if (auto taken = tap())
        taken->capture(std::move(frame), timeoutMs);
    else
        m_feed->feed(std::move(frame));
}

std::shared_ptr<LocalAudioTrack>
LocalAudioTrack::createLocalAudioTrack(const std::string& name, const std::shared_ptr<AudioSource>& source) {
    if (!source)
        throw std::invalid_argument("a local audio track needs a source");
    return std::make_shared<LocalAudioTrack>(name, source);
}

LocalAudioTrack::LocalAudioTrack(std::string name, std::shared_ptr<AudioSource> source)
    : Track(std::move(name), TrackKind::Audio, source->feed()), m_source(std::move(source)) {}

std::shared_ptr<TrackPublication> LocalAudioTrack::publication() const {
    std::lock_guard lock(m_mutex);
    return m_publication;
}

// Two nulls undo the binding. The listener isn't told the present mute, so whoever binds compares
// muted() afterwards.
void LocalAudioTrack::bindPublication(std::shared_ptr<TrackPublication> publication, MuteListener listener) {
    std::lock_guard lock(m_mutex);
    m_publication = std::move(publication);
    m_listener = std::move(listener);
}

void LocalAudioTrack::setMuted(bool muted) {
    // Stored before the listener is read: a bind that comes after that read then finds the new
    // value in muted().
    m_muted.store(muted);
    MuteListener listener;
    {
        std::lock_guard lock(m_mutex);
        if (m_publication)
            m_publication->setMuted(muted);
        listener = m_listener;
    }
    // Called outside the lock, so the listener may use this track again.
    if (listener)
        listener(muted);
}

std::shared_ptr<AudioStream> AudioStream::fromTrack(const std::shared_ptr<Track>& track,
                                                    const Options& options) {
    if (!track || !track->feed())
        return nullptr;
    // A capacity of 0 means 10.
    auto queue = std::make_shared<FrameQueue>(options.capacity == 0 ? 10 : options.capacity);
    track->feed()->attach(queue);
    return std::make_shared<AudioStream>(std::move(queue));
}

std::shared_ptr<AudioStream> AudioStream::fromTrack(const std::shared_ptr<Track>& track,
                                                    FrameSink::Handler handler) {
    if (!track || !track->feed())
        return nullptr;
    auto sink = std::make_shared<FrameSink>(std::move(handler));
    track->feed()->attach(sink);
    return std::make_shared<AudioStream>(std::move(sink));
}

} // namespace sonvela::rtc
