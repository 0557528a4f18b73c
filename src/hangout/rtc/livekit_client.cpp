/*
 * Shares one run of the LiveKit library among the holders of a Use: the first claim starts it,
 * giving back the last disposes of it. Requests leave through call or capture. Events return
 * through a plain callback into handleEvent, which wakes a Pending by its async id, passes sound
 * straight to a feed, or posts room events, logs and panics to the dispatcher. Runs are numbered,
 * so a handle of an earlier run isn't used on a later one. The life lock orders starts and ends,
 * the run lock keeps the library up during a call, and the state lock guards the counters.
 */
#include "hangout/rtc/livekit_client.h"

#include "hangout/rtc/audio_feed.h"
#include "hangout/rtc/livekit_dispatcher.h"
#include "hangout/rtc/livekit_values.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

namespace sonvela::rtc::livekit {
namespace {

// The library's callback is one plain function for the whole process; it reaches the live client
// through this pointer. The shared lock is held while an event is handled, so a client never goes
// while the library is inside it.
std::shared_mutex g_callbackMutex;
// Set when a run starts and cleared by the client's destructor, so it stays set between runs; what
// arrives then finds no dispatcher and no waiters.
Client* g_callbackClient = nullptr;

void onLibraryEvent(const std::uint8_t* data, std::size_t length) {
    // Shared, so several threads of the library may be in here at once, and handleEvent has to
    // cope with that.
    std::shared_lock lock(g_callbackMutex);
    if (!g_callbackClient)
        return;
    try {
        g_callbackClient->handleEvent(data, length);
    } catch (...) {
        // Nothing may unwind into the library's thread.
    }
}

void onLibraryFrame(std::uint64_t streamHandle, const std::int16_t* samples, int sampleRate, int numChannels,
                    int samplesPerChannel) {
    std::shared_lock lock(g_callbackMutex);
    // A negative count would become a huge size_t in the product below. The cast comes before the
    // multiplication, so 2 channels of 480 samples give 960 without going through int.
    if (!g_callbackClient || !samples || numChannels < 1 || samplesPerChannel < 0)
        return;
    try {
        g_callbackClient->frameReceived(
            streamHandle, AudioFrameView{samples, static_cast<std::size_t>(numChannels) * samplesPerChannel,
                                         sampleRate, numChannels, samplesPerChannel});
    } catch (...) {
    }
}

// Guards the two below, which together tell which library is in use: the initialize function
// stands for the library, and the weak pointer doesn't keep its client alive.
std::mutex g_registryMutex;
std::weak_ptr<Client> g_registered;
void (*g_registeredInitialize)(LiveKitFunctions::EventCallback, bool, const char*, const char*) = nullptr;

// A number without a case of its own counts as Trace, so an unfamiliar record is treated as detail
// and not as a failure.
LogLevel levelOf(int libraryLevel) {
    switch (libraryLevel) {
    case lkffi::LOG_ERROR:
        return LogLevel::Error;
    case lkffi::LOG_WARN:
        return LogLevel::Warn;
    case lkffi::LOG_INFO:
        return LogLevel::Info;
    case lkffi::LOG_DEBUG:
        return LogLevel::Debug;
    default:
        return LogLevel::Trace;
    }
}

// Each answer keeps the id in its own message. Another kind gives 0; handleEvent asks just for the
// five kinds listed here, so a new kind of answer has to be added in both places.
std::uint64_t asyncIdOf(const lkffi::FfiEvent& event) {
    switch (event.message_case()) {
    case lkffi::FfiEvent::kConnect:
        return event.connect().async_id();
    case lkffi::FfiEvent::kDisconnect:
        return event.disconnect().async_id();
    case lkffi::FfiEvent::kPublishTrack:
        return event.publish_track().async_id();
    case lkffi::FfiEvent::kUnpublishTrack:
        return event.unpublish_track().async_id();
    case lkffi::FfiEvent::kCaptureAudioFrame:
        return event.capture_audio_frame().async_id();
    default:
        return 0;
    }
}

// The frames we take from the library: a second of 48 kHz at most, in at most eight channels, at
// a rate a voice has (the streams are asked for at 48 kHz; far below that, every sample in would
// turn into many out).
constexpr std::uint32_t kMaxFrameChannels = 8;
constexpr std::uint32_t kMaxFrameSamplesPerChannel = 48000;
constexpr int kMinFrameRate = 8000;
constexpr int kMaxFrameRate = 48000;

// Taken as 64 bits, so that the messages' unsigned fields and checked ints both fit unchanged. A
// frame that passes holds at most 8 * 48000 = 384000 samples; one with 0 samples passes too.
// Stereo at 44100 Hz is taken, a frame at 96000 Hz isn't.
bool frameShapeTaken(std::uint64_t rate, std::uint64_t channels, std::uint64_t samplesPerChannel) {
    return channels >= 1 && channels <= kMaxFrameChannels &&
           samplesPerChannel <= kMaxFrameSamplesPerChannel &&
           rate >= static_cast<std::uint64_t>(kMinFrameRate) &&
           rate <= static_cast<std::uint64_t>(kMaxFrameRate);
}

// A lost run's rooms hear it as a connection the library lost.
constexpr lkffi::DisconnectReason kRunLostReason = lkffi::CONNECTION_TIMEOUT;

} // namespace

// ---- waiting for an answer ----

Pending::Pending() = default;
Pending::~Pending() = default;

// Gives the answer, or null when the deadline passed or the wait was failed by forget or a run's
// end. The event belongs to this Pending, so the pointer is good as long as the Pending lives.
const lkffi::FfiEvent* Pending::wait(std::chrono::steady_clock::time_point deadline, Late ifLate) {
    std::unique_lock lock(m_mutex);
    m_done.wait_until(lock, deadline, [this] { return m_outcome != Outcome::Waiting; });
    if (m_outcome == Outcome::Answered)
        return m_event.get();
    // Still under the lock that answer takes: an answer either came before this and was returned
    // above, or comes after it and finds m_abandoned set. The entry stays in the client's map, so
    // a late event can still reach ifLate. A failed wait keeps no ifLate, as its entry is already
    // gone.
    if (m_outcome == Outcome::Waiting) {
        m_abandoned = true;
        m_late = std::move(ifLate);
    }
    return nullptr;
}

// Keeps an object alive while the library may still be using it, such as memory a request names by
// address. It is let go on the answer, on forget, or when the waits are failed.
void Pending::keep(std::shared_ptr<void> what) {
    std::lock_guard lock(m_mutex);
    m_kept = std::move(what);
}

// ---- the client ----

Result<std::shared_ptr<Client>> Client::of(const LiveKitFunctions& functions, const Options& options) {
    // takeFrames and capture come as a pair: the two negations differ when just one of them is
    // there, and such a set is refused.
    if (!functions.initialize || !functions.request || !functions.dropHandle || !functions.dispose ||
        !functions.takeFrames != !functions.capture)
        return Error{0, "livekit_unloadable",
                     "Hangouts have no sound in this copy of Sonvela: its LiveKit library is incomplete.",
                     ""};
    std::shared_ptr<Client> client;
    {
        std::lock_guard lock(g_registryMutex);
        // A live client is shared by callers that bring the same initialize function. Another
        // library is refused while that client lives, since there is one callback pointer for the
        // whole process.
        if (auto live = g_registered.lock()) {
            if (g_registeredInitialize == functions.initialize)
                return live;
            return Error{0, "livekit_busy", "Hangout sound is already taken by another LiveKit library.", ""};
        }
        client = std::make_shared<Client>(functions, options);
        g_registered = client;
        g_registeredInitialize = functions.initialize;
    }
    addProcessPart(client);
    return client;
}

Client::Client(const LiveKitFunctions& functions, Options options)
    : m_functions(functions), m_options(std::move(options)) {}

Client::~Client() {
    {
        // The exclusive lock waits for events being handled and keeps later ones from reaching
        // this client, so the members can then be taken apart. A pointer to another client is left
        // alone.
        std::unique_lock lock(g_callbackMutex);
        if (g_callbackClient == this)
            g_callbackClient = nullptr;
    }
    failAllPending();
    std::shared_ptr<Dispatcher> dispatcher;
    {
        std::lock_guard lock(m_dispatcherMutex);
        dispatcher = std::move(m_dispatcher);
    }
    if (dispatcher)
        dispatcher->end();
}

void Client::Use::release() {
    // Moving the pointer out first makes a second release do nothing.
    if (auto client = std::move(m_client))
        client->giveBack(m_run);
}

// Counts a claim and, if no run is live, starts one. The life lock is held throughout, so a second
// caller waits here until the library is up, and a run that is ending is over before a new one
// starts.
Client::Use Client::use() {
    std::lock_guard life(m_lifeMutex);
    std::uint64_t run = 0;
    {
        std::lock_guard lock(m_stateMutex);
        // After stop, callers get an empty Use, which they have to test for.
        if (m_stopped)
            return {};
        ++m_uses;
        if (m_started)
            return Use(shared_from_this(), m_run);
        // Kept in a local until the library has started. m_run and m_started change together at
        // the end, and until then call, capture and drop are turned away.
        run = m_run + 1;
    }
    {
        std::lock_guard lock(m_dispatcherMutex);
        // The dispatcher comes first, then the callback's target, then the library. An event may
        // come as soon as initialize runs, and without a dispatcher post would throw it away.
        m_dispatcher = std::make_shared<Dispatcher>();
        m_dispatcher->begin();
    }
    {
        std::unique_lock callbackLock(g_callbackMutex);
        g_callbackClient = this;
    }
    // Handed over before the library starts, for functions that deliver sound apart from the
    // events.
    if (m_functions.takeFrames)
        m_functions.takeFrames(&onLibraryFrame);
    m_functions.initialize(&onLibraryEvent, true, m_options.sdk.c_str(), m_options.sdkVersion.c_str());
    {
        std::unique_lock runLock(m_runMutex);
        std::lock_guard lock(m_stateMutex);
        m_run = run;
        m_started = true;
    }
    return Use(shared_from_this(), run);
}

// Takes back one claim and ends the run if it was the last. With two claims out, the first call
// takes the count from 2 to 1 and returns; the second takes it to 0 and goes on to the end of the
// run.
void Client::giveBack(std::uint64_t run) {
    {
        std::lock_guard lock(m_stateMutex);
        // A claim on a run that is over was given back with its run.
        if (run != m_run || !m_started || --m_uses > 0)
            return;
    }
    // A join may have come meanwhile: the count is read again under the life lock.
    std::lock_guard life(m_lifeMutex);
    {
        // Taking the run lock exclusively waits for calls that are inside the library. Once
        // m_started is false new ones are turned away, so dispose doesn't run beside a request.
        std::unique_lock runLock(m_runMutex);
        std::lock_guard lock(m_stateMutex);
        if (m_uses > 0 || !m_started || run != m_run)
            return;
        m_started = false;
    }
    endRun();
}

// Ends the library for good, whoever still holds a claim: use gives out no more, and expect fails
// its waits at once. A second call does nothing. Claims given back later find m_started false and
// change nothing.
void Client::stop() {
    std::lock_guard life(m_lifeMutex);
    bool running = false;
    {
        std::unique_lock runLock(m_runMutex);
        std::lock_guard lock(m_stateMutex);
        if (m_stopped)
            return;
        m_stopped = true;
        running = m_started;
        m_started = false;
    }
    if (running)
        endRun();
}

std::uint64_t Client::currentRun() const {
    std::lock_guard lock(m_stateMutex);
    return m_started ? m_run : 0;
}

// The caller holds m_stateMutex. Run 0 stands for whichever run is live; another number has to
// match it. With run 3 live, a drop for run 2 does nothing, so an old handle number can't release
// an object of the new run.
bool Client::runsLocked(std::uint64_t run) const {
    return !m_stopped && m_started && (run == 0 || run == m_run);
}

// Ends a run that the library itself gave up on. If giveBack or stop got there first, or a newer
// run is live, nothing is left to do. The client isn't stopped by this: a later use starts the
// next run.
void Client::loseRun(std::uint64_t run, const std::string& why) {
    // On the dispatcher, which a run's end waits for: a leave that ends this run holds the life
    // lock while it does, so the lock is only tried for while the run is still the one lost.
    std::unique_lock life(m_lifeMutex, std::try_to_lock);
    while (!life.owns_lock()) {
        {
            std::lock_guard lock(m_stateMutex);
            if (!m_started || run != m_run)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        life.try_lock();
    }
    {
        std::unique_lock runLock(m_runMutex);
        std::lock_guard lock(m_stateMutex);
        if (!m_started || run != m_run)
            return;
        m_started = false;
        // The claims still out are void. With m_started false, and later with a new run number,
        // giving them back doesn't touch the count.
        m_uses = 0;
    }
    emitLog(LogLevel::Error, "panic", scrub(why));
    spdlog::warn("hangout: the LiveKit library's run ended unasked; its rooms have lost their connection");
    // Waiters give up first, so a room that hears of it and leaves finds nothing to wait for.
    failAllPending();
    // The listeners are copied out first and told without the lock, so one that calls removeRoom
    // on hearing of the loss doesn't deadlock.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<RoomListener>>> rooms;
    {
        std::lock_guard lock(m_roomsMutex);
        for (const auto& [handle, weak] : m_rooms)
            if (auto listener = weak.lock())
                rooms.emplace_back(handle, std::move(listener));
    }
    for (const auto& [handle, listener] : rooms) {
        lkffi::RoomEvent lost;
        lost.set_room_handle(handle);
        lost.mutable_disconnected()->set_reason(kRunLostReason);
        listener->onRoomEvent(lost);
    }
    {
        // endRun clears the map without a word to the feeds, so they are told here that their
        // sound is over.
        std::shared_lock lock(m_streamsMutex);
        for (const auto& [handle, feed] : m_streams)
            feed->end();
    }
    endRun();
}

// The caller holds the life lock and has already set m_started to false. Dispose comes first, so
// events the library sends while it closes still find waiters, rooms and dispatcher in place;
// those are cleared after it.
void Client::endRun() {
    m_functions.dispose();
    failAllPending();
    {
        std::unique_lock lock(m_streamsMutex);
        m_streams.clear();
    }
    {
        std::lock_guard lock(m_roomsMutex);
        m_rooms.clear();
    }
    std::shared_ptr<Dispatcher> dispatcher;
    {
        std::lock_guard lock(m_dispatcherMutex);
        // Moved out so that end runs without the lock: a job that is still running may call post,
        // which takes it.
        dispatcher = std::move(m_dispatcher);
    }
    if (dispatcher)
        dispatcher->end();
}

bool Client::call(const lkffi::FfiRequest& request, lkffi::FfiResponse* response, std::string* error,
                  std::uint64_t run) {
    // Reused per thread: the microphone pump sends a request every 10 ms.
    thread_local std::string encoded;
    if (!request.SerializeToString(&encoded)) {
        if (error)
            *error = "the request couldn't be encoded";
        return false;
    }
    // Held shared for the whole request, so threads can call side by side while a run's end waits
    // for them. The state lock is let go before the library is entered, because handling an event
    // may need it.
    std::shared_lock runLock(m_runMutex);
    {
        std::lock_guard lock(m_stateMutex);
        if (!runsLocked(run)) {
            if (error)
                *error = "LiveKit isn't running";
            return false;
        }
    }
    const std::uint8_t* answer = nullptr;
    std::size_t answerLength = 0;
    const auto handle = m_functions.request(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                            encoded.size(), &answer, &answerLength);
    // A handle of 0 is a refusal and leaves nothing to drop. Otherwise the answer is parsed before
    // its handle is dropped, as its bytes may go with it.
    if (handle == 0) {
        if (error)
            *error = "LiveKit refused the request";
        return false;
    }
    bool ok = true;
    // A caller that passes no response just wants to know that the request was taken, so the
    // answer isn't parsed for it.
    if (response && (!answer || !response->ParseFromArray(answer, static_cast<int>(answerLength)))) {
        ok = false;
        if (error)
            *error = "LiveKit's answer couldn't be read";
    }
    m_functions.dropHandle(handle);
    return ok;
}

// Sends one frame by whichever way the functions offer: their own capture call, or else a protobuf
// request. True means the frame was taken over, not that it was played; asyncId serves to match a
// later event to it.
bool Client::capture(std::uint64_t sourceHandle, std::uint64_t asyncId, const AudioFrame& frame,
                     std::string* error, std::uint64_t run) {
    if (!m_functions.capture) {
        // Reused: this runs every 10 ms on the microphone pump.
        thread_local lkffi::FfiRequest request;
        auto* capture = request.mutable_capture_audio_frame();
        capture->set_source_handle(sourceHandle);
        capture->set_request_async_id(asyncId);
        auto* buffer = capture->mutable_buffer();
        // The message carries the address, not the samples, so the frame's memory must stay in
        // place until the library is done with it. Pending::keep can hold it until the answer.
        buffer->set_data_ptr(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(frame.data())));
        buffer->set_num_channels(static_cast<std::uint32_t>(frame.numChannels()));
        buffer->set_sample_rate(static_cast<std::uint32_t>(frame.sampleRate()));
        buffer->set_samples_per_channel(static_cast<std::uint32_t>(frame.samplesPerChannel()));
        thread_local lkffi::FfiResponse response;
        return call(request, &response, error, run);
    }
    std::shared_lock runLock(m_runMutex);
    {
        std::lock_guard lock(m_stateMutex);
        if (!runsLocked(run)) {
            if (error)
                *error = "LiveKit isn't running";
            return false;
        }
    }
    if (!m_functions.capture(sourceHandle, asyncId, frame.data(), frame.sampleRate(), frame.numChannels(),
                             frame.samplesPerChannel())) {
        if (error)
            *error = "LiveKit refused the request";
        return false;
    }
    return true;
}

// Takes sound in the functions' own form, on the thread that delivers it. The feed is copied out
// under the lock and fed after it, so a slow feed doesn't hold up addStream, and a removal
// meanwhile doesn't destroy it.
void Client::frameReceived(std::uint64_t streamHandle, const AudioFrameView& frame) {
    std::shared_ptr<FrameFeed> feed;
    {
        std::shared_lock lock(m_streamsMutex);
        const auto it = m_streams.find(streamHandle);
        if (it != m_streams.end())
            feed = it->second;
    }
    if (feed && frame.sampleRate > 0 && frame.numChannels > 0 && frame.samplesPerChannel >= 0 &&
        frameShapeTaken(static_cast<std::uint64_t>(frame.sampleRate),
                        static_cast<std::uint64_t>(frame.numChannels),
                        static_cast<std::uint64_t>(frame.samplesPerChannel)))
        feed->feed(frame);
}

std::uint64_t Client::nextAsyncId() {
    return m_nextAsyncId.fetch_add(1);
}

// Makes the entry that answer looks up, so it has to come before the request. A request that is
// then refused needs forget, or the entry stays until the run ends.
std::shared_ptr<Pending> Client::expect(std::uint64_t asyncId) {
    auto pending = std::make_shared<Pending>();
    bool stopped = false;
    {
        std::lock_guard lock(m_stateMutex);
        stopped = m_stopped;
    }
    if (stopped) {
        // Set without the waiter's lock, as nobody else has the object yet. wait then returns null
        // at once instead of sitting out its deadline.
        pending->m_outcome = Pending::Outcome::Failed;
        return pending;
    }
    std::lock_guard lock(m_pendingMutex);
    m_pending[asyncId] = pending;
    return pending;
}

// For a request that won't be answered: the entry goes, and a thread already waiting is woken with
// a failure. An id that was answered is no longer in the map, so its outcome stays as it was.
void Client::forget(std::uint64_t asyncId) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        const auto it = m_pending.find(asyncId);
        if (it == m_pending.end())
            return;
        pending = std::move(it->second);
        m_pending.erase(it);
    }
    // Declared outside the block, so the kept object is destroyed after the waiter's lock is
    // released and its destructor can't run into that lock.
    std::shared_ptr<void> kept;
    {
        std::lock_guard lock(pending->m_mutex);
        pending->m_outcome = Pending::Outcome::Failed;
        kept = std::move(pending->m_kept);
    }
    pending->m_done.notify_all();
}

