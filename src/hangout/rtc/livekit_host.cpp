#include "hangout/rtc/livekit_host.h"

#include "core/named_thread.h"
#include "hangout/rtc/livekit_host_wire.h"
#include "hangout/rtc/process.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace sonvela::rtc {
namespace {

constexpr const char* kHostName = "sonvela-livekit-host";
// The host's end of the socket, as it is told.
constexpr int kHostFd = 3;
// The library answers every request at once (what takes time comes later, through the callback):
// a host that takes this long to take or answer one is hung, and is ended.
constexpr auto kRequestWait = std::chrono::seconds(10);
// What the program's log takes of one line of the host's.
constexpr std::size_t kLogLineLimit = 4096;

std::atomic<int> g_hostsRunning{0};

class HostProcess : public std::enable_shared_from_this<HostProcess> {
public:
    enum class State { Loading, Loaded, Failed, Ended };

    /// Null, with the reason logged, when the process didn't start.
    static std::shared_ptr<HostProcess> spawn(const std::filesystem::path& program) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            spdlog::warn("hangout: no socket for the LiveKit host: {}", std::strerror(errno));
            return nullptr;
        }
        // dup2 onto the same number would keep the close-on-exec flag.
        if (ends[1] == kHostFd) {
            const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kHostFd + 1);
            ::close(ends[1]);
            ends[1] = moved;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], kHostFd);
        posix_spawn_file_actions_addclosefrom_np(&actions, kHostFd + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        const std::string path = program.string();
        const std::string fdText = std::to_string(kHostFd);
        std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>("--fd"),
                                const_cast<char*>(fdText.c_str()), nullptr};
        pid_t pid = 0;
        const int failed = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (failed != 0) {
            ::close(ends[0]);
            spdlog::warn("hangout: the LiveKit host didn't start: {}", std::strerror(failed));
            return nullptr;
        }
        auto host = std::make_shared<HostProcess>(ends[0], pid, kRequestWait);
        g_hostsRunning.fetch_add(1);
        host->startReader();
        return host;
    }

    /// A host at the other end of `fd` that is no process of ours: nothing is reaped or killed.
    static std::shared_ptr<HostProcess> attach(int fd, std::chrono::milliseconds requestWait) {
        auto host = std::make_shared<HostProcess>(fd, 0, requestWait);
        g_hostsRunning.fetch_add(1);
        host->startReader();
        return host;
    }

    HostProcess(int fd, pid_t pid, std::chrono::milliseconds requestWait)
        : m_fd(fd), m_pid(pid), m_requestWait(requestWait) {}
    ~HostProcess() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    /// Until the library loaded, failed or the deadline passed; the failure's Error, if any.
    std::optional<Error> waitLoaded(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, deadline, [this] { return m_state != State::Loading; });
        if (m_failure)
            return m_failure;
        switch (m_state) {
        case State::Loaded:
            return std::nullopt;
        case State::Loading:
            spdlog::warn("hangout: the LiveKit host didn't load the library in time");
            return liveKitUnloadable();
        case State::Failed:
        case State::Ended:
            break;
        }
        spdlog::warn("hangout: the LiveKit host ended while it loaded the library");
        return liveKitUnloadable();
    }

    bool usable() {
        std::lock_guard lock(m_mutex);
        return !m_disposed && (m_state == State::Loading || m_state == State::Loaded);
    }
    bool initialized() {
        std::lock_guard lock(m_mutex);
        return m_initialized;
    }

    void takeFrames(LiveKitFunctions::FrameCallback callback) {
        std::lock_guard delivery(m_deliveryMutex);
        m_frameCallback = callback;
    }

    void initialize(LiveKitFunctions::EventCallback callback, bool captureLogs, const char* sdk,
                    const char* version) {
        {
            std::lock_guard delivery(m_deliveryMutex);
            m_callback = callback;
        }
        {
            std::lock_guard lock(m_mutex);
            m_initialized = true;
        }
        // The least severe of the library's levels the layer still logs: the rest stays in the host.
        int least = -1;
        const LogLevel ours[] = {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug,
                                 LogLevel::Trace};
        for (int level = 0; level < 5; ++level)
            if (logs(ours[level]))
                least = level;
        std::string body;
        body.push_back(captureLogs ? 1 : 0);
        body.push_back(static_cast<char>(static_cast<std::int8_t>(least)));
        body.append(sdk ? sdk : "").push_back('\0');
        body.append(version ? version : "");
        write(host::Kind::Initialize, 0, body);
    }

    std::uint64_t request(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                          std::size_t* responseLength) {
        // A capture's buffer points into this process: captures go through capture() instead.
        thread_local lkffi::FfiRequest decoded;
        if (!decoded.ParseFromArray(data, static_cast<int>(length)) || decoded.has_capture_audio_frame())
            return 0;
        const std::string_view bytes(reinterpret_cast<const char*>(data), length);
        Waiting waiting;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_state == State::Ended || m_state == State::Failed)
                return 0;
            id = m_nextId++;
            m_waiting[id] = &waiting;
        }
        const auto deadline = std::chrono::steady_clock::now() + m_requestWait;
        const bool sent = write(host::Kind::Request, id, bytes);
        std::unique_lock lock(m_mutex);
        if (!sent)
            waiting.done = true;
        const bool answered = m_changed.wait_until(lock, deadline, [&] { return waiting.done; });
        m_waiting.erase(id);
        if (!answered) {
            lock.unlock();
            spdlog::warn("hangout: the LiveKit host didn't answer a request within {} ms; it is ended",
                         m_requestWait.count());
            end();
            return 0;
        }
        if (waiting.handle == 0)
            return 0;
        // The answer's bytes belong to the asking thread, which reads them before it asks again: the
        // handle is the host's word, and a host that gives one twice, or a drop of another thread,
        // must not free what a caller is still reading.
        thread_local std::string answer;
        answer = std::move(waiting.body);
        m_answers.insert(waiting.handle);
        *response = reinterpret_cast<const std::uint8_t*>(answer.data());
        *responseLength = answer.size();
        return waiting.handle;
    }

    bool drop(std::uint64_t handle) {
        {
            std::lock_guard lock(m_mutex);
            // Answers were let go of in the host already.
            if (const auto it = m_answers.find(handle); it != m_answers.end()) {
                m_answers.erase(it);
                return true;
            }
            if (m_state == State::Ended)
                return false;
        }
        return write(host::Kind::Drop, handle, {});
    }

    // The microphone's pump doesn't wait for the host: the samples go with the capture, and the
    // library's word on the frame comes as it would, through the callback.
    bool capture(std::uint64_t sourceHandle, std::uint64_t asyncId, const std::int16_t* samples,
                 int sampleRate, int numChannels, int samplesPerChannel) {
        if (!samples || numChannels < 1 || numChannels > static_cast<int>(host::kMaxSoundChannels) ||
            samplesPerChannel < 0 || samplesPerChannel > static_cast<int>(host::kMaxSoundSamplesPerChannel) ||
            sampleRate < 1)
            return false;
        {
            std::lock_guard lock(m_mutex);
            if (m_state == State::Ended || m_state == State::Failed)
                return false;
        }
        host::SoundHeader header;
        header.handle = sourceHandle;
        header.asyncId = asyncId;
        header.sampleRate = static_cast<std::uint32_t>(sampleRate);
        header.numChannels = static_cast<std::uint16_t>(numChannels);
        header.samplesPerChannel = static_cast<std::uint32_t>(samplesPerChannel);
        const std::string_view bytes(reinterpret_cast<const char*>(samples),
                                     static_cast<std::size_t>(numChannels) * samplesPerChannel *
                                         sizeof(std::int16_t));
        return write(host::Kind::Capture, 0, host::soundHeaderBytes(header), bytes);
    }

    /// No callback once this returns; the host leaves what is left and exits by itself.
    void dispose() {
        if (std::this_thread::get_id() == m_readerId.load()) {
            m_callback = nullptr; // the delivery in progress is this call's own
            m_frameCallback = nullptr;
        } else {
            std::lock_guard delivery(m_deliveryMutex);
            m_callback = nullptr;
            m_frameCallback = nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            m_disposed = true;
        }
        write(host::Kind::Dispose, 0, {});
    }

