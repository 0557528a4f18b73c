#include "update/update_service.h"

#include "update/progress_throttle.h"
#include "update/thrown_work.h"
#include "update/transport_http_client.h"
#include "update/update_operations.h"

#include "build_settings.h"
#include "core/executor.h"

#include "swapkeeper/updater.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <system_error>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
constexpr const char* kAppId = "sonvela-desktop";
constexpr const char* kExecutable = "sonvela";
constexpr const char* kHelper = "swapkeeper-apply";
} // namespace

std::unique_ptr<UpdateService> UpdateService::create(Executor& executor, const std::string& version,
                                                     const std::filesystem::path& installFolder,
                                                     UpdateServiceConfig config) {
    std::error_code error;
    const auto status = std::filesystem::status(installFolder / "swapkeeper.json", error);
    if (error || !std::filesystem::exists(status)) {
        spdlog::info("update: not a packaged build, so it never updates itself");
        return std::unique_ptr<UpdateService>(
            new UpdateService(executor, nullptr, std::nullopt, std::move(config.openDownloadFile)));
    }
    sk::UpdaterOptions options;
    options.appId = kAppId;
    options.currentVersion = version;
    options.manifestUrl = config.manifestUrl.empty() ? build::kUpdateManifestUrl : config.manifestUrl;
    options.publicKeys = {config.publicKey.empty() ? build::kUpdatePublicKey : config.publicKey};
    options.http = makeTransportHttpClient(
        config.http, TransportHttpClientOptions{"Sonvela desktop/" + version, config.allowLoopbackHttp});
    options.requireHttps = !config.allowLoopbackHttp;
    options.installFolder = installFolder;
    options.executable = kExecutable;
    options.helper = kHelper;
    options.userWorkspace = config.userWorkspace;
    options.log = [](std::string_view line) { spdlog::info("update: {}", line); };
    auto updater = std::make_unique<sk::Updater>(std::move(options));
    return std::unique_ptr<UpdateService>(new UpdateService(
        executor, std::move(updater), std::move(config.relaunch), std::move(config.openDownloadFile)));
}

UpdateService::UpdateService(Executor& executor, std::unique_ptr<sk::Updater> updater,
                             std::optional<std::string> relaunch, OpenDownloadFile openDownloadFile)
    : m_executor(executor), m_updater(std::move(updater)), m_relaunch(std::move(relaunch)),
      m_openDownloadFile(std::move(openDownloadFile)) {}

UpdateService::~UpdateService() {
    stop();
}

sk::StartupResult UpdateService::startup() {
    if (!available())
        return {};
    auto result = update::startup(*m_updater, m_relaunch);
    if (result.error)
        spdlog::warn("update: {} ({})", result.error->message, sk::errorKindName(result.error->kind));
    return result;
}

void UpdateService::cleanup() {
    if (!available())
        return;
    m_executor.post([this, stop = m_stopSource.get_token()] {
        if (!stop.stop_requested())
            update::cleanup(*m_updater);
    });
}

bool UpdateService::check(CheckDone done) {
    if (m_busy || !available())
        return false;
    m_busy = true;
    auto stopped = m_stopped;
    m_executor.run(
        stopped, [this, stop = m_stopSource.get_token()] { return update::check(*m_updater, stop); },
        [this, stopped, done = std::move(done)](sk::Result<sk::CheckResult> result) {
            if (stopped.isCancelled())
                return;
            m_busy = false;
            if (!result)
                spdlog::info("update: check failed: {} ({})", result.error().message,
                             sk::errorKindName(result.error().kind));
            done(std::move(result));
        });
    return true;
}

bool UpdateService::fetch(sk::AvailableUpdate update, FetchProgress progress, FetchDone done) {
    if (m_busy || !available())
        return false;
    m_busy = true;
    if (m_download.joinable())
        m_download.join(); // the previous job has handed its result over
    auto stopped = m_stopped;
    auto throttle = std::make_shared<ProgressThrottle>();
    sk::ProgressFunction relay = [this, stopped, throttle,
                                  progress = std::move(progress)](const sk::Progress& p) {
        if (!throttle->pass(p))
            return;
        m_executor.postToUi([stopped, progress, p] {
            if (!stopped.isCancelled() && progress)
                progress(p);
        });
    };
    // A download may take minutes, so it runs on a thread of its own and leaves the workers free.
    m_download = NamedThread("update-fetch", [this, stopped, update = std::move(update),
                                              relay = std::move(relay), done = std::move(done),
                                              stop = m_stopSource.get_token()]() mutable {
        using Outcome = sk::Result<sk::PreparedUpdate>;
        auto result = [&]() -> Outcome {
            try {
                auto downloaded = update::download(*m_updater, update, relay, stop, m_openDownloadFile);
                if (!downloaded)
                    return std::move(downloaded).error();
                return update::prepare(*m_updater, downloaded.value(), relay, stop);
            } catch (const std::exception& error) {
                return ThrownWork<Outcome>::outcome(error.what());
            } catch (...) {
                return ThrownWork<Outcome>::outcome("non-standard exception");
            }
        }();
        if (stopped.isCancelled())
            return;
        m_executor.postToUi([this, stopped, done = std::move(done), result = std::move(result)]() mutable {
            if (stopped.isCancelled())
                return;
            m_busy = false;
            if (!result)
                spdlog::warn("update: download failed: {} ({})", result.error().message,
                             sk::errorKindName(result.error().kind));
            done(std::move(result));
        });
    });
    return true;
}

sk::Result<sk::Unit> UpdateService::launch(const sk::PreparedUpdate& update) {
    if (!available())
        return sk::UpdateError{sk::ErrorKind::notFound, "not a packaged install"};
    auto result = update::launch(*m_updater, update);
    if (!result)
        spdlog::warn("update: launch failed: {} ({})", result.error().message,
                     sk::errorKindName(result.error().kind));
    return result;
}

void UpdateService::stop() {
    m_stopSource.request_stop();
    m_stopped.cancel();
    if (m_download.joinable())
        m_download.join();
}

} // namespace sonvela::update
