#include "update/https_url.h"
#include "update/update_operations.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/package.h"
#include "swapkeeper/version.h"

#include <system_error>
#include <utility>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
// A cut connection is taken up again from the last byte received, a few times per download.
constexpr int kResumeAttempts = 5;

// Hashes what an earlier, cut transfer left in the ".part" file; nothing when it is unusable.
std::optional<std::uint64_t> resumeFrom(const std::filesystem::path& part, std::uint64_t size,
                                        sk::Sha256Hasher& hasher) {
    auto file = sk::File::open(part, sk::File::Mode::read);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> buffer(262144);
    std::uint64_t total = 0;
    for (;;) {
        auto got = file->read(buffer);
        if (!got)
            return std::nullopt;
        if (got.value() == 0)
            break;
        hasher.update(std::span(buffer.data(), got.value()));
        total += got.value();
    }
    if (total == 0 || total >= size)
        return std::nullopt;
    return total;
}
} // namespace

sk::Result<sk::Unit> validateUpdate(sk::Updater& updater, const sk::AvailableUpdate& update) {
    auto& state = updater.state();
    const auto& options = state.options;
    const auto version = sk::parseVersion(update.version);
    if (!version || !state.runningVersion || sk::compareVersions(*version, *state.runningVersion) <= 0)
        return sk::fail(sk::ErrorKind::invalidArgument, "version " + update.version +
                                                            " is not newer than the running " +
                                                            options.currentVersion);
    if (update.size > options.limits.maxPackageBytes)
        return sk::fail(sk::ErrorKind::tooLarge, "the package is larger than the limit");
    return sk::verifyUpdateSignature(options.appId, update, state.trustedKeys);
}

sk::Result<sk::DownloadedUpdate> download(sk::Updater& updater, const sk::AvailableUpdate& update,
                                          const sk::ProgressFunction& progress, std::stop_token stop,
                                          const OpenDownloadFile& openFile) {
    auto& state = updater.state();
    const auto& options = state.options;
    if (state.configError)
        return *state.configError;
    if (auto valid = validateUpdate(updater, update); !valid)
        return std::move(valid).error();
    if (!options.http)
        return sk::fail(sk::ErrorKind::invalidArgument, "no HTTP client: set UpdaterOptions::http");
    if (options.requireHttps && !isHttps(update.url))
        return sk::fail(sk::ErrorKind::invalidArgument, "the package URL must be https");
    auto elevated = needsElevation(updater);
    if (!elevated)
        return std::move(elevated).error();
    // The administrator run takes the package from the per-user workspace; nothing is written
    // beside an install folder that this user can't change.
    if (!elevated.value())
        if (auto made = ensureWorkspace(updater); !made)
            return std::move(made).error();
    const auto folder = downloadsFolderFor(updater, elevated.value());
    if (auto made = state.fs->createFolders(folder); !made)
        return std::move(made).error();
    // Partial downloads are kept for resuming, so nobody else may put or read files there.
    std::error_code modeError;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, modeError);

    const auto hex = sk::hexEncode(update.sha256);
    const auto packagePath = folder / (hex + ".zip");
    const auto partPath = folder / (hex + ".part");
    sk::DownloadedUpdate downloaded{update, packagePath};

    if (state.fs->exists(packagePath)) {
        auto verified = sk::verifyPackageFile(packagePath, update, progress, stop);
        if (verified)
            return downloaded;
        if (verified.error().kind == sk::ErrorKind::cancelled)
            return std::move(verified).error();
        logLine(updater, "discarding a cached download that no longer verifies");
        (void)state.fs->remove(packagePath);
    }

    ActiveDownload active(partPath);
    auto hasher = std::make_unique<sk::Sha256Hasher>();
    std::uint64_t received = 0;
    if (auto from = resumeFrom(partPath, update.size, *hasher)) {
        received = *from;
        logLine(updater, "resuming the download at byte " + std::to_string(received));
    } else {
        hasher = std::make_unique<sk::Sha256Hasher>();
    }
    const auto discard = [&](sk::UpdateError error) -> sk::Result<sk::DownloadedUpdate> {
        (void)state.fs->remove(partPath);
        return error;
    };

    const auto openPart = openFile ? openFile : localDownloadFiles();
    for (int attempt = 0;; ++attempt) {
        const std::uint64_t start = received;
        auto opened = openPart(partPath, start > 0);
        if (!opened)
            return std::move(opened).error();
        auto part = std::move(opened).value();
        bool tooMuch = false;
        std::optional<std::uint64_t> misplaced;
        std::uint64_t gotNow = 0;
        std::optional<sk::UpdateError> writeError;
        const auto response = options.http->get(
            update.url, start,
            [&](std::uint64_t offset, std::span<const std::uint8_t> block) {
                if (stop.stop_requested())
                    return false;
                if (offset != received) {
                    if (offset != 0) {
                        misplaced = offset;
                        return false;
                    }
                    // The server ignored the range and sends the whole package: the ".part" starts
                    // over from the first byte, in this same transfer.
                    part->close();
                    auto fresh = openPart(partPath, false);
                    if (!fresh) {
                        writeError = std::move(fresh).error();
                        return false;
                    }
                    part = std::move(fresh).value();
                    hasher = std::make_unique<sk::Sha256Hasher>();
                    received = 0;
                    logLine(updater, "the server sent the whole package again, so the download starts over");
                }
                if (received + block.size() > update.size) {
                    tooMuch = true;
                    return false;
                }
                if (auto written = part->write(block); !written) {
                    writeError = std::move(written).error();
                    return false;
                }
                hasher->update(block);
                received += block.size();
                gotNow += block.size();
                if (progress)
                    progress(sk::Progress{0, received, update.size});
                return true;
            },
            stop);
        part->close();

        // A cancelled or cut transfer keeps its ".part" file, so the next download goes on from there.
        if (stop.stop_requested())
            return sk::fail(sk::ErrorKind::cancelled, "cancelled");
        if (writeError)
            return discard(*writeError);
        if (misplaced)
            return discard(sk::fail(sk::ErrorKind::network, "the server resumed the download at byte " +
                                                                std::to_string(*misplaced) + ", not " +
                                                                std::to_string(start)));
        if (tooMuch)
            return discard(sk::fail(sk::ErrorKind::sizeMismatch, "the server sent more than the signed " +
                                                                     std::to_string(update.size) + " bytes"));
        const bool ok = response.status >= 200 && response.status <= 299;
        const bool cut = response.status == 0 || (ok && received < update.size);
        if (cut && gotNow > 0 && attempt < kResumeAttempts) {
            logLine(updater, "the download broke off at byte " + std::to_string(received) + ", resuming");
            continue;
        }
        if (response.status == 0)
            return sk::fail(sk::ErrorKind::network, "the download failed: " + response.error);
        if (!ok)
            return discard(sk::fail(sk::ErrorKind::httpStatus,
                                    "the download failed with HTTP " + std::to_string(response.status)));
        if (received != update.size)
            return sk::fail(sk::ErrorKind::sizeMismatch, "the download stopped at " +
                                                             std::to_string(received) + " of " +
                                                             std::to_string(update.size) + " bytes");
        if (hasher->finish() != update.sha256)
            return discard(
                sk::fail(sk::ErrorKind::hashMismatch, "the download's SHA-256 doesn't match the signed one"));
        if (auto moved = state.fs->move(partPath, packagePath); !moved)
            return std::move(moved).error();
        return downloaded;
    }
}

} // namespace sonvela::update
