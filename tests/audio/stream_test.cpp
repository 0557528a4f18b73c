// Compressed files and streams through the content player on the manual-pull device.
#include "audio/content_player.h"
#include "audio/stream_decoder.h"

#include "api/http/curl_transport.h"
#include "ffmpeg_fixture.h"
#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace sonvela::audio {
namespace {

using namespace std::chrono_literals;

// Polls the status every millisecond for up to ten seconds. The match is exact: a state entered
// and left between two polls goes unseen, and a player that fails while the caller waits for
// Playing uses up the whole ten seconds before this returns false.
bool waitFor(const ContentPlayer& player, int state) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (player.status().state == state)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

/// Frames with sound pulled until the player finished (or failed), and how it ended.
std::pair<uint64_t, int> pullToEnd(const ContentPlayer& player) {
    // The output opens and starts on its owner's thread, perhaps after the player says it plays;
    // the pulls go to whichever output is open, which can't close during one.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    uint64_t frames = 0;
    SvAudioDeviceFormat format{};
    const bool open = sv_audio_manual_last_format(SV_AUDIO_PLAYBACK, &format) != 0;
    // A zero channel count is raised to one, so the buffer always has room for 441 samples. With
    // two channels it holds 882 floats, two for each frame.
    const uint32_t ch = std::max(format.channels, 1u);
    std::vector<float> buf(size_t(ch) * 441);
    while (open && std::chrono::steady_clock::now() < deadline) {
        // The state is read before the pull, so a player that has ended gets no further pull and
        // the frames counted so far are the result.
        const int state = player.status().state;
        if (state == ContentPlayer::Finished || state == ContentPlayer::Failed)
            return {frames, state};
        // A refused pull leaves nothing to count in the buffer. The loop asks again at once, and
        // the deadline bounds how long that can go on.
        if (sv_audio_manual_pull_last(buf.data(), 441) != SV_AUDIO_OK)
            continue;
        // A frame counts once however many channels carry sound, hence the break: 441 stereo
        // frames with a silent right side still add 441. A frame whose samples are all exactly
        // 0.0, as at a zero crossing of the sine, isn't counted, so the total can fall a little
        // short of the length played.
        bool any = false;
        for (size_t f = 0; f < 441; ++f)
            for (uint32_t c = 0; c < ch; ++c)
                if (buf[f * ch + c] != 0.0f) {
                    ++frames;
                    any = true;
                    break;
                }
        // After a block of pure silence the pause gives the decode thread time to deliver more. A
        // block with sound is followed by the next pull at once, so a file is played as fast as it
        // decodes and not in real time.
        if (!any)
            std::this_thread::sleep_for(100us);
    }
    // Reached when no output was open or when the time ran out before the player ended. The -1
    // makes the callers' comparison with Finished fail instead of passing a partial count.
    return {frames, -1};
}

// Binary mode keeps the compressed bytes as they are. A file that can't be opened gives an empty
// string, not an error.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// An audio host that takes connections on 127.0.0.1 and never says a word.
class StalledHost {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // url(). The order bind, listen, getsockname matters: the address is known only once bound,
    // and the thread may accept only on a listening socket.
    StalledHost() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "the stalled host didn't start";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd wait{m_listener, POLLIN, 0};
                // The wait is cut into slices of 10 ms so that the thread looks at m_stop
                // regularly. A plain blocking accept would leave the destructor stuck in join when
                // no client comes.
                if (::poll(&wait, 1, 10) == 1) {
                    const int client = ::accept(m_listener, nullptr, nullptr);
                    if (client >= 0) {
                        // An accepted socket is kept open and neither read nor written, so the
                        // client sees a connection that works but brings no answer. The lock is
                        // needed because connections() reads the list from the test's thread.
                        std::lock_guard lock(m_mutex);
                        m_clients.push_back(client);
                    }
                }
            }
        });
    }
    // The thread is joined before anything is closed: it polls the listener and appends to
    // m_clients until then. After the join the list has one user left, so it's walked without the
    // lock.
    ~StalledHost() {
        m_stop = true;
        m_thread.join();
        for (int client : m_clients)
            ::close(client);
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/voxlet.mp3"; }
    size_t connections() {
        std::lock_guard lock(m_mutex);
        return m_clients.size();
    }
    // The count covers connections since the start and never goes down, even when the player has
    // dropped its end. A test that opens three streams therefore waits for 1, then 2, then 3.
    bool waitForConnections(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (connections() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return connections() >= n;
    }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::thread m_thread;
};

// The manual backend and the stream transport are process-wide settings, made once before the
// first test of the suite. The transport is taken away again after the last one.
class StreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sv_audio_set_backend("manual");
        setStreamTransport(std::make_shared<http::CurlTransport>(), true);
    }
    static void TearDownTestSuite() { setStreamTransport(nullptr, false); }

    /// A generated file: MP3 when FFmpeg has LAME, else AAC in M4A.
    std::filesystem::path compressed(double seconds) {
        // The encoder is tried by writing with it: if the MP3 can't be written, the same tone is
        // written as AAC. Callers must use the returned path, since the name and the container
        // depend on which one worked.
        auto mp3 = dir.path() / "tone.mp3";
        if (test::writeSineCompressed(mp3.string(), "libmp3lame", seconds, 440))
            return mp3;
        auto m4a = dir.path() / "tone.m4a";
        EXPECT_TRUE(test::writeSineCompressed(m4a.string(), "aac", seconds, 440));
        return m4a;
    }
    test::TempDir dir;
};

