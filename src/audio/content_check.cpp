#include "audio/content_check.h"

#include "audio/stream_decoder.h"

#include <array>
#include <string>

namespace sonvela::audio {

namespace {

bool givesSound(std::unique_ptr<StreamDecoder> decoder, const std::string& source) {
    std::string error;
    if (!decoder || !decoder->open(source, error) || decoder->sampleRate() == 0 || decoder->channels() == 0)
        return false;
    // A name's own demuxer may accept noise without complaint; only decoded frames count.
    std::array<float, 4096> frames{};
    const size_t perRead = frames.size() / decoder->channels();
    for (int attempt = 0; attempt < 8 && perRead > 0; ++attempt) {
        if (decoder->read(frames.data(), perRead) > 0)
            return true;
        if (decoder->failed())
            return false;
    }
    return false;
}

} // namespace

bool holdsAudio(const std::filesystem::path& file) {
    const std::string source = file.string();
    // Opus files named .ogg go to opusfile; any other Ogg content is still FFmpeg's to try.
    return givesSound(StreamDecoder::create(source), source) || givesSound(makeFfmpegDecoder(), source);
}

} // namespace sonvela::audio
