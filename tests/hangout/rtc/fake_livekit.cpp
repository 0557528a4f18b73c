/*
 * Stands in for the LiveKit library in tests, behind the same table of plain functions. The static
 * functions find the one living fake through g_fake; a request is recorded, answered at once with
 * a serialized response under a new handle, and, where the kind calls for it, followed by an event
 * that a thread of the fake's own delivers to the callback given at initialize. Tests choose
 * refusals and delays beforehand, fire events themselves, and read back requests, samples and
 * handles. One mutex guards the records, settings and event queue, and it is let go before the
 * callback runs, so a callback may make requests in turn.
 */
#include "hangout/rtc/fake_livekit.h"

#include <stdexcept>

namespace sonvela::test {
namespace {

// The table holds plain function pointers with no room for an object, so they reach the fake
// through this pointer. It is set before the fake's thread starts and cleared after that thread
// has been joined.
FakeLiveKit* g_fake = nullptr;

} // namespace

// The name follows the source alone: "microphone" for the microphone, "track" for anything else,
// whatever the kind.
lkffi::TrackPublicationInfo publicationInfo(const std::string& sid, lkffi::TrackKind kind,
                                            lkffi::TrackSource source, bool muted) {
    lkffi::TrackPublicationInfo info;
    info.set_sid(sid);
    info.set_name(source == lkffi::SOURCE_MICROPHONE ? "microphone" : "track");
    info.set_kind(kind);
    info.set_source(source);
    info.set_muted(muted);
    return info;
}

// A second fake throws before it touches g_fake or starts a thread. As its destructor then doesn't
// run, the first fake stays installed and usable.
FakeLiveKit::FakeLiveKit() {
    if (g_fake)
        throw std::logic_error("one fake LiveKit at a time");
    g_fake = this;
    m_thread = NamedThread("fake-livekit", [this](std::stop_token stop) { run(stop); });
}

// The join comes before g_fake is cleared, because an event still being delivered may call back
// into the static functions, which go through that pointer.
FakeLiveKit::~FakeLiveKit() {
    m_thread.requestStop();
    m_outboxReady.notify_all();
    m_thread.join();
    g_fake = nullptr;
}

// Leaves takeFrames and capture as the table has them by default, so received frames travel as
// stream events with handles, and captures come in as requests that are answered by events.
rtc::LiveKitFunctions FakeLiveKit::functions() {
    rtc::LiveKitFunctions table;
    table.initialize = &FakeLiveKit::onInitialize;
    table.request = &FakeLiveKit::onRequest;
    table.dropHandle = &FakeLiveKit::onDropHandle;
    table.dispose = &FakeLiveKit::onDispose;
    return table;
}

// Adds the two sound functions to the same table. Received frames are then lent straight to the
// frame callback, and captures come through onCapture as plain arguments.
rtc::LiveKitFunctions FakeLiveKit::functionsWithOwnSound() {
    auto table = functions();
    table.takeFrames = &FakeLiveKit::onTakeFrames;
    table.capture = &FakeLiveKit::onCapture;
    return table;
}

void FakeLiveKit::onTakeFrames(rtc::LiveKitFunctions::FrameCallback callback) {
    std::lock_guard lock(g_fake->m_mutex);
    g_fake->m_frameCallback = callback;
}

namespace {
// Set while a capture in the host's form is made: as the host's link, the fake then tells only of
// a refusal.
thread_local bool t_capturingInOwnForm = false;
} // namespace

// Goes through request like any other capture, so recording, refusals, holds and whileHandlingNext
// work the same in both forms. False means that the request was refused.
bool FakeLiveKit::onCapture(std::uint64_t sourceHandle, std::uint64_t asyncId, const std::int16_t* samples,
                            int sampleRate, int numChannels, int samplesPerChannel) {
    // Kept as the capture request that carries the same frame, and answered only if refused.
    lkffi::FfiRequest request;
    auto* capture = request.mutable_capture_audio_frame();
    capture->set_source_handle(sourceHandle);
    capture->set_request_async_id(asyncId);
    auto* buffer = capture->mutable_buffer();
    // The message carries the samples' address, not the samples. That is enough because request
    // copies them before it returns, so the caller's buffer need only last for this call.
    buffer->set_data_ptr(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(samples)));
    buffer->set_sample_rate(static_cast<std::uint32_t>(sampleRate));
    buffer->set_num_channels(static_cast<std::uint32_t>(numChannels));
    buffer->set_samples_per_channel(static_cast<std::uint32_t>(samplesPerChannel));
    const std::uint8_t* response = nullptr;
    std::size_t length = 0;
    // Set for this thread alone, so that a capture request made by another thread at the same
    // moment still gets its event.
    t_capturingInOwnForm = true;
    const auto handle = g_fake->request(request, &response, &length);
    t_capturingInOwnForm = false;
    // The caller of this form never sees a response handle, so it is dropped here; otherwise each
    // capture would leave one in liveHandles.
    return handle != 0 && onDropHandle(handle);
}

