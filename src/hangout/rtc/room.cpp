#include "hangout/rtc/room.h"

#include "hangout/rtc/process.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace sonvela::rtc {

std::shared_ptr<TrackPublication> LocalParticipant::publishTrack(const std::shared_ptr<Track>& track,
                                                                 const TrackPublishOptions& options) {
    auto media = m_media.lock();
    if (!media)
        throw std::runtime_error("the room is gone");
    if (!track)
        throw std::invalid_argument("no track to publish");
    return media->publish(track, options);
}

void LocalParticipant::unpublishTrack(const std::string& sid) {
    auto media = m_media.lock();
    if (!media)
        throw std::runtime_error("the room is gone");
    media->unpublish(sid);
}

Room::Room(std::shared_ptr<Backend> backend)
    : m_backend(backend ? std::move(backend) : defaultBackend()), m_sink(std::make_shared<EventSink>(*this)) {
}

Room::~Room() {
    m_sink->close();
    if (!m_session)
        return;
    // A destructor cannot let the backend's failure out: the room is gone either way.
    try {
        m_session->leave(DisconnectReason::ClientInitiated);
    } catch (const std::exception& e) {
        spdlog::warn("hangout: leaving the room failed: {}", e.what());
    } catch (...) {
        spdlog::warn("hangout: leaving the room failed");
    }
}

void Room::setDelegate(RoomDelegate* delegate) {
    m_sink->setDelegate(delegate);
}

bool Room::connect(const std::string& url, const std::string& token, const RoomOptions& options) {
    // Each session is let go before its leave, so one that throws is not left a second time.
    if (auto earlier = std::move(m_session))
        earlier->leave(DisconnectReason::ClientInitiated);
    if (!m_backend)
        return false;
    auto session = m_backend->join(url, token, options, m_sink);
    if (!session)
        return false;
    m_session = std::move(session);
    m_session->start();
    return true;
}

std::vector<std::weak_ptr<RemoteParticipant>> Room::remoteParticipants() const {
    std::vector<std::weak_ptr<RemoteParticipant>> out;
    if (m_session)
        for (auto& participant : m_session->participants())
            out.push_back(participant);
    return out;
}

std::weak_ptr<LocalParticipant> Room::localParticipant() const {
    if (!m_session)
        return {};
    return m_session->local();
}

bool Room::disconnect(DisconnectReason reason) {
    auto session = std::move(m_session);
    if (!session)
        return false;
    session->leave(reason);
    return true;
}

} // namespace sonvela::rtc