TEST_F(StreamTest, CompressedFilePlaysWithItsDuration) {
    const auto path = compressed(2.0);
    ContentPlayer player;
    player.open(path.string());
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing)) << player.status().error;
    EXPECT_NEAR(player.status().duration, 2.0, 0.06);
    auto [frames, end] = pullToEnd(player);
    EXPECT_EQ(end, ContentPlayer::Finished);
    // Two seconds at 44100 Hz are 88200 frames, and the margin is 2205 either way, which leaves
    // room for encoder padding and for samples that are exactly zero.
    EXPECT_NEAR(double(frames), 2.0 * 44100, 0.05 * 44100);
}

TEST_F(StreamTest, LoopbackStreamPlaysAndSeeksByRange) {
    // Longer than FFmpeg's own read buffer, so seeking back has to reach the server.
    const std::string body = slurp(compressed(12.0));
    test::LoopbackHttpServer server;
    std::atomic<int> ranged{0};
    // The handler runs on a server thread, so the counter is atomic. The body and the counter are
    // captured by reference and are declared outside the handler because it's called again for
    // later requests.
    server.server().Get("/tone", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Range"))
            ++ranged;
        res.set_content(body, "audio/mpeg");
    });
    server.start();

    ContentPlayer player;
    player.open(server.url() + "/tone");
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing)) << player.status().error;
    EXPECT_NEAR(player.status().duration, 12.0, 0.1);
    auto [frames, end] = pullToEnd(player);
    EXPECT_EQ(end, ContentPlayer::Finished);
    EXPECT_NEAR(double(frames), 12.0 * 44100, 0.02 * 12 * 44100);

    // Back to one second: the bytes already went by, so the seek asks the server for a range.
    // A finished stream plays again after a seek.
    const int before = ranged.load();
    player.seek(1.0);
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_GT(ranged.load(), before);
    // The same two variables are filled again for the second run. Eleven of the twelve seconds are
    // left after the seek, so about 485100 frames are expected, give or take 9702.
    std::tie(frames, end) = pullToEnd(player);
    EXPECT_EQ(end, ContentPlayer::Finished);
    EXPECT_NEAR(double(frames), 11.0 * 44100, 0.02 * 11 * 44100);
}

TEST_F(StreamTest, ServerClosingMidStreamEndsWithTheReadError) {
    const std::string body = slurp(compressed(4.0));
    test::LoopbackHttpServer server;
    server.server().Get("/tone", [&](const httplib::Request&, httplib::Response& res) {
        // The full size is announced although half of it is sent. That makes the end a broken
        // transfer for the client; with half the size announced it would look like a complete,
        // shorter file.
        res.set_content_provider(body.size(), "audio/mpeg",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t half = body.size() / 2;
                                     if (offset >= half)
                                         return false; // the connection drops halfway
                                     // The write is capped at the halfway mark: with a half of
                                     // 32000 bytes and an offset of 30000, at most 2000 go out.
                                     // The next call starts at the half and returns false.
                                     sink.write(body.data() + offset, std::min(length, half - offset));
                                     return true;
                                 });
    });
    server.start();

    test::LogCapture log;
    ContentPlayer player;
    player.open(server.url() + "/tone");
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing)) << player.status().error;
    auto [frames, end] = pullToEnd(player);
    // A read error after playback began isn't a failure: what arrived is played to its end and the
    // state is Finished. Half of four seconds is about 88200 frames, well under the limit of
    // 132300, so the log line is what tells this end from a normal one.
    EXPECT_EQ(end, ContentPlayer::Finished);
    EXPECT_LT(double(frames), 3.0 * 44100);
    EXPECT_TRUE(log.contains("audio: stream ended with a read error"));
}

