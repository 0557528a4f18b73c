// The LiveKit host's side of the link, facing a program that asks what it may not: the library gets
// only the kinds of request the program makes, none that names a buffer address, nothing before
// the Initialize, and a capture's samples from where the host keeps them, each frame once the
// library has the one before; a capture whose id is still held is refused rather than let overwrite
// the samples the library reads.
#include "hangout/rtc/livekit_host_serve.h"
#include "hangout/rtc/livekit_host_wire.h"

#include "livekit_ffi.pb.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace sonvela::rtc::host {
namespace {

// The library behind the host: what it was asked, and the samples a capture pointed at. Where a
// test has it answer captures, its word on each comes from a thread of its own, as the library's.
struct ServedLibrary {
    std::mutex mutex;
    std::condition_variable changed;
    LiveKitFunctions::EventCallback callback = nullptr;
    bool answerCaptures = false;
    std::vector<std::uint64_t> toAnswer;     ///< captures asked and not yet answered
    std::vector<std::size_t> answeredBefore; ///< for each capture, how many had been answered then
    std::size_t answered = 0;
    int initialized = 0;
    std::vector<lkffi::FfiRequest::MessageCase> requests;
    std::vector<std::vector<std::int16_t>> captured;
    std::vector<std::uint64_t> drops;
    std::string response = "answer";
};
ServedLibrary g_served;

void servedInitialize(LiveKitFunctions::EventCallback callback, bool, const char*, const char*) {
    std::lock_guard lock(g_served.mutex);
    g_served.callback = callback;
    ++g_served.initialized;
}

std::uint64_t servedRequest(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                            std::size_t* responseLength) {
    lkffi::FfiRequest request;
    if (!request.ParseFromArray(data, static_cast<int>(length)))
        return 0;
    std::lock_guard lock(g_served.mutex);
    g_served.requests.push_back(request.message_case());
    if (request.has_capture_audio_frame()) {
        const auto& buffer = request.capture_audio_frame().buffer();
        const auto* samples =
            reinterpret_cast<const std::int16_t*>(static_cast<std::uintptr_t>(buffer.data_ptr()));
        g_served.captured.emplace_back(samples,
                                       samples + buffer.num_channels() * buffer.samples_per_channel());
        g_served.answeredBefore.push_back(g_served.answered);
        if (g_served.answerCaptures) {
            g_served.toAnswer.push_back(request.capture_audio_frame().request_async_id());
            g_served.changed.notify_all();
        }
    }
    *response = reinterpret_cast<const std::uint8_t*>(g_served.response.data());
    *responseLength = g_served.response.size();
    return 9;
}

bool servedDrop(std::uint64_t handle) {
    std::lock_guard lock(g_served.mutex);
    g_served.drops.push_back(handle);
    return true;
}

void servedDispose() {}

LiveKitFunctions servedLibrary() {
    LiveKitFunctions functions;
    functions.initialize = &servedInitialize;
    functions.request = &servedRequest;
    functions.dropHandle = &servedDrop;
    functions.dispose = &servedDispose;
    return functions;
}

/// The program's end, with the host serving the other on a thread.
class ServedLink {
public:
    ServedLink() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_fd = ends[0];
        m_hostFd = ends[1];
        m_reader = Reader(m_fd);
        m_host = std::thread([this] {
            Outbox outbox(m_hostFd);
            m_initialized =
                serve(m_hostFd, servedLibrary(), outbox, [](std::function<void()> job) { job(); });
            outbox.flush();
            ::shutdown(m_hostFd, SHUT_RDWR);
        });
    }
    ~ServedLink() {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_host.joinable())
            m_host.join();
        ::close(m_fd);
        ::close(m_hostFd);
    }
    void send(Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {}) {
        EXPECT_TRUE(writeMessage(m_fd, kind, id, first, second));
    }
    /// The next message the host sends, its body copied.
    std::optional<std::tuple<Kind, std::uint64_t, std::string>> next() {
        const auto message = m_reader.next();
        if (!message)
            return std::nullopt;
        return std::make_tuple(message->kind, message->id, std::string(message->body));
    }
    /// The handle the request of that id came back with, and the answer's bytes.
    std::pair<std::uint64_t, std::string> answerOf(std::uint64_t id) {
        while (auto message = next()) {
            const auto& [kind, got, body] = *message;
            if (kind != Kind::Answer || got != id)
                continue;
            std::uint64_t handle = 0;
            std::memcpy(&handle, body.data(), sizeof handle);
            return {handle, body.substr(sizeof handle)};
        }
        ADD_FAILURE() << "no answer to request " << id;
        return {};
    }
    /// Ends the serve with a Dispose; whether the library was initialised.
    bool dispose() {
        send(Kind::Dispose, 0, {});
        m_host.join();
        return m_initialized;
    }

private:
    int m_fd = -1;
    int m_hostFd = -1;
    Reader m_reader{-1};
    std::thread m_host;
    bool m_initialized = false;
};

std::string requestOf(const std::function<void(lkffi::FfiRequest&)>& fill) {
    lkffi::FfiRequest request;
    fill(request);
    return request.SerializeAsString();
}

