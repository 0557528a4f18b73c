/*
 * Downloads audio into a temporary file beside the target and renames it into place only after the
 * whole transfer, the writes and the close have succeeded. Redirects are followed by hand so that
 * each address passes the same check as the first. AudioSaves gives each download its own thread
 * and keeps the running jobs in a list under a lock. Closing raises a flag that the transfers poll
 * through their progress callback, and the destructor then waits for the threads to end.
 */
#include "ui/saved_audio/audio_download.h"

#include "api/http/address_policy.h"
#include "api/http/http_transport.h"
#include "platform/private_files.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace sonvela::ui {

namespace {

constexpr const char* kOffline = "You're offline or the server can't be reached";
constexpr const char* kWriteFailed = "The file couldn't be written";
constexpr const char* kNoFolder = "Can't write in that folder";
constexpr const char* kAddressRefused = "The audio's address isn't a safe one to download from";

// Status stays 0 when the failure isn't an HTTP answer.
Error failure(const std::string& message, int status = 0) {
    return Error{status, "", message, ""};
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// The absolute address a Location header points to, or empty when it cannot be resolved.
std::string resolve(const std::string& from, const std::string& location) {
    // Any address with a scheme goes back unchanged, even an unexpected one, because fetch checks
    // it at the top of its next pass.
    if (location.rfind("https://", 0) == 0 || location.rfind("http://", 0) == 0 ||
        location.find("://") != std::string::npos)
        return location;
    // Only paths from the root are resolved; "next.mp3" and "//host/a" both give an empty result.
    if (location.empty() || location[0] != '/' || location.rfind("//", 0) == 0)
        return {};
    const auto origin = http::originOf(from);
    if (!origin)
        return {};
    return origin.value().scheme + "://" + origin.value().host + ":" + std::to_string(origin.value().port) +
           location;
}

/// A fresh ".part" name beside the target, created exclusively so nothing already there (another
/// save's file, a planted link) is ever written through.
struct PartFile {
    std::filesystem::path path;
    int fd = -1;
};

// For "song.mp3" the names tried are "song.mp3.part", "song.mp3.2.part" and so on up to 100. The
// caller takes over the open descriptor and must close it.
Result<PartFile> createPart(const std::filesystem::path& target) {
    for (int n = 1; n <= 100; ++n) {
        auto candidate = target;
        candidate += n == 1 ? std::string(".part") : "." + std::to_string(n) + ".part";
        auto fd = platform::createExclusive(candidate);
        if (fd)
            return PartFile{candidate, fd.value()};
        std::error_code ec;
        // If the name isn't taken, creation failed for another reason and further names won't
        // help. symlink_status doesn't follow links, so a dangling link still counts as taken.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return failure(kNoFolder);
    }
    return failure(kNoFolder);
}

// write may accept only part of the buffer, so the loop moves on by what was taken. An interrupted
// call is repeated.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

Result<Unit> fetch(http::HttpTransport& transport, std::string url, int fd,
                   const AudioDownloadOptions& options) {
    // The first request isn't a redirect, hence the <=: with maxRedirects at 2, up to three
    // requests go out, and a third redirect ends in the failure after the loop.
    for (int hop = 0; hop <= options.maxRedirects; ++hop) {
        if (!http::checkServerAddress(url, options.allowLoopbackHttp))
            return failure(kAddressRefused);
        int status = 0;
        bool writeFailed = false;
        http::HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.timeout = std::chrono::milliseconds(0); // a slow but moving transfer has no limit
        request.connectTimeout = std::chrono::milliseconds(15000);
        // With no overall time limit, these two settings are what ends a stalled transfer.
        request.lowSpeedBytesPerSecond = 1;
        request.lowSpeedTime = std::chrono::seconds(30);
        request.followRedirects = false; // each hop's address is checked here
        // An empty closing function counts as not closing.
        request.progress = [&options](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
            return !(options.closing && options.closing());
        };
        request.onHeaders = [&status](int s, const http::Headers&) {
            status = s;
            return true;
        };
        request.onData = [&](const char* data, std::size_t size) {
            // The status comes from onHeaders, since the response itself is only available after
            // perform returns, when the body has already passed through here.
            if (status != 200)
                return true; // an error page or a redirect's body is not the audio
            if (!writeAll(fd, data, size)) {
                writeFailed = true;
                return false;
            }
            return true;
        };
        const auto response = transport.perform(request);
        // Tested before the response, because stopping the transfer from onData can also make
        // perform fail, and a full disk would then be reported as being offline.
        if (writeFailed)
            return failure(kWriteFailed);
        if (!response)
            return failure(kOffline);
        const int answered = response.value().status;
        if (isRedirect(answered)) {
            const std::string next = resolve(url, http::findHeader(response.value().headers, "Location"));
            if (next.empty())
                return failure("The server answered " + std::to_string(answered), answered);
            url = next;
            continue;
        }
        if (answered != 200)
            return failure("The server answered " + std::to_string(answered), answered);
        return Unit{};
    }
    return failure(kOffline);
}

} // namespace

Result<Unit> downloadAudio(http::HttpTransport& transport, const std::string& url,
                           const std::filesystem::path& target, const AudioDownloadOptions& options) {
    // Refused before anything is created, so a bad address leaves no trace in the folder.
    if (!http::checkServerAddress(url, options.allowLoopbackHttp))
        return failure(kAddressRefused);
    auto part = createPart(target);
    if (!part)
        return part.error();
    const auto [partPath, fd] = part.value();
    auto outcome = fetch(transport, url, fd, options);
    // close can report a write error that was held back, so it counts as a failure, but it doesn't
    // replace an earlier one.
    if (::close(fd) != 0 && outcome)
        outcome = failure(kWriteFailed);
    std::error_code ec;
    if (outcome) {
        // Both names are in the same folder, so the rename replaces an existing target in one step
        // and a failed download leaves the old file untouched.
        std::filesystem::rename(partPath, target, ec);
        if (ec)
            outcome = failure(kWriteFailed);
    }
    // Also reached when the rename failed, so the temporary file doesn't stay behind on that path
    // either.
    if (!outcome)
        std::filesystem::remove(partPath, ec);
    return outcome;
}

AudioSaves::AudioSaves(http::HttpTransport& transport, bool allowLoopbackHttp)
    : m_transport(transport), m_allowLoopbackHttp(allowLoopbackHttp) {}

AudioSaves::~AudioSaves() {
    close();
    std::list<std::unique_ptr<Job>> jobs;
    {
        // The lock covers only the swap; the joins, which may wait for a transfer to stop, happen
        // without it.
        std::lock_guard guard(m_lock);
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs)
        job->thread.join();
}

// Doesn't wait for running saves; the destructor does that.
void AudioSaves::close() {
    m_closing = true;
}

void AudioSaves::start(std::string url, std::filesystem::path target,
                       std::function<void(Result<Unit>)> done) {
    // Here done runs on the caller's thread, before start returns; for a save that is started it
    // runs on the save's own thread.
    if (closing()) {
        done(failure(kOffline));
        return;
    }
    std::lock_guard guard(m_lock);
    // Saves that have ended are joined here, so the list holds only running ones.
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        // The flag is set in the thread's last statement, so this join hardly waits while the lock
        // is held.
        if ((*it)->finished) {
            (*it)->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
    auto job = std::make_unique<Job>();
    // Moving the unique_ptr into the list doesn't move the Job, so this pointer stays good until
    // the job is erased or destroyed, which follows the join.
    Job* raw = job.get();
    AudioDownloadOptions options;
    options.allowLoopbackHttp = m_allowLoopbackHttp;
    options.closing = [this] { return closing() || (m_externalClosing && m_externalClosing()); };
    job->thread = NamedThread("audio-save", [this, raw, url = std::move(url), target = std::move(target),
                                             done = std::move(done), options = std::move(options)] {
        auto outcome = downloadAudio(m_transport, url, target, options);
        // Called before finished is set, so joining a job also means its done callback has
        // returned.
        done(std::move(outcome));
        raw->finished = true;
    });
    m_jobs.push_back(std::move(job));
}

} // namespace sonvela::ui
