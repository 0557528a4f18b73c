#include "hangout/rtc/livekit_host_serve.h"

#include "hangout/rtc/livekit_host_wire.h"

#include "livekit_ffi.pb.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace sonvela::rtc::host {
namespace {

// The library runs each capture as a task of its own, so a frame goes only once the one before it
// is in, or the two could change places; the wait for it is bounded, as a library that stopped
// answering must not hold up the program's requests read behind it.
constexpr auto kCaptureOrderWait = std::chrono::milliseconds(20);
// A tenth of a second of 10 ms frames may wait for the library's word; beyond that they are
// refused rather than let the library's queue, and the delay to the others, grow.
constexpr std::size_t kMostCapturesHeld = 10;

// What the library's callback needs of the host; it lives for the process, since the library may
// call back until it is disposed of, after serve has returned.
struct ServeState {
    LiveKitFunctions library;
    std::atomic<Outbox*> outbox{nullptr};
    std::atomic<int> leastWantedLog{lkffi::LOG_TRACE};
    std::mutex capturesMutex;
    std::condition_variable released;              ///< a capture had the library's word
    std::map<std::uint64_t, std::string> captures; ///< samples by the capture's async id
};

ServeState& state() {
    static ServeState instance;
    return instance;
}

void sendOut(Kind kind, std::uint64_t id, std::string_view body) {
    if (auto* outbox = state().outbox.load())
        outbox->send(kind, id, body);
}

void releaseCapture(std::uint64_t asyncId) {
    std::string samples;
    auto& s = state();
    {
        std::lock_guard lock(s.capturesMutex);
        if (const auto it = s.captures.find(asyncId); it != s.captures.end()) {
            samples.swap(it->second);
            s.captures.erase(it);
        }
    }
    s.released.notify_all();
}

// The library's callback, on its own threads.
void onLibraryEvent(const std::uint8_t* data, std::size_t length) {
    thread_local lkffi::FfiEvent event;
    if (!event.ParseFromArray(data, static_cast<int>(length)))
        return;
    auto& s = state();
    auto* outbox = s.outbox.load();
    if (!outbox)
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    switch (event.message_case()) {
    case lkffi::FfiEvent::kCaptureAudioFrame:
        releaseCapture(event.capture_audio_frame().async_id());
        // The program goes on without the library's word on a frame; only a refusal is news.
        if (!event.capture_audio_frame().has_error())
            return;
        break;
    case lkffi::FfiEvent::kAudioStreamEvent: {
        if (!event.audio_stream_event().has_frame_received())
            break;
        // The frame goes in our own form, its samples copied once, straight from the library's buffer.
        const auto& owned = event.audio_stream_event().frame_received().frame();
        const auto& info = owned.info();
        if (info.data_ptr() != 0 && info.num_channels() >= 1 && info.num_channels() <= kMaxSoundChannels &&
            info.samples_per_channel() <= kMaxSoundSamplesPerChannel && info.sample_rate() >= kMinSoundRate &&
            info.sample_rate() <= kMaxSoundRate) {
            SoundHeader header;
            header.handle = event.audio_stream_event().stream_handle();
            header.sampleRate = info.sample_rate();
            header.numChannels = static_cast<std::uint16_t>(info.num_channels());
            header.samplesPerChannel = info.samples_per_channel();
            const auto count = static_cast<std::size_t>(info.num_channels()) * info.samples_per_channel();
            outbox->sendFrame(
                header.handle, soundHeaderBytes(header),
                std::string_view(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(info.data_ptr())),
                                 count * sizeof(std::int16_t)));
        }
        s.library.dropHandle(owned.handle().id());
        return;
    }
    case lkffi::FfiEvent::kLogs: {
        const int least = s.leastWantedLog.load();
        auto* records = event.mutable_logs()->mutable_records();
        const auto before = records->size();
        for (int i = records->size() - 1; i >= 0; --i)
            if (static_cast<int>(records->Get(i).level()) > least)
                records->DeleteSubrange(i, 1);
        if (records->empty())
            return;
        if (records->size() != before) {
            outbox->send(Kind::Event, 0, event.SerializeAsString());
            return;
        }
        break;
    }
    default:
        break;
    }
    outbox->send(Kind::Event, 0, bytes);
}

void answer(std::uint64_t id, const std::string& request) {
    auto& s = state();
    const std::uint8_t* response = nullptr;
    std::size_t responseLength = 0;
    const auto handle = s.library.request(reinterpret_cast<const std::uint8_t*>(request.data()),
                                          request.size(), &response, &responseLength);
    std::string body(sizeof handle, '\0');
    std::memcpy(body.data(), &handle, sizeof handle);
    if (handle != 0) {
        if (response && responseLength > 0)
            body.append(reinterpret_cast<const char*>(response), responseLength);
        s.library.dropHandle(handle);
    }
    sendOut(Kind::Answer, id, body);
}

// A request the program may not make is answered as one the library refused.
void refuse(std::uint64_t id) {
    const std::uint64_t none = 0;
    sendOut(Kind::Answer, id, std::string_view(reinterpret_cast<const char*>(&none), sizeof none));
}

// The program answered the capture itself and went on: a refusal comes back as the library's
// own word on the frame would.
void refuseCapture(std::uint64_t asyncId) {
    lkffi::FfiEvent refused;
    refused.mutable_capture_audio_frame()->set_async_id(asyncId);
    refused.mutable_capture_audio_frame()->set_error("LiveKit refused the frame");
    sendOut(Kind::Event, 0, refused.SerializeAsString());
}