// Until this has run there is no callback, and fire discards whatever it is given.
void FakeLiveKit::onInitialize(rtc::LiveKitFunctions::EventCallback callback, bool, const char*,
                               const char*) {
    std::lock_guard lock(g_fake->m_mutex);
    g_fake->m_callback = callback;
    ++g_fake->m_initialized;
    g_fake->m_lifecycle.push_back("initialize");
    g_fake->m_changed.notify_all();
}

// Bytes that don't parse give 0, the same result as a refusal, but leave no trace in requests.
std::uint64_t FakeLiveKit::onRequest(const std::uint8_t* data, std::size_t length,
                                     const std::uint8_t** response, std::size_t* responseLength) {
    lkffi::FfiRequest request;
    if (!request.ParseFromArray(data, static_cast<int>(length)))
        return 0;
    return g_fake->request(request, response, responseLength);
}

// Takes back a handle of whichever sort: response, frame, room, track or stream. Dropping one that
// was never issued, or dropping it twice, returns false and is kept for badDrops. Erasing from
// both buffer maps is harmless where the handle has no entry, and ends the life of the bytes where
// it has one.
bool FakeLiveKit::onDropHandle(std::uint64_t handle) {
    std::lock_guard lock(g_fake->m_mutex);
    if (!g_fake->m_live.erase(handle)) {
        g_fake->m_badDrops.push_back(handle);
        return false;
    }
    g_fake->m_responses.erase(handle);
    g_fake->m_frameBuffers.erase(handle);
    g_fake->m_changed.notify_all();
    return true;
}

// Handles are counted on entry, before any hold, so the number shows what was still live when
// dispose was called. The wait lets go of the mutex, so while a dispose is held other threads can
// still make requests and drop handles. The callback is cleared only after the hold, so events
// still get through until then.
void FakeLiveKit::onDispose() {
    std::unique_lock lock(g_fake->m_mutex);
    g_fake->m_lifecycle.push_back("dispose");
    g_fake->m_liveAtDispose.push_back(g_fake->m_live.size());
    g_fake->m_changed.notify_all();
    g_fake->m_changed.wait(lock, [] { return !g_fake->m_holdDisposes; });
    ++g_fake->m_disposed;
    g_fake->m_callback = nullptr;
    g_fake->m_lifecycle.push_back("disposed");
    g_fake->m_changed.notify_all();
}

// Locks the mutex itself, so callers must not hold it. That is why the code below releases its
// lock, or hasn't taken it yet, wherever a handle is needed.
std::uint64_t FakeLiveKit::issue() {
    std::lock_guard lock(m_mutex);
    const auto handle = ++m_nextHandle;
    m_live.insert(handle);
    return handle;
}

