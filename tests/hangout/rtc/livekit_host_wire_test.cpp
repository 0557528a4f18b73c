// The wire between the program and its LiveKit host: messages come whole and in order however the
// stream cuts them, a body longer than a read included, and sound in our own form is read in place,
// aligned, and only when its format and its samples agree.
#include "hangout/rtc/livekit_host_wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::rtc::host {
namespace {

class Pair {
public:
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0); }
    ~Pair() {
        closeWriter();
        ::close(m_ends[0]);
    }
    int reader() const { return m_ends[0]; }
    int writer() const { return m_ends[1]; }
    void closeWriter() {
        if (m_ends[1] >= 0)
            ::close(m_ends[1]);
        m_ends[1] = -1;
    }

private:
    int m_ends[2] = {-1, -1};
};

struct Sent {
    Kind kind;
    std::uint64_t id;
    std::string body;
};

std::string sound(const SoundHeader& header, const std::vector<std::int16_t>& samples) {
    return std::string(soundHeaderBytes(header)) +
           std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(std::int16_t));
}

TEST(LiveKitHostWire, MessagesComeWholeAndInOrderHoweverTheStreamCutsThem) {
    std::vector<Sent> sent = {
        {Kind::Loaded, 0, ""},
        {Kind::Event, 0, "odd"},
        {Kind::Answer, 7, std::string(1, '\0') + "x"},
        {Kind::Log, 3, std::string(200 * 1024 + 5, 'L')}, // longer than a read
        {Kind::Frame, 0, sound({5, 0, 48000, 2, 0, 480, 0}, std::vector<std::int16_t>(960, -3))},
        {Kind::Event, 0, std::string(13, 'e')},
    };
    // Framed whole, then written in pieces of awkward sizes; and once more with a message at a time.
    std::string stream;
    for (const auto& m : sent)
        stream += framed(m.kind, m.id, m.body);
    const std::size_t pieces[] = {1, 3, 17, 4096, 65536 + 11, 999999};
    Pair pair;
    std::thread writer([&] {
        std::size_t at = 0;
        for (std::size_t i = 0; at < stream.size(); ++i) {
            const auto n = std::min(pieces[i % std::size(pieces)], stream.size() - at);
            ASSERT_EQ(::send(pair.writer(), stream.data() + at, n, 0), static_cast<ssize_t>(n));
            at += n;
        }
        for (const auto& m : sent) {
            const auto cut = std::min<std::size_t>(m.body.size(), 1);
            ASSERT_TRUE(writeMessage(pair.writer(), m.kind, m.id, m.body.substr(0, cut), m.body.substr(cut)));
        }
        pair.closeWriter();
    });
    Reader reader(pair.reader());
    for (int round = 0; round < 2; ++round)
        for (const auto& m : sent) {
            const auto got = reader.next();
            ASSERT_TRUE(got) << round;
            EXPECT_EQ(got->kind, m.kind);
            EXPECT_EQ(got->id, m.id);
            EXPECT_EQ(got->body, m.body);
            // Each message starts on 8 bytes, so its samples lie aligned.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(got->body.data()) % 8, 0u);
        }
    EXPECT_FALSE(reader.next()) << "the end of the stream";
    writer.join();
}

TEST(LiveKitHostWire, ALengthOverTheLimitEndsTheStream) {
    Pair pair;
    const std::uint32_t header[4] = {kMaxBody + 1, static_cast<std::uint32_t>(Kind::Event), 0, 0};
    ASSERT_EQ(::send(pair.writer(), header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    Reader reader(pair.reader());
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(framed(Kind::Event, 0, std::string(kMaxBody + 1, 'x')).empty()) << "nothing to send";
}

TEST(LiveKitHostWire, ASoundIsReadWhereItLiesOnlyWhenItsFormatAndSamplesAgree) {
    std::vector<std::int16_t> samples(960);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 37 - 20000);
    const SoundHeader good{11, 42, 48000, 2, 0, 480, 0};
    const auto body = sound(good, samples);
    const auto read = readSound(body);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header.handle, 11u);
    EXPECT_EQ(read->header.asyncId, 42u);
    EXPECT_EQ(read->header.sampleRate, 48000u);
    EXPECT_EQ(read->header.numChannels, 2u);
    EXPECT_EQ(read->header.samplesPerChannel, 480u);
    ASSERT_EQ(read->count, samples.size());
    EXPECT_EQ(reinterpret_cast<const char*>(read->samples), body.data() + sizeof(SoundHeader)) << "in place";
    EXPECT_EQ(std::vector<std::int16_t>(read->samples, read->samples + read->count), samples);

    struct Bad {
        const char* name;
        std::string body;
    };
    const Bad bad[] = {
        {"shorter than its header", std::string(soundHeaderBytes(good)).substr(0, 31)},
        {"samples missing", sound(good, std::vector<std::int16_t>(959))},
        {"samples over", sound(good, std::vector<std::int16_t>(961))},
        {"no channel", sound({11, 0, 48000, 0, 0, 480, 0}, {})},
        {"nine channels", sound({11, 0, 48000, 9, 0, 10, 0}, std::vector<std::int16_t>(90))},
        {"more than a second", sound({11, 0, 48000, 1, 0, 48001, 0}, std::vector<std::int16_t>(48001))},
        {"no rate", sound({11, 0, 0, 1, 0, 10, 0}, std::vector<std::int16_t>(10))},
        {"one hertz", sound({11, 0, 1, 1, 0, 1, 0}, std::vector<std::int16_t>(1))},
        {"ten hertz", sound({11, 0, 10, 2, 0, 1, 0}, std::vector<std::int16_t>(2))},
        {"just under 8 kHz", sound({11, 0, 7999, 1, 0, 80, 0}, std::vector<std::int16_t>(80))},
        {"96 kHz", sound({11, 0, 96000, 1, 0, 960, 0}, std::vector<std::int16_t>(960))},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(readSound(b.body)) << b.name;
    // The rates a voice may come at, from either end.
    for (const std::uint32_t rate : {8000u, 16000u, 44100u, 48000u})
        EXPECT_TRUE(readSound(sound({11, 0, rate, 1, 0, 80, 0}, std::vector<std::int16_t>(80)))) << rate;
}

} // namespace
} // namespace sonvela::rtc::host