std::string initializeBody() {
    std::string body;
    body.push_back(1);
    body.push_back(2);
    body.append("cpp").push_back('\0');
    body.append("0");
    return body;
}

std::string soundBody(std::uint64_t asyncId, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    SoundHeader header;
    header.handle = 21;
    header.asyncId = asyncId;
    header.sampleRate = rate;
    header.numChannels = 1;
    header.samplesPerChannel = static_cast<std::uint32_t>(samples.size());
    return std::string(soundHeaderBytes(header)) +
           std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(std::int16_t));
}

TEST(LiveKitHostServe, TheLibraryGetsOnlyWhatTheProgramMayAskAndNothingBeforeTheInitialize) {
    {
        std::lock_guard lock(g_served.mutex);
        g_served.initialized = 0;
        g_served.requests.clear();
        g_served.captured.clear();
        g_served.drops.clear();
    }
    ServedLink link;
    const auto connect = requestOf([](auto& r) { r.mutable_connect()->set_url("ws://127.0.0.1:9"); });
    link.send(Kind::Request, 1, connect);
    EXPECT_EQ(link.answerOf(1).first, 0u) << "a request before the Initialize";
    link.send(Kind::Capture, 0, soundBody(3, 48000, std::vector<std::int16_t>(480, 5)));
    link.send(Kind::Initialize, 0, initializeBody());
    link.send(Kind::Initialize, 0, initializeBody());

    struct Refused {
        const char* name;
        std::string bytes;
    };
    const Refused refused[] = {
        {"a capture that names its samples' address", requestOf([](auto& r) {
             auto* frame = r.mutable_capture_audio_frame();
             frame->set_source_handle(21);
             frame->mutable_buffer()->set_data_ptr(1);
             frame->mutable_buffer()->set_num_channels(1);
             frame->mutable_buffer()->set_samples_per_channel(480);
         })},
        {"a kind the program never asks for", std::string("\xc2\x02\x00", 3)},
        {"bytes that are no request", std::string("\xff\xff\xff\xff", 4)},
        {"an empty request", std::string()},
    };
    std::uint64_t id = 10;
    for (const auto& r : refused) {
        link.send(Kind::Request, ++id, r.bytes);
        EXPECT_EQ(link.answerOf(id).first, 0u) << r.name;
    }
    link.send(Kind::Request, ++id, connect);
    const auto [handle, body] = link.answerOf(id);
    EXPECT_EQ(handle, 9u);
    EXPECT_EQ(body, "answer");

    // Captures in the link's own form: the library reads the samples where the host keeps them. One
    // whose id is still held is refused, and the program hears so; one at ten hertz goes nowhere.
    const std::vector<std::int16_t> first(480, 1234), second(480, -77);
    link.send(Kind::Capture, 0, soundBody(5, 48000, first));
    link.send(Kind::Capture, 0, soundBody(5, 48000, second));
    link.send(Kind::Capture, 0, soundBody(6, 10, std::vector<std::int16_t>(10, 1)));
    bool heardRefusal = false;
    while (auto message = link.next()) {
        const auto& [kind, got, bytes] = *message;
        lkffi::FfiEvent event;
        if (kind == Kind::Event && event.ParseFromString(bytes) && event.has_capture_audio_frame()) {
            EXPECT_EQ(event.capture_audio_frame().async_id(), 5u);
            EXPECT_FALSE(event.capture_audio_frame().error().empty());
            heardRefusal = true;
            break;
        }
    }
    EXPECT_TRUE(heardRefusal);
    link.send(Kind::Request, ++id, connect);
    EXPECT_EQ(link.answerOf(id).first, 9u);
    link.send(Kind::Drop, 44, {});
    EXPECT_TRUE(link.dispose());

    std::lock_guard lock(g_served.mutex);
    EXPECT_EQ(g_served.initialized, 1) << "one Initialize is taken";
    EXPECT_EQ(g_served.requests, (std::vector<lkffi::FfiRequest::MessageCase>{
                                     lkffi::FfiRequest::kConnect, lkffi::FfiRequest::kCaptureAudioFrame,
                                     lkffi::FfiRequest::kConnect}));
    EXPECT_EQ(g_served.captured, std::vector<std::vector<std::int16_t>>{first});
    EXPECT_EQ(std::count(g_served.drops.begin(), g_served.drops.end(), 44u), 1);
}