private:
    struct Waiting {
        bool done = false;
        std::uint64_t handle = 0;
        std::string body;
    };

    // A host that doesn't take a message in time is hung; and once a message went only in part,
    // the stream can't be read any more. Either way the host is ended.
    bool write(host::Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {},
               std::string_view third = {}) {
        const auto deadline = std::chrono::steady_clock::now() + m_requestWait;
        bool timedOut = false;
        {
            std::lock_guard lock(m_writeMutex);
            if (m_fd < 0)
                return false;
            if (host::writeMessageBy(deadline, m_fd, kind, id, first, second, third))
                return true;
            timedOut = std::chrono::steady_clock::now() >= deadline;
        }
        if (timedOut) {
            spdlog::warn("hangout: the LiveKit host didn't take a message within {} ms; it is ended",
                         m_requestWait.count());
            end();
        }
        return false;
    }

    // Its end comes through the reader, as any other end of the host: the link closes there.
    void end() {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        std::lock_guard lock(m_writeMutex);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    }

    void startReader() {
        // The reader holds its own share of the host and ends once the host has been reaped.
        NamedThread reader("livekit-link", [host = shared_from_this()] { host->run(); });
        m_readerId.store(reader.id());
        reader.detach();
    }

    void deliver(std::string_view bytes) {
        std::lock_guard delivery(m_deliveryMutex);
        if (m_callback)
            m_callback(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }

    // A frame's samples are lent to the callback where the reader holds them.
    void deliverFrame(std::string_view body) {
        const auto sound = host::readSound(body);
        if (!sound)
            return;
        std::lock_guard delivery(m_deliveryMutex);
        if (m_frameCallback)
            m_frameCallback(sound->header.handle, sound->samples, static_cast<int>(sound->header.sampleRate),
                            sound->header.numChannels, static_cast<int>(sound->header.samplesPerChannel));
    }

    void answer(std::uint64_t id, std::string_view body) {
        std::uint64_t handle = 0;
        if (body.size() >= sizeof handle)
            std::memcpy(&handle, body.data(), sizeof handle);
        std::lock_guard lock(m_mutex);
        const auto it = m_waiting.find(id);
        if (it == m_waiting.end())
            return;
        it->second->handle = handle;
        it->second->body =
            body.size() > sizeof handle ? std::string(body.substr(sizeof handle)) : std::string();
        it->second->done = true;
        m_changed.notify_all();
    }

    void setState(State state, std::optional<Error> failure = std::nullopt) {
        std::lock_guard lock(m_mutex);
        m_state = state;
        if (failure)
            m_failure = *failure;
        if (state == State::Ended)
            for (auto& [id, waiting] : m_waiting)
                waiting->done = true;
        m_changed.notify_all();
    }

    void run() {
        host::Reader reader(m_fd);
        while (auto message = reader.next()) {
            switch (message->kind) {
            case host::Kind::Loaded:
                setState(State::Loaded);
                break;
            case host::Kind::Failed: {
                const auto split = message->body.find('\n');
                const auto code = message->body.substr(0, split);
                setState(State::Failed, code == "livekit_missing" ? liveKitMissing() : liveKitUnloadable());
                break;
            }
            case host::Kind::Answer:
                answer(message->id, message->body);
                break;
            case host::Kind::Event:
                deliver(message->body);
                break;
            case host::Kind::Frame:
                deliverFrame(message->body);
                break;
            case host::Kind::Log:
                // The host's word on its line's level goes no higher than an error.
                spdlog::log(static_cast<spdlog::level::level_enum>(
                                std::min<std::uint64_t>(message->id, spdlog::level::err)),
                            "hangout: LiveKit host: {}", message->body.substr(0, kLogLineLimit));
                break;
            default:
                break;
            }
        }
        bool disposed = false;
        {
            std::lock_guard lock(m_mutex);
            disposed = m_disposed;
        }
        if (!disposed) {
            // Told as the library tells a failure of its own, so its rooms' owner hears of it.
            lkffi::FfiEvent ended;
            ended.mutable_panic()->set_message("the LiveKit host ended before it was told to");
            deliver(ended.SerializeAsString());
        }
        {
            std::lock_guard lock(m_writeMutex);
            ::close(m_fd);
            m_fd = -1;
        }
        setState(State::Ended);
        int status = 0;
        while (m_pid > 0 && ::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        g_hostsRunning.fetch_sub(1);
    }

    int m_fd;
    const pid_t m_pid; ///< 0 for a host that is no process of ours
    const std::chrono::milliseconds m_requestWait;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Loading;
    std::optional<Error> m_failure;
    bool m_initialized = false;
    bool m_disposed = false;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Waiting*> m_waiting;
    std::multiset<std::uint64_t> m_answers; ///< handles of answers given and not yet dropped
    std::mutex m_deliveryMutex;
    LiveKitFunctions::EventCallback m_callback = nullptr;
    LiveKitFunctions::FrameCallback m_frameCallback = nullptr;
    std::atomic<std::thread::id> m_readerId;
};

// The one link of the process: the host program and the host the functions stand for now.
struct HostLink {
    std::mutex mutex;
    std::filesystem::path program;
    std::shared_ptr<HostProcess> current;
    LiveKitFunctions::FrameCallback frameCallback = nullptr; ///< for each host from its initialize on
};

HostLink& hostLink() {
    static HostLink instance;
    return instance;
}

std::shared_ptr<HostProcess> currentHost() {
    std::lock_guard lock(hostLink().mutex);
    return hostLink().current;
}

void linkTakeFrames(LiveKitFunctions::FrameCallback callback) {
    std::lock_guard lock(hostLink().mutex);
    hostLink().frameCallback = callback;
}

void linkInitialize(LiveKitFunctions::EventCallback callback, bool captureLogs, const char* sdk,
                    const char* version) {
    std::shared_ptr<HostProcess> host;
    LiveKitFunctions::FrameCallback frames = nullptr;
    {
        std::lock_guard lock(hostLink().mutex);
        if (!hostLink().current || !hostLink().current->usable() || hostLink().current->initialized())
            hostLink().current = HostProcess::spawn(hostLink().program);
        host = hostLink().current;
        frames = hostLink().frameCallback;
    }
    if (host) {
        host->takeFrames(frames);
        host->initialize(callback, captureLogs, sdk, version);
    }
}

bool linkCapture(std::uint64_t sourceHandle, std::uint64_t asyncId, const std::int16_t* samples,
                 int sampleRate, int numChannels, int samplesPerChannel) {
    const auto host = currentHost();
    return host && host->capture(sourceHandle, asyncId, samples, sampleRate, numChannels, samplesPerChannel);
}

std::uint64_t linkRequest(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                          std::size_t* responseLength) {
    const auto host = currentHost();
    return host ? host->request(data, length, response, responseLength) : 0;
}

bool linkDrop(std::uint64_t handle) {
    const auto host = currentHost();
    return host && host->drop(handle);
}

// A dispose ends the run an initialize began: a host no run has taken yet (one started to show
// the library loads, or attached since) is left for the next initialize.
void linkDispose() {
    std::shared_ptr<HostProcess> host;
    {
        std::lock_guard lock(hostLink().mutex);
        if (hostLink().current && (hostLink().current->initialized() || !hostLink().current->usable()))
            host = std::move(hostLink().current);
    }
    if (host)
        host->dispose();
}

LiveKitFunctions linkFunctions() {
    LiveKitFunctions functions;
    functions.initialize = &linkInitialize;
    functions.request = &linkRequest;
    functions.dropHandle = &linkDrop;
    functions.dispose = &linkDispose;
    functions.takeFrames = &linkTakeFrames;
    functions.capture = &linkCapture;
    return functions;
}

} // namespace

