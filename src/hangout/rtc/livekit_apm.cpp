/*
 * Runs the LiveKit library's audio processing module inside this process. Each request is built as
 * a protobuf message, sent by ask, which copies the answer out, and judged by outcome, where an
 * empty optional means success. openIn loads the library once per process and then goes through
 * open, which makes a module whose handle the destructor drops. Sound of both directions goes
 * through process, where unfit turns a badly shaped chunk away before the library sees it.
 */
#include "hangout/rtc/livekit_apm.h"

#include "core/named_thread.h"
#include "livekit_ffi.pb.h"

#include <limits>
#include <mutex>
#include <string>

namespace sonvela::rtc {
namespace {

Error apmFailure(std::string details) {
    return Error{0, "apm_unavailable", "Echo cancellation isn't available.", std::move(details)};
}

// One request to the library, answered at once; the answer is read before its handle goes.
std::optional<lkffi::FfiResponse> ask(const LiveKitFunctions& f, const lkffi::FfiRequest& request,
                                      std::string& scratch) {
    scratch.clear();
    if (!request.SerializeToString(&scratch))
        return std::nullopt;
    // Both start out empty, so a call that sets neither is read as no answer and not as stray
    // memory.
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    const std::uint64_t handle =
        f.request(reinterpret_cast<const std::uint8_t*>(scratch.data()), scratch.size(), &data, &length);
    std::optional<lkffi::FfiResponse> response;
    // ParseFromArray takes its length as an int; a longer answer counts as none instead of being
    // cast to a wrong length.
    if (data && length <= std::size_t(std::numeric_limits<int>::max())) {
        response.emplace();
        if (!response->ParseFromArray(data, static_cast<int>(length)))
            response.reset();
    }
    // Dropped even when parsing failed, or the handle would stay open in the library; 0 is no
    // handle.
    if (handle)
        f.dropHandle(handle);
    return response;
}

// The library speaks of a refused call in the answer's error, or gives no answer of that kind.
std::optional<std::string> outcome(const std::optional<lkffi::FfiResponse>& response,
                                   lkffi::FfiResponse::MessageCase want, const std::string& error) {
    // The kind is checked before the error text. Protobuf hands out an empty default for a field
    // that isn't set, so a missing answer would otherwise read as an empty error, which is
    // success.
    if (!response || response->message_case() != want)
        return std::string("the LiveKit library gave no answer");
    if (!error.empty())
        return error;
    return std::nullopt;
}

// Bytes of interleaved 16-bit sound: 480 frames in 2 channels make 480 * 2 * 2 = 1920. A negative
// number of channels gives 0, where a bare cast to size_t would give a huge number.
std::size_t sampleBytes(std::size_t frames, int channels) {
    return frames * std::size_t(channels > 0 ? channels : 0) * sizeof(std::int16_t);
}

// The library ends the whole process on a chunk that isn't 10 ms long: such a chunk never reaches it.
std::optional<std::string> unfit(const std::int16_t* samples, std::size_t frames, int sampleRate,
                                 int channels) {
    // At 48000 Hz only 480 frames pass (480 * 100 = 48000), at 44100 Hz only 441. The bounds also
    // keep the byte size well inside the message's 32-bit field: at most 3840 * 8 * 2 = 61440.
    if (sampleRate < 8000 || sampleRate > 384000 || channels < 1 || channels > 8 ||
        frames * 100 != std::size_t(sampleRate))
        return std::string("a chunk must hold 10 ms of sound");
    if (!samples || reinterpret_cast<std::uintptr_t>(samples) % alignof(std::int16_t) != 0)
        return std::string("the samples aren't where 16-bit samples can be");
    return std::nullopt;
}

} // namespace

LiveKitApm::LiveKitApm(LiveKitFunctions functions, std::uint64_t handle)
    : m_functions(functions), m_handle(handle) {}

LiveKitApm::~LiveKitApm() {
    if (m_handle)
        m_functions.dropHandle(m_handle);
}

Result<std::unique_ptr<LiveKitApm>> LiveKitApm::open(const LiveKitFunctions& functions,
                                                     const Options& options) {
    lkffi::FfiRequest request;
    auto* apm = request.mutable_new_apm();
    apm->set_echo_canceller_enabled(options.echoCanceller);
    apm->set_gain_controller_enabled(options.gainController);
    apm->set_high_pass_filter_enabled(options.highPassFilter);
    apm->set_noise_suppression_enabled(options.noiseSuppression);
    std::string scratch;
    const auto response = ask(functions, request, scratch);
    // A handle id of 0 counts as a refusal too, since the destructor takes 0 to mean there is
    // nothing to drop.
    if (!response || !response->has_new_apm() || !response->new_apm().apm().handle().id())
        return apmFailure("the LiveKit library made no processing module");
    return std::unique_ptr<LiveKitApm>(new LiveKitApm(functions, response->new_apm().apm().handle().id()));
}

Result<std::unique_ptr<LiveKitApm>> LiveKitApm::openIn(const std::filesystem::path& folder,
                                                       const Options& options) {
    // The library stays loaded once it has been; a library that wouldn't load isn't tried again.
    // Its runtime starts at its first request, and the one thread of it without a name of its own
    // takes the name of the thread that asked: that request comes from a thread named for it.
    static std::once_flag once;
    // Filled inside call_once, which also makes later callers see the finished value, so it is
    // read below without a lock.
    static std::optional<Result<LiveKitFunctions>> loaded;
    std::call_once(once, [&folder, &options] {
        NamedThread("livekit-apm", [&folder, &options] {
            loaded.emplace(loadLiveKitLibrary(liveKitLibraryIn(folder), napiInertIn(folder)));
            // This module is thrown away at once: it is made just to send the first request from
            // the named thread. Its failure can be ignored, because the open at the end asks again
            // and reports its own.
            if (loaded->ok())
                (void)open(loaded->value(), options);
        }).join();
    });
    if (!loaded->ok())
        return apmFailure(loaded->error().code == liveKitMissing().code
                              ? "the LiveKit library isn't installed"
                              : "the LiveKit library didn't load");
    return open(loaded->value(), options);
}

std::optional<std::string> LiveKitApm::processStream(std::int16_t* samples, std::size_t frames,
                                                     int sampleRate, int channels) {
    return process(false, samples, frames, sampleRate, channels);
}

std::optional<std::string> LiveKitApm::processReverseStream(std::int16_t* samples, std::size_t frames,
                                                            int sampleRate, int channels) {
    return process(true, samples, frames, sampleRate, channels);
}

// Both ways take the same message, in a field of their own.
std::optional<std::string> LiveKitApm::process(bool reverse, std::int16_t* samples, std::size_t frames,
                                               int sampleRate, int channels) {
    if (auto failure = unfit(samples, frames, sampleRate, channels))
        return failure;
    // Kept per thread so a chunk every 10 ms reuses the same memory. The fields are all set anew
    // below, so nothing of the last chunk lingers.
    thread_local lkffi::FfiRequest request;
    thread_local std::string scratch;
    auto* p = reverse ? request.mutable_apm_process_reverse_stream() : request.mutable_apm_process_stream();
    p->set_apm_handle(m_handle);
    // The message carries the address, not the samples: the library works in the caller's buffer,
    // which must stay valid until ask returns.
    p->set_data_ptr(reinterpret_cast<std::uintptr_t>(samples));
    p->set_size(static_cast<std::uint32_t>(sampleBytes(frames, channels)));
    p->set_sample_rate(static_cast<std::uint32_t>(sampleRate));
    p->set_num_channels(static_cast<std::uint32_t>(channels));
    const auto response = ask(m_functions, request, scratch);
    const auto want =
        reverse ? lkffi::FfiResponse::kApmProcessReverseStream : lkffi::FfiResponse::kApmProcessStream;
    const std::string error = !response ? std::string()
                              : reverse ? response->apm_process_reverse_stream().error()
                                        : response->apm_process_stream().error();
    return outcome(response, want, error);
}

// Takes the same path as process, without the chunk check; a refusal by the library comes back as
// its text.
std::optional<std::string> LiveKitApm::setStreamDelayMs(int delay) {
    thread_local lkffi::FfiRequest request;
    thread_local std::string scratch;
    auto* p = request.mutable_apm_set_stream_delay();
    p->set_apm_handle(m_handle);
    p->set_delay_ms(delay);
    const auto response = ask(m_functions, request, scratch);
    return outcome(response, lkffi::FfiResponse::kApmSetStreamDelay,
                   response ? response->apm_set_stream_delay().error() : std::string());
}

} // namespace sonvela::rtc