// Lets go of one library object if the run it is named for is live. A handle of 0, which is what
// an unset message field reads as, is skipped.
void Client::drop(std::uint64_t handle, std::uint64_t run) {
    if (handle == 0)
        return;
    std::shared_lock runLock(m_runMutex);
    {
        std::lock_guard lock(m_stateMutex);
        if (!runsLocked(run))
            return; // gone with the library's run
    }
    m_functions.dropHandle(handle);
}

// The map holds weak pointers, so being listed doesn't keep a listener alive; events for one that
// is gone go to dropOwnedIn. m_streams does share ownership of its feeds, until removeStream, an
// end-of-stream event or the run's end.
void Client::addRoom(std::uint64_t roomHandle, const std::shared_ptr<RoomListener>& listener) {
    std::lock_guard lock(m_roomsMutex);
    m_rooms[roomHandle] = listener;
}

void Client::removeRoom(std::uint64_t roomHandle) {
    std::lock_guard lock(m_roomsMutex);
    m_rooms.erase(roomHandle);
}

void Client::addStream(std::uint64_t streamHandle, const std::shared_ptr<FrameFeed>& feed) {
    std::unique_lock lock(m_streamsMutex);
    m_streams[streamHandle] = feed;
}

void Client::removeStream(std::uint64_t streamHandle) {
    std::unique_lock lock(m_streamsMutex);
    m_streams.erase(streamHandle);
}

