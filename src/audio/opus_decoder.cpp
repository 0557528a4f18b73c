#include "audio/stream_decoder.h"

#include <opusfile.h>

#include <algorithm>
#include <climits>

namespace sonvela::audio {

namespace {

class OpusDecoder final : public StreamDecoder {
public:
    ~OpusDecoder() override {
        if (m_file)
            op_free(m_file);
    }
    bool open(const std::string& source) override {
        int err = 0;
        m_file = op_open_file(source.c_str(), &err);
        if (!m_file) {
            m_error = "Couldn't read this recording";
            return false;
        }
        return true;
    }
    uint64_t read(float* out, uint64_t frames) override {
        uint64_t got = 0;
        while (got < frames) {
            const int want = int(std::min<uint64_t>((frames - got) * 2, INT_MAX / 2));
            const int n = op_read_float_stereo(m_file, out + got * 2, want);
            if (n == OP_HOLE)
                continue;
            if (n < 0) {
                m_failed = true;
                break;
            }
            if (n == 0)
                break;
            got += uint64_t(n);
        }
        return got;
    }
    bool seek(double seconds) override {
        return op_pcm_seek(m_file, ogg_int64_t(std::max(seconds, 0.0) * 48000.0)) == 0;
    }
    uint32_t channels() const override { return 2; }
    uint32_t sampleRate() const override { return 48000; }
    double duration() const override {
        const ogg_int64_t total = op_pcm_total(m_file, -1);
        return total > 0 ? double(total) / 48000.0 : 0.0;
    }
    bool failed() const override { return m_failed; }
    std::string errorText() const override { return m_error; }

private:
    OggOpusFile* m_file = nullptr;
    bool m_failed = false;
    std::string m_error;
};

} // namespace

std::unique_ptr<StreamDecoder> makeOpusDecoder() { return std::make_unique<OpusDecoder>(); }

std::unique_ptr<StreamDecoder> StreamDecoder::create(const std::string& source) {
    if (source.ends_with(".opus") || source.ends_with(".ogg"))
        return makeOpusDecoder();
    return nullptr;
}

} // namespace sonvela::audio
