#include "hangout/session/program_wiring.h"

#include "hangout/rtc/deferred_backend.h"
#include "hangout/rtc/livekit_backend.h"
#include "hangout/rtc/process.h"

namespace sonvela::hangout {

std::shared_ptr<rtc::DeferredBackend> useLiveKitBackend(const std::filesystem::path& folder,
                                                        const std::string& version) {
    auto backend = rtc::DeferredBackend::create([folder, version]() -> Result<std::shared_ptr<rtc::Backend>> {
        rtc::LiveKitBackend::Options options;
        options.sdkVersion = version;
        auto loaded = rtc::LiveKitBackend::loadFrom(folder, std::move(options));
        if (!loaded)
            return std::move(loaded).error();
        return std::shared_ptr<rtc::Backend>(std::move(loaded).value());
    });
    rtc::setDefaultBackend(backend);
    return backend;
}

void useEngineAudio(HangoutSession::Services& services) {
    services.echo = makeEngineEcho();
    services.stage = makeEngineStage(*services.echo);
    services.mic = makeEngineMic();
    services.send = makeEngineSend(static_cast<std::size_t>(RtcRoom::micChannels()));
}

} // namespace sonvela::hangout
