// The echo module over the WebRTC audio processing library (its 0.3 interface).
#include "hangout/echo_canceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sonvela::hangout {
namespace {

void check(int code, const char* what) {
    if (code != webrtc::AudioProcessing::kNoError)
        throw std::runtime_error(std::string(what) + " failed (" + std::to_string(code) + ")");
}

class WebRtcEchoModule final : public EchoModule {
public:
    WebRtcEchoModule() {
        webrtc::Config config;
        // The device clock and the room differ in their delay from run to run: let the canceller find it.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
        m_apm.reset(webrtc::AudioProcessing::Create(config));
        if (!m_apm)
            throw std::runtime_error("the audio processing module couldn't be created");
        check(m_apm->Initialize(kEchoRate, kEchoRate, kEchoRate, webrtc::AudioProcessing::kMono,
                                webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono),
              "initialising");
        check(m_apm->echo_cancellation()->enable_drift_compensation(false), "drift compensation");
        check(m_apm->echo_cancellation()->Enable(true), "echo cancellation");
        // The adaptive filter takes the echo; the suppressor after it only mops up. At its default
        // strength it also takes half the member's own voice whenever the far end talks at once.
        check(m_apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kLowSuppression),
              "the suppression level");
        check(m_apm->high_pass_filter()->Enable(true), "the high-pass filter");
        check(m_apm->noise_suppression()->Enable(false), "noise suppression");
        check(m_apm->gain_control()->Enable(false), "gain control");
    }

    void processReverseStream(const int16_t* samples, size_t frames) override {
        fill(samples, frames);
        check(m_apm->ProcessReverseStream(&m_frame), "processing the far end");
    }
    void setStreamDelayMs(int delay) override {
        check(m_apm->set_stream_delay_ms(delay), "setting the delay");
    }
    void processStream(int16_t* samples, size_t frames) override {
        fill(samples, frames);
        check(m_apm->ProcessStream(&m_frame), "processing the microphone");
        std::copy(m_frame.data_, m_frame.data_ + frames, samples);
    }

private:
    void fill(const int16_t* samples, size_t frames) {
        if (frames != kEchoChunkFrames)
            throw std::invalid_argument("a chunk must hold 480 frames");
        m_frame.sample_rate_hz_ = int(kEchoRate);
        m_frame.num_channels_ = 1;
        m_frame.samples_per_channel_ = frames;
        std::copy(samples, samples + frames, m_frame.data_);
    }

    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    webrtc::AudioFrame m_frame;
};

} // namespace

std::unique_ptr<EchoModule> makeWebRtcEchoModule() {
    return std::make_unique<WebRtcEchoModule>();
}

} // namespace sonvela::hangout
