#pragma once
// A packaged install in a temporary folder, a signing key made for the test, zip packages built
// with libzip, and a loopback server that serves the manifest and the package.

#include "update/update_records.h"

#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include "swapkeeper/journal.h"
#include "swapkeeper/manifest.h"
#include "swapkeeper/updater.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::test {

/// An Ed25519 key pair made fresh by OpenSSL.
class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    std::string publicKeyBase64() const;
    swapkeeper::Signature sign(const std::string& message) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// A zip of name -> content.
std::string makeZip(const std::map<std::string, std::string>& entries);
std::string installDescription(const std::string& version, const std::string& publicKey);

/// The names in a folder, sorted; none when it isn't a folder.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);
/// The whole content of a file; empty when it can't be read.
std::string contentOf(const std::filesystem::path& path);
/// Writes a small file, creating the folders it lies in.
void touch(const std::filesystem::path& path);

/// The attempt id the tests' journals use.
inline constexpr const char* kAttemptId = "0123456789abcdef";
/// A journal of this app's attempt from 0.4.9 to 0.4.10 in a state.
swapkeeper::Journal attemptJournal(swapkeeper::JournalState state);

/// The local file system, with one folder that answers the write probe as a folder only an
/// administrator may change, and a fault on demand for replaced files.
class FaultyFileSystem : public swapkeeper::LocalFileSystem {
public:
    using Fault = std::function<std::optional<swapkeeper::UpdateError>(const std::filesystem::path&)>;

    swapkeeper::Result<swapkeeper::Unit> checkWritable(const std::filesystem::path& folder) override;
    swapkeeper::Result<swapkeeper::Unit> replace(const std::filesystem::path& path,
                                                 std::string_view bytes) override;
    swapkeeper::Result<swapkeeper::Unit> remove(const std::filesystem::path& path) override;

    std::filesystem::path adminOnly;
    Fault replaceFault;
    Fault removeFault;
};

struct UpdateFixture {
    UpdateFixture();
    ~UpdateFixture();

    /// Serves this package as version `version`; the manifest entry is signed unless told otherwise.
    void publish(const std::string& version, std::string package);
    /// The package files of a sound update.
    std::map<std::string, std::string> soundPackageFiles(const std::string& version) const;
    /// Serves the sound update of this version.
    void publishSound(const std::string& version = "0.5.0");
    /// Serves the sound update 0.5.0 with this many more bytes that don't compress, so that its
    /// package is large and comes in many blocks.
    void publishLarge(std::size_t noiseBytes);
    /// The ".part" file of the served package in the updater's downloads folder.
    std::filesystem::path partFile(const swapkeeper::Updater& updater) const;
    /// Leaves a ".part" file as an earlier, cut transfer would.
    void leavePart(const swapkeeper::Updater& updater, const std::string& bytes) const;
    /// Has the updater find the served update and download it.
    swapkeeper::Result<swapkeeper::DownloadedUpdate> checkAndDownload(swapkeeper::Updater& updater);
    /// Whether a log line holds this text.
    bool logged(const std::string& part) const;
    std::unique_ptr<swapkeeper::Updater>
    makeUpdater(const std::string& currentVersion = "0.4.10",
                const std::function<void(swapkeeper::UpdaterOptions&)>& adjust = {});

    TempDir temp;
    std::filesystem::path install;
    std::filesystem::path userWorkspace;
    TestSigner signer;
    LoopbackHttpServer server;
    std::string manifestText;
    std::string packageBytes;
    swapkeeper::PackageEntry entry;
    /// Cut the next package answer after this many bytes (0: never).
    std::atomic<std::size_t> cutAfter{0};
    /// Hold the next package answer after this many bytes until `released` (0: never).
    std::atomic<std::size_t> stallAfter{0};
    std::atomic<bool> released{false};
    /// The low-speed window of the updaters made here (1 byte a second over 60 s when shipped).
    std::chrono::seconds lowSpeedTime{60};
    std::atomic<int> packageRequests{0};
    std::atomic<int> rangedRequests{0};
    std::vector<std::string> logLines;
    std::shared_ptr<FaultyFileSystem> fileSystem = std::make_shared<FaultyFileSystem>();
};

} // namespace sonvela::test
