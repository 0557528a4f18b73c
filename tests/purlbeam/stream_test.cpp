// File and URL streams, and the URL fetcher against a loopback server.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/stream.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace purlbeam::test {
namespace {

using namespace std::chrono_literals;

// Plays WAV files and URLs through the engine and drives the URL fetcher directly, with a loopback
// server giving the answers. A playing test writes or serves a generated WAV, opens it, and pulls
// blocks itself while another thread decodes into the stream's ring. Because those threads run in
// real time, waits for them poll a state under a deadline, so a slow machine only delays a test.
std::string writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// Pulls blocks until the slot of h is free or the deadline passes; returns whether it ended.
bool pullUntilEnded(EngineTest& t, PbHandle h, std::chrono::milliseconds limit,
                    const std::function<std::vector<float>(uint32_t)>& pull) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The voice only moves on when a block is pulled, so waiting without pulling would run
        // into the deadline. The short sleep gives the decoder time to refill the ring.
        pull(256);
        if (slotOf(h)->state.load() == kFree)
            return true;
        std::this_thread::sleep_for(2ms);
    }
    (void)t;
    return false;
}

class StreamTest : public EngineTest {
protected:
    void SetUp() override { start(); }
    std::function<std::vector<float>(uint32_t)> puller() {
        return [this](uint32_t n) { return pull(n); };
    }
    sonvela::test::TempDir m_dir;
};

