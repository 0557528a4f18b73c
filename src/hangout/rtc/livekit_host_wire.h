#pragma once
// The messages between the program and its LiveKit host (the process that runs the library, see
// livekit_host.h), over one stream socket: a fixed header, then the body, padded to 8 bytes.
//
// To the host: Initialize (capture logs, the least severe library log level still wanted, the
// SDK's name and version), Request (an encoded request, answered by an Answer of the same id),
// Capture (a Sound: the source's handle, the capture's async id, the format and the samples; not
// answered, the library's word on the frame comes as an event), Drop (a handle), Dispose.
// From the host: Loaded or Failed (once, after loading the library), Answer (the request's handle
// and its encoded answer; the host has dropped the handle itself), Event (an encoded event), Frame
// (a Sound: a remote stream's handle, the format and the samples; the library's frame is let go
// of already), Log (a line of the host's own).
//
// Sound travels in a form of our own rather than as the library's messages: neither side encodes
// or decodes anything for a frame, and the samples are read where they lie.

#include <chrono>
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

/// One message as read; the body lies in the reader's buffer, valid until its next read.
struct Message {
    Kind kind = Kind::Event;
    std::uint64_t id = 0;
    std::string_view body;
};

/// The longest body either side takes: a room's whole state on joining fits many times over.
constexpr std::uint32_t kMaxBody = 64u << 20;

/// Writes one message whole, its body the parts one after the other. False when the other side
/// is gone. Not safe for two writers at once: each side writes from one thread or under a lock.
bool writeMessage(int fd, Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {},
                  std::string_view third = {});
/// The same, waiting no later than `deadline` for the other side to take it. False also when the
/// deadline passed, and then a part of the message may have gone: the stream is no longer whole.
bool writeMessageBy(std::chrono::steady_clock::time_point deadline, int fd, Kind kind, std::uint64_t id,
                    std::string_view first, std::string_view second = {}, std::string_view third = {});
/// One message framed whole, to be written later with others; empty for a body over the limit.
std::string framed(Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {});
/// The same, put behind what `out` holds already; false, with nothing put, for a body over the limit.
bool appendFramed(std::string& out, Kind kind, std::uint64_t id, std::string_view first,
                  std::string_view second = {});
/// Writes framed messages one after the other, in as few calls as it takes.
bool writeFramed(int fd, const std::vector<std::string>& messages);

/// Reads the messages of a stream, as many at a time as have come, into one buffer it keeps.
class Reader {
public:
    explicit Reader(int fd);
    /// The next message; nothing at the end of the stream or on one that can't be read.
    std::optional<Message> next();

private:
    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_at = 0;  ///< where the next message begins
    std::size_t m_end = 0; ///< where what was read ends
};

/// What a Sound body begins with; its samples, 16-bit and interleaved, follow it.
struct SoundHeader {
    std::uint64_t handle = 0;  ///< the remote stream's (a Frame), the audio source's (a Capture)
    std::uint64_t asyncId = 0; ///< a Capture's request id; 0 in a Frame
    std::uint32_t sampleRate = 0;
    std::uint16_t numChannels = 0;
    std::uint16_t unused = 0;
    std::uint32_t samplesPerChannel = 0;
    std::uint32_t unused2 = 0;
};
static_assert(sizeof(SoundHeader) == 32);

/// The most a Sound carries: a second of 48 kHz in at most eight channels.
constexpr std::uint32_t kMaxSoundChannels = 8;
constexpr std::uint32_t kMaxSoundSamplesPerChannel = 48000;
/// The rates a Sound may have. The program asks the library for 48 kHz and captures at 48 kHz; a
/// voice has nothing below 8 kHz, and a lower rate would be turned into many outputs per sample.
constexpr std::uint32_t kMinSoundRate = 8000;
constexpr std::uint32_t kMaxSoundRate = 48000;

/// A Sound body as read: its header and its samples, where they lie in the body.
struct Sound {
    SoundHeader header;
    const std::int16_t* samples = nullptr;
    std::size_t count = 0; ///< samples in all, channels included
};

/// The header as the first part of a Sound body, the samples to follow as its second.
std::string_view soundHeaderBytes(const SoundHeader& header);
/// A Sound body whose format and samples agree, within the limits (rate included); nothing otherwise.
std::optional<Sound> readSound(std::string_view body);

} // namespace sonvela::rtc::host
