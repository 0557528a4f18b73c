#include "platform/audio/server_watch.h"

#include "core/named_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace sonvela::audio {

/// The subscribers and the thread that tells them; whichever goes last, a handle or the process's
/// statics, lets them go. `calling` is held while callbacks run, so a handle that goes waits only
/// for a callback already under way, never for the server.
struct ServerWatch::Handle::Shared {
    std::mutex calling;
    std::mutex lock; ///< taken after `calling` where both are
    std::map<unsigned long, ServerWatch::Changed> changed;
    unsigned long nextId = 1;
    int stopFd = -1;
    NamedThread thread;

    void tellAll() {
        std::lock_guard held(calling);
        std::map<unsigned long, ServerWatch::Changed> now;
        {
            std::lock_guard guard(lock);
            now = changed;
        }
        for (auto& [id, tell] : now)
            tell();
    }

    /// The watch's thread: the socket's folder, until `stop` is written.
    void run(int stop, const std::string& socket) {
        const std::filesystem::path path(socket);
        const std::string name = path.filename().string();
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const bool watching = fd >= 0 && !name.empty() &&
                              inotify_add_watch(fd, path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
        for (;;) {
            pollfd fds[2] = {{stop, POLLIN, 0}, {watching ? fd : -1, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            if (!(fds[1].revents & POLLIN))
                continue;
            alignas(inotify_event) char buffer[4096];
            bool made = false;
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    made = made || (event->len > 0 && name == event->name);
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (made)
                tellAll();
        }
        if (fd >= 0)
            close(fd);
    }
};

namespace {

const std::shared_ptr<ServerWatch::Handle::Shared>& watchShared() {
    static const auto shared = std::make_shared<ServerWatch::Handle::Shared>();
    return shared;
}

} // namespace

std::string ServerWatch::socketPath() {
    // As libpulse looks: the server named for the process, then the runtime folder.
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        std::string first(server);
        first = first.substr(0, first.find(' '));
        if (first.rfind("unix:", 0) == 0)
            return first.substr(5);
        return first.front() == '/' ? first : std::string();
    }
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
        return std::string(runtime) + "/native";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/pulse/native";
    return {};
}

std::unique_ptr<ServerWatch::Handle> ServerWatch::watch(Changed changed) {
    std::shared_ptr<Handle::Shared> shared = watchShared();
    Handle::Shared& w = *shared;
    std::lock_guard guard(w.lock);
    const unsigned long id = w.nextId++;
    w.changed.emplace(id, std::move(changed));
    if (w.changed.size() == 1) {
        w.stopFd = eventfd(0, EFD_CLOEXEC);
        if (w.stopFd >= 0)
            w.thread = NamedThread("sound-watch",
                                   [&w, stop = w.stopFd, socket = socketPath()] { w.run(stop, socket); });
    }
    return std::unique_ptr<Handle>(new Handle(std::move(shared), id));
}

ServerWatch::Handle::~Handle() {
    Shared& w = *m_shared;
    NamedThread ending;
    int stopFd = -1;
    {
        std::lock_guard held(w.calling);
        std::lock_guard guard(w.lock);
        w.changed.erase(m_id);
        if (w.changed.empty()) {
            ending = std::move(w.thread);
            stopFd = std::exchange(w.stopFd, -1);
        }
    }
    if (stopFd >= 0) {
        const uint64_t one = 1;
        (void)!write(stopFd, &one, sizeof one);
        ending.join(); // it only polls: it ends as soon as it reads the stop
        close(stopFd);
    }
}

} // namespace sonvela::audio
