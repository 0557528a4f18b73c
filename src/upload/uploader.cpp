/*
 * Brings audio to the server, from a local file in one or several PUTs or from a link the server
 * fetches, then polls until it is processed. uploadFile, importUrl and waitForProcessing each wrap
 * a run flow and hand it to begin, which obtains an access token; startJob then runs the flow on a
 * thread of its own. Progress and results return to the UI thread through the executor and are
 * dropped once the caller's token is cancelled. stop sets a shared flag that wakes the waits, then
 * joins the threads. The executor, API client and transport are held by reference and must outlive
 * the uploader.
 */
#include "upload/uploader.h"

#include "api/api_client.h"
#include "api/http/address_policy.h"
#include "api/http/http_transport.h"
#include "core/executor.h"
#include "core/named_thread.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/upload.h"
#include "sdk/requests/upload_requests.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <system_error>

namespace sonvela::upload {

namespace models = sdk::models;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Status 0 marks an error without an HTTP answer; put overwrites it when storage did reply.
Error uploadError(std::string code, std::string message) {
    return Error{0, std::move(code), std::move(message), {}};
}

Error cancelledError() {
    return uploadError("cancelled", "Cancelled");
}

Error unreadableError() {
    return uploadError("unreadable", "Couldn't read that file.");
}

const char* const kTimeoutMessage =
    "Processing is taking longer than usual. Your audio is safe; try publishing again in a minute.";

} // namespace

// Runs from the cheapest test to the dearest: the name, then the size, then opening the file. The
// size it returns is never 0, which the part arithmetic in runUpload relies on.
Result<std::uint64_t> checkUploadFile(const std::filesystem::path& file) {
    if (mimeTypeFor(file).empty())
        return uploadError("unsupported",
                           "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.");
    std::error_code ec;
    // The error_code form turns a missing file into an Error rather than an exception.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return unreadableError();
    if (size == 0)
        return uploadError("empty", "That file is empty.");
    if (size > std::uint64_t(kLargestUpload))
        return uploadError("too_large", "That file is too large. Choose one under 500 MB.");
    // A size can be available for a file this user may not read, so opening it is tested
    // separately.
    if (!std::ifstream(file, std::ios::binary))
        return unreadableError();
    return std::uint64_t(size);
}

