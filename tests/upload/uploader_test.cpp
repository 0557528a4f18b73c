// The uploader against a loopback service and storage on 127.0.0.1, with its waits shortened: the
// file checks, single and part uploads with their ETags, PUT retries, cancelling, the processing
// wait and its notices, link imports, and the addresses it refuses.

#include "upload/uploader.h"

#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "audio/content_check.h"
#include "audio/wav_bytes.h"
#include "core/executor.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonvela::upload {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class NoTokens final : public api::TokenSource {
public:
    // Answers at once on the caller's thread, so requests by the API client don't wait for a
    // sign-in.
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done("tok");
    }
};

/// A transport that throws on every exchange, standing for a fault deep in a transfer.
class ThrowingTransport final : public http::HttpTransport {
public:
    // An exception in place of a failed Result, which the uploader's ordinary error handling
    // wouldn't see.
    Result<http::HttpResponse> perform(const http::HttpRequest&) override {
        throw std::runtime_error("the socket layer broke");
    }
};

/// One PUT the storage endpoint received.
struct Stored {
    std::string path;
    std::string contentType;
    std::size_t bytes = 0;
    // True if the PUT carried either the bearer header or the API key, neither of which belongs in
    // a request to storage.
    bool hasAuthorization = false;
};

// Plays both the service and its storage on one loopback server. An upload asks for a slot, PUTs
// its bytes to the address it is given, reports completion and then polls the status. Handlers run
// on the server's threads: each records its request under the mutex and answers from the fields
// that the test has set beforehand.
class UploaderTest : public ::testing::Test {
protected:
    // The routes are in place before the server starts, and the storage address is built
    // afterwards because it depends on the running server's URL.
    void SetUp() override {
        auto& s = server.server();
        s.Post("/uploads/audio/create", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            creates.push_back(json::parse(req.body));
            res.status = createStatus;
            res.set_content(createAnswer.dump(), "application/json");
        });
        s.Post("/uploads/audio/sign-part", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            const auto body = json::parse(req.body);
            signs.push_back(body);
            // Each part gets an address of its own, so the path of the later PUT tells which part
            // it was.
            const auto url = storageUrl + "/part" + std::to_string(body.at("partNumber").get<int>());
            res.set_content(json{{"data", {{"url", url}, {"expiresAt", 1}}}, {"success", true}}.dump(),
                            "application/json");
        });
        s.Post("/uploads/audio/complete", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            completes.push_back(json::parse(req.body));
            res.set_content(R"({"data":{"audioFileId":"af-1","status":"processing"},"success":true})",
                            "application/json");
        });
        s.Post("/uploads/audio/from-url", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            imports.push_back(json::parse(req.body));
            res.set_content(R"({"data":{"audioFileId":"af-2","import":{"platform":"web","status":"queued"}},
                                "success":true})",
                            "application/json");
        });
        s.Get(R"(/audiofiles/([^/]+)/status)", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // Recorded before the answer is chosen, so the count includes this poll: with
            // completedAtPoll at 1 the first poll already says completed, and with 2 the first one
            // still gives the status field.
            polls.push_back(req.matches[1]);
            json data = {{"id", req.matches[1]},
                         {"status", polls.size() >= completedAtPoll ? "completed" : status}};
            if (failCode)
                data["fail_code"] = *failCode;
            res.set_content(json{{"data", data}, {"success", true}}.dump(), "application/json");
            // Wakes tests that wait for a certain number of polls.
            changed.notify_all();
        });
        s.Put(R"(/storage/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // A unique_lock, since the wait below has to let go of the mutex while the answer is
            // held back.
            std::unique_lock lock(mutex);
            // Recorded before the hold, so a test can see that the PUT has arrived while its
            // sender is still waiting.
            stored.push_back({req.path, req.get_header_value("Content-Type"), req.body.size(),
                              req.has_header("Authorization") || req.has_header("X-API-Key")});
            changed.notify_all();
            changed.wait(lock, [this] { return !holdPuts; });
            // Uses up one status per PUT and answers 200 once the list is empty: {500, 503} gives
            // two failures and then a success.
            const int status = putStatuses.empty() ? 200 : putStatuses.front();
            if (!putStatuses.empty())
                putStatuses.erase(putStatuses.begin());
            res.status = status;
            // Quoted, as HTTP wants it, and numbered by the PUTs stored so far, so the first three
            // are "e1", "e2" and "e3" with their quotes.
            res.set_header("ETag", "\"e" + std::to_string(stored.size()) + "\"");
        });
        server.start();
        storageUrl = server.url() + "/storage/obj";
        client = std::make_unique<api::ApiClient>(pool, tokens, transport,
                                                  api::ApiClient::Config{server.url(), "key", "test"});
        makeUploader(transport);
    }

    // Held PUTs are let go first; otherwise ending the uploader could wait for an answer that
    // doesn't come. The uploader goes before the client it was built on.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            holdPuts = false;
        }
        changed.notify_all();
        uploader.reset();
        client->shutdown();
    }

    // Takes a transport for the PUTs apart from the client's, so a test can break the storage side
    // while requests to the service still work.
    void makeUploader(http::HttpTransport& puts, bool allowLoopbackHttp = true,
                      std::function<bool(const std::filesystem::path&)> holdsAudio = {}) {
        Uploader::Config config;
        config.allowLoopbackHttp = allowLoopbackHttp;
        // Empty unless a test sets it, and then the content isn't checked: files full of zero
        // bytes pass as audio by name.
        config.holdsAudio = std::move(holdsAudio);
        // Pauses of milliseconds let retries and polls run through quickly, while the limit of 10
        // s leaves room for a slow machine.
        config.timing.retryPause = 1ms;
        config.timing.firstPoll = 1ms;
        config.timing.longestPoll = 5ms;
        config.timing.processingLimit = 10s;
        // Ends the old uploader before the new one is built; the assignment alone would do it the
        // other way round.
        uploader.reset();
        uploader = std::make_unique<Uploader>(pool, *client, puts, config);
    }

    std::filesystem::path file(const std::string& name, std::uintmax_t size) {
        const auto path = dir.path() / name;
        { std::ofstream(path, std::ios::binary); }
        // Lengthens the empty file with zero bytes. Many file systems do so without writing them,
        // which keeps the case of 500 MiB cheap.
        std::filesystem::resize_file(path, size);
        return path;
    }

    // A slot for one PUT of the whole file.
    void answerSingle() {
        createAnswer = {{"data",
                         {{"audioFileId", "af-1"},
                          {"objectKey", "obj"},
                          {"strategy", "single"},
                          {"putUrl", storageUrl + "/whole"},
                          {"expiresAt", 1}}},
                        {"success", true}};
    }
    // A slot for an upload in parts. An argument left out means that the key is missing from the
    // answer, which is not the same as a zero or an empty text.
    void answerParts(std::optional<std::int64_t> partSize,
                     std::optional<std::string> uploadId = std::nullopt) {
        json data = {
            {"audioFileId", "af-1"}, {"objectKey", "obj"}, {"strategy", "multipart"}, {"expiresAt", 1}};
        if (partSize)
            data["partSize"] = *partSize;
        if (uploadId)
            data["uploadId"] = *uploadId;
        createAnswer = {{"data", data}, {"success", true}};
    }

    /// Starts an upload and runs the UI queue until it ends (or `limit` passes).
    std::optional<Result<std::string>> upload(const std::filesystem::path& path,
                                              std::optional<double> seconds = std::nullopt) {
        // Stays empty if the limit passes first, so callers check has_value() before they look at
        // the result.
        std::optional<Result<std::string>> outcome;
        uploader->uploadFile(
            path, seconds, cancel, [this](Progress p) { progress.push_back(p); },
            [&](Result<std::string> r) { outcome = std::move(r); });
        ui.runUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    test::TempDir dir;
    test::UiQueue ui;
    // Declared after the queue it posts to, so it is destroyed before it.
    Executor pool{ui.poster(), 2};
    test::LoopbackHttpServer server;
    http::CurlTransport transport;
    NoTokens tokens;
    std::unique_ptr<api::ApiClient> client;
    std::unique_ptr<Uploader> uploader;
    std::string storageUrl;
    CancelToken cancel;
    std::vector<Progress> progress;

    // Shared with the server's threads: each handler holds it while it touches the fields below.
    std::mutex mutex;
    std::condition_variable changed;
    json createAnswer;
    // A status such as 409 ends an upload at its slot, which is enough for tests that ask just
    // whether a request went out.
    int createStatus = 200;
    std::vector<json> creates, signs, completes, imports;
    std::vector<std::string> polls;
    std::vector<Stored> stored;
    std::vector<int> putStatuses;
    // While set, a PUT is received in full but not answered. Whoever clears it must also notify
    // the condition variable.
    bool holdPuts = false;
    std::string status = "processing";
    std::size_t completedAtPoll = 1;
    std::optional<std::string> failCode;
};

