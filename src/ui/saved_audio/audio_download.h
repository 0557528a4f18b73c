#pragma once
// The download behind "Save audio…": one address from the server, fetched straight to disk into a
// ".part" file created exclusively beside the target and moved onto it only when complete. Only
// https is fetched (http to this machine under the local profile), at every redirect too. No
// window code here: the saves run on threads of their own.

#include "core/named_thread.h"
#include "core/result.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace sonvela::http {
class HttpTransport;
}

namespace sonvela::ui {

struct AudioDownloadOptions {
    bool allowLoopbackHttp = false;
    /// Polled during the transfer; true stops it (the program is closing).
    std::function<bool()> closing;
    int maxRedirects = 5;
};

/// Fetches `url` into `target`. Failures carry the sentence to speak after "Couldn't save the
/// audio: "; a failed download leaves neither the target changed nor a ".part" file behind.
Result<Unit> downloadAudio(http::HttpTransport& transport, const std::string& url,
                           const std::filesystem::path& target, const AudioDownloadOptions& options);

/// The running saves, each on its own "audio-save" thread. Its owner (the application) destroys it
/// before the transport: that stops every transfer and joins the threads.
class AudioSaves {
public:
    AudioSaves(http::HttpTransport& transport, bool allowLoopbackHttp);
    ~AudioSaves();
    AudioSaves(const AudioSaves&) = delete;
    AudioSaves& operator=(const AudioSaves&) = delete;

    /// Starts one download; `done` runs on the download's thread with its outcome.
    void start(std::string url, std::filesystem::path target, std::function<void(Result<Unit>)> done);
    /// Stops every transfer in flight; later starts fail at once.
    void close();
    bool closing() const { return m_closing.load(); }
    /// Also stop when this says so (the API client's own closing flag).
    void alsoStopWhen(std::function<bool()> closing) { m_externalClosing = std::move(closing); }

private:
    struct Job {
        std::atomic<bool> finished{false};
        NamedThread thread;
    };

    http::HttpTransport& m_transport;
    const bool m_allowLoopbackHttp;
    std::atomic<bool> m_closing{false};
    std::function<bool()> m_externalClosing;
    std::mutex m_lock;
    std::list<std::unique_ptr<Job>> m_jobs;
};

} // namespace sonvela::ui
