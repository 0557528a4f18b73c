#pragma once
// What a room runs on: a backend joins rooms and tells each room's events to its delegate through
// the room's event sink. The program runs on the LiveKit backend when its library loads, else on
// the null one; tests also use the loopback one.

#include "hangout/rtc/participant.h"
#include "hangout/rtc/room_delegate.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonvela::rtc {

struct RoomOptions;

/// The room's end of its events: a delivery runs only while the room is open, and the room closes
/// the sink before it goes, waiting for a delivery in progress, so no event reaches a gone room.
class EventSink {
public:
    using Delivery = std::function<void(Room&, RoomDelegate&)>;

    explicit EventSink(Room& room) : m_room(&room) {}
    void setDelegate(RoomDelegate* delegate) {
        std::lock_guard lock(m_mutex);
        m_delegate = delegate;
    }
    /// Runs the delivery with the room and its delegate, on the caller's thread; false when closed.
    bool deliver(const Delivery& delivery) {
        std::lock_guard lock(m_mutex);
        if (!m_open || !m_delegate)
            return false;
        delivery(*m_room, *m_delegate);
        return true;
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }

private:
    std::mutex m_mutex;
    Room* m_room;
    RoomDelegate* m_delegate = nullptr;
    bool m_open = true;
};

/// One joined room on a backend.
class BackendSession : public LocalMedia {
public:
    /// Our participant; valid until left.
    virtual std::shared_ptr<LocalParticipant> local() = 0;
    /// The others present now, in the order they came.
    virtual std::vector<std::shared_ptr<RemoteParticipant>> participants() = 0;
    /// Tells the room what is already published by the others; called once after the join returns.
    virtual void start() = 0;
    /// Leaves the room; no event arrives afterwards. Safe to call twice.
    virtual void leave(DisconnectReason reason) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    /// False for a backend that joins rooms without carrying any sound.
    virtual bool carriesMedia() const = 0;
    /// Why rooms carry no sound, as one sentence for the member; empty when they do, or when the
    /// backend has nothing to add to that.
    virtual std::string silenceReason() const { return {}; }
    /// Joins; blocks until joined or refused. Null when refused.
    virtual std::shared_ptr<BackendSession> join(const std::string& url, const std::string& token,
                                                 const RoomOptions& options,
                                                 std::shared_ptr<EventSink> sink) = 0;
};

} // namespace sonvela::rtc
