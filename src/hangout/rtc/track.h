#pragma once
// Tracks and their publications. A track carries frames through its feed; a publication is what
// the room says about a published track (its id, kind, source and muted state).

#include "hangout/rtc/audio_feed.h"
#include "hangout/rtc/media_types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sonvela::rtc {

class AudioSource;

/// What the room tells of one published track.
class TrackPublication {
public:
    TrackPublication(std::string sid, std::string name, TrackKind kind, TrackSource source, bool muted)
        : m_sid(std::move(sid)), m_name(std::move(name)), m_kind(kind), m_source(source), m_muted(muted) {}

    const std::string& sid() const { return m_sid; }
    const std::string& name() const { return m_name; }
    int kind() const { return static_cast<int>(m_kind); }
    int source() const { return static_cast<int>(m_source); }
    bool muted() const { return m_muted.load(); }
    void setMuted(bool muted) { m_muted.store(muted); }

private:
    std::string m_sid;
    std::string m_name;
    TrackKind m_kind;
    TrackSource m_source;
    std::atomic<bool> m_muted;
};

/// A track: a name, a kind and the feed its frames travel on (none for tracks without sound).
class Track {
public:
    Track(std::string name, TrackKind kind, std::shared_ptr<FrameFeed> feed)
        : m_name(std::move(name)), m_kind(kind), m_feed(std::move(feed)) {}
    virtual ~Track() = default;

    const std::string& name() const { return m_name; }
    int kind() const { return static_cast<int>(m_kind); }
    const std::shared_ptr<FrameFeed>& feed() const { return m_feed; }

private:
    std::string m_name;
    TrackKind m_kind;
    std::shared_ptr<FrameFeed> m_feed;
};

/// Our own microphone track, fed by an AudioSource.
class LocalAudioTrack : public Track {
public:
    using MuteListener = std::function<void(bool muted)>;

    static std::shared_ptr<LocalAudioTrack> createLocalAudioTrack(const std::string& name,
                                                                  const std::shared_ptr<AudioSource>& source);
    LocalAudioTrack(std::string name, std::shared_ptr<AudioSource> source);

    void mute() { setMuted(true); }
    void unmute() { setMuted(false); }
    bool muted() const { return m_muted.load(); }
    /// The source that feeds the track.
    const std::shared_ptr<AudioSource>& source() const { return m_source; }
    /// The track's publication, or null before it is published.
    std::shared_ptr<TrackPublication> publication() const;

    /// Set by the backend when it publishes the track; cleared when unpublished. The listener runs
    /// on the thread that mutes and may throw std::exception when the backend refuses.
    void bindPublication(std::shared_ptr<TrackPublication> publication, MuteListener listener);

private:
    void setMuted(bool muted);

    std::shared_ptr<AudioSource> m_source;
    std::atomic<bool> m_muted{false};
    mutable std::mutex m_mutex;
    std::shared_ptr<TrackPublication> m_publication;
    MuteListener m_listener;
};

} // namespace sonvela::rtc
