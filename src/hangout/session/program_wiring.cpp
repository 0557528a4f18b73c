/*
 * Sets the process's default room backend and fills a session's audio services. The backend is
 * only registered here: its loader runs later, and a failed load comes back as the loader's error
 * result. The audio services are made at once.
 */
#include "hangout/session/program_wiring.h"

#include "hangout/rtc/deferred_backend.h"
#include "hangout/rtc/livekit_backend.h"
#include "hangout/rtc/process.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace sonvela::hangout {

std::shared_ptr<rtc::DeferredBackend> useLiveKitBackend(const std::filesystem::path& folder,
                                                        const std::string& version) {
    // The captures are copies because the loader can run after this call's arguments are gone.
    auto backend = rtc::DeferredBackend::create([folder, version]() -> Result<std::shared_ptr<rtc::Backend>> {
        rtc::LiveKitBackend::Options options;
        options.sdkVersion = version;
        const auto from = std::chrono::steady_clock::now();
        auto loaded = rtc::LiveKitBackend::loadFrom(folder, std::move(options));
        if (!loaded)
            return std::move(loaded).error();
        spdlog::info(
            "hangout: the LiveKit library is loaded ({} ms)",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from)
                .count());
        return std::shared_ptr<rtc::Backend>(std::move(loaded).value());
    });
    rtc::setDefaultBackend(backend);
    return backend;
}

void useEngineAudio(HangoutSession::Services& services, const std::filesystem::path& liveKitFolder) {
    services.echo = makeEngineEcho(liveKitFolder);
    // The stage takes a reference to the canceller, so services.echo has to be filled first.
    services.stage = makeEngineStage(*services.echo, services.executor);
    services.mic = makeEngineMic();
    // RtcRoom::pushMic reads this many samples per frame.
    services.send = makeEngineSend(static_cast<std::size_t>(RtcRoom::micChannels()));
}

} // namespace sonvela::hangout
