// sonvela-livekit-host: runs the LiveKit library for the program, in a process of its own, while
// the program has a room. The library keeps its WebRTC factory and its threads (among them an
// audio device that ticks every 10 ms) for as long as its process lives, whatever is disposed of;
// the program ends this process once its last room has closed, so nothing of the room runs on.
//
//   sonvela-livekit-host --fd N
//
// N is the program's end of a stream socket (livekit_host_wire.h). The library and its Node-API
// companion are loaded from this program's folder. Requests are run on a few threads of the host's
// own, as the program's threads would run them; the microphone's captures, which the program
// doesn't wait for, are run in order as they are read. What the library sends back through its
// callback is queued and written by one thread, whatever has queued up at once, so the library's
// threads never wait on the socket, and the frames of a tick of the library's playout go in one
// write (livekit_host_outbox.h). Samples travel with their messages, in our own form rather than
// the library's: a capture's are kept here until the library's word on it, a received frame's are
// copied out once, into its message, and the frame let go at once.
// At Dispose, or when the program is gone, the library is disposed of (rooms still open are left)
// and the process exits, within 5 s.

#include "core/named_thread.h"
#include "hangout/rtc/livekit_host_outbox.h"
#include "hangout/rtc/livekit_host_wire.h"
#include "hangout/rtc/livekit_library.h"

#include "livekit_ffi.pb.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sonvela;
using namespace sonvela::rtc;
using sonvela::rtc::host::Outbox;

namespace {

constexpr int kRequestThreads = 4;
constexpr auto kDisposeLimit = std::chrono::seconds(5);

// The host's own log lines (the loader's words, say) go to the program's log.
class OutboxSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit OutboxSink(Outbox& outbox) : m_outbox(outbox) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        m_outbox.send(host::Kind::Log, static_cast<std::uint64_t>(message.level),
                      std::string(message.payload.data(), message.payload.size()));
    }
    void flush_() override {}

private:
    Outbox& m_outbox;
};

// A few threads for the program's requests, which may wait a moment inside the library.
class Workers {
public:
    Workers() {
        for (int i = 0; i < kRequestThreads; ++i)
            m_threads.emplace_back("host-request", [this] { run(); });
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_ready.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_jobs.empty(); });
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<NamedThread> m_threads;
};

struct Host {
    LiveKitFunctions library;
    Outbox* outbox = nullptr;
    std::atomic<int> leastWantedLog{lkffi::LOG_TRACE};
    std::mutex capturesMutex;
    std::map<std::uint64_t, std::string> captures; ///< samples by the capture's async id
};

Host* g_host = nullptr;

void releaseCapture(std::uint64_t asyncId) {
    std::string samples;
    std::lock_guard lock(g_host->capturesMutex);
    if (const auto it = g_host->captures.find(asyncId); it != g_host->captures.end()) {
        samples.swap(it->second);
        g_host->captures.erase(it);
    }
}

// The library's callback, on its own threads.
void onLibraryEvent(const std::uint8_t* data, std::size_t length) {
    thread_local lkffi::FfiEvent event;
    if (!event.ParseFromArray(data, static_cast<int>(length)))
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    switch (event.message_case()) {
    case lkffi::FfiEvent::kCaptureAudioFrame:
        releaseCapture(event.capture_audio_frame().async_id());
        break;
    case lkffi::FfiEvent::kAudioStreamEvent: {
        if (!event.audio_stream_event().has_frame_received())
            break;
        // The frame goes in our own form, its samples copied once, straight from the library's buffer.
        const auto& owned = event.audio_stream_event().frame_received().frame();
        const auto& info = owned.info();
        if (info.data_ptr() != 0 && info.num_channels() >= 1 &&
            info.num_channels() <= host::kMaxSoundChannels &&
            info.samples_per_channel() <= host::kMaxSoundSamplesPerChannel && info.sample_rate() >= 1 &&
            info.sample_rate() <= 384000) {
            host::SoundHeader header;
            header.handle = event.audio_stream_event().stream_handle();
            header.sampleRate = info.sample_rate();
            header.numChannels = static_cast<std::uint16_t>(info.num_channels());
            header.samplesPerChannel = info.samples_per_channel();
            const auto count = static_cast<std::size_t>(info.num_channels()) * info.samples_per_channel();
            g_host->outbox->sendFrame(
                header.handle, host::soundHeaderBytes(header),
                std::string_view(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(info.data_ptr())),
                                 count * sizeof(std::int16_t)));
        }
        g_host->library.dropHandle(owned.handle().id());
        return;
    }
    case lkffi::FfiEvent::kLogs: {
        const int least = g_host->leastWantedLog.load();
        auto* records = event.mutable_logs()->mutable_records();
        const auto before = records->size();
        for (int i = records->size() - 1; i >= 0; --i)
            if (static_cast<int>(records->Get(i).level()) > least)
                records->DeleteSubrange(i, 1);
        if (records->empty())
            return;
        if (records->size() != before) {
            g_host->outbox->send(host::Kind::Event, 0, event.SerializeAsString());
            return;
        }
        break;
    }
    default:
        break;
    }
    g_host->outbox->send(host::Kind::Event, 0, bytes);
}

