/*
 * Room controls go into a queue under one mutex, and a worker thread posts them to the local media
 * server over HTTP, one at a time and in the order queued. The port doubles as the switch: while
 * it is 0, joins get no access and controls are dropped. Attaching starts the worker and detaching
 * stops it, so a new attach begins with an empty queue.
 */
#include "fakeservice/media_rooms.h"

#include "fakeservice/media_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace sonvela::fakeservice {

MediaRooms::~MediaRooms() {
    detach();
}

void MediaRooms::attach(int port, MediaKeys keys, std::map<std::string, std::string> seedSpeakers) {
    // Must come before the lock: detach takes the same non-recursive mutex and waits for the old
    // worker.
    detach();
    std::lock_guard lock(m_mutex);
    m_port = port;
    m_keys = std::move(keys);
    m_seedSpeakers = std::move(seedSpeakers);
    m_outage.clear();
    m_worker = NamedThread("media-control", [this](std::stop_token stop) { run(std::move(stop)); });
}

void MediaRooms::detach() {
    {
        // The lock ends with this block because the worker needs the mutex to leave its wait;
        // joining while holding it would deadlock. With the port at 0, nothing can be queued after
        // the clear.
        std::lock_guard lock(m_mutex);
        m_port = 0;
        m_seedSpeakers.clear();
        m_commands.clear();
    }
    m_worker.requestStop();
    m_wake.notify_all();
    m_worker.join();
}

bool MediaRooms::on() const {
    std::lock_guard lock(m_mutex);
    return m_port > 0;
}

std::string MediaRooms::seedSpeaker(const std::string& room) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_seedSpeakers.find(room);
    return found == m_seedSpeakers.end() ? std::string() : found->second;
}

void MediaRooms::setOutage(std::string reason) {
    // Kept apart from the port: joinAccess doesn't look at the outage, so a caller has to ask for
    // it separately.
    std::lock_guard lock(m_mutex);
    m_outage = std::move(reason);
}

std::string MediaRooms::outage() const {
    std::lock_guard lock(m_mutex);
    return m_outage;
}

std::optional<MediaRooms::Access> MediaRooms::joinAccess(const MediaJoin& join) const {
    // One lock covers port and keys, so the address and the token's signature belong to the same
    // attach.
    std::lock_guard lock(m_mutex);
    if (m_port <= 0)
        return std::nullopt;
    return Access{mediaRoomUrl(m_port, join.room),
                  mediaJoinToken(m_keys, join, std::chrono::system_clock::now())};
}

void MediaRooms::endRoom(const std::string& room) {
    enqueue({room, {}, std::nullopt, false});
}

void MediaRooms::removeParticipant(const std::string& room, const std::string& identity) {
    // An empty identity means the whole room in a Command, so letting one through here would end
    // the room for everyone.
    if (!identity.empty())
        enqueue({room, identity, std::nullopt, false});
}

void MediaRooms::updateParticipant(const std::string& room, const std::string& identity, std::string metadata,
                                   bool canPublish) {
    if (!identity.empty())
        enqueue({room, identity, std::move(metadata), canPublish});
}

void MediaRooms::enqueue(Command command) {
    {
        std::lock_guard lock(m_mutex);
        if (m_port <= 0)
            return;
        m_commands.push_back(std::move(command));
    }
    m_wake.notify_all();
}

void MediaRooms::run(std::stop_token stop) {
    for (;;) {
        Command command;
        int port = 0;
        MediaKeys keys;
        {
            std::unique_lock lock(m_mutex);
            // The wait returns whether a command is queued, even after a stop, so the loop ends
            // only on an empty queue; detach clears it before asking for the stop.
            if (!m_wake.wait(lock, stop, [this] { return !m_commands.empty(); }))
                return;
            command = std::move(m_commands.front());
            m_commands.pop_front();
            // Copied so that the slow HTTP call runs without the mutex and callers can go on
            // queuing.
            port = m_port;
            keys = m_keys;
        }
        send(command, port, keys);
    }
}

// The server is on this machine and answers at once; the bounds only keep a stuck one from
// holding up the service's stop.
void MediaRooms::send(const Command& command, int port, const MediaKeys& keys) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(1));
    client.set_read_timeout(std::chrono::seconds(2));
    client.set_write_timeout(std::chrono::seconds(1));
    const std::string base = "/control/rooms/" + encodePathSegment(command.room);
    const std::string participant = base + "/participants/" + encodePathSegment(command.identity);
    // Identity is tested first, then metadata: room "hg-book-club" with identity "u1" and no
    // metadata posts to /control/rooms/hg-book-club/participants/u1/remove.
    const std::string path = command.identity.empty() ? base + "/end"
                             : command.metadata       ? participant + "/update"
                                                      : participant + "/remove";
    const std::string body =
        command.metadata
            ? nlohmann::json{{"metadata", *command.metadata}, {"canPublish", command.canPublish}}.dump()
            : std::string();
    // Signed when sent, not when queued, so time spent in the queue doesn't age the token.
    const httplib::Headers headers{
        {"Authorization", "Bearer " + mediaAdminToken(keys, command.room, std::chrono::system_clock::now())}};
    const auto res = client.Post(path, headers, body, "application/json");
    const std::string what = command.identity.empty() ? "end room " + command.room
                             : command.metadata       ? "update " + command.identity + " in " + command.room
                                                : "remove " + command.identity + " from " + command.room;
    // The command has already left the queue, so a failure is logged and not retried. A 404 counts
    // as absence only for a participant; for a room's end it is logged as a failure.
    if (!res)
        std::fprintf(stderr, "fakeservice: media server: couldn't %s (%s)\n", what.c_str(),
                     httplib::to_string(res.error()).c_str());
    else if (res->status == 404 && !command.identity.empty())
        std::fprintf(stderr, "fakeservice: media server: %s: not in the room\n", what.c_str());
    else if (res->status != 200)
        std::fprintf(stderr, "fakeservice: media server: couldn't %s (HTTP %d)\n", what.c_str(), res->status);
    else
        std::fprintf(stderr, "fakeservice: media server: %s\n", what.c_str());
}

} // namespace sonvela::fakeservice