// Between runs there is no dispatcher, and the job is thrown away unrun. The pointer is copied out
// so that the lock isn't held while posting.
void Client::post(std::function<void()> job) {
    std::shared_ptr<Dispatcher> dispatcher;
    {
        std::lock_guard lock(m_dispatcherMutex);
        dispatcher = m_dispatcher;
    }
    if (dispatcher)
        dispatcher->post(std::move(job));
}

void Client::addSecret(const std::string& secret) {
    // An empty secret would match at every position in scrub, and each match would add three
    // characters, so its loop would have no end.
    if (secret.empty())
        return;
    std::lock_guard lock(m_secretsMutex);
    m_secrets.insert(secret);
}

void Client::removeSecret(const std::string& secret) {
    std::lock_guard lock(m_secretsMutex);
    const auto it = m_secrets.find(secret);
    if (it != m_secrets.end())
        m_secrets.erase(it);
}

std::string Client::scrub(std::string text) const {
    std::lock_guard lock(m_secretsMutex);
    // The search goes on behind the three stars just written. With the secret "abcde",
    // "token=abcde end" matches at 6 and becomes "token=*** end", and the next search starts at 9.
    // A secret made of stars therefore can't match its own replacement again.
    for (const auto& secret : m_secrets)
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    return text;
}

