#pragma once
// The messages between the program and its LiveKit host (the process that runs the library, see
// livekit_host.h), over one stream socket: a fixed header, then the body.
//
// To the host: Initialize (capture logs, the least severe library log level still wanted, the
// SDK's name and version), Request (an encoded request, answered by an Answer of the same id),
// Capture (a capture request and the samples its buffer points at; not answered, a refusal comes
// as the library's word on the frame), Drop (a handle), Dispose.
// From the host: Loaded or Failed (once, after loading the library), Answer (the request's handle
// and its encoded answer; the host has dropped the handle itself), Event (an encoded event), Frame
// (an audio stream's frame event and the samples it points at; the frame's handle, the id, is
// dropped already), Log (a line of the host's own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::rtc::host {

enum class Kind : std::uint8_t {
    Initialize = 1,
    Request = 2,
    Capture = 3,
    Drop = 4,
    Dispose = 5,
    Loaded = 20,
    Failed = 21,
    Answer = 22,
    Event = 23,
    Frame = 24,
    Log = 25,
};

struct Message {
    Kind kind = Kind::Event;
    std::uint64_t id = 0;
    std::string body;
};

/// The longest body either side takes: a room's whole state on joining fits many times over.
constexpr std::uint32_t kMaxBody = 64u << 20;

/// Writes one message whole, its body the parts one after the other. False when the other side
/// is gone. Not safe for two writers at once: each side writes from one thread or under a lock.
bool writeMessage(int fd, Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {},
                  std::string_view third = {});
/// One message framed whole, to be written later with others.
std::string framed(Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {});
/// Writes framed messages one after the other, in as few calls as it takes.
bool writeFramed(int fd, const std::vector<std::string>& messages);

/// Reads the messages of a stream, as many at a time as have come.
class Reader {
public:
    explicit Reader(int fd) : m_fd(fd) {}
    /// The next message; nothing at the end of the stream or on one that can't be read.
    std::optional<Message> next();

private:
    int m_fd;
    std::string m_buffer;
    std::size_t m_at = 0;
};

/// A length and then the bytes, for bodies of two parts (a request, then its samples).
std::string lengthPrefix(std::size_t length);
/// Splits such a body; false when it isn't one.
bool splitPrefixed(std::string_view body, std::string_view& first, std::string_view& rest);

} // namespace sonvela::rtc::host
