#pragma once
// The people of a room. Remote participants are what the backend tells of the others; the local
// participant is ours, through which our tracks are published.

#include "hangout/rtc/track.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace sonvela::rtc {

class Participant {
public:
    Participant(std::string identity, std::string name, std::string metadata)
        : m_identity(std::move(identity)), m_name(std::move(name)), m_metadata(std::move(metadata)) {}
    virtual ~Participant() = default;

    const std::string& identity() const { return m_identity; }
    std::string name() const {
        std::lock_guard lock(m_mutex);
        return m_name;
    }
    void setName(std::string name) {
        std::lock_guard lock(m_mutex);
        m_name = std::move(name);
    }
    std::string metadata() const {
        std::lock_guard lock(m_mutex);
        return m_metadata;
    }
    void setMetadata(std::string metadata) {
        std::lock_guard lock(m_mutex);
        m_metadata = std::move(metadata);
    }

protected:
    mutable std::mutex m_mutex;

private:
    std::string m_identity;
    std::string m_name;
    std::string m_metadata;
};

class RemoteParticipant : public Participant {
public:
    using Participant::Participant;

    /// The participant's publications by their id, copied.
    std::map<std::string, std::shared_ptr<TrackPublication>> trackPublications() const {
        std::lock_guard lock(m_mutex);
        return m_publications;
    }
    void addPublication(const std::shared_ptr<TrackPublication>& publication) {
        std::lock_guard lock(m_mutex);
        m_publications[publication->sid()] = publication;
    }
    void removePublication(const std::string& sid) {
        std::lock_guard lock(m_mutex);
        m_publications.erase(sid);
    }

private:
    std::map<std::string, std::shared_ptr<TrackPublication>> m_publications;
};

struct AudioEncoding {
    int maxBitrate = 0;
};

/// How a track is published; unset members keep the backend's choice.
struct TrackPublishOptions {
    std::optional<AudioEncoding> audioEncoding;
    std::optional<int> videoCodec;
    std::optional<bool> simulcast;
    std::optional<bool> dtx;
    std::optional<bool> red;
    std::optional<TrackSource> source;
    std::optional<bool> stereo;
};

/// The backend's side of our own participant: where published tracks go.
class LocalMedia {
public:
    virtual ~LocalMedia() = default;
    /// Publishes the track; throws std::runtime_error when the room cannot take it.
    virtual std::shared_ptr<TrackPublication> publish(const std::shared_ptr<Track>& track,
                                                      const TrackPublishOptions& options) = 0;
    /// Throws std::runtime_error for an unknown id.
    virtual void unpublish(const std::string& sid) = 0;
};

/// A publish refused because the room doesn't let this participant speak yet; a right that comes
/// later (a move to the stage) reaches the delegate as onLocalPermissionChanged.
class NoRightToPublish : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalParticipant : public Participant {
public:
    LocalParticipant(std::string identity, std::string name, std::weak_ptr<LocalMedia> media)
        : Participant(std::move(identity), std::move(name), ""), m_media(std::move(media)) {}

    /// Returns once the track is published; throws std::runtime_error when it cannot be, and
    /// NoRightToPublish without the right to.
    std::shared_ptr<TrackPublication> publishTrack(const std::shared_ptr<Track>& track,
                                                   const TrackPublishOptions& options);
    /// Throws std::runtime_error when the id is not one of ours or the room is gone.
    void unpublishTrack(const std::string& sid);

private:
    std::weak_ptr<LocalMedia> m_media;
};

} // namespace sonvela::rtc
