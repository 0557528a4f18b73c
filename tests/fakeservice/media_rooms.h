#pragma once
// The routes' side of the media server: whether one runs, the join address and token for a
// member, and the room controls (end a room, remove a participant), which a worker of its own
// sends so that no request waits on the media server.

#include "core/named_thread.h"
#include "fakeservice/media_token.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

class MediaRooms {
public:
    MediaRooms() = default;
    ~MediaRooms();
    MediaRooms(const MediaRooms&) = delete;
    MediaRooms& operator=(const MediaRooms&) = delete;

    /// Routes joins and controls to the server on `port`; `seedSpeakers` are the member ids of the
    /// speakers who wait on the seeded hangouts' stages, by room (those started).
    void attach(int port, MediaKeys keys, std::map<std::string, std::string> seedSpeakers);
    /// Back to the loopback room; controls not yet sent are dropped.
    void detach();

    bool on() const;
    /// The seeded speaker on the room's stage; empty when none runs there.
    std::string seedSpeaker(const std::string& room) const;
    /// While the media server is gone and not yet back: why, so the token route refuses with it
    /// instead of handing out a dead server's address. Empty: it runs (or was never asked for).
    void setOutage(std::string reason);
    std::string outage() const;

    struct Access {
        std::string url;
        std::string token;
    };
    /// Where and with what token the member joins; nothing without a media server.
    std::optional<Access> joinAccess(const MediaJoin& join) const;

    /// Ends the room for everyone in it.
    void endRoom(const std::string& room);
    /// Sends one participant out of the room.
    void removeParticipant(const std::string& room, const std::string& identity);
    /// Changes a participant's metadata and right to publish, as everyone in the room then reads
    /// them (a participant not in the room is no failure: the next token carries both).
    void updateParticipant(const std::string& room, const std::string& identity, std::string metadata,
                           bool canPublish);

private:
    struct Command {
        std::string room;
        std::string identity;                ///< empty: the whole room ends
        std::optional<std::string> metadata; ///< set: an update, not a removal
        bool canPublish = false;
    };
    void enqueue(Command command);
    void run(std::stop_token stop);
    void send(const Command& command, int port, const MediaKeys& keys) const;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Command> m_commands;
    int m_port = 0;
    MediaKeys m_keys;
    std::map<std::string, std::string> m_seedSpeakers;
    std::string m_outage;
    NamedThread m_worker;
};

} // namespace sonvela::fakeservice
