#include "fakeservice/answer_faults.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace sonvela::fakeservice {

namespace {

std::string addressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// The socket of this process whose ends are the request's: the server thread that runs the
// request owns it, so it is neither closed nor reused while it is looked for.
int socketOf(const httplib::Request& req) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds))
            continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            local.sin_family != AF_INET || peer.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port &&
            addressText(peer) == req.remote_addr) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(fds);
    return found;
}

} // namespace

bool isApiChange(const std::string& method, const std::string& path) {
    return method != "GET" && method != "HEAD" && path.rfind("/dev/", 0) != 0 &&
           path.rfind("/storage/", 0) != 0;
}

void LateAnswers::hold(std::chrono::milliseconds wait, std::string path) {
    std::lock_guard lock(m_mutex);
    m_wait = wait;
    m_path = std::move(path);
}

std::chrono::milliseconds LateAnswers::waitFor(const std::string& method, const std::string& path) const {
    if (!isApiChange(method, path))
        return std::chrono::milliseconds(0);
    std::lock_guard lock(m_mutex);
    return m_path.empty() || m_path == path ? m_wait : std::chrono::milliseconds(0);
}

void LostAnswers::arm(Fault fault, int count, std::string path) {
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_left = count;
    m_path = std::move(path);
}

std::optional<LostAnswers::Fault> LostAnswers::take(const std::string& method, const std::string& path,
                                                    int status) {
    if (method == "GET" || method == "HEAD" || path.rfind("/dev/", 0) == 0 ||
        path.rfind("/storage/", 0) == 0 || status < 200 || status > 299)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_left <= 0 || (!m_path.empty() && path != m_path))
        return std::nullopt;
    --m_left;
    return m_fault;
}

int LostAnswers::left() const {
    std::lock_guard lock(m_mutex);
    return m_left;
}

void answerAsGatewayTimeout(httplib::Response& res) {
    // The route's answer is already measured here: its body, type and length all give way.
    res.status = 504;
    res.body =
        "<html><head><title>504 Gateway Time-out</title></head><body><h1>504 Gateway Time-out</h1></body>"
        "</html>\n";
    res.headers.erase("Content-Type");
    res.headers.erase("Content-Length");
    res.set_header("Content-Type", "text/html");
    res.set_header("Content-Length", std::to_string(res.body.size()));
}

bool resetConnection(const httplib::Request& req) {
    const int fd = socketOf(req);
    if (fd < 0)
        return false;
    // Closing with a zero linger sends a reset. The number is handed over to /dev/null at once, so
    // the server's write of the answer fails on it (no SIGPIPE) and its own close closes that.
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0)
        return false;
    const bool replaced = dup2(nothing, fd) == fd;
    close(nothing);
    return replaced;
}

} // namespace sonvela::fakeservice
