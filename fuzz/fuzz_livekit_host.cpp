// What the LiveKit helper reads from the program, as the program could send it: the helper's serve
// (livekit_host_serve.h) over a socket pair, in front of a library of this target's own that reads
// every capture's samples where it is told they lie and answers each request. The input is the
// program's messages, shaped by its first bytes (initializes, requests of any bytes, captures of any
// shape and id, drops, messages of any kind). No address the program could name may reach the
// library: the samples it is pointed at are always the helper's, whole.
#include "fuzz_support.h"

#include "hangout/rtc/livekit_host_outbox.h"
#include "hangout/rtc/livekit_host_serve.h"
#include "hangout/rtc/livekit_host_wire.h"

#include "livekit_ffi.pb.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace sonvela;
namespace host = rtc::host;

rtc::LiveKitFunctions::EventCallback g_callback = nullptr;
std::atomic<std::uint64_t> g_read{0};

void libraryInitialize(rtc::LiveKitFunctions::EventCallback callback, bool, const char*, const char*) {
    g_callback = callback;
}

std::uint64_t libraryRequest(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                             std::size_t* responseLength) {
    static thread_local std::string answer;
    lkffi::FfiRequest request;
    if (!request.ParseFromArray(data, static_cast<int>(length)))
        __builtin_trap(); // the helper re-encodes what it passes on
    if (request.has_capture_audio_frame()) {
        // As the library does: the samples are read where the request says, then its word on them.
        const auto& buffer = request.capture_audio_frame().buffer();
        const auto count = static_cast<std::size_t>(buffer.num_channels()) * buffer.samples_per_channel();
        const auto* samples = reinterpret_cast<const std::int16_t*>(static_cast<std::uintptr_t>(buffer.data_ptr()));
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += static_cast<std::uint16_t>(samples[i]);
        g_read.fetch_add(sum);
        lkffi::FfiEvent done;
        done.mutable_capture_audio_frame()->set_async_id(request.capture_audio_frame().request_async_id());
        const auto bytes = done.SerializeAsString();
        if (g_callback)
            g_callback(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    lkffi::FfiResponse reply;
    answer = reply.SerializeAsString() + "x";
    *response = reinterpret_cast<const std::uint8_t*>(answer.data());
    *responseLength = answer.size();
    return 7;
}

bool libraryDrop(std::uint64_t) {
    return true;
}

void libraryDispose() {}

rtc::LiveKitFunctions library() {
    rtc::LiveKitFunctions functions;
    functions.initialize = &libraryInitialize;
    functions.request = &libraryRequest;
    functions.dropHandle = &libraryDrop;
    functions.dispose = &libraryDispose;
    return functions;
}

std::uint32_t rateOf(std::uint8_t choice) {
    constexpr std::uint32_t rates[] = {48000, 8000, 16000, 44100, 10, 1, 0, 96000, 7999, 48001};
    return rates[choice % std::size(rates)];
}

std::string request(fuzz::Input& input, const std::string& bytes) {
    lkffi::FfiRequest r;
    switch (input.choice() % 6) {
    case 0:
        return bytes;
    case 1: { // a capture in the library's form, naming an address
        auto* frame = r.mutable_capture_audio_frame();
        std::uint64_t address = 0;
        for (int i = 0; i < 8; ++i)
            address = address << 8 | input.choice();
        frame->mutable_buffer()->set_data_ptr(address);
        frame->mutable_buffer()->set_num_channels(1 + input.choice() % 2);
        frame->mutable_buffer()->set_samples_per_channel(input.choice() * 4u);
        frame->mutable_buffer()->set_sample_rate(48000);
        return r.SerializeAsString();
    }
    case 2:
        r.mutable_connect()->set_url("ws://127.0.0.1:9");
        return r.SerializeAsString() + bytes; // the input's fields after a kind the program makes
    case 3:
        r.mutable_new_audio_source()->set_sample_rate(48000);
        return r.SerializeAsString() + bytes;
    case 4:
        r.mutable_unpublish_track()->set_track_sid("TR_1");
        return r.SerializeAsString() + bytes;
    default:
        r.mutable_ready_for_room_event()->set_room_handle(input.choice());
        return r.SerializeAsString();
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
    const int program = ends[0];
    const int helper = ends[1];
    // What the helper answers is read and let go of, as the program's reader does.
    std::thread drain([program] {
        char buffer[65536];
        while (::recv(program, buffer, sizeof buffer, 0) > 0) {
        }
    });
    std::thread serving([helper] {
        host::Outbox outbox(helper);
        host::serve(helper, library(), outbox, [](std::function<void()> job) { job(); });
        ::shutdown(helper, SHUT_RDWR);
    });

    for (int messages = 0; messages < 64 && input.rest().size() > 0; ++messages) {
        const auto form = input.choice() % 6;
        const auto id = input.choice();
        const std::size_t length = input.choice() * 8u;
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(input.choice()));
        switch (form) {
        case 0: {
            std::string body(1, static_cast<char>(input.choice() & 1));
            body.push_back(static_cast<char>(input.choice()));
            body += bytes;
            host::writeMessage(program, host::Kind::Initialize, 0, body);
            break;
        }
        case 1:
            host::writeMessage(program, host::Kind::Request, id, request(input, bytes));
            break;
        case 2: { // a capture of any shape, its id perhaps one still held
            host::SoundHeader header;
            header.handle = input.choice();
            header.asyncId = input.choice() % 4;
            header.sampleRate = rateOf(input.choice());
            header.numChannels = static_cast<std::uint16_t>(input.choice() % 10);
            header.samplesPerChannel = header.numChannels
                                           ? static_cast<std::uint32_t>(bytes.size() / 2 / header.numChannels) +
                                                 input.choice() % 2
                                           : input.choice();
            host::writeMessage(program, host::Kind::Capture, 0, host::soundHeaderBytes(header), bytes);
            break;
        }
        case 3:
            host::writeMessage(program, host::Kind::Drop, id, {});
            break;
        case 4:
            host::writeMessage(program, static_cast<host::Kind>(input.choice()), id, bytes);
            break;
        default:
            host::writeMessage(program, host::Kind::Capture, 0, bytes);
            break;
        }
    }
    ::shutdown(program, SHUT_WR);
    serving.join();
    ::shutdown(program, SHUT_RDWR);
    drain.join();
    ::close(program);
    ::close(helper);
    return 0;
}
