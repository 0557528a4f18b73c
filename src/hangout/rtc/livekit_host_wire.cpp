/*
 * Frames messages for a stream socket and cuts them out of it again. writeWhole lays header, body
 * parts and padding side by side for writeParts, which carries on after a partial send;
 * appendFramed puts the same bytes into a string, which writeFramed can send later with others.
 * Reader does the reverse from one buffer kept between calls, and readSound then checks a sound
 * body before its samples are used in place.
 */
#include "hangout/rtc/livekit_host_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sonvela::rtc::host {
namespace {

// Sent and read as raw memory, so the field order, the sizes and the machine's own byte order are
// the format. The length counts the body alone, without its padding.
struct WireHeader {
    std::uint32_t length;
    Kind kind;
    std::uint8_t unused[3];
    std::uint64_t id;
};
// Sixteen is a multiple of kAlign, so a body behind the header starts on 8 bytes too.
static_assert(sizeof(WireHeader) == 16);

// Every message starts on 8 bytes, so the samples of a Sound are read in place, aligned.
constexpr std::size_t kAlign = 8;
constexpr char kPadding[kAlign] = {};

// Rounds up to a multiple of 8: 13 gives 20 / 8 * 8 = 16, while 0 and 16 stay as they are.
constexpr std::size_t padded(std::size_t length) {
    return (length + kAlign - 1) / kAlign * kAlign;
}

// Most messages are a frame of sound or less: one read takes many of them.
constexpr std::size_t kReadChunk = 64 * 1024;
// The system limits how many parts one sendmsg takes; a longer list goes out over several rounds
// of writeParts.
constexpr int kMostParts = 64;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Until the socket takes more or the deadline passes; false once it passed.
bool waitWritable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounded up, so 0.4 ms left still waits 1 ms instead of counting as a deadline passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        // Also reached when poll reports an error or a hang-up; the next sendmsg then fails and
        // tells it.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Uses up the caller's array as it goes: entries are stepped over or shortened in place. After a
// false, some of the bytes may have gone already.
bool writeParts(int fd, iovec* next, int left, Deadline deadline = std::nullopt) {
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(std::min(left, kMostParts));
        // The other side may be gone: that is an answer here, never a signal.
        auto sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (sent < 0 && errno == EINTR)
            continue;
        // Only a write with a deadline waits for room here. Without one the same errors end the
        // write, so the socket has to be a blocking one.
        if (sent < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(fd, *deadline))
                return false;
            continue;
        }
        if (sent < 0)
            return false;
        // Parts of 16, 5, 0, 0 and 3 bytes with 18 sent: the header is done, 2 remain, and the
        // second part goes on 2 bytes in with 3 left. Empty parts are stepped over here as well,
        // since 0 >= 0.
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

bool writeWhole(Deadline deadline, int fd, Kind kind, std::uint64_t id, std::string_view first,
                std::string_view second, std::string_view third) {
    const std::size_t total = first.size() + second.size() + third.size();
    // Checked before anything is sent, so a body over the limit leaves the stream whole. The limit
    // also keeps the total within the header's 32 bits.
    if (total > kMaxBody)
        return false;
    WireHeader header{static_cast<std::uint32_t>(total), kind, {0, 0, 0}, id};
    iovec parts[5] = {{&header, sizeof header},
                      {const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()},
                      {const_cast<char*>(third.data()), third.size()},
                      {const_cast<char*>(kPadding), padded(total) - total}};
    return writeParts(fd, parts, 5, deadline);
}

} // namespace

bool writeMessage(int fd, Kind kind, std::uint64_t id, std::string_view first, std::string_view second,
                  std::string_view third) {
    return writeWhole(std::nullopt, fd, kind, id, first, second, third);
}

bool writeMessageBy(std::chrono::steady_clock::time_point deadline, int fd, Kind kind, std::uint64_t id,
                    std::string_view first, std::string_view second, std::string_view third) {
    return writeWhole(deadline, fd, kind, id, first, second, third);
}

