/*
 * Writes a sine tone to a compressed audio file with FFmpeg, in the container that the path's
 * extension selects. Samples go to the encoder frame by frame, and the packets it gives back go to
 * the muxer.
 */
#include "ffmpeg_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <numbers>

namespace sonvela::test {

// Returns false when FFmpeg lacks the encoder, so callers can skip. The encoder must take planar
// float samples, or opening it fails.
bool writeSineCompressed(const std::string& path, const char* encoder, double seconds, double hz,
                         int channels, int rate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return false;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()) < 0)
        return false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->bit_rate = 128000;
    ctx->time_base = AVRational{1, rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(ctx, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
    stream->time_base = ctx->time_base;
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const int total = int(seconds * rate);
    // A frame size of 0 means the encoder takes any length, so 1024 is used.
    const int step = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            // Writing the header may change the stream's time base, so packet times are converted
            // from the encoder's.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int at = 0; ok && at < total; at += step) {
        // The last frame is shorter: 48000 samples in steps of 1152 leave 768.
        frame->nb_samples = std::min(step, total - at);
        frame->format = ctx->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int c = 0; ok && c < channels; ++c) {
            auto* samples = reinterpret_cast<float*>(frame->data[c]);
            for (int i = 0; i < frame->nb_samples; ++i)
                samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * hz * (at + i) / double(rate)));
        }
        // The time base is 1/rate, so a timestamp is simply a sample index.
        frame->pts = at;
        ok = ok && avcodec_send_frame(ctx, frame) >= 0;
        av_frame_unref(frame);
        drain();
    }
    // A null frame ends the input; the encoder then releases the packets it held back, which must
    // be written before the trailer.
    avcodec_send_frame(ctx, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

} // namespace sonvela::test
