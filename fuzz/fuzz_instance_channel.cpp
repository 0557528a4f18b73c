// Feeds arbitrary bytes to the instance channel's reader as a second start's words on its socket,
// in the pieces the first byte cuts them into.
#include "fuzz_support.h"

#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sonvela::fuzz::Input input(data, size);
    const std::size_t piece = 1 + input.choice() % 8;
    const auto words = input.rest();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // Every piece is written before the read, as far as the socket's buffer takes them.
    std::size_t sent = 0;
    while (sent < words.size()) {
        const auto n = ::send(pair[1], words.data() + sent, std::min(piece, words.size() - sent),
                              MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);
    const bool shows = sonvela::platform::readShowRequest(pair[0], std::chrono::milliseconds(50));
    if (shows != words.substr(0, sent).starts_with("show\n"))
        __builtin_trap();
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
