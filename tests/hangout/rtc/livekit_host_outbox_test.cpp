// The LiveKit host's outbox: the frames of one playout tick go to the program together once every
// stream heard lately has its frame, and sooner when a stream's next frame comes, when the first
// held is a tick old, or when another message must not overtake them; a stream not heard for a
// while holds nothing back. The clock is the test's.
#include "hangout/rtc/livekit_host_outbox.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace sonvela::rtc::host {
namespace {

using namespace std::chrono_literals;

class OutboxTest : public ::testing::Test {
protected:
    OutboxTest() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0);
        outbox = makeOutbox();
    }
    std::unique_ptr<Outbox> makeOutbox() {
        return std::make_unique<Outbox>(m_ends[1], [this] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_nowMs.load()));
        });
    }
    ~OutboxTest() override {
        outbox.reset();
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }

    void frame(std::uint64_t stream, std::int16_t value) {
        SoundHeader header;
        header.handle = stream;
        header.sampleRate = 48000;
        header.numChannels = 1;
        header.samplesPerChannel = 2;
        const std::int16_t samples[2] = {value, value};
        outbox->sendFrame(stream, soundHeaderBytes(header),
                          std::string_view(reinterpret_cast<const char*>(samples), sizeof samples));
    }

    /// What the program can read now, a word for each message: "S:V" for a frame of stream S whose
    /// samples are V, the body for anything else.
    std::vector<std::string> readable() {
        std::string bytes;
        char chunk[65536];
        for (;;) {
            pollfd ready{m_ends[0], POLLIN, 0};
            if (::poll(&ready, 1, 0) != 1)
                break;
            const auto got = ::recv(m_ends[0], chunk, sizeof chunk, MSG_DONTWAIT);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        std::vector<std::string> words;
        for (std::size_t at = 0; at + 16 <= bytes.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.data() + at, sizeof length);
            const auto kind = static_cast<Kind>(bytes[at + 4]);
            const std::string_view body(bytes.data() + at + 16, length);
            if (kind == Kind::Frame) {
                const auto sound = readSound(body);
                words.push_back(sound ? std::to_string(sound->header.handle) + ":" +
                                            std::to_string(sound->samples[0])
                                      : "bad frame");
            } else {
                words.emplace_back(body);
            }
            at += 16 + (length + 7) / 8 * 8;
        }
        return words;
    }

    using Words = std::vector<std::string>;
    int m_ends[2] = {-1, -1};
    std::atomic<std::int64_t> m_nowMs{1000};
    std::unique_ptr<Outbox> outbox;
};

TEST_F(OutboxTest, ATicksFramesGoTogetherOnceEveryStreamHeardLatelyHasItsFrame) {
    frame(1, 10);
    EXPECT_EQ(readable(), (Words{"1:10"})) << "the only stream heard: at once";
    frame(2, 20);
    EXPECT_EQ(readable(), Words{}) << "held for stream 1's frame of the tick";
    frame(1, 11);
    EXPECT_EQ(readable(), (Words{"2:20", "1:11"}));

    m_nowMs += 10;
    frame(2, 21);
    frame(1, 12);
    EXPECT_EQ(readable(), (Words{"2:21", "1:12"}));
}

TEST_F(OutboxTest, HeldFramesGoSoonerWhenTheirTickIsOver) {
    struct Row {
        const char* name;
        std::function<void()> then;
        Words first;
    };
    const Row rows[] = {
        {"a stream's next frame", [this] { frame(2, 21); }, {"2:20"}},
        {"a frame a tick after the first held",
         [this] {
             m_nowMs += 10;
             frame(3, 30);
         },
         {"2:20"}},
        {"another message", [this] { outbox->send(Kind::Event, 0, "event"); }, {"2:20", "event"}},
        {"a flush", [this] { outbox->flush(); }, {"2:20"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outbox = makeOutbox();
        frame(1, 10);
        frame(2, 20);
        ASSERT_EQ(readable(), (Words{"1:10"}));
        row.then();
        EXPECT_EQ(readable(), row.first);
        outbox->flush();
        readable();
    }
}

TEST_F(OutboxTest, AStreamNotHeardForAWhileHoldsNothingBack) {
    frame(1, 10);
    frame(2, 20);
    frame(1, 11);
    ASSERT_EQ(readable(), (Words{"1:10", "2:20", "1:11"}));
    // Stream 2 stops; for a little while its tick mates still wait a tick for it.
    m_nowMs += 10;
    frame(1, 12);
    EXPECT_EQ(readable(), Words{});
    m_nowMs += std::chrono::milliseconds(Outbox::kHeardFor).count();
    frame(1, 13);
    EXPECT_EQ(readable(), (Words{"1:12", "1:13"})) << "stream 2 no longer heard";
    m_nowMs += 10;
    frame(1, 14);
    EXPECT_EQ(readable(), (Words{"1:14"}));
}

} // namespace
} // namespace sonvela::rtc::host