// The request is recorded first, so requests and waitForRequests also count those that are then
// refused or of a kind not handled. A return of 0 means no response: the two out parameters are
// left untouched. An event queued here may reach the callback on the fake's thread before this
// call has returned.
std::uint64_t FakeLiveKit::request(const lkffi::FfiRequest& request, const std::uint8_t** response,
                                   std::size_t* length) {
    using Kind = lkffi::FfiRequest;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (request.has_capture_audio_frame()) {
            // As the library does, the samples are read while the request is made.
            const auto& buffer = request.capture_audio_frame().buffer();
            const auto* samples =
                reinterpret_cast<const std::int16_t*>(static_cast<std::uintptr_t>(buffer.data_ptr()));
            // The buffer's length is channels times samples per channel: 2 channels of 480 make
            // 960 values, interleaved in one run.
            m_captured.emplace_back(samples, samples + buffer.num_channels() * buffer.samples_per_channel());
            m_captureAnswersAtRequest.push_back(m_captureAnswers);
        }
        m_changed.notify_all();
        if (m_refusedKinds.count(request.message_case()))
            return 0;
    }
    // Taken out of the map under the lock, so it runs once, and called without the lock, so it may
    // use the fake itself, for instance to fire an event before the requester has its response.
    std::function<void()> meanwhile;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_whileHandling.find(request.message_case()); it != m_whileHandling.end()) {
            meanwhile = std::move(it->second);
            m_whileHandling.erase(it);
        }
    }
    if (meanwhile)
        meanwhile();
    lkffi::FfiResponse answer;
    switch (request.message_case()) {
    case Kind::kConnect: {
        const auto asyncId = request.connect().request_async_id();
        answer.mutable_connect()->set_async_id(asyncId);
        // A hold wins over a refusal: while connects are held, the error isn't looked at. Both
        // other branches unlock first, because connected and answerLater lock the mutex
        // themselves.
        std::unique_lock lock(m_mutex);
        if (m_holdConnects) {
            m_heldConnects.push_back(asyncId);
        } else if (!m_connectError.empty()) {
            lkffi::FfiEvent refused;
            refused.mutable_connect()->set_async_id(asyncId);
            refused.mutable_connect()->set_error(m_connectError);
            lock.unlock();
            answerLater(std::move(refused));
        } else {
            lock.unlock();
            answerLater(connected(asyncId));
        }
        break;
    }
    case Kind::kDisconnect: {
        answer.mutable_disconnect()->set_async_id(request.disconnect().request_async_id());
        lkffi::FfiEvent done;
        done.mutable_disconnect()->set_async_id(request.disconnect().request_async_id());
        answerLater(std::move(done));
        break;
    }
    case Kind::kNewAudioSource:
        answer.mutable_new_audio_source()->mutable_source()->mutable_handle()->set_id(issue());
        break;
    case Kind::kCreateAudioTrack: {
        auto* track = answer.mutable_create_audio_track()->mutable_track();
        track->mutable_handle()->set_id(issue());
        track->mutable_info()->set_name(request.create_audio_track().name());
        track->mutable_info()->set_kind(lkffi::KIND_AUDIO);
        break;
    }
    case Kind::kPublishTrack: {
        const auto asyncId = request.publish_track().request_async_id();
        answer.mutable_publish_track()->set_async_id(asyncId);
        lkffi::FfiEvent published;
        published.mutable_publish_track()->set_async_id(asyncId);
        std::string error;
        int track = 0;
        {
            std::lock_guard lock(m_mutex);
            error = m_publishError;
            // A number is drawn even when the publish is refused, so a refusal leaves a gap in the
            // "TR_local" sids.
            track = ++m_nextTrack;
        }
        if (!error.empty()) {
            published.mutable_publish_track()->set_error(error);
        } else {
            auto* owned = published.mutable_publish_track()->mutable_publication();
            owned->mutable_handle()->set_id(issue());
            *owned->mutable_info() = publicationInfo("TR_local" + std::to_string(track), lkffi::KIND_AUDIO,
                                                     request.publish_track().options().source(), false);
        }
        answerLater(std::move(published));
        break;
    }
    case Kind::kUnpublishTrack: {
        const auto asyncId = request.unpublish_track().request_async_id();
        answer.mutable_unpublish_track()->set_async_id(asyncId);
        lkffi::FfiEvent done;
        done.mutable_unpublish_track()->set_async_id(asyncId);
        answerLater(std::move(done));
        break;
    }
    case Kind::kLocalTrackMute:
        answer.mutable_local_track_mute()->set_muted(request.local_track_mute().mute());
        break;
    case Kind::kNewAudioStream: {
        const auto stream = issue();
        answer.mutable_new_audio_stream()->mutable_stream()->mutable_handle()->set_id(stream);
        std::lock_guard lock(m_mutex);
        m_streams.push_back(stream);
        break;
    }
    case Kind::kCaptureAudioFrame: {
        const auto asyncId = request.capture_audio_frame().request_async_id();
        answer.mutable_capture_audio_frame()->set_async_id(asyncId);
        {
            std::lock_guard lock(m_mutex);
            // Asked before the own-form check below, so a held capture gets its event from
            // answerHeldCaptures whichever way it was made.
            if (m_holdCaptures) {
                m_heldCaptures.push_back(asyncId);
                break;
            }
        }
        if (t_capturingInOwnForm)
            break;
        lkffi::FfiEvent done;
        done.mutable_capture_audio_frame()->set_async_id(asyncId);
        answerLater(std::move(done));
        break;
    }
    case Kind::kReadyForRoomEvent:
        // Nothing to fill in, but touching the field selects this kind in the answer, which would
        // otherwise be serialized with no kind set.
        answer.mutable_ready_for_room_event();
        break;
    default:
        return 0;
    }
    const auto handle = issue();
    std::lock_guard lock(m_mutex);
    auto& kept = m_responses[handle];
    // The caller is handed a pointer into this kept string, not a copy. The bytes stay put until
    // the response's handle is dropped, so the caller must read them before that.
    kept = answer.SerializeAsString();
    *response = reinterpret_cast<const std::uint8_t*>(kept.data());
    *length = kept.size();
    return handle;
}

