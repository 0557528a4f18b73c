/*
 * Stands in for a real room without any network: join hands out a session that numbers and
 * remembers publications. Leaving is final, as the session then gives no local participant and
 * refuses to publish. One mutex guards all of the session's state.
 */
#include "hangout/rtc/null_backend.h"

#include "hangout/rtc/process.h"
#include "hangout/rtc/room.h"

#include <atomic>
#include <map>
#include <stdexcept>

namespace sonvela::rtc {
namespace {

// Publications are kept so that unpublishing behaves as on a real room; no frame goes anywhere.
class NullSession final : public BackendSession, public std::enable_shared_from_this<NullSession> {
public:
    std::shared_ptr<LocalParticipant> local() override {
        std::lock_guard lock(m_mutex);
        // Made on the first call, not in a constructor, because weak_from_this() is empty until a
        // shared_ptr owns the session. The link is weak so that participant and session don't keep
        // each other alive.
        if (!m_local && !m_left)
            m_local = std::make_shared<LocalParticipant>("", "", weak_from_this());
        return m_local;
    }
    std::vector<std::shared_ptr<RemoteParticipant>> participants() override { return {}; }
    void start() override {}
    void leave(DisconnectReason) override {
        std::lock_guard lock(m_mutex);
        m_left = true;
        m_local.reset();
        m_published.clear();
    }
    std::shared_ptr<TrackPublication> publish(const std::shared_ptr<Track>& track,
                                              const TrackPublishOptions& options) override {
        std::lock_guard lock(m_mutex);
        if (m_left)
            throw std::runtime_error("the room was left");
        // The counter only grows: after TR_1 is unpublished, the next publication is TR_2, so an
        // old id never names a new track.
        auto publication = std::make_shared<TrackPublication>(
            "TR_" + std::to_string(++m_next), track->name(), static_cast<TrackKind>(track->kind()),
            options.source.value_or(TrackSource::Unknown), false);
        if (auto audio = std::dynamic_pointer_cast<LocalAudioTrack>(track)) {
            publication->setMuted(audio->muted());
            // No listener is needed here: the track's own setMuted already turns the bound
            // publication.
            audio->bindPublication(publication, nullptr);
        }
        m_published[publication->sid()] = publication;
        return publication;
    }
    void unpublish(const std::string& sid) override {
        std::lock_guard lock(m_mutex);
        // erase returns 0 for an unknown id, so a second unpublish of the same id throws, as does
        // one after leave has cleared the map.
        if (!m_published.erase(sid))
            throw std::runtime_error("no such track");
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<LocalParticipant> m_local;
    std::map<std::string, std::shared_ptr<TrackPublication>> m_published;
    int m_next = 0;
    bool m_left = false;
};

} // namespace

std::shared_ptr<BackendSession> NullBackend::join(const std::string& url, const std::string& token,
                                                  const RoomOptions& /*options*/,
                                                  std::shared_ptr<EventSink> /*sink*/) {
    if (url.empty() || token.empty()) {
        emitLog(LogLevel::Warn, "null", "join refused: no address or no token");
        return nullptr;
    }
    return std::make_shared<NullSession>();
}

} // namespace sonvela::rtc