TEST_F(StreamTest, StopDoesNotWaitForAStalledServer) {
    const std::string body = slurp(compressed(2.0));
    test::LoopbackHttpServer server;
    std::atomic<bool> release{false};
    std::atomic<bool> stalled{false};
    server.server().Get("/tone", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            body.size(), "audio/mpeg", [&](size_t offset, size_t, httplib::DataSink& sink) {
                // The first call sends 100 bytes, so the next one comes with offset 100 and enters
                // the wait below.
                if (offset == 0) {
                    sink.write(body.data(), 100); // a few bytes, then nothing until the test ends
                    return true;
                }
                stalled = true;
                while (!release)
                    std::this_thread::sleep_for(1ms);
                return false;
            });
    });
    server.start();
    {
        ContentPlayer player;
        player.open(server.url() + "/tone");
        // The first bytes went out and the server holds the rest: the decode thread waits on the network.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!stalled && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(stalled) << "the server never stalled";
        const auto before = std::chrono::steady_clock::now();
        // The server is still holding back the body here, since release is set after this scope. A
        // stop that waited for more data would get none from it.
        player.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        EXPECT_EQ(player.status().state, ContentPlayer::Idle);
    }
    // Ends the handler's loop so that the server's thread can finish. It comes after the player's
    // scope, which means the player's destructor also ran against the stalled server.
    release = true;
}

TEST_F(StreamTest, AHostThatNeverAnswersHoldsNeitherTheWindowNorTheExit) {
    // The first request (the probe for length and ranges) is what stalls here.
    StalledHost host;
    // Held by pointer so that the destruction can be started and timed below. The host is declared
    // first and outlives it, so its sockets stay open throughout and can't be what ends a wait.
    auto player = std::make_unique<ContentPlayer>();
    player->open(host.url());
    // The request must be under way before the stop is timed; otherwise the stop could come before
    // the connection and prove nothing.
    ASSERT_TRUE(host.waitForConnections(1));

    using Clock = std::chrono::steady_clock;
    auto before = Clock::now();
    player->stop();
    EXPECT_LT(Clock::now() - before, 200ms) << "Stop";
    EXPECT_EQ(player->status().state, ContentPlayer::Idle);

    player->open(host.url());
    ASSERT_TRUE(host.waitForConnections(2));
    before = Clock::now();
    // No stop comes first: open() itself has to set aside the stream that is still waiting. The
    // third connection below shows that the new request went out although the second was never
    // answered.
    player->open(host.url()); // the next stream while this one waits
    EXPECT_LT(Clock::now() - before, 200ms) << "a new Play";
    ASSERT_TRUE(host.waitForConnections(3));

    // What the exit step does: the player goes, joining every decode thread.
    before = Clock::now();
    player.reset();
    EXPECT_LT(Clock::now() - before, 1s) << "the exit step";
}

TEST_F(StreamTest, AddressesMustBeHttpsOrLoopbackUnderTheLocalProfile) {
    setStreamTransport(std::make_shared<http::CurlTransport>(), false);
    ContentPlayer player;
    player.open("http://127.0.0.1:9/tone.mp3");
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));
    EXPECT_EQ(player.status().error, "Couldn't open the audio");
    // Set back to the value the suite started with, so the remaining addresses fail with the
    // loopback permission in force. The first is plain http to a block reserved for documentation,
    // the second a file URL.
    setStreamTransport(std::make_shared<http::CurlTransport>(), true);
    player.open("http://192.0.2.1/tone.mp3");
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));
    player.open("file:///etc/passwd");
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));
}

TEST(StreamDecoderChoice, FactoryFollowsTheSourceText) {
    // Only the decoder kind matters here: a Opus decoder fails local open with its own texts.
    std::string error;
    // The error text tells which decoder was made: "recording" belongs to the Opus one, "audio" to
    // the other. The upper-case ending must still choose Opus, and the dot in a directory name
    // further down must not be taken for a file ending.
    EXPECT_FALSE(StreamDecoder::create("/nowhere/a.OPUS")->open("/nowhere/a.OPUS", error));
    EXPECT_EQ(error, "Couldn't open the recording");
    error.clear();
    EXPECT_FALSE(StreamDecoder::create("/no.where/file")->open("/no.where/file", error));
    EXPECT_EQ(error, "Couldn't open the audio");
}

TEST(StreamDecoderChoice, OggWithoutOpusCannotBeRead) {
    test::TempDir dir;
    auto path = (dir.path() / "x.ogg").string();
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the decoder opens it. It starts with the Ogg page mark but no valid page follows: the
    // file opens and then its content is refused, which has a different error text from a missing
    // file.
    std::ofstream(path) << "OggS but not really";
    std::string error;
    EXPECT_FALSE(StreamDecoder::create(path)->open(path, error));
    EXPECT_EQ(error, "The recording can't be read");
}

} // namespace
} // namespace sonvela::audio
