#pragma once
// The process's one client of the LiveKit library. The library takes a single plain callback for
// the whole process, so one client owns it: it sends requests and drops their answers' handles,
// matches the library's asynchronous callbacks to whoever waits for them, hands room events to
// their room and audio frames to their stream's feed, and forwards the library's log.
//
// The library runs only while a room needs it: each join holds a Use of the client, handed on to
// its room, which gives it back once the room is left and its last handle dropped. The first Use
// initialises the library, and when the last goes the library is disposed of (with the LiveKit
// host, its process ends), so nothing of it runs between hangouts; the next join starts it again.
//
// Threads: the library calls back on its own threads and must never be held up there. Callbacks
// that someone waits for and audio frames are handled right there (a short lock, a copy, a drop);
// with the LiveKit host, frames come in a form of their own on the host's reader, `livekit-link`.
// Room events and log batches go to one dispatcher thread of ours, `livekit-events`, while the
// library runs: a room's events must reach its delegate in the library's order, and handling one
// may need a request of its own (opening a remote voice) and a delegate call that takes the
// room's locks. The library is initialised and disposed of on the thread that takes the first Use
// or gives back the last (a room's worker, or the dispatcher); a join that comes while a dispose
// runs waits for it there.
//
// A run can also be lost: the library's panic event (which the LiveKit host also sends when it
// ends unasked) ends it at once, on the dispatcher. Every room of the run hears a disconnect, as a
// lost connection, its waiters give up and its streams end; the next Use starts a new run (a new
// host). Each run's requests and drops carry its number, so a room of a lost run never reaches the
// next one, whose handles the library numbers afresh.
//
// With functions that carry sound in their own form (the host's), frames come only in that form:
// a frame event that names a buffer address is refused, since an address from another process
// means nothing here, or worse.

#include "core/result.h"
#include "hangout/rtc/audio_frame.h"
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

    /// A claim on the running library; the library stays initialised while one is held.
    class Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept : m_client(std::move(other.m_client)), m_run(other.m_run) {}
        Use& operator=(Use&& other) noexcept {
            if (this != &other) {
                release();
                m_client = std::move(other.m_client);
                m_run = other.m_run;
            }
            return *this;
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { release(); }
        explicit operator bool() const { return m_client != nullptr; }
        /// The run this claim is on (see call).
        std::uint64_t run() const { return m_run; }
        /// Gives the claim back now.
        void release();

    private:
        friend class Client;
        Use(std::shared_ptr<Client> client, std::uint64_t run) : m_client(std::move(client)), m_run(run) {}
        std::shared_ptr<Client> m_client;
        std::uint64_t m_run = 0;
    };

    /// A Use, the library initialised first when none was held; an empty one once the client was
    /// stopped. Waits for a dispose of the library that is under way.
    Use use();
    /// Nothing: the library starts with the first Use.
    void start() override {}
    /// Disposes of the library for good: its rooms close, no event comes afterwards, waiters give up.
    void stop() override;

    /// The run whose calls go to the library now; 0 between runs.
    std::uint64_t currentRun() const;

    /// Sends one request of that run (0: whichever runs now) and reads its answer, whose handle is
    /// then dropped. False, with the reason, when the library refuses it, the run is over or the
    /// client was stopped.
    bool call(const lkffi::FfiRequest& request, lkffi::FfiResponse* response, std::string* error,
              std::uint64_t run = 0);
    /// Hands one frame to an audio source as a capture with that async id, whose answer comes
    /// through the callback (only a refusal, where capturesInOrder()); the frame must stay as it is
    /// until then, unless capturesInOrder(). False, with the reason, when
    /// the library refuses it, the run is over or the client was stopped.
    bool capture(std::uint64_t sourceHandle, std::uint64_t asyncId, const AudioFrame& frame,
                 std::string* error, std::uint64_t run = 0);
    /// Whether capture() keeps a source's frames in order itself and tells only of a refusal, so a
    /// sender neither waits for nor expects the word on each frame.
    bool capturesInOrder() const { return m_functions.capture != nullptr; }
    /// A fresh id for a request whose answer comes through the callback.
    std::uint64_t nextAsyncId();
    /// Registers a waiter before the request is sent, so no answer can slip past it.
    std::shared_ptr<Pending> expect(std::uint64_t asyncId);
    /// Takes back a waiter whose request was refused.
    void forget(std::uint64_t asyncId);
    /// Drops one owned handle of that run (0: whichever runs now); 0 is ignored, and so is a handle
    /// of a run that is over. Each handle the library gives must come here once.
    void drop(std::uint64_t handle, std::uint64_t run = 0);
    /// Drops every owned handle an answer or a room event carries, for one that nobody takes.
    void dropOwnedIn(const lkffi::FfiEvent& event);

    void addRoom(std::uint64_t roomHandle, const std::shared_ptr<RoomListener>& listener);
    void removeRoom(std::uint64_t roomHandle);
    /// Frames of that stream go into the feed, on the library's thread, until removed or ended.
    void addStream(std::uint64_t streamHandle, const std::shared_ptr<FrameFeed>& feed);
    void removeStream(std::uint64_t streamHandle);

    /// Runs a job on the dispatcher thread, after everything queued before; nothing between runs,
    /// and a job not yet begun when the run ends is dropped.
    void post(std::function<void()> job);

    /// Texts never to be written out (room tokens, ICE credentials); the log and error texts from
    /// the library are cleaned of them. Each added text is removed once.
    void addSecret(const std::string& secret);
    void removeSecret(const std::string& secret);
    std::string scrub(std::string text) const;

    /// The library's callback lands here.
    void handleEvent(const std::uint8_t* data, std::size_t length);
    /// And a remote frame handed on in the functions' own form (LiveKitFunctions::takeFrames).
    void frameReceived(std::uint64_t streamHandle, const AudioFrameView& frame);

private:
    void giveBack(std::uint64_t run);
    /// Ends the library's run: disposes of it, lets waiters give up and forgets its rooms and
    /// streams. Under m_lifeMutex.
    void endRun();
    /// The library of that run failed (its panic, or the host's end): its rooms hear a lost
    /// connection and the run ends. On the dispatcher.
    void loseRun(std::uint64_t run, const std::string& why);
    /// Whether calls of that run (0: the current one) may go to the library now. Under m_stateMutex.
    bool runsLocked(std::uint64_t run) const;
    void failAllPending();
    void answer(std::uint64_t asyncId, std::unique_ptr<lkffi::FfiEvent> event);
    void frameArrived(const lkffi::FfiEvent& event);

    const LiveKitFunctions m_functions;
    const Options m_options;

    /// The run's own: ending it with the run drops what was posted for that run and not yet begun.
    std::mutex m_dispatcherMutex;
    std::shared_ptr<Dispatcher> m_dispatcher; ///< null between runs

    /// Held while the library is initialised or disposed of, so the two never overlap.
    std::mutex m_lifeMutex;
    mutable std::mutex m_stateMutex;
    bool m_started = false;
    bool m_stopped = false;
    int m_uses = 0; ///< of the current run
    std::uint64_t m_run = 0;
    /// Held shared while a call or a drop is with the library, and alone while a run begins or
    /// ends: no call of a run reaches the library of the next one.
    mutable std::shared_mutex m_runMutex;

    std::atomic<std::uint64_t> m_nextAsyncId{1};
    /// A frame that named a buffer address where none may come was refused, and logged once.
    std::atomic<bool> m_refusedAddressFrame{false};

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
