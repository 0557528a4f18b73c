// The hangout's sound devices as their owners tell of them: a device lost with the sound server is
// said once and shown in the room's status until it is back, which is said once too; a microphone
// that didn't open takes the member off the air with a sentence; an output that didn't open ends
// the join as a stage that didn't start does.

#include "a11y/announcer.h"
#include "audio/device_words.h"
#include "core/executor.h"
#include "hangout/session/hangout_session.h"
#include "hangout/stage.h"

#include <spdlog/spdlog.h>

namespace sonvela::hangout {
namespace {

constexpr const char* kOutput = "output";
constexpr const char* kMicrophone = "microphone";
constexpr const char* kMicrophoneFailed = "Couldn't open the microphone. Control Shift M tries again.";

} // namespace

void HangoutSession::listenToDevices() {
    // The owners tell on their own threads; the session hears it on the UI thread, while it lives.
    const auto onUi = [this](const char* which) {
        return [this, which, alive = std::weak_ptr<bool>(m_alive)](audio::DeviceNews news) {
            m_executor.postToUi([this, which, alive, news] {
                if (!alive.expired())
                    onSoundDevice(which, news);
            });
        };
    };
    m_stage->onDevice(onUi(kOutput));
    if (m_mic)
        m_mic->onDevice(onUi(kMicrophone));
}

void HangoutSession::onSoundDevice(const std::string& which, audio::DeviceNews news) {
    spdlog::info("hangout: the {} {}", which, audio::deviceNewsText(news));
    switch (news) {
    case audio::DeviceNews::Lost:
        if (m_state == HangoutState::Idle)
            return;
        m_lostDevices.insert(which);
        if (!m_saidDeviceLost) {
            m_saidDeviceLost = true;
            announce(audio::kSoundDeviceLost);
        }
        changed.emit();
        return;
    case audio::DeviceNews::Opened:
    case audio::DeviceNews::Back:
        if (m_lostDevices.erase(which) == 0)
            return;
        if (m_lostDevices.empty() && m_saidDeviceLost) {
            m_saidDeviceLost = false;
            announce(audio::kSoundDeviceBack);
        }
        changed.emit();
        return;
    case audio::DeviceNews::Failed:
        m_lostDevices.erase(which);
        if (which == kOutput) {
            if (m_state != HangoutState::Idle)
                teardown(stageStartFailure(PB_ERROR_DEVICE_FAILED));
        } else if (m_publishing) {
            stopPublishing();
            announce(kMicrophoneFailed);
            changed.emit();
        }
        return;
    case audio::DeviceNews::Unplugged:
        return; // opened again by itself, on the system default
    }
}

void HangoutSession::forgetLostDevices() {
    m_lostDevices.clear();
    m_saidDeviceLost = false;
}

} // namespace sonvela::hangout