// The type comes from the last extension of the file name, whatever its case. In "dir.mp3/take"
// the extension belongs to the folder, ".opus" is a name with no extension, and in "a.mp3:stream"
// the text after the dot is no known extension; a colon earlier in the name does no harm.
TEST(MimeTypeFor, ExtensionsAndNames) {
    struct Case {
        const char* name;
        const char* mime;
    };
    const Case cases[] = {
        {"talk.mp3", "audio/mpeg"},
        {"TALK.OPUS", "audio/ogg"},
        {"a.m4a", "audio/mp4"},
        {"a.alac", "audio/mp4"},
        {"a.weba", "audio/webm"},
        {"a.AIFF", "audio/aiff"},
        {"notes.txt", ""},
        {"noextension", ""},
        {".opus", ""},
        {"song:two.mp3", "audio/mpeg"},
        {"dir.mp3/take", ""},
        {"a.mp3:stream", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mimeTypeFor(c.name), c.mime) << c.name;
}

// The two live-stream and length codes have sentences of their own, while an unknown or empty code
// gets the general one.
TEST(ProcessingErrorText, FailCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"not_audio", "That file isn't audio Sonvela can use."},
        {"decode_error", "That audio file seems to be damaged."},
        {"url_upcoming", "Live or upcoming streams can't be imported."},
        {"url_too_long", "That's too long to import."},
        {"timeout", "The import took too long."},
        {"URL_DRM", "The audio couldn't be processed."},
        {"", "The audio couldn't be processed."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(processingErrorText(code), text) << code;
}

TEST_F(UploaderTest, FileChecksComeBeforeAnyRequest) {
    // The service refuses every slot, so a file that passes the checks ends at the create request.
    createStatus = 409;
    createAnswer = {{"error", {{"message", "No slot"}}}};
    struct Case {
        const char* name;
        std::uintmax_t size;
        const char* code; ///< empty: passes the checks
    };
    // The limit is 500 MiB, 500 x 1024 x 1024 = 524'288'000 bytes, and belongs to the allowed
    // range; one byte more is refused.
    const Case cases[] = {
        {"largest.mp3", 524'288'000, ""},   {"over.mp3", 524'288'001, "too_large"},
        {"none.mp3", 0, "empty"},           {"notes.txt", 10, "unsupported"},
        {"noextension", 10, "unsupported"}, {".opus", 10, "unsupported"},
        {"song:two.mp3", 10, ""},
    };
    for (const auto& c : cases) {
        // The list of slot requests grows over the loop, so each row compares with the count
        // before it.
        const auto before = creates.size();
        auto outcome = upload(file(c.name, c.size));
        ASSERT_TRUE(outcome.has_value()) << c.name;
        ASSERT_FALSE(outcome->ok()) << c.name;
        // False for an empty code, the rows that get past the checks and then fail on the refused
        // slot.
        if (*c.code) {
            EXPECT_EQ(outcome->error().code, c.code) << c.name;
            EXPECT_EQ(creates.size(), before) << c.name << " sent a request";
        } else {
            EXPECT_EQ(creates.size(), before + 1) << c.name;
            EXPECT_EQ(creates.back().at("filename"), c.name);
        }
        std::filesystem::remove(dir.path() / c.name);
    }
    // This file was not created, so opening or measuring it must fail.
    auto missing = upload(dir.path() / "gone.mp3");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->error().code, "unreadable");
}