// An empty result means unsupported. "Song.FLAC" gives ".flac" and so "audio/flac"; a file called
// just ".mp3" has no extension by the library's rules and gives nothing.
std::string mimeTypeFor(const std::filesystem::path& file) {
    // On Linux ":" is an ordinary character of a file name, so the whole last component counts.
    const auto name = file.filename();
    std::string ext = name.extension().string();
    // tolower is undefined for negative values, which bytes of non-ASCII names can be as plain
    // char; hence the cast.
    for (auto& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, std::string> types = {
        {".mp3", "audio/mpeg"},  {".m4a", "audio/mp4"},   {".mp4", "audio/mp4"},   {".alac", "audio/mp4"},
        {".aac", "audio/aac"},   {".wav", "audio/wav"},   {".ogg", "audio/ogg"},   {".opus", "audio/ogg"},
        {".flac", "audio/flac"}, {".webm", "audio/webm"}, {".weba", "audio/webm"}, {".aif", "audio/aiff"},
        {".aiff", "audio/aiff"},
    };
    const auto it = types.find(ext);
    return it == types.end() ? std::string() : it->second;
}

// An empty or unknown code gets the general sentence, so callers can pass on whatever the server
// sent.
std::string processingErrorText(const std::string& failCode) {
    static const std::map<std::string, std::string> texts = {
        {"unsupported_format", "That file isn't audio Sonvela can use."},
        {"not_audio", "That file isn't audio Sonvela can use."},
        {"decode_error", "That audio file seems to be damaged."},
        {"url_unavailable", "That link isn't available."},
        {"url_live", "Live or upcoming streams can't be imported."},
        {"url_upcoming", "Live or upcoming streams can't be imported."},
        {"url_playlist", "That's a playlist. Use a link to a single track."},
        {"url_no_audio", "That link has no audio."},
        {"url_drm", "That link is copy-protected."},
        {"url_too_large", "That's too long to import."},
        {"url_too_long", "That's too long to import."},
        {"timeout", "The import took too long."},
    };
    const auto it = texts.find(failCode);
    return it == texts.end() ? std::string("The audio couldn't be processed.") : it->second;
}

/// A storage answer that another attempt cannot change (a refused signature, a body too large):
/// every 4xx but a time-out and a slow-down.
bool refusedOutright(int status) {
    return status >= 400 && status <= 499 && status != 408 && status != 429;
}

// A status of 0, meaning no answer at all, falls through to the connection sentence, as does
// anything outside 4xx and 5xx.
std::string putFailureText(int status) {
    if (status >= 400 && status <= 499)
        return "The storage service refused the upload (HTTP " + std::to_string(status) +
               "). Try again; if it keeps happening, send a report from the Help menu.";
    if (status >= 500 && status <= 599)
        return "The storage service couldn't take the upload (HTTP " + std::to_string(status) +
               "). Try again in a few minutes.";
    return "The upload didn't go through. Check your connection and try again.";
}

// Shared ownership lets begin hand a weak reference to the token callback, which may run after the
// uploader is gone. `mutex` guards stopped and statuses, jobsMutex guards jobs. startJob takes
// `mutex` through halted while holding jobsMutex, so taking them in the opposite order could
// deadlock.
struct Uploader::Impl : std::enable_shared_from_this<Uploader::Impl> {
    Impl(Executor& e, api::ApiClient& a, http::HttpTransport& t, Config c)
        : executor(e), api(a), transport(t), config(std::move(c)) {}

    Executor& executor;
    api::ApiClient& api;
    http::HttpTransport& transport;
    const Config config;

    std::mutex mutex;
    std::condition_variable statusChanged;
    // Announced statuses by audio file id. Waiters test only whether the id is there; the text
    // doesn't decide the outcome.
    std::map<std::string, std::string> statuses;
    bool stopped = false; ///< under `mutex`; wakes waits at once

    struct Job {
        NamedThread thread;
        // Shared with the thread, which sets it as its last step; a job marked finished can be
        // joined almost at once.
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    };
    std::mutex jobsMutex;
    std::list<Job> jobs;

    // Locks `mutex`, so it must not be called with that mutex held; the waits below read stopped
    // directly for this reason.
    bool halted() {
        std::lock_guard guard(mutex);
        return stopped;
    }
    bool shouldStop(const CancelToken& cancel) { return cancel.isCancelled() || api.stopping() || halted(); }

    /// Sleeps up to `pause`; false when the flow must end instead.
    bool pauseFor(std::chrono::milliseconds pause, const CancelToken& cancel) {
        std::unique_lock lock(mutex);
        // The predicate looks only at stopped, so a status announcement doesn't cut the pause
        // short. Cancellation is looked at once the pause is over.
        statusChanged.wait_for(lock, pause, [&] { return stopped; });
        return !stopped && !cancel.isCancelled() && !api.stopping();
    }

    /// The access token of one flow, renewed through the UI thread once it has aged.
    class FlowToken {
    public:
        FlowToken(Impl& impl, CancelToken cancel, std::string token)
            : m_impl(impl), m_cancel(std::move(cancel)), m_token(std::move(token)),
              m_obtainedAt(Clock::now()) {}

        // Must not run on the UI thread: it blocks for an answer that a task on that very thread
        // has to deliver.
        const std::string& get() {
            const auto& timing = m_impl.config.timing;
            const auto asked = Clock::now();
            // A token younger than tokenRenewAge is used as it is, without a round trip to the UI
            // thread.
            if (asked - m_obtainedAt < timing.tokenRenewAge)
                return m_token;
            // Shared with the UI task, which may fulfil it after this flow stopped waiting.
            auto promise = std::make_shared<std::promise<std::string>>();
            auto future = promise->get_future();
            api::ApiClient* api = &m_impl.api;
            m_impl.executor.postToUi([api, promise] {
                api->withAccessToken([promise](std::string token) { promise->set_value(std::move(token)); },
                                     std::chrono::seconds(600));
            });
            // Waits in short steps so that a stop or cancel is noticed within about one
            // tokenWaitStep. After tokenWait the old token is returned, and the server decides
            // whether it still holds.
            while (future.wait_for(timing.tokenWaitStep) != std::future_status::ready) {
                if (m_impl.shouldStop(m_cancel) || Clock::now() - asked >= timing.tokenWait)
                    return m_token;
            }
            auto fresh = future.get();
            // An empty answer keeps the old token and its age, so the next call asks again.
            if (!fresh.empty()) {
                m_token = std::move(fresh);
                m_obtainedAt = Clock::now();
            }
            return m_token;
        }

    private:
        Impl& m_impl;
        CancelToken m_cancel;
        std::string m_token;
        Clock::time_point m_obtainedAt;
    };

    /// One API exchange on the job's thread, read as T.
    template <typename T> Result<T> fetch(const sdk::Request& request, FlowToken& token) {
        return api::ApiClient::read<T>(api.perform(request, token.get()), request);
    }

    /// What a job hands back to the UI thread, each guarded by the caller's token when it runs.
    struct Reply {
        Executor& executor;
        CancelToken cancel;
        std::shared_ptr<std::function<void(Progress)>> onProgress;
        // No real percent or fraction is negative, so the first report, even at 0, counts as a
        // change and is posted.
        int lastPercent = -1;
        double lastFraction = -1.0;
        Clock::time_point lastMove = Clock::now();
        bool quietTold = false; ///< the current quiet spell was reported

        void post(Progress progress) {
            if (cancel.isCancelled())
                return;
            // Cancellation is tested again on the UI thread because it can happen while the task
            // is queued. The shared callback stays alive for queued tasks even after the job has
            // ended.
            executor.postToUi([cancel = cancel, onProgress = onProgress, progress] {
                if (!cancel.isCancelled() && *onProgress)
                    (*onProgress)(progress);
            });
        }
    };

    /// The percent gate: one stage-0 report per whole percent; false stops the transfer. A transfer
    /// that stays where it is for stillSendingAfter is reported once as stage 2, until it moves again.
    bool reportProgress(Reply& reply, double fraction) {
        if (shouldStop(reply.cancel))
            return false;
        const auto now = Clock::now();
        // Exact comparison is enough: the same byte counts give the same quotient, so any
        // difference means the transfer moved.
        if (fraction != reply.lastFraction) {
            reply.lastFraction = fraction;
            reply.lastMove = now;
            reply.quietTold = false;
        } else if (!reply.quietTold && now - reply.lastMove >= config.timing.stillSendingAfter) {
            reply.quietTold = true;
            reply.post({2, fraction});
        }
        const int percent = int(fraction * 100.0);
        // Fractions 0.251 and 0.258 both give 25 and make one report; 0.261 gives 26 and makes the
        // next. The test is for a change, not an increase, so a retried PUT that starts over is
        // shown going back.
        if (percent != reply.lastPercent) {
            reply.post({0, fraction});
            reply.lastPercent = percent;
        }
        return true;
    }

    // Opens the file anew for each range and returns exactly `length` bytes or an error, never a
    // shorter piece.
    static Result<std::string> readFileRange(const std::filesystem::path& file, std::uint64_t offset,
                                             std::uint64_t length) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return unreadableError();
        std::string bytes;
        try {
            // With the single strategy this is the whole file, so running out of memory is a real
            // case; it becomes an Error with its own detail text.
            bytes.resize(std::size_t(length));
        } catch (const std::bad_alloc&) {
            return Error{0, "unreadable", "Couldn't read that file.", "not enough memory for the file"};
        }
        in.seekg(std::streamoff(offset));
        if (!in)
            return unreadableError();
        in.read(bytes.data(), std::streamsize(length));
        // A short read means the file shrank after its size was checked. Sending it would
        // contradict the byte count already announced to the server.
        if (std::uint64_t(in.gcount()) != length)
            return unreadableError();
        return bytes;
    }

    /// One signed-address PUT with up to three attempts, one when storage refuses it outright; gives
    /// the ETag without its quotes.
    /// Takes the bytes over, so a part is held once while it is sent (and while it is retried).
    Result<std::string> put(const std::string& url, const std::string& contentType, std::string body,
                            const std::function<bool(double)>& onProgress, const CancelToken& cancel) {
        // The address comes from a server answer, so it goes through the same check as a link
        // typed by the user before any bytes are sent.
        if (auto allowed = http::checkServerAddress(url, config.allowLoopbackHttp); !allowed)
            return uploadError("upload", "The server gave an upload address Sonvela won't use.");
        http::HttpRequest request;
        request.method = "PUT";
        request.url = url;
        request.headers = {{"Content-Type", contentType}};
        request.body = std::move(body);
        request.timeout = config.timing.putTimeout;
        // A false return asks the transport to end the transfer. With a total of 0 the division
        // would give NaN, which reportProgress can't convert to a percent. The callback is
        // captured by reference, so the request must not outlive this call.
        request.progress = [&onProgress](std::uint64_t, std::uint64_t, std::uint64_t sent,
                                         std::uint64_t total) {
            return onProgress(total == 0 ? 0.0 : double(sent) / double(total));
        };
        int lastStatus = 0;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            auto answer = transport.perform(request);
            // A cancelled transfer is not a failed attempt, so it ends here without a retry.
            if (!answer && answer.error().code == "cancelled")
                return cancelledError();
            if (answer && answer.value().status >= 200 && answer.value().status <= 299) {
                auto etag = http::findHeader(answer.value().headers, "ETag");
                std::erase(etag, '"');
                return etag;
            }
            lastStatus = answer ? answer.value().status : 0;
            spdlog::warn("upload: PUT attempt {} failed ({} {})", attempt, lastStatus,
                         answer ? std::string() : answer.error().message);
            // A 403 ends the loop after one attempt, while 408, 429, 503 or no answer at all go on
            // to the next.
            if (refusedOutright(lastStatus))
                break;
            // The pause grows with the attempt: one retryPause after the first, two after the
            // second, and none after the third since nothing follows it.
            if (attempt < 3 && !pauseFor(config.timing.retryPause * attempt, cancel))
                return cancelledError();
        }
        Error failed = uploadError("upload_failed", putFailureText(lastStatus));
        // The status of the last attempt goes along, or 0 if that one got no answer.
        failed.status = lastStatus;
        return failed;
    }

    /// Waits until `audioFileId` is no longer announced-free or `delay` has passed, then forgets it.
    void waitForStatus(const std::string& audioFileId, std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        // An announcement that arrived before this wait began is still in the map, so it ends the
        // wait at once. Erasing it afterwards makes the next wait sleep again instead of spinning.
        statusChanged.wait_for(lock, delay, [&] { return stopped || statuses.contains(audioFileId); });
        statuses.erase(audioFileId);
    }

    // Polls until the server says completed or failed, the time limit passes or the job is ended.
    // A poll that itself fails, say by a lost connection, isn't final; the loop simply tries again
    // later.
    Result<std::string> waitUntilProcessed(FlowToken& token, const std::string& audioFileId,
                                           const CancelToken& cancel) {
        const auto& timing = config.timing;
        const auto started = Clock::now();
        auto delay = timing.firstPoll;
        if (cancel.isCancelled())
            return cancelledError();
        for (;;) {
            if (api.stopping() || halted())
                return cancelledError();
            auto poll =
                fetch<models::AudioFileStatusResponse>(sdk::audioFileStatusRequest(audioFileId), token);
            if (poll && poll.value().data.status == "completed")
                return audioFileId;
            if (poll && poll.value().data.status == "failed") {
                const auto& failCode = poll.value().data.fail_code;
                // Without a fail_code the error's code is "failed" and its text the general
                // sentence.
                return uploadError(failCode.value_or("failed"), processingErrorText(failCode.value_or("")));
            }
            // Tested after the poll, so at least one poll is made and a result that arrives late
            // still counts over the time-out.
            if (Clock::now() - started >= timing.processingLimit) {
                // The id goes with the error, so the caller can wait on the same audio again.
                return Error{0, "timeout", kTimeoutMessage, audioFileId};
            }
            // An announced status only brings the next poll forward; the poll's answer decides.
            waitForStatus(audioFileId, delay);
            // Each wait is half as long again as the last, up to longestPoll: 2000 ms is followed
            // by 3000 and then 4500.
            delay = std::min(delay * 3 / 2, timing.longestPoll);
            if (cancel.isCancelled())
                return cancelledError();
        }
    }

    // The local checks come first, so a file that can't be used never claims an upload slot on the
    // server. Then come the slot, the bytes, the completion call and the wait for processing.
    Result<std::string> runUpload(const std::filesystem::path& file, std::optional<double> duration,
                                  const std::string& accessToken, Reply& reply) {
        FlowToken token(*this, reply.cancel, accessToken);
        const auto mime = mimeTypeFor(file);
        auto checked = checkUploadFile(file);
        if (!checked)
            return std::move(checked).error();
        // The check is optional; without one, the server's own processing is left to find that a
        // file holds no audio.
        if (config.holdsAudio && !config.holdsAudio(file))
            return uploadError("not_audio", processingErrorText("not_audio"));
        const std::uint64_t size = checked.value();

        models::CreateUploadRequest create;
        create.bytes = std::int64_t(size);
        create.duration_sec = duration;
        // Only the last component of the path is sent, not the folders above it.
        create.filename = file.filename().string();
        create.mime = mime;
        auto created = fetch<models::CreateUploadResponse>(sdk::createUploadRequest(create), token);
        if (!created)
            return std::move(created).error();
        const auto& slot = created.value().data;
        reportProgress(reply, 0.0);

        models::CompleteUploadRequest complete;
        complete.audioFileId = slot.audioFileId;
        complete.objectKey = slot.objectKey;
        complete.bytes = create.bytes;
        complete.duration_sec = duration;
        complete.mime = mime;

        // Any strategy other than "single" is treated as an upload in parts.
        if (slot.strategy == "single") {
            if (!slot.putUrl)
                return uploadError("upload", "The server didn't give an upload address.");
            auto bytes = readFileRange(file, 0, size);
            if (!bytes)
                return std::move(bytes).error();
            auto sent = put(
                *slot.putUrl, mime, std::move(bytes).value(),
                [&](double f) { return reportProgress(reply, f); }, reply.cancel);
            if (!sent)
                return std::move(sent).error();
        } else {
            // A part size that is not positive would leave the count undefined: the default stands.
            const std::uint64_t partSize = slot.partSize && *slot.partSize > 0
                                               ? std::uint64_t(*slot.partSize)
                                               : std::uint64_t(kDefaultPartSize);
            // Rounds up: 25 bytes in parts of 10 give (25 + 9) / 10 = 3, and 20 bytes give 29 / 10
            // = 2, with no empty part at the end.
            const std::uint64_t count = (size + partSize - 1) / partSize;
            std::vector<models::UploadedPart> parts;
            for (std::uint64_t i = 0; i < count; ++i) {
                if (reply.cancel.isCancelled())
                    return cancelledError();
                // Part numbers start at 1. Each address is requested just before its part is sent,
                // so it doesn't age while earlier parts are on their way.
                models::SignPartRequest sign{slot.objectKey, std::int64_t(i + 1), slot.uploadId.value_or("")};
                auto signedUrl = fetch<models::SignPartResponse>(sdk::signPartRequest(sign), token);
                if (!signedUrl)
                    return std::move(signedUrl).error();
                const std::uint64_t offset = i * partSize;
                // The last part takes what is left: for 25 bytes in parts of 10, the offset is 20
                // and the length is min(5, 10) = 5.
                auto bytes = readFileRange(file, offset, std::min(size - offset, partSize));
                if (!bytes)
                    return std::move(bytes).error();
                // Progress spans the whole file: with the second of four parts half sent, (1 +
                // 0.5) / 4 = 0.375, shown as 37 percent.
                auto etag = put(
                    signedUrl.value().data.url, mime, std::move(bytes).value(),
                    [&](double f) { return reportProgress(reply, (double(i) + f) / double(count)); },
                    reply.cancel);
                if (!etag)
                    return std::move(etag).error();
                // Parts are sent one after another, so the list is already in order of part number
                // for the completion call.
                parts.push_back({std::move(etag).value(), std::int64_t(i + 1)});
            }
            complete.uploadId = slot.uploadId;
            complete.parts = std::move(parts);
        }
        reportProgress(reply, 1.0);
        auto completed = fetch<models::CompleteUploadResponse>(sdk::completeUploadRequest(complete), token);
        if (!completed)
            return std::move(completed).error();
        // Stage 1 means the bytes have arrived and processing has begun; from here on there is no
        // percentage.
        reply.post({1, 0.0});
        return waitUntilProcessed(token, slot.audioFileId, reply.cancel);
    }

    // The server fetches the audio itself, so there is no transfer to measure and the flow goes
    // straight to stage 1.
    Result<std::string> runImport(const std::string& url, const std::string& accessToken, Reply& reply) {
        FlowToken token(*this, reply.cancel, accessToken);
        if (auto allowed = http::checkServerAddress(url, config.allowLoopbackHttp); !allowed)
            return uploadError("address", "Only https links can be imported.");
        models::AudioImportRequest body;
        body.rights_acknowledged = true;
        body.url = url;
        auto imported = fetch<models::AudioImportResponse>(sdk::audioImportRequest(body), token);
        if (!imported)
            return std::move(imported).error();
        reply.post({1, 0.0});
        return waitUntilProcessed(token, imported.value().data.audioFileId, reply.cancel);
    }

    // Picks up the wait for audio the server already has, for example with the id that a "timeout"
    // error carries as its detail.
    Result<std::string> runWait(const std::string& audioFileId, const std::string& accessToken,
                                Reply& reply) {
        FlowToken token(*this, reply.cancel, accessToken);
        reply.post({1, 0.0});
        return waitUntilProcessed(token, audioFileId, reply.cancel);
    }

    using Flow = std::function<Result<std::string>(const std::string& accessToken, Reply& reply)>;

    /// Asks for a token valid for 600 s, then runs the flow on a transfer thread of its own.
    void begin(Flow flow, CancelToken cancel, std::function<void(Progress)> onProgress,
               std::function<void(Result<std::string>)> done) {
        std::weak_ptr<Impl> weak = shared_from_this();
        api.withAccessToken(
            [weak, flow = std::move(flow), cancel, onProgress = std::move(onProgress),
             done = std::move(done)](std::string accessToken) mutable {
                // If the uploader is gone by the time the token arrives, the job is dropped and
                // `done` isn't called.
                if (auto self = weak.lock())
                    self->startJob(std::move(flow), std::move(accessToken), std::move(cancel),
                                   std::move(onProgress), std::move(done));
            },
            std::chrono::seconds(600));
    }

    void startJob(Flow flow, std::string accessToken, CancelToken cancel,
                  std::function<void(Progress)> onProgress, std::function<void(Result<std::string>)> done) {
        // Can be called only once, since it moves `done` out. After a cancel the callback isn't
        // run, so the caller mustn't wait for it; a stop alone still delivers a "cancelled" error.
        auto finish = [this, cancel, done = std::move(done)](Result<std::string> result) mutable {
            if (cancel.isCancelled())
                return;
            executor.postToUi([cancel, done = std::move(done), result = std::move(result)]() mutable {
                if (!cancel.isCancelled())
                    done(std::move(result));
            });
        };
        std::lock_guard guard(jobsMutex);
        // Threads that have ended are joined here, so the list holds only running jobs.
        jobs.remove_if([](Job& job) { return job.finished->load(); });
        // Tested under jobsMutex. stopAll sets the flag before it takes that mutex, so a new job
        // either sees the flag here or is in the list that stopAll joins.
        if (halted()) {
            finish(cancelledError());
            return;
        }
        // References into a std::list stay valid when other jobs are added or removed.
        auto& job = jobs.emplace_back();
        auto reply = std::make_shared<Reply>(
            Reply{executor, cancel, std::make_shared<std::function<void(Progress)>>(std::move(onProgress))});
        job.thread =
            NamedThread("upload", [flow = std::move(flow), accessToken = std::move(accessToken), reply,
                                   finish = std::move(finish), finished = job.finished]() mutable {
                // Every flow ends with its callback: a job that throws ends with an Error.
                Result<std::string> result = Error{};
                // An exception leaving a thread's function would end the whole program, so both
                // kinds are turned into an Error here.
                try {
                    result = flow(accessToken, *reply);
                } catch (const std::exception& e) {
                    spdlog::error("upload: the transfer failed: {}", e.what());
                    result = internalError(e.what());
                } catch (...) {
                    spdlog::error("upload: the transfer failed");
                    result = internalError("non-standard exception");
                }
                finish(std::move(result));
                // Set after the result is handed over, so joining a finished job never cuts off
                // its callback.
                finished->store(true);
            });
    }

    // The order matters: first the flag, then the wake-up, then the joins; joining first would sit
    // out the full pauses. A second call finds an empty list, so stop followed by the destructor
    // does no harm.
    void stopAll() {
        {
            std::lock_guard guard(mutex);
            stopped = true;
        }
        statusChanged.notify_all();
        std::list<Job> ending;
        {
            std::lock_guard guard(jobsMutex);
            // The jobs are moved out so that the joins happen without jobsMutex held.
            ending.swap(jobs);
        }
        ending.clear(); // joins
    }
};