TEST_F(StreamTest, BadArguments) {
    PbHandle h = 3;
    EXPECT_EQ(pb_play_file_2d(nullptr, 0, 1, 1, &h), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(h, -1);
    const auto junk = writeFile(m_dir.path() / "junk.wav", {'n', 'o', 'p', 'e', 1, 2, 3});
    EXPECT_EQ(pb_play_file_2d(junk.c_str(), 0, 1, 1, &h), PB_ERROR_DECODE_FAILED);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(pb_play_url_2d("", 0, 1, 1, &h), PB_ERROR_DECODE_FAILED);
    EXPECT_EQ(pb_play_url_2d(nullptr, 0, 1, 1, &h), PB_ERROR_INVALID_ARGS);
    // Only https, or http to this machine.
    EXPECT_EQ(pb_play_url_2d("ftp://127.0.0.1/a.wav", 0, 1, 1, &h), PB_ERROR_DECODE_FAILED);
    EXPECT_EQ(pb_play_url_2d("file:///etc/passwd", 0, 1, 1, &h), PB_ERROR_DECODE_FAILED);
    EXPECT_EQ(pb_play_url_2d("http://example.invalid/a.wav", 0, 1, 1, &h), PB_ERROR_DECODE_FAILED);
}

TEST(PurlbeamUrl, AllowedSchemes) {
    EXPECT_TRUE(pb_url_allowed("https://cdn.example/a.mp3"));
    EXPECT_TRUE(pb_url_allowed("http://127.0.0.1:8080/a.wav"));
    EXPECT_TRUE(pb_url_allowed("http://localhost/a.wav"));
    EXPECT_TRUE(pb_url_allowed("HTTPS://x/y"));
    EXPECT_FALSE(pb_url_allowed("http://example.com/a.wav"));
    // The host has to match as a whole: this one only begins with the loopback address. In the
    // next URL the part before @ is user information, and the host is what follows it.
    EXPECT_FALSE(pb_url_allowed("http://127.0.0.1.evil.example/a.wav"));
    EXPECT_FALSE(pb_url_allowed("http://user@evil.example/"));
    EXPECT_FALSE(pb_url_allowed("gopher://127.0.0.1/"));
    EXPECT_FALSE(pb_url_allowed("https://"));
}

TEST_F(StreamTest, StereoFileIsHeardAsTheAverageAndEndsAfterItsLastSample) {
    // Left 0.6 and right 0.2 average to 0.4, expected in both output channels. The 4800 frames fit
    // the ring of 131072 with room to spare, so the decoder can reach the end before anything is
    // pulled.
    const auto path = writeFile(m_dir.path() / "s.wav", makeWav(constant(4800, {0.6f, 0.2f}), 2, 48000));
    PbHandle h;
    ASSERT_EQ(pb_play_file_2d(path.c_str(), 0, 1, 1, &h), PB_OK);
    const PbStream* stream = slotOf(h)->stream.load();
    EXPECT_EQ(stream->ringCapacity, 131072u);
    // The decoder thread fills ahead: the whole file is in the ring once it has seen the end.
    ASSERT_TRUE(eventually([&] { return stream->ended.load() == 1; }));
    pull(256);
    auto out = pull(256);
    EXPECT_NEAR(out[0], 0.4f, 1e-4);
    EXPECT_NEAR(out[1], 0.4f, 1e-4);
    EXPECT_TRUE(pullUntilEnded(*this, h, 2000ms, puller()));
    PbHandle done[2];
    EXPECT_EQ(pb_finished_sources(done, 2), 1);
    EXPECT_EQ(pb_stop(h), PB_OK); // releases the idle stream
    EXPECT_EQ(slotOf(h)->stream.load(), nullptr);
}

TEST_F(StreamTest, LoopingFileNeverEndsAndPitchChangesNothing) {
    const auto path = writeFile(m_dir.path() / "l.wav", makeWav(constant(1000, {0.3f}), 1, 48000));
    PbHandle h;
    ASSERT_EQ(pb_play_file_2d(path.c_str(), 1, 1, 1, &h), PB_OK);
    pb_source_set_pitch(h, 3.0f);
    // The decoder has looped ahead of the 40 pulls below, so none of them finds the ring empty.
    const PbStream* stream = slotOf(h)->stream.load();
    // 40 * 256 = 10240 frames are more than ten passes through the 1000-frame file, so the decoder
    // must have looped to get there.
    ASSERT_TRUE(eventually([&] { return stream->writeIndex.load() >= 40 * 256; }));
    for (int i = 0; i < 40; ++i)
        pull(256);
    EXPECT_EQ(pb_is_playing(h), 1);
    EXPECT_EQ(slotOf(h)->state.load(), int(kPlaying));
    pb_stop_all();
}

TEST_F(StreamTest, UrlStreamFromLoopbackPlays) {
    sonvela::test::LoopbackHttpServer server;
    const auto wav = makeWav(constant(9600, {0.5f}), 1, 48000);
    std::string body(wav.begin(), wav.end());
    server.server().Get("/a.wav", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "audio/wav");
    });
    server.start();
    PbHandle h;
    ASSERT_EQ(pb_play_url_2d((server.url() + "/a.wav").c_str(), 0, 1, 1, &h), PB_OK);
    EXPECT_EQ(slotOf(h)->stream.load()->ringCapacity, 524288u);
    bool sounded = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Blocks stay silent until the first bytes are fetched and decoded, so the number of pulls is
    // left open. Once playing, the constant 0.5 lies well above the 0.1 threshold.
    while (!sounded && std::chrono::steady_clock::now() < deadline) {
        auto out = pull(256);
        sounded = rms(out, 0) > 0.1;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(sounded);
    EXPECT_TRUE(pullUntilEnded(*this, h, 5000ms, puller()));
    pb_stop(h);
}

TEST_F(StreamTest, UnreachableUrlEndsByItself) {
    // A port nobody listens on: the server is started and stopped to find a free one.
    int port;
    {
        sonvela::test::LoopbackHttpServer probe;
        port = probe.start();
        probe.stop();
    }
    PbHandle h;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gone.wav";
    // The call succeeds although nobody listens, as it doesn't wait for the connection. The
    // failure then shows as a source that ends and is reported like a finished one.
    ASSERT_EQ(pb_play_url_2d(url.c_str(), 0, 1, 1, &h), PB_OK);
    EXPECT_TRUE(pullUntilEnded(*this, h, 8000ms, puller()));
    PbHandle done[2];
    ASSERT_EQ(pb_finished_sources(done, 2), 1);
    EXPECT_EQ(done[0], h);
    pb_stop(h);
}