void answer(std::uint64_t id, const std::string& request) {
    const std::uint8_t* response = nullptr;
    std::size_t responseLength = 0;
    const auto handle = g_host->library.request(reinterpret_cast<const std::uint8_t*>(request.data()),
                                                request.size(), &response, &responseLength);
    std::string body(sizeof handle, '\0');
    std::memcpy(body.data(), &handle, sizeof handle);
    if (handle != 0) {
        if (response && responseLength > 0)
            body.append(reinterpret_cast<const char*>(response), responseLength);
        g_host->library.dropHandle(handle);
    }
    g_host->outbox->send(host::Kind::Answer, id, body);
}

// The program answered the capture itself and went on: a refusal comes back as the library's
// own word on the frame would.
void refuseCapture(std::uint64_t asyncId) {
    lkffi::FfiEvent refused;
    refused.mutable_capture_audio_frame()->set_async_id(asyncId);
    refused.mutable_capture_audio_frame()->set_error("LiveKit refused the frame");
    g_host->outbox->send(host::Kind::Event, 0, refused.SerializeAsString());
}

// A capture's samples are kept here until the library's word on the frame. Run in order, on the
// reader: the microphone's frames must reach the library in the order they were taken.
void capture(std::string_view body) {
    const auto sound = host::readSound(body);
    if (!sound)
        return;
    const auto asyncId = sound->header.asyncId;
    std::uint64_t pointer = 0;
    {
        std::lock_guard lock(g_host->capturesMutex);
        auto& kept = g_host->captures[asyncId];
        kept.assign(reinterpret_cast<const char*>(sound->samples), sound->count * sizeof(std::int16_t));
        pointer = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(kept.data()));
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
    const auto handle = g_host->library.request(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                                encoded.size(), &response, &responseLength);
    if (handle == 0) {
        releaseCapture(asyncId);
        refuseCapture(asyncId);
        return;
    }
    g_host->library.dropHandle(handle);
}

[[noreturn]] void finish(bool initialized) {
    // Leaving rooms may wait on a server that doesn't answer; the process ends regardless.
    NamedThread limit("host-limit", [] {
        std::this_thread::sleep_for(kDisposeLimit);
        std::_Exit(0);
    });
    if (initialized)
        g_host->library.dispose();
    // The library's threads and statics go with the process, never through its destructors.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--fd") == 0)
            fd = std::atoi(argv[i + 1]);
    if (fd < 0) {
        std::fprintf(stderr, "usage: sonvela-livekit-host --fd N\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    setCurrentThreadName("livekit-host");

    static Outbox outbox(fd);
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("host", std::make_shared<OutboxSink>(outbox)));
    spdlog::set_level(spdlog::level::info);

    static Host state;
    g_host = &state;
    state.outbox = &outbox;
    auto loaded = loadLiveKitLibraryBesideProgram();
    if (!loaded) {
        outbox.send(host::Kind::Failed, 0, loaded.error().code + "\n" + loaded.error().message);
        outbox.flush();
        std::_Exit(1);
    }
    state.library = loaded.value();
    outbox.send(host::Kind::Loaded, 0, {});

    static Workers workers;
    bool initialized = false;
    host::Reader reader(fd);
    while (auto message = reader.next()) {
        switch (message->kind) {
        case host::Kind::Initialize: {
            // Capture flag, least wanted log level, then the SDK's name and version, each ended by 0.
            const auto body = message->body;
            if (body.size() < 2 || initialized)
                break;
            state.leastWantedLog.store(static_cast<std::int8_t>(body[1]));
            const auto names = body.substr(2);
            const auto split = names.find('\0');
            const std::string sdk(names.substr(0, split));
            const std::string version(split == std::string_view::npos ? std::string_view()
                                                                      : names.substr(split + 1));
            state.library.initialize(&onLibraryEvent, body[0] != 0, sdk.c_str(), version.c_str());
            initialized = true;
            break;
        }
        case host::Kind::Request:
            workers.post([id = message->id, request = std::string(message->body)] { answer(id, request); });
            break;
        case host::Kind::Capture:
            capture(message->body);
            break;
        case host::Kind::Drop:
            workers.post([handle = message->id] { g_host->library.dropHandle(handle); });
            break;
        case host::Kind::Dispose:
            finish(initialized);
        default:
            break;
        }
    }
    // The program is gone.
    finish(initialized);
}