// Wakes the waiters with a failure. The map is swapped out first, so its lock isn't held together
// with a waiter's, and a second call sees just the waits registered since.
void Client::failAllPending() {
    std::map<std::uint64_t, std::shared_ptr<Pending>> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        pending.swap(m_pending);
    }
    for (auto& [id, waiter] : pending) {
        std::shared_ptr<void> kept;
        {
            std::lock_guard lock(waiter->m_mutex);
            if (waiter->m_outcome == Pending::Outcome::Waiting)
                waiter->m_outcome = Pending::Outcome::Failed;
            kept = std::move(waiter->m_kept);
            // A late handler may own a claim on the library, as that of a timed-out join does, and
            // dropping it may give the claim back. So a run's end must clear m_started before it
            // calls this: giveBack then returns at its first test and doesn't reach for the life
            // lock that its own thread holds.
            waiter->m_late = nullptr;
        }
        waiter->m_done.notify_all();
    }
}

// Runs on the thread that brought the event. The entry leaves the map under the lock, so an id is
// answered at most once; a second event with the same id is treated as unmatched.
void Client::answer(std::uint64_t asyncId, std::unique_ptr<lkffi::FfiEvent> event) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        const auto it = m_pending.find(asyncId);
        if (it != m_pending.end()) {
            pending = std::move(it->second);
            m_pending.erase(it);
        }
    }
    if (!pending) {
        // A refused frame of a sender that went on without waiting; or an answer to nothing of ours.
        if (event->has_capture_audio_frame() && event->capture_audio_frame().has_error())
            spdlog::debug("hangout: capture frame dropped: {}", event->capture_audio_frame().error());
        return;
    }
    std::shared_ptr<void> kept;
    Pending::Late late;
    std::shared_ptr<lkffi::FfiEvent> lateEvent;
    {
        std::lock_guard lock(pending->m_mutex);
        kept = std::move(pending->m_kept);
        // The waiter gave up, so the event goes to its late handler and not to m_event, which
        // nobody reads any more. The handler is posted because it may call back into the library,
        // and this thread is still inside the library's callback.
        if (pending->m_abandoned) {
            late = std::move(pending->m_late);
            // Shared, because the closure given to post goes into a std::function, which has to be
            // copyable.
            lateEvent = std::shared_ptr<lkffi::FfiEvent>(std::move(event));
        } else {
            pending->m_event = std::move(event);
            pending->m_outcome = Pending::Outcome::Answered;
        }
    }
    pending->m_done.notify_all();
    if (late)
        post([late = std::move(late), lateEvent] { late(*lateEvent); });
}

