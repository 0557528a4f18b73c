// Saving audio against a loopback server: what lands on disk, what is refused before any request,
// and that nothing half-written is left behind.

#include "api/http/curl_transport.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "ui/saved_audio/audio_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace sonvela::ui {
namespace {

namespace fs = std::filesystem;

// Runs downloadAudio and AudioSaves through a CurlTransport against a server in the same process,
// then checks three things: the result, how many counted requests reached the server, and the
// directory listing. The fixture's handlers run on the server's threads and share the counter and
// the stop flag with the test body, so both are atomic. Each test gets its own temporary folder,
// and listing that folder is how a leftover part would show. TearDown has to end the endless /slow
// reply before the server stops.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted to let tests compare
    // against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class AudioDownload : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get("/audio.m4a", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(body, "audio/mp4");
        });
        server.server().Get("/missing.m4a", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.server().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_redirect("/audio.m4a");
        });
        // Neither this handler nor the next one counts itself, so the 0 expected for their cases
        // below means that no counted route was reached, not that nothing was sent.
        server.server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server.server().Get("/to-plain-http", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://192.0.2.1/audio.m4a");
        });
        // Sends one byte about every 50 ms and never completes by itself while stopServing is
        // false, so a download of it can't end in success during a test.
        server.server().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_chunked_content_provider("audio/mp4", [this](std::size_t, httplib::DataSink& sink) {
                sink.write("x", 1);
                std::unique_lock lock(m_lock);
                m_wake.wait_for(lock, std::chrono::milliseconds(50));
                return !stopServing.load();
            });
        });
        server.start();
    }
    void TearDown() override {
        // The flag goes first: a /slow reply that wakes then returns false, which ends it, instead
        // of looping on while the server is being stopped. The handlers use members of this
        // fixture, so they must be finished before it is destroyed.
        stopServing = true;
        m_wake.notify_all();
        server.stop();
    }

    Result<Unit> download(const std::string& path, AudioDownloadOptions options = {true, {}, 5}) {
        return downloadAudio(transport, server.url() + path, target, options);
    }

    test::LoopbackHttpServer server;
    test::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    fs::path target = dir.path() / "talk.m4a";
    http::CurlTransport transport;
    // 100,003 bytes, more than libcurl's default 16 KB receive buffer, so the file is put together
    // from several writes. The different tail makes a lost or misplaced last piece show in the
    // comparison.
    std::string body = [] {
        std::string text(100000, 'a');
        text.append("end");
        return text;
    }();
    std::atomic<int> requests{0};
    std::atomic<bool> stopServing{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
};

TEST_F(AudioDownload, OkWritesTheFileAndLeavesNoPart) {
    ASSERT_TRUE(download("/audio.m4a").ok());
    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"talk.m4a"});
}

TEST_F(AudioDownload, ASavedFileReplacesTheOldOneOnlyOnSuccess) {
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // download starts.
    std::ofstream(target) << "old";
    auto missing = download("/missing.m4a");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(readFile(target), "old");
    ASSERT_TRUE(download("/audio.m4a").ok());
    EXPECT_EQ(readFile(target), body);
}

TEST_F(AudioDownload, FailuresLeaveNoFile) {
    struct Case {
        const char* name;
        std::string url;
        std::string message;
        int status;
        int requests;
    };
    const std::string base = server.url();
    const std::vector<Case> cases{
        {"404", base + "/missing.m4a", "The server answered 404", 404, 1},
        {"a file address", "file:///etc/passwd", "The audio's address isn't a safe one to download from", 0,
         0},
        {"http to another machine", "http://192.0.2.1/audio.m4a",
         "The audio's address isn't a safe one to download from", 0, 0},
        {"a redirect to a file", base + "/to-file", "The audio's address isn't a safe one to download from",
         0, 0},
        {"a redirect to plain http elsewhere", base + "/to-plain-http",
         "The audio's address isn't a safe one to download from", 0, 0},
        {"no address at all", "", "The audio's address isn't a safe one to download from", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all the cases, so the count from the case before must be cleared.
        requests = 0;
        const auto outcome = downloadAudio(transport, c.url, target, {true, {}, 5});
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().message, c.message);
        EXPECT_EQ(outcome.error().status, c.status);
        EXPECT_EQ(requests.load(), c.requests);
        EXPECT_TRUE(entries(dir.path()).empty());
    }
}

TEST_F(AudioDownload, LoopbackHttpOnlyUnderTheLocalProfile) {
    // The same address succeeds with the first option true; turning that one value off is enough
    // to have it refused before the server sees a request.
    const auto outcome = download("/audio.m4a", {false, {}, 5});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(requests.load(), 0);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(AudioDownload, RedirectsAreFollowedWhenEachHopIsAllowed) {
    ASSERT_TRUE(download("/moved").ok());
    EXPECT_EQ(readFile(target), body);
    // One request for /moved and one for /audio.m4a.
    EXPECT_EQ(requests.load(), 2);
}

TEST_F(AudioDownload, TheClosingFlagAbortsAndRemovesThePart) {
    std::atomic<bool> closing{false};
    std::atomic<bool> started{false};
    AudioDownloadOptions options{true,
                                 [&] {
                                     started = true;
                                     return closing.load();
                                 },
                                 5};
    std::optional<Result<Unit>> outcome;
    std::thread worker([&] { outcome = downloadAudio(transport, server.url() + "/slow", target, options); });
    // Waits until the download has called the stop callback, so that closing is set during a
    // running download and not before it begins.
    while (!started)
        std::this_thread::yield();
    closing = true;
    worker.join();
    // The worker wrote outcome without a lock; reading it here relies on the join above.
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(AudioDownload, AnExistingPartOrLinkIsNeverWrittenThrough) {
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    fs::create_symlink(elsewhere, dir.path() / "talk.m4a.part");
    ASSERT_TRUE(download("/audio.m4a").ok());
    EXPECT_EQ(readFile(elsewhere), "keep");
    EXPECT_EQ(readFile(target), body);
    // The name that was there before the download is still listed, so the new data went through
    // another temporary name, and that one is gone.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"elsewhere.txt", "talk.m4a", "talk.m4a.part"}));
}

TEST_F(AudioDownload, SavesRunOnTheirOwnThreadsAndStopWhenClosed) {
    // These locals are declared outside the block because the slow save's callback still uses them
    // while saves is being destroyed.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Result<Unit>> outcomes;
    {
        AudioSaves saves(transport, true);
        saves.start(server.url() + "/audio.m4a", target, [&](Result<Unit> r) {
            std::lock_guard g(lock);
            outcomes.push_back(r);
            cv.notify_all();
        });
        {
            // The inner scope lets go of the lock early. Held until saves is destroyed, it would
            // block the slow save's callback while the destructor waits for that same save.
            std::unique_lock g(lock);
            ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return outcomes.size() == 1; }));
        }
        saves.start(server.url() + "/slow", dir.path() / "slow.m4a", [&](Result<Unit> r) {
            std::lock_guard g(lock);
            outcomes.push_back(r);
        });
    } // closing joins the slow save after stopping it
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].ok());
    EXPECT_FALSE(outcomes[1].ok());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"talk.m4a"});
}

} // namespace
} // namespace sonvela::ui