Uploader::Uploader(Executor& executor, api::ApiClient& api, http::HttpTransport& transport, Config config)
    : m_impl(std::make_shared<Impl>(executor, api, transport, std::move(config))) {}

Uploader::Uploader(Executor& executor, api::ApiClient& api, http::HttpTransport& transport)
    : Uploader(executor, api, transport, Config{}) {}

Uploader::~Uploader() {
    // Joins the threads while m_impl still exists, since they work on it through plain pointers.
    m_impl->stopAll();
}

void Uploader::uploadFile(std::filesystem::path file, std::optional<double> durationSeconds,
                          CancelToken cancel, std::function<void(Progress)> onProgress,
                          std::function<void(Result<std::string>)> done) {
    // A plain pointer is enough: the flow runs only on a job thread, and stopAll joins that before
    // the Impl goes.
    Impl* impl = m_impl.get();
    m_impl->begin(
        [impl, file = std::move(file), durationSeconds](const std::string& token, Impl::Reply& reply) {
            return impl->runUpload(file, durationSeconds, token, reply);
        },
        std::move(cancel), std::move(onProgress), std::move(done));
}

void Uploader::importUrl(std::string url, CancelToken cancel, std::function<void(Progress)> onProgress,
                         std::function<void(Result<std::string>)> done) {
    Impl* impl = m_impl.get();
    m_impl->begin(
        [impl, url = std::move(url)](const std::string& token, Impl::Reply& reply) {
            return impl->runImport(url, token, reply);
        },
        std::move(cancel), std::move(onProgress), std::move(done));
}

void Uploader::waitForProcessing(std::string audioFileId, CancelToken cancel,
                                 std::function<void(Progress)> onProgress,
                                 std::function<void(Result<std::string>)> done) {
    Impl* impl = m_impl.get();
    m_impl->begin(
        [impl, id = std::move(audioFileId)](const std::string& token, Impl::Reply& reply) {
            return impl->runWait(id, token, reply);
        },
        std::move(cancel), std::move(onProgress), std::move(done));
}

// Can be called from any thread. It wakes every waiter, and those whose id isn't in the map go
// back to sleep.
void Uploader::notifyStatus(const std::string& audioFileId, const std::string& status) {
    if (audioFileId.empty())
        return;
    {
        std::lock_guard guard(m_impl->mutex);
        m_impl->statuses[audioFileId] = status;
    }
    m_impl->statusChanged.notify_all();
}

// Final: the flag is never cleared, so later jobs end at once with the "cancelled" error. Blocks
// until the running threads have ended.
void Uploader::stop() {
    m_impl->stopAll();
}

} // namespace sonvela::upload
