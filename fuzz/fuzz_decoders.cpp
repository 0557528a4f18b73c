// Feeds arbitrary bytes to the sound decoders: the first byte picks the decoder (the short-sound
// decoder from memory at 48 kHz or the file's own rate, FFmpeg's or opusfile's stream decoder over
// a file), and the rest is the sound. Everything it gives is read to the end, with one seek.
#include "fuzz_support.h"

#include "audio/stream_decoder.h"
#include "platform/audio/decoder.h"

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sonvela;

// Enough for any sound a fuzz input can hold at a sane rate; a loop that never ends is a finding.
constexpr std::size_t kMostFrames = 1u << 22;

// Reads up to kMostFrames, 1024 at a time; gives back the buffer for one more read.
template <typename Decoder> std::vector<float> readMost(Decoder& decoder, unsigned channels) {
    std::vector<float> frames(std::size_t(1024) * channels);
    std::size_t total = 0;
    while (total < kMostFrames) {
        const auto got = decoder.read(frames.data(), 1024);
        if (got == 0)
            break;
        total += got;
    }
    return frames;
}

void readShortSound(std::string_view bytes, std::uint32_t rate) {
    auto decoder = audio::Decoder::openMemory(bytes.data(), bytes.size(), rate);
    if (!decoder)
        return;
    auto frames = readMost(*decoder, decoder->channels());
    (void)decoder->lengthFrames();
    if (decoder->rewind())
        (void)decoder->read(frames.data(), 1024);
}

void readStream(std::string_view bytes, bool opus) {
    static const std::string path =
        "/tmp/sonvela-fuzz-sound-" + std::to_string(::getpid()) + (opus ? ".opus" : ".wav");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    auto decoder = opus ? audio::makeOpusFileDecoder() : audio::makeFfmpegDecoder();
    std::string error;
    if (!decoder->open(path, error))
        return;
    auto frames = readMost(*decoder, std::max(decoder->channels(), 1u));
    (void)decoder->duration();
    if (decoder->seek(0.5))
        (void)decoder->read(frames.data(), 1024);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonvela::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto which = input.choice() % 4;
    const auto bytes = input.rest();
    switch (which) {
    case 0:
        readShortSound(bytes, 48000);
        break;
    case 1:
        readShortSound(bytes, 0);
        break;
    case 2:
        readStream(bytes, false);
        break;
    default:
        readStream(bytes, true);
        break;
    }
    return 0;
}