bool appendFramed(std::string& out, Kind kind, std::uint64_t id, std::string_view first,
                  std::string_view second) {
    const std::size_t total = first.size() + second.size();
    if (total > kMaxBody)
        return false;
    WireHeader header{static_cast<std::uint32_t>(total), kind, {0, 0, 0}, id};
    const std::size_t end = out.size() + sizeof header + padded(total);
    // At least doubles the room, so many small messages in a row don't each copy the whole string:
    // with capacity 100 and 120 needed, 200 is reserved.
    if (out.capacity() < end)
        out.reserve(std::max(end, 2 * out.capacity()));
    out.append(reinterpret_cast<const char*>(&header), sizeof header).append(first).append(second);
    out.resize(end, '\0');
    return true;
}

std::string framed(Kind kind, std::uint64_t id, std::string_view first, std::string_view second) {
    std::string out;
    appendFramed(out, kind, id, first, second);
    return out;
}

// The parts only point into the strings, which must stay unchanged until this returns. An empty
// string adds no bytes.
bool writeFramed(int fd, const std::vector<std::string>& messages) {
    std::vector<iovec> parts;
    parts.reserve(messages.size());
    for (const auto& message : messages)
        parts.push_back({const_cast<char*>(message.data()), message.size()});
    return writeParts(fd, parts.data(), static_cast<int>(parts.size()));
}

Reader::Reader(int fd) : m_fd(fd), m_buffer(2 * kReadChunk) {}

// Serves what is already in the buffer and reads only when no whole message is there. A message
// cut short by the end of the stream is not given out, and an overlong one is not stepped over, so
// later calls stop at it again.
std::optional<Message> Reader::next() {
    for (;;) {
        const std::size_t held = m_end - m_at;
        std::size_t wanted = sizeof(WireHeader);
        if (held >= sizeof(WireHeader)) {
            WireHeader header{};
            std::memcpy(&header, m_buffer.data() + m_at, sizeof header);
            if (header.length > kMaxBody)
                return std::nullopt;
            // The padding must have come too: a body of 5 bytes takes 16 + 8 = 24. That keeps m_at
            // on a multiple of 8.
            wanted = sizeof header + padded(header.length);
            if (held >= wanted) {
                Message message{header.kind, header.id,
                                std::string_view(m_buffer.data() + m_at + sizeof header, header.length)};
                m_at += wanted;
                return message;
            }
        }
        // What is left of a message moves to the front, and the next read goes behind it; the
        // buffer grows only for a message longer than it.
        if (m_at > 0) {
            // Overwrites the bodies handed out earlier.
            std::memmove(m_buffer.data(), m_buffer.data() + m_at, held);
            m_at = 0;
            m_end = held;
        }
        // Keeps a full chunk free behind m_end: with 70000 bytes held, the buffer grows from
        // 131072 to 135536.
        if (m_buffer.size() < std::max(wanted, m_end + kReadChunk))
            m_buffer.resize(std::max(wanted, m_end + kReadChunk));
        auto got = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        while (got < 0 && errno == EINTR)
            got = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        if (got <= 0)
            return std::nullopt;
        m_end += static_cast<std::size_t>(got);
    }
}

// Borrows the header, which must outlive the write.
std::string_view soundHeaderBytes(const SoundHeader& header) {
    return {reinterpret_cast<const char*>(&header), sizeof header};
}

std::optional<Sound> readSound(std::string_view body) {
    Sound sound;
    if (body.size() < sizeof sound.header)
        return std::nullopt;
    std::memcpy(&sound.header, body.data(), sizeof sound.header);
    const auto& h = sound.header;
    if (h.numChannels < 1 || h.numChannels > kMaxSoundChannels ||
        h.samplesPerChannel > kMaxSoundSamplesPerChannel || h.sampleRate < kMinSoundRate ||
        h.sampleRate > kMaxSoundRate)
        return std::nullopt;
    // Two channels of 480 samples make 960, so the body must be exactly 32 + 1920 = 1952 bytes.
    // Zero samples per channel pass, with the header alone.
    sound.count = static_cast<std::size_t>(h.numChannels) * h.samplesPerChannel;
    if (body.size() - sizeof sound.header != sound.count * sizeof(std::int16_t))
        return std::nullopt;
    // The reader keeps every message on 8 bytes, and the header is 32 long: aligned where it lies.
    sound.samples = reinterpret_cast<const std::int16_t*>(body.data() + sizeof sound.header);
    return sound;
}

} // namespace sonvela::rtc::host
