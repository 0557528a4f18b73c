#pragma once
// Holds loopback ports with listening sockets so a test can see how the callback server copes.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sonvela::test {

class PortHolder {
public:
    PortHolder(int first, int last) {
        for (int port = first; port <= last; ++port) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            // Closed connections of earlier tests may linger on these ports; they do not count.
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // These ports lie in the system's range for outgoing connections, so another test's
            // closed client connection can keep one busy for a minute: busy counts as held.
            const bool bound =
                bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0;
            EXPECT_TRUE(bound || errno == EADDRINUSE) << "port " << port << ": " << std::strerror(errno);
            m_fds.push_back(fd);
        }
    }
    ~PortHolder() {
        for (int fd : m_fds)
            close(fd);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

private:
    std::vector<int> m_fds;
};

} // namespace sonvela::test
