#pragma once

#include "swapkeeper/file_system.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/process.h"
#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// The library's HTTP interface; the client supplies the implementation.
class HttpClient;

/// Size limits of the check and the preparation.
struct Limits {
    std::uint64_t maxManifestBytes = 1048576;
    std::uint64_t maxPackageBytes = 4294967296ULL;
    std::uint64_t maxExpandedBytes = 17179869184ULL;
    std::uint64_t maxEntries = 200000;
};

/// Move retries of the apply tool.
struct RetryPolicy {
    std::int32_t retryAttempts = 20;
    std::int64_t retryDelayMs = 50;
    std::int64_t retryMaxDelayMs = 1000;
};

/// The layout of this build.
LayoutKind defaultLayout();
/// The platform names of this build, in order of preference.
std::vector<std::string> defaultPlatforms();

/// The settings of one updater.
struct UpdaterOptions {
    std::string appId;
    std::string currentVersion;
    std::string manifestUrl;
    std::vector<std::string> publicKeys;
    std::shared_ptr<HttpClient> http;
    std::filesystem::path installFolder;
    std::filesystem::path executable;
    std::filesystem::path helper;
    std::vector<std::string> platforms = defaultPlatforms();
    std::vector<std::filesystem::path> preserve;
    std::vector<std::string> relaunchArgs;
    LayoutKind layout = defaultLayout();
    bool allowPrerelease = false;
    bool requireHttps = true;
    Limits limits;
    std::int64_t exitMs = 60000;
    std::int64_t confirmMs = 60000;
    RetryPolicy retry;
    std::function<void(std::string_view)> log;
    std::function<Result<Unit>(const LaunchSpec&)> spawn;
    std::function<Result<ProcessIdentity>(const LaunchSpec&)> spawnElevated;
    std::filesystem::path userWorkspace;
    /// The file system the operations go through; empty: the local one. Tests inject faults here.
    std::shared_ptr<FileSystem> fileSystem;
};

/// The application bundle (a folder ending in ".app") that holds an executable; empty if none.
std::filesystem::path bundleRoot(const std::filesystem::path& executablePath);

} // namespace swapkeeper