TEST_F(UploaderTest, AFileWhoseContentIsNotAudioIsRefusedBeforeAnyRequest) {
    // Puts the real content check in place of the empty one that the other tests run with.
    makeUploader(transport, true, [](const std::filesystem::path& f) { return audio::holdsAudio(f); });
    createStatus = 409;
    createAnswer = {{"error", {{"message", "No slot"}}}};
    // Half a second of sound at 16000 samples a second. The amplitude of 8000 is well inside the
    // 16-bit range of 32767.
    std::vector<std::int16_t> tone(8000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(8000 * std::sin(0.06 * double(i)));
    struct Case {
        const char* name;
        std::string bytes;
        bool audio;
    };
    const Case cases[] = {
        {"letter.mp3", std::string(4000, 'a') + "\nDear member, this is text.\n", false},
        {"zeros.wav", std::string(4096, '\0'), false},
        {"half a header.ogg", "OggS", false},
        {"tone.mp3", audio::wavBytes(tone, 16000), true}, // named wrongly, but sound
        {"tone.wav", audio::wavBytes(tone, 16000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the upload reads it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const auto before = creates.size();
        auto outcome = upload(path);
        ASSERT_TRUE(outcome.has_value());
        // Both kinds of file fail here, sound because its slot is refused. What tells them apart
        // is whether a request was sent.
        ASSERT_FALSE(outcome->ok());
        if (c.audio) {
            EXPECT_EQ(creates.size(), before + 1) << "sound goes on to its upload slot";
            continue;
        }
        EXPECT_EQ(outcome->error().code, "not_audio");
        EXPECT_EQ(outcome->error().message, "That file isn't audio Sonvela can use.");
        EXPECT_EQ(creates.size(), before) << "nothing is sent for it";
    }
}

TEST_F(UploaderTest, ASingleUploadIsOnePutAndACompletionWithoutParts) {
    answerSingle();
    // The length in seconds is optional and goes into the slot request unchanged.
    auto outcome = upload(file("take.opus", 70'000), 12.5);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->error().message;
    EXPECT_EQ(outcome->value(), "af-1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, "/storage/obj/whole");
    EXPECT_EQ(stored[0].contentType, "audio/ogg");
    EXPECT_EQ(stored[0].bytes, 70'000u);
    EXPECT_FALSE(stored[0].hasAuthorization) << "storage never sees the key or the token";
    EXPECT_EQ(creates.at(0).at("duration_sec"), 12.5);
    EXPECT_EQ(creates.at(0).at("mime"), "audio/ogg");
    ASSERT_EQ(completes.size(), 1u);
    // Parts and an upload id belong to uploads in parts; here the keys must be missing altogether,
    // not empty.
    EXPECT_FALSE(completes[0].contains("parts"));
    EXPECT_FALSE(completes[0].contains("uploadId"));
    ASSERT_GE(progress.size(), 2u);
    // The first report is made before anything is sent, at stage 0 with a fraction of 0. Stage 1
    // is the wait for processing.
    EXPECT_EQ(progress.front().stage, 0);
    EXPECT_EQ(progress.front().fraction, 0.0);
    EXPECT_EQ(progress.back().stage, 1);
}

TEST_F(UploaderTest, TwentyMillionBytesGoAsThreeNumberedParts) {
    // Without a part size in the slot, the uploader uses its own of 8 MiB.
    answerParts(std::nullopt);
    auto outcome = upload(file("long.mp3", 20'000'000));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->error().message;
    ASSERT_EQ(stored.size(), 3u);
    // Two full parts take 16'777'216 bytes, which leaves 3'222'784 of the 20'000'000 for the last.
    const std::size_t sizes[] = {8'388'608, 8'388'608, 3'222'784};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].path, "/storage/obj/part" + std::to_string(i + 1));
        EXPECT_EQ(stored[i].bytes, sizes[i]);
        // Signing requests and PUTs both come in part order, numbered from 1, so the index gives
        // the expected number.
        EXPECT_EQ(signs.at(i).at("partNumber"), i + 1);
        EXPECT_EQ(signs.at(i).at("uploadId"), "") << "no upload id in the slot";
    }
    ASSERT_EQ(completes.size(), 1u);
    // The quotes around the storage's ETags are gone: the header "e1" with quotes becomes plain e1
    // in the list.
    EXPECT_EQ(
        completes[0].at("parts"),
        json::parse(
            R"([{"etag":"e1","partNumber":1},{"etag":"e2","partNumber":2},{"etag":"e3","partNumber":3}])"));
    // The missing id is sent as an empty text when a part is signed, but left out of the
    // completion.
    EXPECT_FALSE(completes[0].contains("uploadId"));
    // Starts below zero so that a first fraction of 0 counts as progress. Just the sending stage
    // is followed, and it must end at exactly 1.
    double last = -1;
    for (const auto& p : progress) {
        if (p.stage == 0) {
            EXPECT_GE(p.fraction, last);
            last = p.fraction;
        }
    }
    EXPECT_EQ(last, 1.0);
}

// A size of 0 or less can't divide a file, so the default takes over: 9'000'000 bytes become one
// part of 8'388'608 and one of 611'392.
TEST_F(UploaderTest, APartSizeThatIsNotPositiveMeansEightMebibytes) {
    for (std::int64_t partSize : {std::int64_t(0), std::int64_t(-5)}) {
        stored.clear();
        answerParts(partSize, "up-7");
        auto outcome = upload(file("nine.mp3", 9'000'000));
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(outcome->ok()) << partSize << ": " << outcome->error().message;
        ASSERT_EQ(stored.size(), 2u) << partSize;
        EXPECT_EQ(stored[0].bytes, 8'388'608u);
        // An id that the slot does give is passed on to the completion.
        EXPECT_EQ(completes.back().at("uploadId"), "up-7");
    }
}

TEST_F(UploaderTest, FailedPutsAreRetriedThenGiveUp) {
    answerSingle();
    {
        test::LogCapture log;
        // Two failures, then the empty list answers 200: three PUTs, and the upload succeeds.
        putStatuses = {500, 503};
        auto outcome = upload(file("retry.wav", 1000));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->ok());
        EXPECT_EQ(stored.size(), 3u);
        EXPECT_TRUE(log.contains("upload: PUT attempt 1 failed (500 )"));
        EXPECT_TRUE(log.contains("upload: PUT attempt 2 failed (503 )"));
    }
    stored.clear();
    completes.clear();
    // The fourth entry would let a fourth attempt succeed, so the failure shows that the uploader
    // stops after three.
    putStatuses = {502, 502, 502, 200};
    auto outcome = upload(file("unavailable.wav", 1000));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().code, "upload_failed");
    // The status of the last answer stays with the error.
    EXPECT_EQ(outcome->error().status, 502);
    EXPECT_EQ(stored.size(), 3u);
    // Nothing was stored, so the service must not be told that the upload is complete.
    EXPECT_TRUE(completes.empty());
}

// Storage that refuses the upload outright gives the same answer to every attempt: it is said at
// once. A time-out or a slow-down may pass, so those are tried again.
TEST_F(UploaderTest, ARefusedPutIsNotTriedAgain) {
    answerSingle();
    // For each status, the number of PUTs expected and whether the upload succeeds in the end.
    const struct {
        int status;
        std::size_t puts;
        bool ok;
    } cases[] = {{403, 1, false}, {413, 1, false}, {400, 1, false}, {408, 2, true}, {429, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        stored.clear();
        completes.clear();
        // A second attempt would get the 200. With 403 the upload must fail after one PUT, so that
        // 200 stays unused; with 408 the second PUT collects it.
        putStatuses = {c.status, 200};
        auto outcome = upload(file("refused-" + std::to_string(c.status) + ".wav", 1000));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(stored.size(), c.puts);
        ASSERT_EQ(outcome->ok(), c.ok);
        if (c.ok)
            continue;
        EXPECT_EQ(outcome->error().code, "upload_failed");
        EXPECT_EQ(outcome->error().status, c.status);
        EXPECT_EQ(outcome->error().message, putFailureText(c.status))
            << "a refusal is not a connection problem";
        EXPECT_TRUE(completes.empty());
    }
}

// Status 0 means that no HTTP answer came, and just then is the connection named as the cause.
// Refusals in the 400s and trouble in the 500s get different advice.
TEST(PutFailureText, SaysWhoStoppedTheUpload) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, "The upload didn't go through. Check your connection and try again."},
        {403, "The storage service refused the upload (HTTP 403). Try again; if it keeps happening, send a "
              "report from the Help menu."},
        {400, "The storage service refused the upload (HTTP 400). Try again; if it keeps happening, send a "
              "report from the Help menu."},
        {503, "The storage service couldn't take the upload (HTTP 503). Try again in a few minutes."},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(putFailureText(status), text) << status;
}

// Cancelling by token is silent: the caller gets neither a result nor further progress. Compare
// the uploader's own stop(), which still reports back.
TEST_F(UploaderTest, CancellingDuringAPutEndsItWithoutRetryOrCallback) {
    answerSingle();
    holdPuts = true;
    bool called = false;
    uploader->uploadFile(
        file("held.flac", 50'000), std::nullopt, cancel, [this](Progress p) { progress.push_back(p); },
        [&](Result<std::string>) { called = true; });
    {
        std::unique_lock lock(mutex);
        // Waits until the storage has the request, so the cancel surely falls in the middle of a
        // PUT.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [this] { return !stored.empty(); }));
    }
    cancel.cancel();
    // Nothing has pumped the UI queue since the start, so reports still waiting there must be
    // dropped as well.
    const auto reports = progress.size();
    // A failing answer after the cancel must not bring a second attempt either.
    {
        std::lock_guard lock(mutex);
        putStatuses = {500};
        holdPuts = false;
    }
    changed.notify_all();
    // After the join no thread of the job is left to post anything, which makes the drain and the
    // checks below final.
    uploader->stop(); // joins the job's thread
    ui.drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(stored.size(), 1u) << "no second attempt";
    EXPECT_EQ(progress.size(), reports) << "nothing reaches a cancelled caller";
    EXPECT_TRUE(completes.empty());
}

TEST_F(UploaderTest, ASendThatStandsStillIsToldOnceUntilItMovesOn) {
    Uploader::Config config;
    config.allowLoopbackHttp = true;
    config.timing.firstPoll = 1ms;
    config.timing.longestPoll = 5ms;
    // Much shorter than the test's wait below, so a notice that repeated itself would have time to
    // show.
    config.timing.stillSendingAfter = 50ms;
    uploader = std::make_unique<Uploader>(pool, *client, transport, config);
    answerSingle();
    holdPuts = true; // the storage has every byte and doesn't answer
    std::optional<Result<std::string>> outcome;
    uploader->uploadFile(
        file("stalled.flac", 50'000), std::nullopt, cancel, [this](Progress p) { progress.push_back(p); },
        [&](Result<std::string> r) { outcome.emplace(std::move(r)); });
    // Stage 2 is the notice that the sending stands still.
    const auto quiet = [this] {
        return std::count_if(progress.begin(), progress.end(),
                             [](const Progress& p) { return p.stage == 2; });
    };
    ASSERT_TRUE(ui.runUntil([&] { return quiet() == 1; }));
    // Another while of the same stall (the transfer reports about once a second) says nothing more.
    for (const auto until = std::chrono::steady_clock::now() + 1500ms;
         std::chrono::steady_clock::now() < until;) {
        // Pumps by hand for 1.5 s, longer than the time between two reports of the transfer, so a
        // second notice would arrive here.
        ui.drain();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(quiet(), 1);
    {
        std::lock_guard lock(mutex);
        holdPuts = false;
    }
    changed.notify_all();
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message;
    // The notice isn't repeated when the answer comes at last.
    EXPECT_EQ(quiet(), 1);
    EXPECT_EQ(progress.back().stage, 1) << "then processing, as ever";
}

TEST_F(UploaderTest, OnlyANoticeForItsOwnIdCutsTheWaitShort) {
    answerSingle();
    Uploader::Config slow;
    slow.allowLoopbackHttp = true;
    // The first poll goes out at once and the hour is the pause after it, so a second poll within
    // the test can come just from a notice.
    slow.timing.firstPoll = std::chrono::hours(1);
    slow.timing.longestPoll = std::chrono::hours(1);
    uploader = std::make_unique<Uploader>(pool, *client, transport, slow);
    // The first poll says processing and the second says completed.
    completedAtPoll = 2;
    std::optional<Result<std::string>> outcome;
    uploader->uploadFile(
        file("wait.mp3", 100), std::nullopt, cancel, [](Progress) {},
        [&](Result<std::string> r) { outcome = std::move(r); });
    {
        std::unique_lock lock(mutex);
        // The job must be in its long pause before the notices are sent.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [this] { return polls.size() == 1; }));
    }
    uploader->notifyStatus("af-other", "completed");
    uploader->notifyStatus("", "completed");
    // The condition is never true, so this simply pumps the queue for 300 ms and gives a wrong
    // poll time to happen.
    ui.runUntil([] { return false; }, 300ms);
    EXPECT_EQ(polls.size(), 1u) << "another id's notice brings no poll";
    uploader->notifyStatus("af-1", "completed");
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(outcome->value(), "af-1");
    // The notice isn't taken as the verdict: it cuts the pause short, and a second poll confirms
    // the state.
    EXPECT_EQ(polls.size(), 2u);
}

TEST_F(UploaderTest, ProcessingVerdicts) {
    answerSingle();
    // Out of reach for the polls of this test, so the server keeps answering with the status
    // field.
    completedAtPoll = 1000;
    status = "failed";
    failCode = "url_live";
    auto live = upload(file("a.mp3", 10));
    ASSERT_TRUE(live.has_value());
    // The service's fail code becomes the code of the error; without one, below, the code is plain
    // "failed".
    EXPECT_EQ(live->error().code, "url_live");
    EXPECT_EQ(live->error().message, "Live or upcoming streams can't be imported.");

    failCode.reset();
    auto plain = upload(file("b.mp3", 10));
    EXPECT_EQ(plain->error().code, "failed");
    EXPECT_EQ(plain->error().message, "The audio couldn't be processed.");

    // "complete" is not "completed": the wait runs out and keeps the id for a later wait.
    status = "complete";
    Uploader::Config brief;
    brief.allowLoopbackHttp = true;
    brief.timing.firstPoll = 1ms;
    brief.timing.longestPoll = 2ms;
    // At least 1 ms lies between polls, so 50 ms hold about 50 of them, far from the 1000 that
    // would turn the answer into completed.
    brief.timing.processingLimit = 50ms;
    uploader = std::make_unique<Uploader>(pool, *client, transport, brief);
    auto late = upload(file("c.mp3", 10));
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->error().code, "timeout");
    EXPECT_EQ(
        late->error().message,
        "Processing is taking longer than usual. Your audio is safe; try publishing again in a minute.");
    // The caller needs this id to take up the wait again without sending the file a second time.
    EXPECT_EQ(late->error().details, "af-1");

    status = "completed";
    std::optional<Result<std::string>> again;
    // Goes straight to polling: no slot and no PUT, just the id of the earlier upload.
    uploader->waitForProcessing(
        late->error().details, cancel, [](Progress) {}, [&](Result<std::string> r) { again = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return again.has_value(); }));
    ASSERT_TRUE(again->ok());
    EXPECT_EQ(again->value(), "af-1");
}

// An import sends no bytes from here, so there is no sending stage; the one report says that
// processing has begun.
TEST_F(UploaderTest, ALinkImportReportsOnceAndWaits) {
    std::optional<Result<std::string>> outcome;
    uploader->importUrl(
        "https://audio.example.org/episode.mp3", cancel, [this](Progress p) { progress.push_back(p); },
        [&](Result<std::string> r) { outcome = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message;
    EXPECT_EQ(outcome->value(), "af-2");
    ASSERT_EQ(imports.size(), 1u);
    // Compared as parsed JSON, so the order of the keys doesn't matter, but an extra key would
    // fail.
    EXPECT_EQ(imports[0],
              json::parse(R"({"rights_acknowledged":true,"url":"https://audio.example.org/episode.mp3"})"));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].stage, 1);
}

TEST_F(UploaderTest, AddressesOtherThanHttpsAreRefused) {
    struct Case {
        std::string url;
        bool loopbackHttp;
    };
    // The third row is the storage address that works elsewhere in these tests; it is refused here
    // because loopback HTTP is switched off. The first row shows that the switch doesn't open
    // plain HTTP to other hosts.
    const Case puts[] = {{"http://storage.example.org/obj", true},
                         {"file:///etc/passwd", true},
                         {storageUrl + "/whole", false},
                         {"ftp://127.0.0.1/obj", true}};
    for (const auto& c : puts) {
        makeUploader(transport, c.loopbackHttp);
        createAnswer = {{"data",
                         {{"audioFileId", "af-1"},
                          {"objectKey", "obj"},
                          {"strategy", "single"},
                          {"putUrl", c.url},
                          {"expiresAt", 1}}},
                        {"success", true}};
        auto outcome = upload(file("a.mp3", 10));
        ASSERT_TRUE(outcome.has_value()) << c.url;
        ASSERT_FALSE(outcome->ok()) << c.url;
        // The slot had been created by then, so the address is judged when the answer arrives,
        // before any PUT.
        EXPECT_EQ(outcome->error().code, "upload") << c.url;
    }
    EXPECT_TRUE(stored.empty());
    makeUploader(transport, true);
    for (const std::string url :
         {"http://audio.example.org/a.mp3", "file:///home/river/a.mp3", "javascript:x"}) {
        std::optional<Result<std::string>> outcome;
        uploader->importUrl(
            url, cancel, [](Progress) {}, [&](Result<std::string> r) { outcome = std::move(r); });
        ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); })) << url;
        // A link is judged before the service hears of it, which is why the list of imports stays
        // empty.
        EXPECT_EQ(outcome->error().code, "address") << url;
    }
    EXPECT_TRUE(imports.empty());
}

TEST_F(UploaderTest, AJobThatThrowsStillEnds) {
    answerSingle();
    ThrowingTransport broken;
    // Just the PUTs go through the throwing transport. The client keeps its working one, so the
    // slot is still created and the exception comes in mid-job.
    makeUploader(broken);
    auto outcome = upload(file("a.mp3", 10));
    ASSERT_TRUE(outcome.has_value()) << "the caller hears back";
    EXPECT_EQ(outcome->error().code, "internal");
}

// stop() ends a job in its long pause and tells the caller "cancelled", and a job handed in
// afterwards gets the same answer.
TEST_F(UploaderTest, StoppingEndsAWaitingJob) {
    answerSingle();
    completedAtPoll = 1000;
    Uploader::Config slow;
    slow.allowLoopbackHttp = true;
    slow.timing.firstPoll = std::chrono::hours(1);
    uploader = std::make_unique<Uploader>(pool, *client, transport, slow);
    std::optional<Result<std::string>> outcome;
    uploader->uploadFile(
        file("a.mp3", 10), std::nullopt, cancel, [](Progress) {},
        [&](Result<std::string> r) { outcome = std::move(r); });
    {
        std::unique_lock lock(mutex);
        // Makes sure that the job has reached the hour-long pause; a stop before that would test
        // something else.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [this] { return polls.size() == 1; }));
    }
    uploader->stop();
    // The result still travels through the UI queue, so the queue has to be pumped after the stop.
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error().code, "cancelled");
    std::optional<Result<std::string>> refused;
    uploader->uploadFile(
        file("b.mp3", 10), std::nullopt, cancel, [](Progress) {},
        [&](Result<std::string> r) { refused = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(refused->error().code, "cancelled");
}

} // namespace
} // namespace sonvela::upload
