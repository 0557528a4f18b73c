#pragma once
// The process's one client of the LiveKit library. The library takes a single plain callback for
// the whole process, so one client owns it: it initialises the library once and disposes of it at
// the layer's shutdown, sends requests and drops their answers' handles, matches the library's
// asynchronous callbacks to whoever waits for them, hands room events to their room and audio
// frames to their stream's feed, and forwards the library's log.
//
// Threads: the library calls back on its own threads and must never be held up there. Callbacks
// that someone waits for and audio frames are handled right there (a short lock, a copy, a drop).
// Room events and log batches go to one dispatcher thread of ours, `livekit-events`: a room's
// events must reach its delegate in the library's order, and handling one may need a request of
// its own (opening a remote voice) and a delegate call that takes the room's locks.

#include "core/result.h"
#include "hangout/rtc/livekit_library.h"
#include "hangout/rtc/process.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace sonvela::lkffi {
class FfiRequest;
class FfiResponse;
class FfiEvent;
class RoomEvent;
} // namespace sonvela::lkffi

namespace sonvela::rtc {

class FrameFeed;

namespace livekit {

/// One asynchronous answer someone waits for, by the async id its request carried.
class Pending {
public:
    Pending();
    ~Pending();
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    using Late = std::function<void(const lkffi::FfiEvent&)>;

    /// Waits until the answer came (it is returned, valid while this lives) or until the deadline
    /// or the client's end (null). When the deadline passes first, an answer that still comes runs
    /// `ifLate` on the dispatcher, so what it hands over is not lost.
    const lkffi::FfiEvent* wait(std::chrono::steady_clock::time_point deadline, Late ifLate = {});
    /// Keeps `what` alive until the answer comes (or the client ends), whatever the waiter does.
    void keep(std::shared_ptr<void> what);

private:
    friend class Client;
    enum class Outcome { Waiting, Answered, Failed };

    std::mutex m_mutex;
    std::condition_variable m_done;
    Outcome m_outcome = Outcome::Waiting;
    bool m_abandoned = false;
    std::unique_ptr<lkffi::FfiEvent> m_event;
    Late m_late;
    std::shared_ptr<void> m_kept;
};

/// What a joined room hears; called on the dispatcher thread, one event at a time, in order.
class RoomListener {
public:
    virtual ~RoomListener() = default;
    virtual void onRoomEvent(const lkffi::RoomEvent& event) = 0;
};

class Dispatcher;

class Client final : public ProcessPart, public std::enable_shared_from_this<Client> {
public:
    struct Options {
        std::string sdk = "cpp";
        std::string sdkVersion = "0";
    };

    /// The client of these functions: the live one when there is one, else a new one. An Error
    /// when a client of other functions still lives (the library's callback is process-wide).
    static Result<std::shared_ptr<Client>> of(const LiveKitFunctions& functions, const Options& options);

    Client(const LiveKitFunctions& functions, Options options);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// Initialises the library the first time; false once the client was stopped.
    bool ensureStarted();
    void start() override { ensureStarted(); }
    /// Disposes of the library: its rooms close, no event comes afterwards, waiters give up.
    void stop() override;

    /// Sends one request and reads its answer, whose handle is then dropped. False, with the
    /// reason, when the library refuses it or the client was stopped.
    bool call(const lkffi::FfiRequest& request, lkffi::FfiResponse* response, std::string* error);
    /// A fresh id for a request whose answer comes through the callback.
    std::uint64_t nextAsyncId();
    /// Registers a waiter before the request is sent, so no answer can slip past it.
    std::shared_ptr<Pending> expect(std::uint64_t asyncId);
    /// Takes back a waiter whose request was refused.
    void forget(std::uint64_t asyncId);
    /// Drops one owned handle; 0 is ignored. Each handle the library gives must come here once.
    void drop(std::uint64_t handle);
    /// Drops every owned handle an answer or a room event carries, for one that nobody takes.
    void dropOwnedIn(const lkffi::FfiEvent& event);

    void addRoom(std::uint64_t roomHandle, const std::shared_ptr<RoomListener>& listener);
    void removeRoom(std::uint64_t roomHandle);
    /// Frames of that stream go into the feed, on the library's thread, until removed or ended.
    void addStream(std::uint64_t streamHandle, const std::shared_ptr<FrameFeed>& feed);
    void removeStream(std::uint64_t streamHandle);

    /// Runs a job on the dispatcher thread, after everything queued before.
    void post(std::function<void()> job);

    /// Texts never to be written out (room tokens, ICE credentials); the log and error texts from
    /// the library are cleaned of them. Each added text is removed once.
    void addSecret(const std::string& secret);
    void removeSecret(const std::string& secret);
    std::string scrub(std::string text) const;

    /// The library's callback lands here.
    void handleEvent(const std::uint8_t* data, std::size_t length);

private:
    void failAllPending();
    void answer(std::uint64_t asyncId, std::unique_ptr<lkffi::FfiEvent> event);
    void frameArrived(const lkffi::FfiEvent& event);

    const LiveKitFunctions m_functions;
    const Options m_options;
    std::shared_ptr<Dispatcher> m_dispatcher;

    std::mutex m_stateMutex;
    bool m_started = false;
    bool m_stopped = false;

    std::atomic<std::uint64_t> m_nextAsyncId{1};

    std::mutex m_pendingMutex;
    std::map<std::uint64_t, std::shared_ptr<Pending>> m_pending;

    std::mutex m_roomsMutex;
    std::map<std::uint64_t, std::weak_ptr<RoomListener>> m_rooms;

    mutable std::shared_mutex m_streamsMutex;
    std::map<std::uint64_t, std::shared_ptr<FrameFeed>> m_streams;

    mutable std::mutex m_secretsMutex;
    std::multiset<std::string> m_secrets;
};

} // namespace livekit
} // namespace sonvela::rtc
