#pragma once
// The client's one entry point to its self-update: start-up confirmation, workspace clean-up,
// checks, download with preparation, and the launch of the apply tool.

#include "update/download_file.h"
#include "update/update_records.h"

#include "core/cancel_token.h"
#include "core/named_thread.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace swapkeeper {
class Updater;
}
namespace sonvela {
class Executor;
}
namespace sonvela::http {
class HttpTransport;
}

namespace sonvela::update {

/// What the application hands to create beyond the version and the install folder.
struct UpdateServiceConfig {
    std::shared_ptr<http::HttpTransport> http;
    /// Empty: the build settings.
    std::string manifestUrl;
    std::string publicKey;
    /// Plain http only to this computer, for the local profile.
    bool allowLoopbackHttp = false;
    /// "SWAPKEEPER_RELAUNCH" as the program took it out of its environment at its very start.
    std::optional<std::string> relaunch;
    /// The per-user workspace; empty: the library's default.
    std::filesystem::path userWorkspace;
    /// Where downloads are written; empty: the local file system.
    OpenDownloadFile openDownloadFile;
};

class UpdateService {
public:
    using CheckDone = std::function<void(swapkeeper::Result<swapkeeper::CheckResult>)>;
    using FetchProgress = std::function<void(swapkeeper::Progress)>;
    using FetchDone = std::function<void(swapkeeper::Result<swapkeeper::PreparedUpdate>)>;

    /// Always a service; one for a folder without "swapkeeper.json" (not a packaged install) is
    /// not `available()` and refuses every job.
    static std::unique_ptr<UpdateService> create(Executor& executor, const std::string& version,
                                                 const std::filesystem::path& installFolder,
                                                 UpdateServiceConfig config);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    /// False outside a packaged install: such a build never updates itself.
    bool available() const { return m_updater != nullptr; }
    /// What became of the last attempt; runs on the calling thread.
    swapkeeper::StartupResult startup();
    /// Queues the workspace clean-up on the worker pool.
    void cleanup();
    /// False (and `done` dropped) while a check or fetch runs.
    bool check(CheckDone done);
    /// Downloads on a thread of its own, then prepares; false while a job runs.
    bool fetch(swapkeeper::AvailableUpdate update, FetchProgress progress, FetchDone done);
    /// Starts the apply tool; the caller exits on success.
    swapkeeper::Result<swapkeeper::Unit> launch(const swapkeeper::PreparedUpdate& update);
    bool isBusy() const { return m_busy; }
    /// Ends running jobs early and drops every later result. Joins the download thread.
    void stop();

    /// Only while `available()`.
    swapkeeper::Updater& updater() { return *m_updater; }

private:
    UpdateService(Executor& executor, std::unique_ptr<swapkeeper::Updater> updater,
                  std::optional<std::string> relaunch, OpenDownloadFile openDownloadFile);

    Executor& m_executor;
    std::unique_ptr<swapkeeper::Updater> m_updater;
    std::stop_source m_stopSource;
    CancelToken m_stopped;
    bool m_busy = false;
    std::optional<std::string> m_relaunch;
    OpenDownloadFile m_openDownloadFile;
    NamedThread m_download;
};

} // namespace sonvela::update