// Issues a handle for the room, the local participant, each person present and each of their
// publications, all for the receiver to drop. One person with two publications makes 2 + 1 + 2 =
// 5, and the response to the connect request adds a sixth. A later connect replaces the room and
// local handles that the getters return.
lkffi::FfiEvent FakeLiveKit::connected(std::uint64_t asyncId) {
    lkffi::FfiEvent event;
    auto* connect = event.mutable_connect();
    connect->set_async_id(asyncId);
    auto* result = connect->mutable_result();
    const auto room = issue();
    const auto local = issue();
    result->mutable_room()->mutable_handle()->set_id(room);
    result->mutable_local_participant()->mutable_handle()->set_id(local);
    std::vector<Person> present;
    {
        std::lock_guard lock(m_mutex);
        m_roomHandle = room;
        m_localHandle = local;
        result->mutable_local_participant()->mutable_info()->set_identity(m_localIdentity);
        result->mutable_local_participant()->mutable_info()->set_name(m_localName);
        // Without a value the permission message stays absent altogether, which a receiver can
        // tell apart from a permission that says no.
        if (m_localCanPublish)
            result->mutable_local_participant()->mutable_info()->mutable_permission()->set_can_publish(
                *m_localCanPublish);
        // Copied so that the loop below can run without the lock, which issue needs.
        present = m_present;
    }
    for (const auto& person : present) {
        auto* entry = result->add_participants();
        entry->mutable_participant()->mutable_handle()->set_id(issue());
        auto* info = entry->mutable_participant()->mutable_info();
        info->set_identity(person.identity);
        info->set_name(person.name);
        info->set_metadata(person.metadata);
        for (const auto& publication : person.publications) {
            auto* owned = entry->add_publications();
            owned->mutable_handle()->set_id(issue());
            *owned->mutable_info() = publication;
        }
    }
    return event;
}

// Events leave in the order they were queued, on the fake's thread and not on the one that made
// the request.
void FakeLiveKit::answerLater(lkffi::FfiEvent event) {
    {
        std::lock_guard lock(m_mutex);
        m_outbox.push_back(std::move(event));
    }
    m_outboxReady.notify_all();
}

// Stop is looked at only between drains: once the inner loop has begun, it delivers what is
// queued, including events added meanwhile. The lock is released around fire, since the callback
// may make requests that queue more events or drop handles.
void FakeLiveKit::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        m_outboxReady.wait(lock, stop, [this] { return !m_outbox.empty(); });
        while (!m_outbox.empty()) {
            auto event = std::move(m_outbox.front());
            m_outbox.pop_front();
            lock.unlock();
            fire(event);
            lock.lock();
        }
    }
}

// Delivers on the calling thread, so events fired by a test can overlap with answers from the
// fake's thread. The encoded bytes last only for the duration of the callback.
void FakeLiveKit::fire(const lkffi::FfiEvent& event) {
    rtc::LiveKitFunctions::EventCallback callback = nullptr;
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
    }
    if (!callback)
        return;
    // Counted before it is delivered: a capture its delivery lets go already finds it counted.
    if (event.has_capture_audio_frame()) {
        std::lock_guard lock(m_mutex);
        ++m_captureAnswers;
    }
    const auto encoded = event.SerializeAsString();
    callback(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
}

