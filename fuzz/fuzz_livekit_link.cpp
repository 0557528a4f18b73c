// What the program reads from its LiveKit helper, as the helper could send it: a room is joined
// through the real link (livekit_host.cpp), client and session over a helper of this target's own on
// a socket pair, with Ann's microphone heard through the program's frame conversion; then the input
// is sent to it as the helper's messages, shaped by its first bytes (frames of any rate and size, a
// frame in the library's form naming an address, room events of any content, answers nobody asked
// for, logs, a panic, the helper's end), and the room is left. Nothing the helper sends may crash,
// read memory it names, hang the program, or grow a frame's conversion past what 8 kHz makes of it.
#include "fuzz_support.h"

#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/frame_converter.h"
#include "hangout/rtc/livekit_backend.h"
#include "hangout/rtc/livekit_host.h"
#include "hangout/rtc/livekit_host_wire.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace sonvela;
using namespace std::chrono_literals;
namespace host = rtc::host;

constexpr std::uint64_t kRoom = 100;
constexpr std::uint64_t kLocal = 101;
constexpr std::uint64_t kAnn = 102;
constexpr std::uint64_t kAnnMic = 103;
constexpr std::uint64_t kAnnTrack = 104;
constexpr std::uint64_t kStream = 105;

std::string answerBody(std::uint64_t handle, const google::protobuf::MessageLite& response) {
    std::string body(sizeof handle, '\0');
    std::memcpy(body.data(), &handle, sizeof handle);
    return body + response.SerializeAsString();
}

/// The helper's end: answers every request as the library would, and sends what the input makes.
class Helper {
public:
    explicit Helper(int fd) : m_fd(fd), m_reader([this] { read(); }) {}
    ~Helper() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_reader.join();
        ::close(m_fd);
    }
    void send(host::Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {}) {
        std::lock_guard lock(m_writeMutex);
        if (!m_closed)
            host::writeMessage(m_fd, kind, id, first, second);
    }
    void event(const lkffi::FfiEvent& event) { send(host::Kind::Event, 0, event.SerializeAsString()); }
    /// The helper ends without being told.
    void end() {
        std::lock_guard lock(m_writeMutex);
        m_closed = true;
        ::shutdown(m_fd, SHUT_RDWR);
    }
    /// Waits until the program's stream on Ann's microphone has been opened.
    bool waitStream() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 2s, [this] { return m_streamOpened; });
    }

