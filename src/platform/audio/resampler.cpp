/*
 * Changes the sample rate of interleaved float audio through a libswresample context, keeping the
 * channel layout. `create` returns an object only once its context is initialised, so the other
 * methods use it unchecked. Input the context holds back carries over from one `convert` to the
 * next.
 */
#include "platform/audio/resampler.h"

#include "platform/audio/sound_limits.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace sonvela::audio {

struct Resampler::Impl {
    SwrContext* swr = nullptr;
    ~Impl() { swr_free(&swr); }
};

std::unique_ptr<Resampler> Resampler::create(uint32_t channels, uint32_t inRate, uint32_t outRate) {
    if (!playableFormat(inRate, channels) || !playableFormat(outRate, channels))
        return nullptr;
    std::unique_ptr<Resampler> r(new Resampler);
    r->m_impl = std::make_unique<Impl>();
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(channels));
    if (swr_alloc_set_opts2(&r->m_impl->swr, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(outRate), &layout,
                            AV_SAMPLE_FMT_FLT, static_cast<int>(inRate), 0, nullptr) < 0 ||
        swr_init(r->m_impl->swr) < 0) {
        av_channel_layout_uninit(&layout);
        return nullptr;
    }
    av_channel_layout_uninit(&layout);
    return r;
}

Resampler::~Resampler() = default;

int Resampler::maxOutput(int inFrames) const {
    return swr_get_out_samples(m_impl->swr, inFrames);
}

int Resampler::convert(const float* in, int inFrames, float* out, int outCapacity) {
    // Interleaved samples form a single plane whatever the channel count, so one pointer each way
    // is enough.
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
    // A null `in` forces the count to 0, which makes swr_convert drain what it holds.
    return swr_convert(m_impl->swr, outPlanes, outCapacity, in ? inPlanes : nullptr, in ? inFrames : 0);
}

} // namespace sonvela::audio