// A capture's samples are kept here until the library's word on the frame. Run in order, on the
// reader: the microphone's frames must reach the library in the order they were taken, each once
// the library has the one before.
void capture(std::string_view body) {
    const auto sound = readSound(body);
    if (!sound)
        return;
    auto& s = state();
    const auto asyncId = sound->header.asyncId;
    std::uint64_t pointer = 0;
    {
        std::unique_lock lock(s.capturesMutex);
        if (s.captures.size() >= kMostCapturesHeld) {
            lock.unlock();
            refuseCapture(asyncId);
            return;
        }
        s.released.wait_for(lock, kCaptureOrderWait, [&] { return s.captures.empty(); });
        // An id still held is the program's mistake: its first frame stays where the library reads it.
        const auto [kept, fresh] = s.captures.try_emplace(asyncId);
        if (!fresh) {
            lock.unlock();
            refuseCapture(asyncId);
            return;
        }
        kept->second.assign(reinterpret_cast<const char*>(sound->samples),
                            sound->count * sizeof(std::int16_t));
        pointer = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(kept->second.data()));
    }
    // Reused: a capture comes every 10 ms while the microphone is open.
    thread_local lkffi::FfiRequest request;
    thread_local std::string encoded;
    auto* frame = request.mutable_capture_audio_frame();
    frame->set_source_handle(sound->header.handle);
    frame->set_request_async_id(asyncId);
    auto* buffer = frame->mutable_buffer();
    buffer->set_data_ptr(pointer);
    buffer->set_num_channels(sound->header.numChannels);
    buffer->set_sample_rate(sound->header.sampleRate);
    buffer->set_samples_per_channel(sound->header.samplesPerChannel);
    request.SerializeToString(&encoded);
    const std::uint8_t* response = nullptr;
    std::size_t responseLength = 0;
    const auto handle = s.library.request(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                          encoded.size(), &response, &responseLength);
    if (handle == 0) {
        releaseCapture(asyncId);
        refuseCapture(asyncId);
        return;
    }
    s.library.dropHandle(handle);
}

} // namespace

std::optional<std::string> admittedRequest(std::string_view bytes) {
    lkffi::FfiRequest request;
    if (!request.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return std::nullopt;
    switch (request.message_case()) {
    case lkffi::FfiRequest::kConnect:
    case lkffi::FfiRequest::kDisconnect:
    case lkffi::FfiRequest::kPublishTrack:
    case lkffi::FfiRequest::kUnpublishTrack:
    case lkffi::FfiRequest::kCreateAudioTrack:
    case lkffi::FfiRequest::kLocalTrackMute:
    case lkffi::FfiRequest::kNewAudioStream:
    case lkffi::FfiRequest::kNewAudioSource:
    case lkffi::FfiRequest::kReadyForRoomEvent:
        break;
    default:
        // A capture in the library's form (its samples the program's, by address), and every kind
        // the program never asks for, many of which name addresses too.
        return std::nullopt;
    }
    // Fields this cut of the messages doesn't know go no further: the library, which knows them all,
    // would read one of another kind after this one as that kind. Within these kinds, no field the
    // library knows names an address.
    request.mutable_unknown_fields()->clear();
    std::string out;
    if (!request.SerializeToString(&out))
        return std::nullopt;
    return out;
}

bool serve(int fd, const LiveKitFunctions& library, Outbox& outbox, const Post& post) {
    auto& s = state();
    s.library = library;
    {
        std::lock_guard lock(s.capturesMutex);
        s.captures.clear();
    }
    s.outbox.store(&outbox);
    // What the library tells once this returns goes nowhere: the outbox may go with the caller.
    struct Unhook {
        ~Unhook() { state().outbox.store(nullptr); }
    } unhook;
    bool initialized = false;
    Reader reader(fd);
    while (auto message = reader.next()) {
        switch (message->kind) {
        case Kind::Initialize: {
            // Capture flag, least wanted log level, then the SDK's name and version, each ended by 0.
            const auto body = message->body;
            if (body.size() < 2 || initialized)
                break;
            s.leastWantedLog.store(static_cast<std::int8_t>(body[1]));
            const auto names = body.substr(2);
            const auto split = names.find('\0');
            const std::string sdk(names.substr(0, split));
            const std::string version(split == std::string_view::npos ? std::string_view()
                                                                      : names.substr(split + 1));
            library.initialize(&onLibraryEvent, body[0] != 0, sdk.c_str(), version.c_str());
            initialized = true;
            break;
        }
        case Kind::Request: {
            auto admitted = admittedRequest(message->body);
            if (!admitted) {
                refuse(message->id);
                break;
            }
            // Before an Initialize the library has nowhere to send what the request brings.
            if (!initialized) {
                refuse(message->id);
                break;
            }
            post([id = message->id, request = std::move(*admitted)] { answer(id, request); });
            break;
        }
        case Kind::Capture:
            if (initialized)
                capture(message->body);
            break;
        case Kind::Drop:
            if (initialized)
                post([handle = message->id] { state().library.dropHandle(handle); });
            break;
        case Kind::Dispose:
            return initialized;
        default:
            break;
        }
    }
    return initialized;
}

} // namespace sonvela::rtc::host