private:
    void read() {
        host::Reader reader(m_fd);
        while (auto message = reader.next()) {
            if (message->kind == host::Kind::Dispose)
                break;
            if (message->kind != host::Kind::Request)
                continue;
            lkffi::FfiRequest request;
            if (!request.ParseFromArray(message->body.data(), static_cast<int>(message->body.size())))
                continue;
            answer(message->id, request);
        }
        end();
    }

    void answer(std::uint64_t id, const lkffi::FfiRequest& request) {
        lkffi::FfiResponse response;
        switch (request.message_case()) {
        case lkffi::FfiRequest::kConnect: {
            const auto asyncId = request.connect().request_async_id();
            response.mutable_connect()->set_async_id(asyncId);
            send(host::Kind::Answer, id, answerBody(1, response));
            lkffi::FfiEvent connected;
            auto* result = connected.mutable_connect()->mutable_result();
            connected.mutable_connect()->set_async_id(asyncId);
            result->mutable_room()->mutable_handle()->set_id(kRoom);
            result->mutable_local_participant()->mutable_handle()->set_id(kLocal);
            result->mutable_local_participant()->mutable_info()->set_identity("me");
            auto* ann = result->add_participants();
            ann->mutable_participant()->mutable_handle()->set_id(kAnn);
            ann->mutable_participant()->mutable_info()->set_identity("ann");
            auto* mic = ann->add_publications();
            mic->mutable_handle()->set_id(kAnnMic);
            mic->mutable_info()->set_sid("TR_mic");
            mic->mutable_info()->set_kind(lkffi::KIND_AUDIO);
            mic->mutable_info()->set_source(lkffi::SOURCE_MICROPHONE);
            event(connected);
            return;
        }
        case lkffi::FfiRequest::kReadyForRoomEvent: {
            // The library holds a room's events until the program listens, as here.
            response.mutable_ready_for_room_event();
            send(host::Kind::Answer, id, answerBody(5, response));
            lkffi::FfiEvent subscribed;
            auto* room = subscribed.mutable_room_event();
            room->set_room_handle(kRoom);
            auto* track = room->mutable_track_subscribed();
            track->set_participant_identity("ann");
            track->mutable_track()->mutable_handle()->set_id(kAnnTrack);
            track->mutable_track()->mutable_info()->set_sid("TR_mic");
            track->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
            event(subscribed);
            return;
        }
        case lkffi::FfiRequest::kNewAudioStream:
            response.mutable_new_audio_stream()->mutable_stream()->mutable_handle()->set_id(kStream);
            send(host::Kind::Answer, id, answerBody(2, response));
            {
                std::lock_guard lock(m_mutex);
                m_streamOpened = true;
            }
            m_changed.notify_all();
            return;
        case lkffi::FfiRequest::kDisconnect: {
            const auto asyncId = request.disconnect().request_async_id();
            response.mutable_disconnect()->set_async_id(asyncId);
            send(host::Kind::Answer, id, answerBody(3, response));
            lkffi::FfiEvent done;
            done.mutable_disconnect()->set_async_id(asyncId);
            event(done);
            return;
        }
        default:
            send(host::Kind::Answer, id, answerBody(4, response));
            return;
        }
    }

    const int m_fd;
    std::mutex m_writeMutex;
    bool m_closed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_streamOpened = false;
    std::thread m_reader;
};

// Ann's voice as the program takes it: converted in place, the result read whole.
class Ear : public rtc::RoomDelegate {
public:
    void onTrackSubscribed(rtc::Room&, const rtc::TrackSubscribedEvent& e) override {
        auto stream = rtc::AudioStream::fromTrack(e.track, [this](const rtc::AudioFrameView& frame) { take(frame); });
        std::lock_guard lock(m_mutex);
        m_stream = std::move(stream);
    }
    void close() {
        std::shared_ptr<rtc::AudioStream> stream;
        {
            std::lock_guard lock(m_mutex);
            stream = std::move(m_stream);
        }
        if (stream)
            stream->close();
    }
    std::atomic<double> sum{0};

private:
    void take(const rtc::AudioFrameView& frame) {
        const auto& out = m_converter.convert(frame);
        // Nothing under 8 kHz comes through: no frame grows more than six times over to 48 kHz.
        if (m_converter.frames > static_cast<std::size_t>(frame.samplesPerChannel) * 6 + 2)
            __builtin_trap();
        double total = 0;
        for (std::size_t i = 0; i < m_converter.frames * m_converter.channels && i < out.size(); ++i)
            total += out[i];
        sum.store(total);
    }

    hangout::FrameConverter m_converter;
    std::mutex m_mutex;
    std::shared_ptr<rtc::AudioStream> m_stream;
};

std::uint32_t rateOf(std::uint8_t choice) {
    constexpr std::uint32_t rates[] = {48000, 8000, 16000, 44100, 10, 1, 0, 96000, 7999, 48001};
    return rates[choice % std::size(rates)];
}

