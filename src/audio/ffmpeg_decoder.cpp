// Addresses and common local files through FFmpeg: libavformat reads (over the shared HTTP session
// for addresses), libavcodec decodes and libswresample turns every sample format into float.
#include "audio/stream_decoder.h"

#include "api/http/address_policy.h"
#include "api/http/http_transport.h"
#include "audio/http_byte_source.h"
#include "platform/audio/sound_limits.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace sonvela::audio {

namespace {

std::mutex g_transportLock;
std::shared_ptr<http::HttpTransport> g_transport;
bool g_allowLoopbackHttp = false;

constexpr int kIoBufferSize = 64 * 1024;

// Hands libavformat the source's bytes. The source reports its end as 0 and an error as -1, while
// libavformat wants a negative code for each, so both are mapped; a short read passes through as
// it is.
int ioRead(void* user, uint8_t* buf, int size) {
    const int64_t n = static_cast<HttpByteSource*>(user)->read(buf, size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

// Works out an absolute target and returns it, or -1 when it can't be reached. AVSEEK_SIZE only
// asks for the length and moves nothing; AVSEEK_FORCE is a hint bit that must go before whence is
// compared. With a length of 1000, SEEK_END and -128 give 872.
int64_t ioSeek(void* user, int64_t offset, int whence) {
    auto* source = static_cast<HttpByteSource*>(user);
    if (whence & AVSEEK_SIZE)
        return source->length();
    whence &= ~AVSEEK_FORCE;
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = source->position() + offset;
    else if (whence == SEEK_END) {
        if (source->length() < 0)
            return -1;
        target = source->length() + offset;
    }
    return source->seek(target) ? target : -1;
}

class FfmpegDecoder final : public StreamDecoder {
public:
    // The free functions take null, so a decoder whose open stopped halfway ends here too. The
    // demuxer is closed before m_io, which it reads through, and m_source dies after this body, so
    // the callbacks' pointer holds until then. The buffer is freed through m_io because
    // libavformat may have replaced the first one.
    ~FfmpegDecoder() override {
        swr_free(&m_swr);
        av_channel_layout_uninit(&m_inLayout);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    bool open(const std::string& source, std::string& error) override {
        if (!openInput(source) || avformat_find_stream_info(m_format, nullptr) < 0)
            return fail(error, "Couldn't open the audio");
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return fail(error, "The file has no audio");
        AVStream* stream = m_format->streams[m_stream];
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0 ||
            avcodec_open2(m_codec, codec, nullptr) < 0)
            return fail(error, "This audio format isn't supported");
        // The rate is checked before a converter is built for it; channels past the most are mixed
        // down where their layout names them, and refused where it doesn't.
        if (!playableFormat(m_codec->sample_rate, 1))
            return fail(error, "This audio format isn't supported");
        // Rate and channel count are set before buildConverter, which reads them for its output
        // side. They stay fixed from here on, so later frames are converted to what the caller was
        // told.
        m_rate = uint32_t(m_codec->sample_rate);
        m_channels = uint32_t(std::clamp(m_codec->ch_layout.nb_channels, 1, int(kMostChannels)));
        if (!buildConverter(m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate))
            return fail(error, "This audio format isn't supported");
        // The container's duration is in microseconds, the stream's in its own time base: 90500000
        // in the first and 4344000 at 1/48000 in the second both give 90.5 s. With neither known
        // it stays 0.
        if (m_format->duration > 0)
            m_duration = double(m_format->duration) / AV_TIME_BASE;
        else if (stream->duration > 0)
            m_duration = double(stream->duration) * av_q2d(stream->time_base);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        return m_packet && m_frame ? true : fail(error, "Couldn't open the audio");
    }

    // Copies out of m_pcm and refills it through decodeMore until `frames` are written. A frame is
    // one float per channel, so `out` needs room for frames * m_channels floats. Fewer frames come
    // back only at the end or after an error, and `failed` tells which.
    size_t read(float* out, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            const size_t have = (m_pcm.size() - m_readPos) / m_channels;
            if (have > 0) {
                const size_t take = std::min(have, frames - done);
                std::memcpy(out + done * m_channels, m_pcm.data() + m_readPos,
                            take * m_channels * sizeof(float));
                m_readPos += take * m_channels;
                done += take;
                continue;
            }
            if (m_end || m_failed || !decodeMore())
                break;
        }
        return done;
    }

    bool seek(double seconds) override {
        // Counted in AV_TIME_BASE units because stream -1 is passed: 12.5 s becomes 12500000. The
        // demuxer is asked for a point at or before the target, and m_skipUntil lets convertFrame
        // cut what lies between.
        const int64_t target = int64_t(std::max(seconds, 0.0) * AV_TIME_BASE);
        const bool ok = av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0;
        // Drops frames from the old position and also ends the drained state a decoder is in after
        // its last packet, so a seek back from the end can decode again.
        if (m_codec)
            avcodec_flush_buffers(m_codec);
        m_pcm.clear();
        m_readPos = 0;
        m_end = false;
        m_skipUntil = ok ? std::max(seconds, 0.0) : -1.0;
        return ok;
    }

    double duration() const override { return m_duration; }
    uint32_t sampleRate() const override { return m_rate; }
    uint32_t channels() const override { return m_channels; }
    bool failed() const override { return m_failed; }
    // The flag is kept as well as passed on, since m_source may not exist yet; openInput then
    // interrupts it as soon as it is made. A local file has no m_source, so only the flag changes.
    void interrupt() override {
        std::lock_guard lock(m_sourceLock);
        m_interrupted = true;
        if (m_source)
            m_source->interrupt();
    }

private:
    bool fail(std::string& error, const char* text) {
        spdlog::warn("audio: {}", text);
        error = text;
        m_failed = true;
        return false;
    }

    bool openInput(const std::string& source) {
        m_format = avformat_alloc_context();
        if (!m_format)
            return false;
        if (source.find("://") == std::string::npos) {
            // Local files only: no protocol other than "file" may be reached from a path.
            AVDictionary* options = nullptr;
            av_dict_set(&options, "protocol_whitelist", "file", 0);
            const int r = avformat_open_input(&m_format, source.c_str(), nullptr, &options);
            av_dict_free(&options);
            return r >= 0;
        }
        std::shared_ptr<http::HttpTransport> transport;
        bool allowLoopback;
        {
            std::lock_guard lock(g_transportLock);
            transport = g_transport;
            allowLoopback = g_allowLoopbackHttp;
        }
        // Addresses come from the server: https only (http only to this machine under the local profile).
        if (auto allowed = http::checkServerAddress(source, allowLoopback); !allowed) {
            spdlog::warn("audio: refused an audio address: {}", allowed.error().message);
            return false;
        }
        if (!transport)
            return false;
        // Held before the probe, so a stop reaches the probe as well as the download.
        {
            std::lock_guard lock(m_sourceLock);
            m_source = std::make_unique<HttpByteSource>(transport, source);
            if (m_interrupted)
                m_source->interrupt();
        }
        // Runs outside m_sourceLock: it waits on the network, and interrupt needs that lock to end
        // the wait.
        if (auto opened = m_source->open(); !opened) {
            spdlog::warn("audio: the stream didn't open: {}", opened.error().message);
            return false;
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        m_io = avio_alloc_context(buffer, kIoBufferSize, 0, m_source.get(), &ioRead, nullptr,
                                  m_source->seekable() ? &ioSeek : nullptr);
        if (!m_io) {
            av_free(buffer);
            return false;
        }
        m_io->seekable = m_source->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
        m_format->pb = m_io;
        // Marks m_io as the caller's, so closing the input leaves it for the destructor to free.
        // Should the open below fail, libavformat frees m_format and sets it to null.
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return avformat_open_input(&m_format, nullptr, nullptr, nullptr) >= 0;
    }

    /// Decodes the next frame into m_pcm; false at the end or after an error.
    bool decodeMore() {
        m_pcm.clear();
        m_readPos = 0;
        // The decoder is asked for a frame first and gets a packet only when it answers EAGAIN, as
        // one packet may yield several frames or none. A frame that leaves m_pcm empty, such as
        // one wholly before a seek target, leads to the next round.
        for (;;) {
            int r = avcodec_receive_frame(m_codec, m_frame);
            if (r >= 0) {
                convertFrame();
                av_frame_unref(m_frame);
                if (m_failed)
                    return false;
                if (!m_pcm.empty())
                    return true;
                continue;
            }
            if (r == AVERROR_EOF) {
                m_end = true;
                return false;
            }
            if (r != AVERROR(EAGAIN)) {
                m_failed = true;
                return false;
            }
            r = av_read_frame(m_format, m_packet);
            if (r == AVERROR_EOF) {
                // A null packet starts draining: the next rounds receive the frames the decoder
                // still holds, then AVERROR_EOF sets m_end.
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (r < 0) {
                m_failed = true;
                return false;
            }
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
    }

    /// A converter from this input to the output's channels and rate, in float. A stream may change
    /// its format, channels or rate from one frame to the next; a converter fed frames of another
    /// format than it was built for reads past their planes.
    bool buildConverter(const AVChannelLayout& channels, int format, int rate) {
        // `channels` must not be m_inLayout, which is released before `channels` is read. Freeing
        // sets m_swr to null, so a build that fails leaves no old converter behind.
        swr_free(&m_swr);
        av_channel_layout_uninit(&m_inLayout);
        const int count = channels.nb_channels;
        if (!playableFormat(rate, 1) || count < 1 || format < 0)
            return false;
        if (channels.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_inLayout, count);
        else if (av_channel_layout_copy(&m_inLayout, &channels) < 0)
            return false;
        AVChannelLayout out;
        av_channel_layout_default(&out, int(m_channels));
        const bool built = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_FLT, int(m_rate), &m_inLayout,
                                               AVSampleFormat(format), rate, 0, nullptr) >= 0 &&
                           swr_init(m_swr) >= 0;
        av_channel_layout_uninit(&out);
        m_inFormat = format;
        m_inRate = rate;
        if (!built)
            swr_free(&m_swr);
        return built;
    }

    bool converterFits(const AVFrame& frame) const {
        if (frame.format != m_inFormat || frame.sample_rate != m_inRate)
            return false;
        // buildConverter stores a default layout in place of an unspecified one, so such frames
        // are matched by count alone; comparing the layouts would never match and would rebuild
        // the converter for every frame.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            return frame.ch_layout.nb_channels == m_inLayout.nb_channels;
        return av_channel_layout_compare(&frame.ch_layout, &m_inLayout) == 0;
    }

    void convertFrame() {
        if (m_frame->nb_samples <= 0 || !m_frame->extended_data)
            return;
        if (!converterFits(*m_frame) &&
            !buildConverter(m_frame->ch_layout, m_frame->format, m_frame->sample_rate)) {
            spdlog::warn("audio: a frame of a format that can't be played; the rest is left out");
            m_failed = true;
            return;
        }
        // An upper bound that includes samples the resampler holds back; 1024 frames from 44100 to
        // 48000 Hz come to about 1115. m_pcm is cut to the true count afterwards, and an error
        // counts as none.
        const int outMax = swr_get_out_samples(m_swr, m_frame->nb_samples);
        if (outMax <= 0)
            return;
        m_pcm.resize(size_t(outMax) * m_channels);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(m_pcm.data())};
        const int got = swr_convert(m_swr, outPlanes, outMax,
                                    const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
        m_pcm.resize(size_t(std::max(got, 0)) * m_channels);
        // After a seek to a key frame before the target, drop what lies before the target.
        if (m_skipUntil >= 0 && m_frame->pts != AV_NOPTS_VALUE) {
            const double start = double(m_frame->pts) * av_q2d(m_format->streams[m_stream]->time_base);
            // Target 10 s, frame start 9.984375 s, rate 48000: 0.015625 s is 750 frames, so of
            // 1024 stereo frames reading starts at float 1500 and 274 frames remain. A frame that
            // ends at or before the target is dropped whole and keeps m_skipUntil set for the next
            // one.
            const double skip = m_skipUntil - start;
            const size_t skipFrames = skip > 0 ? size_t(skip * m_rate) : 0;
            if (skipFrames * m_channels >= m_pcm.size()) {
                m_pcm.clear();
                return;
            }
            m_readPos = skipFrames * m_channels;
            m_skipUntil = -1;
        }
    }

    std::mutex m_sourceLock; // guards m_source against interrupt from the player's thread
    bool m_interrupted = false;
    std::unique_ptr<HttpByteSource> m_source;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVChannelLayout m_inLayout{}; ///< what m_swr takes: channels, sample format and rate
    int m_inFormat = -1;
    int m_inRate = 0;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    uint32_t m_rate = 48000;
    uint32_t m_channels = 2;
    double m_duration = 0;
    double m_skipUntil = -1;
    // Interleaved floats of the last decoded frame; those before m_readPos are already read or
    // skipped. m_readPos moves by whole frames, so it stays a multiple of m_channels.
    std::vector<float> m_pcm;
    size_t m_readPos = 0;
    bool m_end = false;
    bool m_failed = false;
};

} // namespace

// Reaches only streams opened afterwards, as openInput takes its own copy of both values. With a
// null transport addresses fail to open, while local paths still play.
void setStreamTransport(std::shared_ptr<http::HttpTransport> transport, bool allowLoopbackHttp) {
    std::lock_guard lock(g_transportLock);
    g_transport = std::move(transport);
    g_allowLoopbackHttp = allowLoopbackHttp;
}

std::unique_ptr<StreamDecoder> makeFfmpegDecoder() {
    return std::make_unique<FfmpegDecoder>();
}

} // namespace sonvela::audio
