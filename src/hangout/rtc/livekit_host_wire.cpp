#include "hangout/rtc/livekit_host_wire.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace sonvela::rtc::host {
namespace {

struct WireHeader {
    std::uint32_t length;
    Kind kind;
    std::uint8_t unused[3];
    std::uint64_t id;
};
static_assert(sizeof(WireHeader) == 16);

bool readExactly(int fd, void* into, std::size_t length) {
    auto* at = static_cast<char*>(into);
    while (length > 0) {
        const auto got = ::recv(fd, at, length, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool writeMessage(int fd, Kind kind, std::uint64_t id, std::string_view first, std::string_view second,
                  std::string_view third) {
    const std::size_t total = first.size() + second.size() + third.size();
    if (total > kMaxBody)
        return false;
    WireHeader header{static_cast<std::uint32_t>(total), kind, {0, 0, 0}, id};
    iovec parts[4] = {{&header, sizeof header},
                      {const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()},
                      {const_cast<char*>(third.data()), third.size()}};
    iovec* next = parts;
    int left = 4;
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(left);
        // The other side may be gone: that is an answer here, never a signal.
        auto sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return false;
        while (left > 0 && static_cast<std::size_t>(sent) >= next->iov_len) {
            sent -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= static_cast<std::size_t>(sent);
        }
    }
    return true;
}

std::optional<Message> readMessage(int fd) {
    WireHeader header{};
    if (!readExactly(fd, &header, sizeof header) || header.length > kMaxBody)
        return std::nullopt;
    Message message;
    message.kind = header.kind;
    message.id = header.id;
    message.body.resize(header.length);
    if (header.length > 0 && !readExactly(fd, message.body.data(), header.length))
        return std::nullopt;
    return message;
}

std::string lengthPrefix(std::size_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

bool splitPrefixed(std::string_view body, std::string_view& first, std::string_view& rest) {
    std::uint32_t length = 0;
    if (body.size() < sizeof length)
        return false;
    std::memcpy(&length, body.data(), sizeof length);
    if (body.size() - sizeof length < length)
        return false;
    first = body.substr(sizeof length, length);
    rest = body.substr(sizeof length + length);
    return true;
}

} // namespace sonvela::rtc::host
