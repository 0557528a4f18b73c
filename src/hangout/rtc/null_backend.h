#pragma once
// The shipped backend: rooms join at once with nobody else there and carry no sound.

#include "hangout/rtc/backend.h"

namespace sonvela::rtc {

class NullBackend final : public Backend {
public:
    bool carriesMedia() const override { return false; }
    std::shared_ptr<BackendSession> join(const std::string& url, const std::string& token,
                                         const RoomOptions& options,
                                         std::shared_ptr<EventSink> sink) override;
};

} // namespace sonvela::rtc