std::filesystem::path liveKitHostIn(const std::filesystem::path& folder) {
    return folder / kHostName;
}

Result<LiveKitFunctions> startLiveKitHost(const std::filesystem::path& folder,
                                          std::chrono::milliseconds loadWait) {
    const auto program = liveKitHostIn(folder);
    std::error_code error;
    for (const auto& file : {program, liveKitLibraryIn(folder), napiInertIn(folder)})
        if (!std::filesystem::is_regular_file(file, error)) {
            spdlog::warn("hangout: no {} for the LiveKit host", file.string());
            return liveKitMissing();
        }
    {
        std::lock_guard lock(hostLink().mutex);
        if (hostLink().current && hostLink().current->usable() && hostLink().program == program)
            return linkFunctions();
    }
    // A host that shows the library loads, kept for the first initialize; one in use stays.
    auto host = HostProcess::spawn(program);
    if (!host)
        return liveKitUnloadable();
    if (auto failed = host->waitLoaded(std::chrono::steady_clock::now() + loadWait)) {
        host->dispose();
        return *failed;
    }
    {
        std::lock_guard lock(hostLink().mutex);
        if (!hostLink().current || !hostLink().current->initialized() || !hostLink().current->usable()) {
            std::swap(hostLink().current, host);
            hostLink().program = program;
        }
    }
    if (host)
        host->dispose(); // the one replaced, or this one when another is in use
    return linkFunctions();
}

LiveKitFunctions attachLiveKitHost(int fd, std::chrono::milliseconds requestWait) {
    auto host = HostProcess::attach(fd, requestWait);
    {
        std::lock_guard lock(hostLink().mutex);
        std::swap(hostLink().current, host);
        hostLink().program.clear();
    }
    if (host)
        host->dispose();
    return linkFunctions();
}

int liveKitHostsRunning() {
    return g_hostsRunning.load();
}

} // namespace sonvela::rtc
