#include "realtime/audio_status.h"

#include "realtime/protocol.h"
#include "realtime/realtime_service.h"

#include <spdlog/spdlog.h>

namespace sonvela::realtime {

std::optional<AudioStatus> readAudioStatus(const Event& event) {
    if (event.type != kAudioStatusEvent)
        return std::nullopt;
    auto status = readString(event.data, "status");
    auto id = readString(event.data, "audio_file_id");
    if (!status || !id) {
        spdlog::info("realtime: ignored an audio.status event with fields that are not texts");
        return std::nullopt;
    }
    return AudioStatus{std::move(*id), std::move(*status)};
}

Connection forwardAudioStatus(RealtimeService& service,
                              std::function<void(const std::string&, const std::string&)> notify) {
    return service.events.connect([notify = std::move(notify)](const Event& event) {
        if (auto status = readAudioStatus(event))
            notify(status->audioFileId, status->status);
    });
}

} // namespace sonvela::realtime
