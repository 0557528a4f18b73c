// Feeds arbitrary bytes to the sign-in loopback server as a browser's request on 127.0.0.1: one
// connection per input, its answer read to the end. The server stays up across inputs, as it does
// for the length of a sign-in.
#include "fuzz_support.h"

#include "auth/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonvela::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Ports of their own, so a sign-in of a program running beside the fuzzer is left alone.
    static const auto server = [] {
        auto made =
            std::make_unique<sonvela::auth::LoopbackServer>(sonvela::auth::LoopbackPorts{48390, 48399});
        if (!made->listenOnLoopback())
            __builtin_trap();
        return made;
    }();
    const int fd = connectTo(server->port());
    if (fd < 0)
        return 0;
    timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    (void)::send(fd, data, size, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer[4096];
    while (::recv(fd, answer, sizeof answer, 0) > 0) {
    }
    ::close(fd);
    return 0;
}