void Client::frameArrived(const lkffi::FfiEvent& event) {
    const auto& streamEvent = event.audio_stream_event();
    std::shared_ptr<FrameFeed> feed;
    {
        std::shared_lock lock(m_streamsMutex);
        const auto it = m_streams.find(streamEvent.stream_handle());
        if (it != m_streams.end())
            feed = it->second;
    }
    if (streamEvent.has_eos()) {
        if (feed)
            feed->end();
        // Takes the streams lock exclusively, which would deadlock if the shared lock above were
        // still held; its block has ended by now.
        removeStream(streamEvent.stream_handle());
        return;
    }
    if (!streamEvent.has_frame_received())
        return;
    const auto& owned = streamEvent.frame_received().frame();
    const auto& info = owned.info();
    // Sound in the functions' own form comes only so: an address in this form names memory of
    // another process (the host's), and is never taken for one of ours.
    if (m_functions.takeFrames) {
        // exchange returns the old value, so just the first refused frame is logged, even when
        // frames come on several threads.
        if (!m_refusedAddressFrame.exchange(true))
            spdlog::warn("hangout: a LiveKit frame that names a buffer address was refused (said once)");
        return;
    }
    // The buffer is ours from here; it goes back at once, whatever becomes of the frame.
    if (feed && info.data_ptr() != 0 &&
        frameShapeTaken(info.sample_rate(), info.num_channels(), info.samples_per_channel())) {
        const auto count = static_cast<std::size_t>(info.num_channels()) * info.samples_per_channel();
        const auto* samples =
            reinterpret_cast<const std::int16_t*>(static_cast<std::uintptr_t>(info.data_ptr()));
        // Lent until the drop below: a voice's sink converts it in place, with no copy.
        feed->feed(AudioFrameView{samples, count, static_cast<int>(info.sample_rate()),
                                  static_cast<int>(info.num_channels()),
                                  static_cast<int>(info.samples_per_channel())});
    }
    drop(owned.handle().id());
}

