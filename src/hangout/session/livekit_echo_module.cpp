/*
 * Puts the LiveKit library's audio processing behind the EchoModule interface and chooses between
 * it and the WebRTC module. Both factories pass the result of opening the library to wrap, which
 * turns a failed open into an exception; the preferring factory catches it and falls back. The
 * choice is made once: a later failure in a running module is thrown to its caller and switches
 * nothing.
 */
#include "hangout/session/livekit_echo_module.h"

#include "hangout/rtc/livekit_apm.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace sonvela::hangout {
namespace {

void check(const std::optional<std::string>& failure) {
    if (failure)
        throw std::runtime_error(*failure);
}

class LiveKitEchoModule final : public EchoModule {
public:
    explicit LiveKitEchoModule(std::unique_ptr<rtc::LiveKitApm> apm) : m_apm(std::move(apm)) {}

    void processReverseStream(const int16_t* samples, size_t frames) override {
        // The module may write over what it is given; the caller's chunk stays as it was.
        std::copy_n(samples, fit(frames), m_far.data());
        // fit has thrown by now for a chunk of any other size, so the copy can't run past m_far,
        // which holds exactly one chunk.
        check(m_apm->processReverseStream(m_far.data(), frames, int(kEchoRate), 1));
    }
    void setStreamDelayMs(int delay) override { check(m_apm->setStreamDelayMs(delay)); }
    // Works in place, on the caller's own buffer, unlike the far side's copy.
    void processStream(int16_t* samples, size_t frames) override {
        check(m_apm->processStream(samples, fit(frames), int(kEchoRate), 1));
    }

private:
    static size_t fit(size_t frames) {
        if (frames != kEchoChunkFrames)
            throw std::invalid_argument("a chunk must hold 480 frames");
        return frames;
    }

    std::unique_ptr<rtc::LiveKitApm> m_apm;
    std::array<int16_t, kEchoChunkFrames> m_far{};
};

// Echo cancellation and the high-pass filter; the member's voice is neither cleaned of noise nor
// levelled here (the send mix applies the member's own gain).
std::unique_ptr<EchoModule> wrap(Result<std::unique_ptr<rtc::LiveKitApm>> apm) {
    if (!apm)
        throw std::runtime_error(apm.error().details.empty() ? apm.error().message : apm.error().details);
    return std::make_unique<LiveKitEchoModule>(std::move(apm).value());
}

} // namespace

std::unique_ptr<EchoModule> makeLiveKitEchoModule(const rtc::LiveKitFunctions& library) {
    return wrap(rtc::LiveKitApm::open(library, {}));
}

std::unique_ptr<EchoModule> makePreferredEchoModule(const std::filesystem::path& folder) {
    if (folder.empty())
        return makeWebRtcEchoModule();
    try {
        auto module = wrap(rtc::LiveKitApm::openIn(folder, {}));
        spdlog::info("echo: the LiveKit library's audio processing cancels the echo");
        return module;
    } catch (const std::exception& e) {
        spdlog::info("echo: the LiveKit library's audio processing isn't there ({}); using the WebRTC "
                     "audio processing library",
                     e.what());
    }
    // Outside the try, so a failure here has no further fallback and reaches the caller.
    return makeWebRtcEchoModule();
}

} // namespace sonvela::hangout