// The room handle is filled in first, so fill may replace it to send an event for another room. A
// connect must have been answered for the handle to mean anything.
void FakeLiveKit::fireRoomEvent(const std::function<void(lkffi::RoomEvent&)>& fill) {
    lkffi::FfiEvent event;
    event.mutable_room_event()->set_room_handle(roomHandle());
    fill(*event.mutable_room_event());
    fire(event);
}

// samples holds all channels interleaved, and channels must not be 0: 960 values in 2 channels are
// 480 per channel. With a frame callback the vector is lent for the length of the call and no
// handle is made. Otherwise the frame goes out as an event with a handle of its own.
void FakeLiveKit::fireFrame(std::uint64_t streamHandle, const std::vector<std::int16_t>& samples, int rate,
                            int channels) {
    rtc::LiveKitFunctions::FrameCallback frames = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The frame callback isn't cleared by dispose, so the event callback, which is, decides
        // whether frames may still be lent.
        frames = m_callback ? m_frameCallback : nullptr;
    }
    if (frames) {
        frames(streamHandle, samples.data(), rate, channels, static_cast<int>(samples.size()) / channels);
        return;
    }
    const auto handle = issue();
    const std::int16_t* data = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto& buffer = m_frameBuffers[handle];
        // Copied because the receiver may read the samples after this call has returned; the copy
        // lives until the frame's handle is dropped.
        buffer = samples;
        data = buffer.data();
    }
    lkffi::FfiEvent event;
    auto* stream = event.mutable_audio_stream_event();
    stream->set_stream_handle(streamHandle);
    auto* owned = stream->mutable_frame_received()->mutable_frame();
    owned->mutable_handle()->set_id(handle);
    auto* info = owned->mutable_info();
    info->set_data_ptr(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data)));
    info->set_num_channels(static_cast<std::uint32_t>(channels));
    info->set_sample_rate(static_cast<std::uint32_t>(rate));
    info->set_samples_per_channel(
        static_cast<std::uint32_t>(samples.size() / static_cast<std::size_t>(channels)));
    fire(event);
}

// All records travel in one event. With an empty list the logs field is never touched, so the
// event has no kind set.
void FakeLiveKit::fireLogs(const std::vector<std::pair<lkffi::LogLevel, std::string>>& records) {
    lkffi::FfiEvent event;
    for (const auto& [level, message] : records) {
        auto* record = event.mutable_logs()->add_records();
        record->set_level(level);
        record->set_target("livekit::room");
        record->set_message(message);
    }
    fire(event);
}

void FakeLiveKit::setLocal(const std::string& identity, const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_localIdentity = identity;
    m_localName = name;
}

void FakeLiveKit::setLocalCanPublish(std::optional<bool> canPublish) {
    std::lock_guard lock(m_mutex);
    m_localCanPublish = canPublish;
}

void FakeLiveKit::addPresent(Person person) {
    std::lock_guard lock(m_mutex);
    m_present.push_back(std::move(person));
}

// Looked up when a connect request arrives, so it doesn't alter answers already queued. An empty
// string lets connects succeed again.
void FakeLiveKit::refuseConnects(const std::string& error) {
    std::lock_guard lock(m_mutex);
    m_connectError = error;
}

void FakeLiveKit::holdConnects() {
    std::lock_guard lock(m_mutex);
    m_holdConnects = true;
}

// Ends the hold as well, so later connects are answered straight away. Those held are answered as
// connected even if refuseConnects has set an error.
void FakeLiveKit::answerHeldConnects() {
    std::vector<std::uint64_t> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_heldConnects);
        m_holdConnects = false;
    }
    for (const auto asyncId : held)
        answerLater(connected(asyncId));
}

void FakeLiveKit::holdCaptures() {
    std::lock_guard lock(m_mutex);
    m_holdCaptures = true;
}

// Ends the hold and answers in the order the captures were made, each with the same error, or as a
// success if it is empty.
void FakeLiveKit::answerHeldCaptures(const std::string& error) {
    std::vector<std::uint64_t> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_heldCaptures);
        m_holdCaptures = false;
    }
    for (const auto asyncId : held) {
        lkffi::FfiEvent done;
        done.mutable_capture_audio_frame()->set_async_id(asyncId);
        if (!error.empty())
            done.mutable_capture_audio_frame()->set_error(error);
        answerLater(std::move(done));
    }
}