// One of the helper's messages, as the next bytes of the input make it.
void sendOne(Helper& helper, fuzz::Input& input) {
    const auto form = input.choice() % 10;
    const std::size_t length = input.choice() * 8u;
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>(input.choice()));
    switch (form) {
    case 0: { // a frame in our own form, of any shape
        host::SoundHeader header;
        header.handle = input.choice() % 4 == 0 ? input.choice() : kStream;
        header.asyncId = input.choice();
        header.sampleRate = rateOf(input.choice());
        header.numChannels = static_cast<std::uint16_t>(input.choice() % 10);
        header.samplesPerChannel =
            header.numChannels ? static_cast<std::uint32_t>(bytes.size() / 2 / header.numChannels) : input.choice();
        helper.send(host::Kind::Frame, kStream, host::soundHeaderBytes(header), bytes);
        return;
    }
    case 1: { // a frame in the library's form, naming an address
        lkffi::FfiEvent frame;
        auto* stream = frame.mutable_audio_stream_event();
        stream->set_stream_handle(kStream);
        auto* owned = stream->mutable_frame_received()->mutable_frame();
        owned->mutable_handle()->set_id(input.choice());
        auto* info = owned->mutable_info();
        std::uint64_t address = 0;
        for (int i = 0; i < 8; ++i)
            address = address << 8 | input.choice();
        info->set_data_ptr(address);
        info->set_num_channels(input.choice() % 3);
        info->set_sample_rate(rateOf(input.choice()));
        info->set_samples_per_channel(input.choice() * 4u);
        helper.event(frame);
        return;
    }
    case 2: { // a room event of any content, on the joined room
        lkffi::RoomEvent room;
        room.set_room_handle(kRoom);
        // The room event's own bytes: its handle, then the input's as its fields, wrapped as the
        // event's room event (field 1).
        const std::string inner = room.SerializeAsString() + bytes;
        std::string encoded(1, '\x0a');
        for (auto size = inner.size();; size >>= 7) {
            encoded.push_back(static_cast<char>((size & 0x7f) | (size >> 7 ? 0x80 : 0)));
            if (!(size >> 7))
                break;
        }
        helper.send(host::Kind::Event, 0, encoded + inner);
        return;
    }
    case 3: // an event of any content
        helper.send(host::Kind::Event, 0, bytes);
        return;
    case 4: // an answer nobody asked for, or one of a request still waiting
        helper.send(host::Kind::Answer, input.choice() % 16, bytes);
        return;
    case 5: // a log line at any level
        helper.send(host::Kind::Log, input.choice(), bytes);
        return;
    case 6: { // the library's failure
        lkffi::FfiEvent panic;
        panic.mutable_panic()->set_message(bytes);
        helper.event(panic);
        return;
    }
    case 7: // a message of any kind
        helper.send(static_cast<host::Kind>(input.choice()), input.choice(), bytes);
        return;
    case 8: { // a voice's frame, well formed, at the input's rate
        host::SoundHeader header;
        header.handle = kStream;
        header.sampleRate = rateOf(input.choice());
        header.numChannels = 1 + input.choice() % 2;
        header.samplesPerChannel = static_cast<std::uint32_t>(bytes.size() / 2 / header.numChannels);
        helper.send(host::Kind::Frame, kStream, host::soundHeaderBytes(header),
                    std::string_view(bytes).substr(0, header.samplesPerChannel * header.numChannels * 2));
        return;
    }
    default:
        if (input.choice() % 8 == 0)
            helper.end();
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietLogs(), true);
    (void)quiet;
    fuzz::Input input(data, size);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    {
        Helper helper(ends[1]);
        auto functions = rtc::attachLiveKitHost(ends[0], 2s);
        rtc::LiveKitBackend::Options options;
        options.connectTimeout = 2s;
        options.requestTimeout = 2s;
        auto backend = rtc::LiveKitBackend::create(functions, options);
        if (!backend.ok())
            __builtin_trap();
        Ear ear;
        {
            rtc::Room room(backend.value());
            room.setDelegate(&ear);
            if (!room.connect("ws://127.0.0.1:9", "token", rtc::RoomOptions{}))
                __builtin_trap();
            helper.waitStream();
            for (int messages = 0; messages < 64 && input.rest().size() > 0; ++messages)
                sendOne(helper, input);
            ear.close();
        }
    }
    // The link's reader ends once the helper has gone.
    for (int i = 0; i < 2000 && rtc::liveKitHostsRunning() > 0; ++i)
        std::this_thread::sleep_for(1ms);
    if (rtc::liveKitHostsRunning() > 0)
        __builtin_trap();
    return 0;
}
