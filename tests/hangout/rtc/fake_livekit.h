#pragma once
// A stand-in for the LiveKit library behind the backend's function table. It decodes and keeps
// every request, answers each with what the library would (fresh owned handles included), and
// answers the asynchronous ones through the callback from a thread of its own, the way the
// library's threads do: connects with the room it is given, publishes with a publication,
// captures, unpublishes and leaves with success. A test may hold connects back or refuse them,
// fire room events and audio frames of its own, check which handles were never dropped or
// dropped twice, and hold a dispose back. It may also take sound in our own form, as the LiveKit
// host's link does, telling then only of a refused capture. One lives at a time (the library's
// callback is process-wide).

#include "core/named_thread.h"
#include "hangout/rtc/livekit_library.h"

#include "livekit_ffi.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::test {

class FakeLiveKit {
public:
    struct Person {
        std::string identity;
        std::string name;
        std::string metadata;
        std::vector<lkffi::TrackPublicationInfo> publications;
    };

    FakeLiveKit();
    ~FakeLiveKit();
    FakeLiveKit(const FakeLiveKit&) = delete;
    FakeLiveKit& operator=(const FakeLiveKit&) = delete;

    /// The table to hand to the backend.
    static rtc::LiveKitFunctions functions();
    /// The same with sound in a form of its own, as the LiveKit host's link offers it: captures are
    /// kept as capture requests would be, and frames fired go to the frame callback, with no handle.
    static rtc::LiveKitFunctions functionsWithOwnSound();

    // ---- what the room holds when a connect succeeds ----
    void setLocal(const std::string& identity, const std::string& name);
    /// Whether the joined room's own participant may publish; unsaid (the default) when empty.
    void setLocalCanPublish(std::optional<bool> canPublish);
    void addPresent(Person person);
    /// How connects are answered: with the room (default), with this error, or not at all.
    void refuseConnects(const std::string& error);
    void holdConnects();
    /// Answers every connect held so far with the room.
    void answerHeldConnects();
    /// Capture answers are kept back until answerHeldCaptures; the one given sets the error they carry.
    void holdCaptures();
    void answerHeldCaptures(const std::string& error = "");
    /// For each capture request, in order, how many capture answers had begun to be delivered before it.
    std::vector<std::size_t> captureAnswersBeforeEachCapture() const;
    /// How publishes are answered: with a publication (default) or this error.
    void refusePublishes(const std::string& error);
    /// Requests of this kind are refused outright (the library returns no handle).
    void refuseRequests(lkffi::FfiRequest::MessageCase kind);
    /// The next request of this kind runs `act` on the requesting thread while the library handles
    /// it, before it returns: what another thread does meanwhile.
    void whileHandlingNext(lkffi::FfiRequest::MessageCase kind, std::function<void()> act);

    // ---- what the backend sent ----
    std::vector<lkffi::FfiRequest> requests() const;
    std::vector<lkffi::FfiRequest> requestsOf(lkffi::FfiRequest::MessageCase kind) const;
    /// Waits until `count` requests of that kind came; true when they did.
    bool waitForRequests(lkffi::FfiRequest::MessageCase kind, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    /// The samples each capture request pointed at, read while the request was made.
    std::vector<std::vector<std::int16_t>> capturedSamples() const;

    // ---- handles ----
    /// Handles given out and not dropped yet.
    std::set<std::uint64_t> liveHandles() const;
    /// Drops of handles that were never given or already dropped.
    std::vector<std::uint64_t> badDrops() const;
    std::uint64_t roomHandle() const;
    std::uint64_t localParticipantHandle() const;
    /// The audio streams opened, in order.
    std::vector<std::uint64_t> streamHandles() const;
    std::uint64_t issue();

    // ---- what the library tells ----
    /// Delivers an event through the callback, on the calling thread.
    void fire(const lkffi::FfiEvent& event);
    void fireRoomEvent(const std::function<void(lkffi::RoomEvent&)>& fill);
    /// A frame for that stream in a buffer of ours, given as an owned handle.
    void fireFrame(std::uint64_t streamHandle, const std::vector<std::int16_t>& samples, int rate,
                   int channels);
    void fireLogs(const std::vector<std::pair<lkffi::LogLevel, std::string>>& records);

    int initializeCount() const;
    int disposeCount() const;
    /// Initialisations and disposals in order: "initialize", "dispose" as one begins and
    /// "disposed" as it ends.
    std::vector<std::string> lifecycle() const;
    /// How many handles were given and not yet dropped as each dispose began.
    std::vector<std::size_t> liveAtEachDispose() const;
    /// Disposals, once begun, wait until released.
    void holdDisposes();
    void releaseDisposes();
    /// Waits until a dispose has begun and not ended; true when one has.
    bool waitForDisposing(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    static void onInitialize(rtc::LiveKitFunctions::EventCallback callback, bool captureLogs, const char* sdk,
                             const char* version);
    static std::uint64_t onRequest(const std::uint8_t* data, std::size_t length,
                                   const std::uint8_t** response, std::size_t* responseLength);
    static bool onDropHandle(std::uint64_t handle);
    static void onDispose();
    static void onTakeFrames(rtc::LiveKitFunctions::FrameCallback callback);
    static bool onCapture(std::uint64_t sourceHandle, std::uint64_t asyncId, const std::int16_t* samples,
                          int sampleRate, int numChannels, int samplesPerChannel);

    std::uint64_t request(const lkffi::FfiRequest& request, const std::uint8_t** response,
                          std::size_t* length);
    void answerLater(lkffi::FfiEvent event);
    lkffi::FfiEvent connected(std::uint64_t asyncId);
    void run(std::stop_token stop);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    rtc::LiveKitFunctions::EventCallback m_callback = nullptr;
    rtc::LiveKitFunctions::FrameCallback m_frameCallback = nullptr;
    int m_initialized = 0;
    int m_disposed = 0;
    std::vector<std::string> m_lifecycle;
    std::vector<std::size_t> m_liveAtDispose;
    bool m_holdDisposes = false;
    std::uint64_t m_nextHandle = 1000;
    std::set<std::uint64_t> m_live;
    std::vector<std::uint64_t> m_badDrops;
    std::map<std::uint64_t, std::string> m_responses;
    std::map<std::uint64_t, std::vector<std::int16_t>> m_frameBuffers;
    std::vector<lkffi::FfiRequest> m_requests;
    std::vector<std::vector<std::int16_t>> m_captured;
    std::set<int> m_refusedKinds;
    std::map<int, std::function<void()>> m_whileHandling;

    std::string m_localIdentity = "me";
    std::string m_localName = "Me";
    std::optional<bool> m_localCanPublish;
    std::vector<Person> m_present;
    std::string m_connectError;
    bool m_holdConnects = false;
    std::vector<std::uint64_t> m_heldConnects;
    bool m_holdCaptures = false;
    std::vector<std::uint64_t> m_heldCaptures;
    std::size_t m_captureAnswers = 0;
    std::vector<std::size_t> m_captureAnswersAtRequest;
    std::string m_publishError;
    std::uint64_t m_roomHandle = 0;
    std::uint64_t m_localHandle = 0;
    std::vector<std::uint64_t> m_streams;
    int m_nextTrack = 0;

    std::deque<lkffi::FfiEvent> m_outbox;
    std::condition_variable_any m_outboxReady;
    NamedThread m_thread;
};

/// An owned publication as the library describes one.
lkffi::TrackPublicationInfo publicationInfo(const std::string& sid, lkffi::TrackKind kind,
                                            lkffi::TrackSource source, bool muted);

} // namespace sonvela::test
