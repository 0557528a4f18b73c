#include "audio/content_check.h"

#include "audio/stream_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

std::optional<double> soundSeconds(const std::filesystem::path& file, double longest) {
    const std::string source = file.string();
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto decoder = attempt == 0 ? StreamDecoder::create(source) : makeFfmpegDecoder();
        std::string error;
        if (!decoder || !decoder->open(source, error) || decoder->sampleRate() == 0 ||
            decoder->channels() == 0)
            continue;
        // The stream's own length is read from its end, which a cut-off file may lack: then the
        // frames are counted, no further than the longest the caller takes.
        if (const double told = decoder->duration(); told > 0 && told <= longest)
            return told;
        const std::uint32_t rate = decoder->sampleRate();
        const std::uint32_t channels = decoder->channels();
        if (rate > 768000 || channels > 64)
            continue;
        std::array<float, 4096> frames{};
        const size_t perRead = frames.size() / channels;
        double counted = 0;
        for (size_t got; counted <= longest && (got = decoder->read(frames.data(), perRead)) > 0;)
            counted += static_cast<double>(got) / rate;
        if (counted > 0)
            return std::min(counted, longest);
    }
    return std::nullopt;
}

bool holdsAudio(const std::filesystem::path& file) {
    const std::string source = file.string();
    // Opus files named .ogg go to opusfile; any other Ogg content is still FFmpeg's to try.
    return givesSound(StreamDecoder::create(source), source) || givesSound(makeFfmpegDecoder(), source);
}

} // namespace sonvela::audio
