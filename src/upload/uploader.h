#pragma once
// Turns a local audio file, or a link the service imports, into an audio file id the service knows:
// an upload slot, the bytes to the signed storage address (whole or in numbered parts, with
// retries), the completion, and the wait for the service's processing verdict. Each job runs on a
// transfer thread of its own, so a long upload never holds one of the pool's shared workers.

#include "api/still_sending.h"
#include "core/cancel_token.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonvela {
class Executor;
namespace api {
class ApiClient;
}
namespace http {
class HttpTransport;
}
} // namespace sonvela

namespace sonvela::upload {

/// How far one upload or import has come.
struct Progress {
    /// 0 while bytes are sent, 1 while the service processes the audio, 2 once when the sending has
    /// stood still for Timing::stillSendingAfter (said api::kStillSendingText; stage 0 follows when it moves)
    int stage = 0;
    double fraction = 0.0; ///< stages 0 and 2: the share of the file the storage took; stage 1: 0.0
};

/// The audio type of a file by its extension ("audio/mpeg" for ".mp3"), or empty when unsupported.
std::string mimeTypeFor(const std::filesystem::path& file);

/// The file's size when an upload would take it (a known type, readable, neither empty nor over
/// the largest upload), else the Error the upload would end with. Reads the disk: not on the UI thread.
Result<std::uint64_t> checkUploadFile(const std::filesystem::path& file);

/// The sentence for a processing fail code of the service.
std::string processingErrorText(const std::string& failCode);
/// The sentence for an upload whose last PUT got `status` (0: no answer came): a refusal by the
/// storage is said as one, since the connection itself was fine.
std::string putFailureText(int status);

/// The largest file accepted, 500 MB.
inline constexpr std::int64_t kLargestUpload = 524'288'000;
/// The part size when the service names none (or names one that is not positive).
inline constexpr std::int64_t kDefaultPartSize = 8'388'608;

class Uploader {
public:
    /// The waits of a flow; the program keeps the defaults, tests shorten them.
    struct Timing {
        std::chrono::milliseconds retryPause{2000}; ///< times the attempt number, after a failed PUT
        std::chrono::milliseconds putTimeout{600000};
        std::chrono::milliseconds firstPoll{1000};
        std::chrono::milliseconds longestPoll{5000};
        std::chrono::milliseconds processingLimit{300000};
        std::chrono::milliseconds tokenRenewAge{300000};
        std::chrono::milliseconds tokenWait{30000};
        std::chrono::milliseconds tokenWaitStep{250};
        std::chrono::milliseconds stillSendingAfter{api::kStillSendingAfter};
    };
    struct Config {
        /// Plain http storage and import addresses are taken only to this machine, and only when set
        /// (the local profile).
        bool allowLoopbackHttp = false;
        /// Judges a file's content before its upload (the program's decoders); a file it refuses
        /// ends with "not_audio" and no request. Unset: only the name and size are checked.
        std::function<bool(const std::filesystem::path&)> holdsAudio;
        Timing timing;
    };

    /// `transport` carries the PUTs to storage; the API requests go through `api`.
    Uploader(Executor& executor, api::ApiClient& api, http::HttpTransport& transport, Config config);
    Uploader(Executor& executor, api::ApiClient& api, http::HttpTransport& transport);
    /// Asks every running job to stop and joins it.
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    /// Uploads `file` and waits for it to be processed; `done` gets the audio file id or the Error.
    /// Called on the UI thread; `onProgress` and `done` run there, and only while `cancel` is not set.
    void uploadFile(std::filesystem::path file, std::optional<double> durationSeconds, CancelToken cancel,
                    std::function<void(Progress)> onProgress, std::function<void(Result<std::string>)> done);

    /// Has the service fetch the audio behind `url` and waits for it to be processed.
    void importUrl(std::string url, CancelToken cancel, std::function<void(Progress)> onProgress,
                   std::function<void(Result<std::string>)> done);

    /// Waits again for an audio file the service is still processing (after a "timeout", whose
    /// details hold the id); `done` gets the id once it is processed.
    void waitForProcessing(std::string audioFileId, CancelToken cancel,
                           std::function<void(Progress)> onProgress,
                           std::function<void(Result<std::string>)> done);

    /// A realtime "audio.status" notice: the job waiting for that id asks the service at once.
    void notifyStatus(const std::string& audioFileId, const std::string& status);

    /// Ends every job at its next step (also a wait) and joins their threads; later calls are
    /// refused with "cancelled". The exit steps call it before the API client goes.
    void stop();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace sonvela::upload