void Client::handleEvent(const std::uint8_t* data, std::size_t length) {
    // Kept per thread and parsed into again: every voice brings an event each 10 ms, and a message
    // that keeps its parts allocates nothing for the next one.
    thread_local lkffi::FfiEvent scratch;
    if (!scratch.ParseFromArray(data, static_cast<int>(length)))
        return;
    // Sound is handled in place, within this call, so scratch keeps its memory for the next frame.
    // Other events may outlive the call and are swapped into a message of their own.
    if (scratch.message_case() == lkffi::FfiEvent::kAudioStreamEvent) {
        frameArrived(scratch);
        return;
    }
    auto event = std::make_unique<lkffi::FfiEvent>();
    event->Swap(&scratch);
    switch (event->message_case()) {
    case lkffi::FfiEvent::kConnect:
    case lkffi::FfiEvent::kDisconnect:
    case lkffi::FfiEvent::kPublishTrack:
    case lkffi::FfiEvent::kUnpublishTrack:
    case lkffi::FfiEvent::kCaptureAudioFrame: {
        // Read in a statement of its own: as arguments of one call, the id and the move could be
        // evaluated in either order, and the id might be read from an empty pointer.
        const auto id = asyncIdOf(*event);
        // Handed over here and not posted, so a thread in wait wakes even while the dispatcher is
        // busy.
        answer(id, std::move(event));
        return;
    }
    case lkffi::FfiEvent::kRoomEvent: {
        std::shared_ptr<const lkffi::FfiEvent> shared(std::move(event));
        // The listener is looked up when the job runs, so a room added or removed meanwhile counts
        // as it is then. Without a listener, the handles that the event brought are dropped, since
        // nobody else would do it.
        post([this, shared] {
            const auto& roomEvent = shared->room_event();
            std::shared_ptr<RoomListener> listener;
            {
                std::lock_guard lock(m_roomsMutex);
                const auto it = m_rooms.find(roomEvent.room_handle());
                if (it != m_rooms.end())
                    listener = it->second.lock();
            }
            if (listener)
                listener->onRoomEvent(roomEvent);
            else
                dropOwnedIn(*shared);
        });
        return;
    }
    case lkffi::FfiEvent::kLogs: {
        bool wanted = false;
        // Asked before posting, so a batch with no wanted level costs neither a job nor the search
        // for secrets. One wanted record is enough to pass the whole batch on to emitLog.
        for (const auto& record : event->logs().records())
            wanted = wanted || logs(levelOf(record.level()));
        if (!wanted)
            return;
        std::shared_ptr<const lkffi::FfiEvent> shared(std::move(event));
        post([this, shared] {
            for (const auto& record : shared->logs().records())
                emitLog(levelOf(record.level()), record.target(), scrub(record.message()));
        });
        return;
    }
    case lkffi::FfiEvent::kPanic: {
        // The library (or its host) failed: nothing of the run it served answers any more.
        auto message = event->panic().message();
        // The run is noted now and not in the job: by the time that runs another run may have
        // started, and loseRun leaves one with a different number alone.
        std::uint64_t run = 0;
        {
            std::lock_guard lock(m_stateMutex);
            run = m_started ? m_run : 0;
        }
        post([this, run, message = std::move(message)] { loseRun(run, message); });
        return;
    }
    default:
        return;
    }
}