// One number per capture: how many capture answers had been fired when it was made. {0, 1} shows a
// second capture that waited for the first one's answer, {0, 0} one that didn't. Captures in the
// host's own form don't raise the count unless they were held, as no event is fired for them.
std::vector<std::size_t> FakeLiveKit::captureAnswersBeforeEachCapture() const {
    std::lock_guard lock(m_mutex);
    return m_captureAnswersAtRequest;
}

void FakeLiveKit::refusePublishes(const std::string& error) {
    std::lock_guard lock(m_mutex);
    m_publishError = error;
}

// Holds for further requests of the kind too, not just the next. They are still recorded, but get
// 0 and no event.
void FakeLiveKit::refuseRequests(lkffi::FfiRequest::MessageCase kind) {
    std::lock_guard lock(m_mutex);
    m_refusedKinds.insert(kind);
}

// One action per kind: a second call before the request comes replaces the first. A refused kind
// returns before the action is looked up, so it stays waiting.
void FakeLiveKit::whileHandlingNext(lkffi::FfiRequest::MessageCase kind, std::function<void()> act) {
    std::lock_guard lock(m_mutex);
    m_whileHandling[kind] = std::move(act);
}

std::vector<lkffi::FfiRequest> FakeLiveKit::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<lkffi::FfiRequest> FakeLiveKit::requestsOf(lkffi::FfiRequest::MessageCase kind) const {
    std::lock_guard lock(m_mutex);
    std::vector<lkffi::FfiRequest> out;
    for (const auto& request : m_requests)
        if (request.message_case() == kind)
            out.push_back(request);
    return out;
}

// Counts over the whole history, not from the moment of the call, so a request already made counts
// at once. True says that the requests arrived, not that their answers have been delivered.
bool FakeLiveKit::waitForRequests(lkffi::FfiRequest::MessageCase kind, std::size_t count,
                                  std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
        std::size_t seen = 0;
        for (const auto& request : m_requests)
            seen += request.message_case() == kind ? 1 : 0;
        return seen >= count;
    });
}

std::vector<std::vector<std::int16_t>> FakeLiveKit::capturedSamples() const {
    std::lock_guard lock(m_mutex);
    return m_captured;
}

// Includes response handles and frame handles, so a caller that forgets to drop a response shows
// up here just like one that leaks a track.
std::set<std::uint64_t> FakeLiveKit::liveHandles() const {
    std::lock_guard lock(m_mutex);
    return m_live;
}

std::vector<std::uint64_t> FakeLiveKit::badDrops() const {
    std::lock_guard lock(m_mutex);
    return m_badDrops;
}

std::uint64_t FakeLiveKit::roomHandle() const {
    std::lock_guard lock(m_mutex);
    return m_roomHandle;
}

std::uint64_t FakeLiveKit::localParticipantHandle() const {
    std::lock_guard lock(m_mutex);
    return m_localHandle;
}

std::vector<std::uint64_t> FakeLiveKit::streamHandles() const {
    std::lock_guard lock(m_mutex);
    return m_streams;
}

int FakeLiveKit::initializeCount() const {
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

std::vector<std::string> FakeLiveKit::lifecycle() const {
    std::lock_guard lock(m_mutex);
    return m_lifecycle;
}

std::vector<std::size_t> FakeLiveKit::liveAtEachDispose() const {
    std::lock_guard lock(m_mutex);
    return m_liveAtDispose;
}

void FakeLiveKit::holdDisposes() {
    std::lock_guard lock(m_mutex);
    m_holdDisposes = true;
}

// Wakes a dispose waiting in onDispose, and lets later ones pass without stopping.
void FakeLiveKit::releaseDisposes() {
    {
        std::lock_guard lock(m_mutex);
        m_holdDisposes = false;
    }
    m_changed.notify_all();
}

// Needs holdDisposes first. Without a hold, onDispose keeps the mutex from "dispose" to
// "disposed", so this never sees the state in between and runs into its limit.
bool FakeLiveKit::waitForDisposing(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit,
                              [this] { return !m_lifecycle.empty() && m_lifecycle.back() == "dispose"; });
}

// Counts finished disposes only; one that is being held appears in lifecycle but not yet here.
int FakeLiveKit::disposeCount() const {
    std::lock_guard lock(m_mutex);
    return m_disposed;
}

} // namespace sonvela::test
