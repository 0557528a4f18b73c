// The real extra sources of the send mix: a capture device through the audio layer, or one
// program's sound through the sound server.
#include "hangout/send_mix.h"

#include "hangout/app_capture.h"

#include "platform/audio/audio_device.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <vector>

namespace sonvela::hangout {
namespace {

const char* describe(SvAudioResult r) {
    switch (r) {
    case SV_AUDIO_OK:
        return "no error";
    case SV_AUDIO_ERROR_INVALID_ARGS:
        return "invalid arguments";
    case SV_AUDIO_ERROR_NO_BACKEND:
        return "no audio backend";
    case SV_AUDIO_ERROR_DEVICE_FAILED:
        return "the device failed";
    case SV_AUDIO_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case SV_AUDIO_ERROR_WRONG_BACKEND:
        return "wrong backend";
    case SV_AUDIO_ERROR_TIMED_OUT:
        return "the sound server didn't answer in time";
    }
    return "unknown error";
}

/// A capture device chosen by its exact name; no fallback to the default.
class DeviceCapture final : public SendMix::Capture {
public:
    ~DeviceCapture() override {
        if (m_device)
            sv_audio_device_close(m_device);
        if (m_contextReady)
            sv_audio_context_release();
    }

    std::optional<std::string> open(const std::string& deviceName, std::optional<unsigned>) override {
        auto fail = [&](const char* text, SvAudioResult r) {
            spdlog::warn("send: {} {}: {}", deviceName, text, describe(r));
            return std::optional<std::string>(text);
        };
        SvAudioResult r = sv_audio_context_acquire();
        if (r != SV_AUDIO_OK)
            return fail("couldn't reach the audio system", r);
        m_contextReady = true;
        uint32_t count = 0;
        std::vector<SvAudioDeviceInfo> infos(256);
        r = sv_audio_list_devices(SV_AUDIO_CAPTURE, infos.data(), uint32_t(infos.size()), &count);
        if (r != SV_AUDIO_OK)
            return fail("couldn't reach the audio system", r);
        bool found = false;
        for (uint32_t i = 0; i < count && i < infos.size() && !found; ++i)
            found = deviceName == infos[i].name;
        if (!found)
            return std::string("isn't connected");
        SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
        config.deviceName = deviceName.c_str();
        config.sampleRate = 48000;
        config.channels = 2;
        config.dataCallback = [](void* user, float*, const float* input, uint32_t frames) {
            static_cast<DeviceCapture*>(user)->onData(input, frames);
        };
        config.lostCallback = [](void* user) { static_cast<DeviceCapture*>(user)->m_lost.store(true); };
        config.user = this;
        r = sv_audio_device_open(&config, &m_device);
        if (r != SV_AUDIO_OK) {
            m_device = nullptr;
            return fail("didn't open", r);
        }
        r = sv_audio_device_start(m_device);
        if (r != SV_AUDIO_OK)
            return fail("didn't start", r);
        m_started = true;
        return std::nullopt;
    }

    int health() const override { return m_device && m_started && !m_lost.load() ? Capturing : Ended; }
    std::string failureText() const override { return "isn't connected"; }

private:
    bool m_contextReady = false;
    SvAudioDevice* m_device = nullptr;
    bool m_started = false;
    std::atomic<bool> m_lost{false};
};

/// One program's sound; whether it arrives is learnt later through its health.
class ProgramCapture final : public SendMix::Capture {
public:
    ~ProgramCapture() override { m_app.reset(); } // its thread ends before the ring goes

    std::optional<std::string> open(const std::string&, std::optional<unsigned> processId) override {
        if (!processId)
            return std::string("isn't running");
        m_app = std::make_unique<AppCapture>();
        m_app->start(*processId, 48000,
                     [this](const float* samples, unsigned frames) { onData(samples, frames); });
        state = Starting;
        return std::nullopt;
    }
    int health() const override { return m_app ? int(m_app->state()) : Failed; }
    std::string failureText() const override { return m_app ? m_app->stateText() : std::string(); }

private:
    std::unique_ptr<AppCapture> m_app;
};

} // namespace

std::unique_ptr<SendMix::Capture> makeSendCapture(ExtraInput::Kind kind) {
    if (kind == ExtraInput::Kind::App)
        return std::make_unique<ProgramCapture>();
    return std::make_unique<DeviceCapture>();
}

} // namespace sonvela::hangout
