#include "hangout/rtc/livekit_host_wire.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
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

// Most messages are a frame of sound or less: one read takes many of them.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMostParts = 64;

bool writeParts(int fd, iovec* next, int left) {
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(std::min(left, kMostParts));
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
    return writeParts(fd, parts, 4);
}

std::string framed(Kind kind, std::uint64_t id, std::string_view first, std::string_view second) {
    const std::size_t total = first.size() + second.size();
    WireHeader header{
        static_cast<std::uint32_t>(std::min<std::size_t>(total, kMaxBody)), kind, {0, 0, 0}, id};
    std::string out;
    out.reserve(sizeof header + total);
    out.append(reinterpret_cast<const char*>(&header), sizeof header);
    out.append(first).append(second);
    return out;
}

bool writeFramed(int fd, const std::vector<std::string>& messages) {
    std::vector<iovec> parts;
    parts.reserve(messages.size());
    for (const auto& message : messages)
        parts.push_back({const_cast<char*>(message.data()), message.size()});
    return writeParts(fd, parts.data(), static_cast<int>(parts.size()));
}

std::optional<Message> Reader::next() {
    for (;;) {
        const std::size_t held = m_buffer.size() - m_at;
        if (held >= sizeof(WireHeader)) {
            WireHeader header{};
            std::memcpy(&header, m_buffer.data() + m_at, sizeof header);
            if (header.length > kMaxBody)
                return std::nullopt;
            if (held >= sizeof header + header.length) {
                Message message;
                message.kind = header.kind;
                message.id = header.id;
                message.body.assign(m_buffer, m_at + sizeof header, header.length);
                m_at += sizeof header + header.length;
                return message;
            }
        }
        // What is left of a message moves to the front, and the next read goes behind it.
        m_buffer.erase(0, m_at);
        m_at = 0;
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        auto got = ::recv(m_fd, m_buffer.data() + had, kReadChunk, 0);
        while (got < 0 && errno == EINTR)
            got = ::recv(m_fd, m_buffer.data() + had, kReadChunk, 0);
        m_buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0)
            return std::nullopt;
    }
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
