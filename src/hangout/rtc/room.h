#pragma once
// One room connection. Every call may block (connect until joined); the caller keeps them off the
// UI thread. A failing backend may throw from connect and disconnect; the destructor never throws.
// Destroying the room ends its activity: no delegate call arrives after it.

#include "hangout/rtc/backend.h"
#include "hangout/rtc/media_types.h"
#include "hangout/rtc/participant.h"
#include "hangout/rtc/room_delegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::rtc {

struct IceServer {
    std::string url;
    std::string username;
    std::string credential;
};

struct RtcConfig {
    int iceTransportType = 0;
    int continualGatheringPolicy = 0;
    std::vector<IceServer> iceServers;
};

/// The first switch alone is on by default.
struct RoomOptions {
    bool autoSubscribe = true;
    bool dynacast = false;
    bool adaptiveStream = false;
    bool singlePeerConnection = false;
    std::optional<RtcConfig> rtcConfig;
    int joinRetries = 3;
};

class Room {
public:
    /// An unconnected room on the given backend, or on the process's default one.
    explicit Room(std::shared_ptr<Backend> backend = nullptr);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    /// Not owned; set before connect.
    void setDelegate(RoomDelegate* delegate);
    /// Blocks until joined (true) or refused (false).
    bool connect(const std::string& url, const std::string& token, const RoomOptions& options);
    std::vector<std::weak_ptr<RemoteParticipant>> remoteParticipants() const;
    /// Locks after a successful connect, until the room is left.
    std::weak_ptr<LocalParticipant> localParticipant() const;
    bool disconnect(DisconnectReason reason);

    const std::shared_ptr<Backend>& backend() const { return m_backend; }

private:
    std::shared_ptr<Backend> m_backend;
    std::shared_ptr<EventSink> m_sink;
    std::shared_ptr<BackendSession> m_session;
};

} // namespace sonvela::rtc
