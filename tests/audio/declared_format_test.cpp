// A sound whose header declares an absurd rate or channel count is refused before anything is
// made for it, by the short-sound decoder, the stream decoder and the rate converter alike.
#include "audio/stream_decoder.h"
#include "ffmpeg_fixture.h"
#include "platform/audio/decoder.h"
#include "platform/audio/resampler.h"
#include "support/temp_dir.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela::audio {
namespace {

struct DeclaredFormat {
    uint32_t rate;
    uint16_t channels;
    bool plays;
};

const DeclaredFormat kDeclaredFormats[] = {
    {8000, 1, true},    {384000, 2, true}, {44100, 8, true},      {7999, 1, false},
    {384001, 2, false}, {44100, 9, false}, {655360001, 1, false}, {2020491648, 2, false},
};

std::vector<uint8_t> wavDeclaring(const DeclaredFormat& f) {
    return test::floatWav(f.rate, f.channels, 4096, [](uint32_t, uint16_t) { return 0.25f; });
}

TEST(DeclaredFormat, TheShortSoundDecoderRefusesRatesAndChannelsPastThePlayable) {
    for (const auto& f : kDeclaredFormats) {
        SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channels");
        const auto bytes = wavDeclaring(f);
        const auto decoder = Decoder::openMemory(bytes.data(), bytes.size(), 48000);
        EXPECT_EQ(decoder != nullptr, f.plays);
        if (decoder) {
            std::vector<float> frames(64u * decoder->channels());
            EXPECT_GT(decoder->read(frames.data(), 64), 0u);
        }
    }
}

TEST(DeclaredFormat, TheStreamDecoderRefusesAnAbsurdRateAndChannelsItCannotMix) {
    test::TempDir dir;
    for (const auto& f : kDeclaredFormats) {
        SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channels");
        const auto path = (dir.path() / "declared.wav").string();
        const auto bytes = wavDeclaring(f);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        auto decoder = makeFfmpegDecoder();
        std::string error;
        const bool opened = decoder->open(path, error);
        // Named channels past the most would be mixed down; these, named by no layout, can't be.
        const bool rateFits = f.rate >= 8000 && f.rate <= 384000;
        EXPECT_EQ(opened, rateFits && f.channels <= 8) << error;
        if (opened) {
            EXPECT_LE(decoder->channels(), 8u);
        } else {
            EXPECT_EQ(error, "This audio format isn't supported");
        }
    }
}

// An MPEG audio stream may change its channels and rate from one frame to the next, as a stereo part
// joined to a mono one does: each frame is converted as it is, where a converter made for stereo
// read the missing second plane of a mono frame and crashed.
TEST(DeclaredFormat, TheStreamDecoderFollowsAFormatThatChangesMidStream) {
    test::TempDir dir;
    const auto stereo = (dir.path() / "stereo.mp3").string();
    const auto mono = (dir.path() / "mono.mp3").string();
    if (!test::writeSineCompressed(stereo, "libmp3lame", 1.0, 440, 2, 48000))
        GTEST_SKIP() << "FFmpeg has no MP3 encoder here";
    ASSERT_TRUE(test::writeSineCompressed(mono, "libmp3lame", 1.0, 440, 1, 22050));
    const auto joined = (dir.path() / "joined.mp3").string();
    {
        std::ofstream out(joined, std::ios::binary | std::ios::trunc);
        for (const auto& part : {stereo, mono})
            out << std::ifstream(part, std::ios::binary).rdbuf();
    }
    auto decoder = makeFfmpegDecoder();
    std::string error;
    ASSERT_TRUE(decoder->open(joined, error)) << error;
    const std::size_t rate = decoder->sampleRate();
    std::vector<float> frames(1024u * decoder->channels());
    std::size_t total = 0;
    for (std::size_t got = 1; got > 0 && total < 10 * rate;) {
        got = decoder->read(frames.data(), 1024);
        total += got;
    }
    // Both seconds, each at the rate the stream opened with.
    EXPECT_GT(total, std::size_t(1.8 * double(rate))) << "frames read: " << total << " at " << rate << " Hz";
    EXPECT_FALSE(decoder->failed());
}

TEST(DeclaredFormat, TheRateConverterIsMadeOnlyForPlayableRates) {
    EXPECT_TRUE(Resampler::create(2, 44100, 48000));
    EXPECT_TRUE(Resampler::create(8, 384000, 8000));
    EXPECT_FALSE(Resampler::create(2, 2020491648u, 48000));
    EXPECT_FALSE(Resampler::create(2, 48000, 655360001u));
    EXPECT_FALSE(Resampler::create(9, 44100, 48000));
    EXPECT_FALSE(Resampler::create(0, 44100, 48000));
}

} // namespace
} // namespace sonvela::audio
