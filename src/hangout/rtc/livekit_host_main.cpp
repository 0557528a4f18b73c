// sonvela-livekit-host: runs the LiveKit library for the program, in a process of its own, while
// the program has a room. The library keeps its WebRTC factory and its threads (among them an
// audio device that ticks every 10 ms) for as long as its process lives, whatever is disposed of;
// the program ends this process once its last room has closed, so nothing of the room runs on.
//
//   sonvela-livekit-host --fd N
//
// N is the program's end of a stream socket (livekit_host_wire.h). The library and its Node-API
// companion are loaded from this program's folder. What the program sends is served as
// livekit_host_serve.h says: requests on a few threads of the host's own, as the program's threads
// would run them; the microphone's captures, which the program doesn't wait for, in order as they
// are read. What the library sends back through its callback is queued and written by one thread,
// whatever has queued up at once, so the library's threads never wait on the socket, and the
// frames of a tick of the library's playout go in one write (livekit_host_outbox.h). Samples travel with their messages, in our own form rather than
// the library's: a capture's are kept here until the library's word on it, a received frame's are
// copied out once, into its message, and the frame let go at once.
// At Dispose, or when the program is gone, the library is disposed of (rooms still open are left)
// and the process exits, within 5 s.

#include "core/named_thread.h"
#include "hangout/rtc/livekit_host_outbox.h"
#include "hangout/rtc/livekit_host_serve.h"
#include "hangout/rtc/livekit_host_wire.h"
#include "hangout/rtc/livekit_library.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

[[noreturn]] void finish(const LiveKitFunctions& library, bool initialized) {
    // Leaving rooms may wait on a server that doesn't answer; the process ends regardless.
    NamedThread limit("host-limit", [] {
        std::this_thread::sleep_for(kDisposeLimit);
        std::_Exit(0);
    });
    if (initialized)
        library.dispose();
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

    auto loaded = loadLiveKitLibraryBesideProgram();
    if (!loaded) {
        outbox.send(host::Kind::Failed, 0, loaded.error().code + "\n" + loaded.error().message);
        outbox.flush();
        std::_Exit(1);
    }
    static const LiveKitFunctions library = loaded.value();
    outbox.send(host::Kind::Loaded, 0, {});

    static Workers workers;
    // Until the program says Dispose, or is gone.
    const bool initialized =
        host::serve(fd, library, outbox, [](std::function<void()> job) { workers.post(std::move(job)); });
    finish(library, initialized);
}