// Drops the library handles inside an event that nobody took. Kinds without a case here are let
// pass.
void Client::dropOwnedIn(const lkffi::FfiEvent& event) {
    switch (event.message_case()) {
    case lkffi::FfiEvent::kConnect: {
        if (!event.connect().has_result())
            return;
        const auto& result = event.connect().result();
        drop(result.local_participant().handle().id());
        for (const auto& present : result.participants()) {
            drop(present.participant().handle().id());
            for (const auto& publication : present.publications())
                drop(publication.handle().id());
        }
        // The room's own handle goes last, after those of the participants and publications in it.
        drop(result.room().handle().id());
        return;
    }
    case lkffi::FfiEvent::kPublishTrack:
        if (event.publish_track().has_publication())
            drop(event.publish_track().publication().handle().id());
        return;
    // Three kinds have their handle read from its known place; the others are left to
    // unreadHandleOf, and drop skips a 0.
    case lkffi::FfiEvent::kRoomEvent: {
        const auto& roomEvent = event.room_event();
        if (roomEvent.has_participant_connected())
            drop(roomEvent.participant_connected().info().handle().id());
        else if (roomEvent.has_track_published())
            drop(roomEvent.track_published().publication().handle().id());
        else if (roomEvent.has_track_subscribed())
            drop(roomEvent.track_subscribed().track().handle().id());
        else
            drop(unreadHandleOf(roomEvent));
        return;
    }
    default:
        return;
    }
}

} // namespace sonvela::rtc::livekit