// The library runs each capture as a task of its own: the host hands it a frame only once its word
// on the one before has come, so two can't change places, and the program, which goes on without
// that word, hears of a frame only when the library refused it.
TEST(LiveKitHostServe, ACaptureGoesOnceTheLibraryHasTheOneBeforeAndOnlyARefusalComesBack) {
    {
        std::lock_guard lock(g_served.mutex);
        g_served.requests.clear();
        g_served.captured.clear();
        g_served.answeredBefore.clear();
        g_served.toAnswer.clear();
        g_served.answered = 0;
        g_served.answerCaptures = true;
    }
    constexpr std::uint64_t kRefused = 105;
    bool stop = false;
    std::thread library([&] {
        std::unique_lock lock(g_served.mutex);
        for (;;) {
            g_served.changed.wait(lock, [&] { return stop || !g_served.toAnswer.empty(); });
            if (stop)
                return;
            const auto asyncId = g_served.toAnswer.front();
            g_served.toAnswer.erase(g_served.toAnswer.begin());
            ++g_served.answered;
            const auto callback = g_served.callback;
            lock.unlock();
            lkffi::FfiEvent done;
            done.mutable_capture_audio_frame()->set_async_id(asyncId);
            if (asyncId == kRefused)
                done.mutable_capture_audio_frame()->set_error("engine: the source is gone");
            const auto bytes = done.SerializeAsString();
            callback(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            lock.lock();
        }
    });
    {
        ServedLink link;
        link.send(Kind::Initialize, 0, initializeBody());
        std::vector<std::vector<std::int16_t>> sent;
        for (std::uint64_t asyncId = 101; asyncId <= kRefused; ++asyncId) {
            sent.emplace_back(480, static_cast<std::int16_t>(asyncId * 3));
            link.send(Kind::Capture, 0, soundBody(asyncId, 48000, sent.back()));
        }
        std::vector<std::uint64_t> told;
        while (auto message = link.next()) {
            const auto& [kind, id, bytes] = *message;
            lkffi::FfiEvent event;
            if (kind != Kind::Event || !event.ParseFromString(bytes) || !event.has_capture_audio_frame())
                continue;
            told.push_back(event.capture_audio_frame().async_id());
            EXPECT_FALSE(event.capture_audio_frame().error().empty());
            if (told.back() == kRefused)
                break;
        }
        EXPECT_EQ(told, std::vector<std::uint64_t>{kRefused})
            << "the library's word on a frame it took came back";
        EXPECT_TRUE(link.dispose());
        std::lock_guard lock(g_served.mutex);
        EXPECT_EQ(g_served.captured, sent);
        EXPECT_EQ(g_served.answeredBefore, (std::vector<std::size_t>{0, 1, 2, 3, 4}))
            << "a frame went before the library's word on the one before";
    }
    {
        std::lock_guard lock(g_served.mutex);
        stop = true;
        g_served.answerCaptures = false;
    }
    g_served.changed.notify_all();
    library.join();
}

// What the program asks for passes, re-encoded without what this cut of the messages doesn't know
// (the library, which knows every kind, would read a field of another kind after it as that kind);
// the rest does not pass.
TEST(LiveKitHostServe, TheKindsAdmittedAreTheProgramsOwnAndNothingElseRidesOnThem) {
    const auto of = [](const std::function<void(lkffi::FfiRequest&)>& fill) { return requestOf(fill); };
    // Field 40, length-delimited and empty: a kind of request the program never makes.
    const std::string otherKind("\xc2\x02\x00", 3);
    struct Row {
        const char* name;
        std::string bytes;
        bool admitted;
    };
    const Row rows[] = {
        {"connect", of([](auto& r) { r.mutable_connect()->set_url("ws://127.0.0.1:9"); }), true},
        {"disconnect", of([](auto& r) { r.mutable_disconnect()->set_room_handle(3); }), true},
        {"publish", of([](auto& r) { r.mutable_publish_track()->set_track_handle(3); }), true},
        {"unpublish", of([](auto& r) { r.mutable_unpublish_track()->set_track_sid("TR_1"); }), true},
        {"a track", of([](auto& r) { r.mutable_create_audio_track()->set_source_handle(3); }), true},
        {"a mute", of([](auto& r) { r.mutable_local_track_mute()->set_mute(true); }), true},
        {"a stream", of([](auto& r) { r.mutable_new_audio_stream()->set_track_handle(3); }), true},
        {"a source", of([](auto& r) { r.mutable_new_audio_source()->set_sample_rate(48000); }), true},
        {"ready", of([](auto& r) { r.mutable_ready_for_room_event()->set_room_handle(3); }), true},
        {"a connect with another kind after it",
         of([](auto& r) { r.mutable_connect()->set_url("ws://127.0.0.1:9"); }) + otherKind, true},
        {"a capture by address", of([](auto& r) { r.mutable_capture_audio_frame()->set_source_handle(3); }),
         false},
        {"echo processing by address",
         of([](auto& r) { r.mutable_apm_process_stream()->set_data_ptr(0x1000); }), false},
        {"another kind", otherKind, false},
        {"no kind", std::string(), false},
        {"no message", std::string("\xff\xff", 2), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto out = admittedRequest(row.bytes);
        EXPECT_EQ(out.has_value(), row.admitted);
        if (!out)
            continue;
        lkffi::FfiRequest back;
        ASSERT_TRUE(back.ParseFromString(*out));
        EXPECT_TRUE(back.unknown_fields().empty());
        EXPECT_EQ(out->find(otherKind), std::string::npos);
        lkffi::FfiRequest sent;
        ASSERT_TRUE(sent.ParseFromString(row.bytes));
        EXPECT_EQ(back.message_case(), sent.message_case());
    }
}

} // namespace
} // namespace sonvela::rtc::host
