/*
 * Decodes local Opus files through opusfile into interleaved stereo floats at 48 kHz, and picks
 * which decoder a source gets. `StreamDecoder::create` looks only at the source's text, never at
 * its contents. `open` must succeed before `read` or `seek`, since both hand `m_file` to the
 * library unchecked. A broken stream shows in `failed`, while a plain end is just a short count
 * from `read`.
 */
#include "audio/stream_decoder.h"

#include <opusfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace sonvela::audio {

namespace {

class OpusDecoder final : public StreamDecoder {
public:
    ~OpusDecoder() override {
        if (m_file)
            op_free(m_file);
    }
    bool open(const std::string& source, std::string& error) override {
        OpusFileCallbacks callbacks{};
        void* file = op_fopen(&callbacks, source.c_str(), "rb");
        if (!file) {
            m_failed = true;
            error = "Couldn't open the recording";
            return false;
        }
        int err = 0;
        // op_free closes the file through the close callback once the stream is open.
        m_file = op_open_callbacks(file, &callbacks, nullptr, 0, &err);
        if (!m_file) {
            // On failure opusfile leaves the file with the caller, so it must be closed here or it
            // would leak.
            callbacks.close(file);
            m_failed = true;
            error = "The recording can't be read";
            return false;
        }
        const ogg_int64_t total = op_pcm_total(m_file, -1);
        // A stream that can't be seeked gives a negative total, which becomes 0; 480000 samples
        // give 10 s.
        m_duration = total > 0 ? double(total) / 48000.0 : 0.0;
        return true;
    }
    size_t read(float* out, size_t frames) override {
        size_t got = 0;
        while (got < frames) {
            // The library takes room in floats but returns frames per channel: with 960 frames
            // wanted and 240 got, it is offered 1440 floats at `out + 480`.
            const int want = int(std::min<size_t>((frames - got) * 2, INT_MAX / 2));
            const int n = op_read_float_stereo(m_file, out + got * 2, want);
            // A hole is a gap in the data, not the end, so reading goes on after it.
            if (n == OP_HOLE)
                continue;
            if (n < 0) {
                m_failed = true;
                break;
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        return got;
    }
    bool seek(double seconds) override {
        return op_pcm_seek(m_file, ogg_int64_t(std::max(seconds, 0.0) * 48000.0)) == 0;
    }
    uint32_t channels() const override { return 2; }
    uint32_t sampleRate() const override { return 48000; }
    double duration() const override { return m_duration; }
    bool failed() const override { return m_failed; }

private:
    OggOpusFile* m_file = nullptr;
    bool m_failed = false;
    double m_duration = 0;
};

} // namespace

std::unique_ptr<StreamDecoder> makeOpusFileDecoder() {
    return std::make_unique<OpusDecoder>();
}

std::unique_ptr<StreamDecoder> StreamDecoder::create(const std::string& source) {
    if (source.find("://") != std::string::npos)
        return makeFfmpegDecoder();
    const size_t dot = source.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : source.substr(dot);
    // Lowers ASCII letters only, independent of the locale, so "Take.OPUS" matches ".opus".
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (ext == ".opus" || ext == ".ogg")
        return makeOpusFileDecoder();
    return makeFfmpegDecoder();
}

} // namespace sonvela::audio