TEST(PurlbeamFetcher, LongUrlIsCutAndErrorBodiesArrive) {
    sonvela::test::LoopbackHttpServer server;
    std::string seenPath;
    std::mutex lock;
    server.server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on a server thread, so seenPath is shared and is guarded here and where
        // it is read.
        std::lock_guard g(lock);
        seenPath = req.path;
        res.status = 404;
        res.set_content("missing", "text/plain");
    });
    server.start();
    std::string url = server.url() + "/" + std::string(1500, 'a');
    PbUrlFetcher* f = pb_url_fetcher_open(url.c_str(), 0);
    ASSERT_NE(f, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::string got;
    // A read may return 0 while bytes are still on their way, so a short read doesn't end the
    // loop. Exhausted has to stay false until the ring is drained too, or the end of the body
    // would be lost.
    while (!pb_url_fetcher_exhausted(f) && std::chrono::steady_clock::now() < deadline) {
        char buf[64];
        size_t n = pb_url_fetcher_read(f, buf, sizeof buf);
        got.append(buf, n);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(got, "missing");
    // A 404 that arrives with its body isn't a failure; the refused connection in the next test
    // is.
    EXPECT_EQ(pb_url_fetcher_failed(f), 0);
    {
        std::lock_guard g(lock);
        // The cut is at 1023 characters for the whole URL, and the path includes its slash. With a
        // server URL of 22 characters the path is 1001 long, 1000 of them the letter a.
        EXPECT_EQ(seenPath.size() + server.url().size(), 1023u);
    }
    pb_url_fetcher_release(f);
    // A null fetcher reads as exhausted, failed and empty, so a polling loop like the one above
    // ends at once.
    EXPECT_EQ(pb_url_fetcher_exhausted(nullptr), 1);
    EXPECT_EQ(pb_url_fetcher_failed(nullptr), 1);
    EXPECT_EQ(pb_url_fetcher_available(nullptr), 0u);
}

TEST(PurlbeamFetcher, RefusedConnectionFailsAndReleaseOfAFullRingReturns) {
    int port;
    {
        sonvela::test::LoopbackHttpServer probe;
        port = probe.start();
        probe.stop();
    }
    PbUrlFetcher* f = pb_url_fetcher_open(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(), 0);
    ASSERT_NE(f, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!pb_url_fetcher_exhausted(f) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pb_url_fetcher_failed(f), 1);
    EXPECT_EQ(pb_url_fetcher_exhausted(f), 1);
    pb_url_fetcher_release(f);

    sonvela::test::LoopbackHttpServer server;
    // 2 MiB is four times the ring's 0x80000 bytes, so the transfer can't finish while nobody
    // reads, and the fetcher is still busy when it is released.
    const std::string big(2 * 1024 * 1024, 'x');
    server.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.start();
    f = pb_url_fetcher_open((server.url() + "/big").c_str(), 1);
    ASSERT_NE(f, nullptr);
    const auto fillDeadline = std::chrono::steady_clock::now() + 5s;
    // The ring is full at 0x80000 - 1 = 524287 bytes, one short of its size, which keeps full and
    // empty apart.
    while (pb_url_fetcher_available(f) < 0x80000 - 1 && std::chrono::steady_clock::now() < fillDeadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pb_url_fetcher_available(f), size_t(0x80000 - 1));
    pb_url_fetcher_release(f); // returns once the write function has seen the stop
}

TEST(PurlbeamFetcher, LoopingFetcherBacksOffOnEmptyAnswers) {
    // A resource that completes with no bytes must not be fetched in a hot loop.
    sonvela::test::LoopbackHttpServer server;
    std::atomic<int> requests{0};
    server.server().Get("/empty", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("", "audio/wav");
    });
    server.start();
    PbUrlFetcher* f = pb_url_fetcher_open((server.url() + "/empty").c_str(), 1);
    ASSERT_NE(f, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (requests.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The second request comes after a 500 ms wait, the third only 1000 ms after that.
    std::this_thread::sleep_for(300ms);
    // 300 ms is well inside the 1000 ms wait, so the count is still 2; without the waits it would
    // be far higher by now.
    EXPECT_EQ(requests.load(), 2);
    pb_url_fetcher_release(f);
}

} // namespace
} // namespace purlbeam::test
