/*
 * Turns an offered update into a verified package file on disk. The update is validated first,
 * then a cached package is reused if it still verifies; otherwise the body is streamed into a
 * ".part" file and hashed on the way. Only when the size and the SHA-256 match is the file moved
 * to its final name, so a transfer that failed halfway never appears under the ".zip" name that
 * later calls look for.
 */
#include "update/https_url.h"
#include "update/update_operations.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/package.h"
#include "swapkeeper/version.h"

#include <optional>
#include <system_error>
#include <utility>

namespace sonvela::update {

namespace sk = swapkeeper;

// Judges the update by its own fields, whatever an earlier check said, since the caller passes it
// in. The version must be strictly newer, so the running version itself is refused, and so is
// anything when the running version couldn't be parsed.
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
    // Holds a yes or no inside a result: testing `elevated` asks whether the question could be
    // answered, and `elevated.value()` is the answer.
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
    // Packages wait here between download and preparation: nobody else may put or read files there.
    std::error_code modeError;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, modeError);

    // Naming the files after the expected hash ties a cached package to its content: another build
    // under the same version number gets another name.
    const auto hex = sk::hexEncode(update.sha256);
    const auto packagePath = folder / (hex + ".zip");
    const auto partPath = folder / (hex + ".part");
    sk::DownloadedUpdate downloaded{update, packagePath};

    if (state.fs->exists(packagePath)) {
        // The cached file is read and checked again on each call, because it may have changed
        // since it was stored. A cancelled check proves nothing about the file, so it is left in
        // place; after another failure it is removed and fetched anew.
        auto verified = sk::verifyPackageFile(packagePath, update, progress, stop);
        if (verified)
            return downloaded;
        if (verified.error().kind == sk::ErrorKind::cancelled)
            return std::move(verified).error();
        logLine(updater, "discarding a cached download that no longer verifies");
        (void)state.fs->remove(packagePath);
    }

    // Every transfer starts from the first byte into a ".part" emptied first: a partial file is
    // never continued, and none is left behind a failure.
    ActiveDownload active(partPath);
    // An empty `openFile` means the local file system.
    const auto openPart = openFile ? openFile : localDownloadFiles();
    auto opened = openPart(partPath);
    if (!opened)
        return std::move(opened).error();
    auto part = std::move(opened).value();
    sk::Sha256Hasher hasher;
    std::uint64_t received = 0;
    bool tooMuch = false;
    std::optional<sk::UpdateError> writeError;
    const auto response = options.http->get(
        update.url, 0,
        [&](std::uint64_t, std::span<const std::uint8_t> block) {
            if (stop.stop_requested())
                return false;
            // Tested before writing, so the file never outgrows the expected size: at 900 of 1000
            // bytes, a block of 200 is refused whole.
            if (received + block.size() > update.size) {
                tooMuch = true;
                return false;
            }
            if (auto written = part->write(block); !written) {
                writeError = std::move(written).error();
                return false;
            }
            // Hash and count advance only after the block is written, so both describe what was
            // handed to the file.
            hasher.update(block);
            received += block.size();
            if (progress)
                progress(sk::Progress{0, received, update.size});
            return true;
        },
        stop);
    // Closed on success and failure alike, before the file is removed or moved.
    part->close();

    // Failures from here on return through this, which removes the partial file and hands the
    // error on.
    const auto discard = [&](sk::UpdateError error) -> sk::Result<sk::DownloadedUpdate> {
        (void)state.fs->remove(partPath);
        return error;
    };
    // The causes noted by the block callback are tested before the response. The HTTP client
    // reports a refused block with the server's status, often 200, so a full disk would otherwise
    // be reported as a download that stopped early.
    if (stop.stop_requested())
        return discard(sk::fail(sk::ErrorKind::cancelled, "cancelled"));
    if (writeError)
        return discard(*writeError);
    if (tooMuch)
        return discard(sk::fail(sk::ErrorKind::sizeMismatch, "the server sent more than the signed " +
                                                                 std::to_string(update.size) + " bytes"));
    if (response.status == 0)
        return discard(sk::fail(sk::ErrorKind::network, "the download failed: " + response.error));
    // The body of an error page has gone into the ".part" file like any other, and is discarded
    // here.
    if (response.status < 200 || response.status > 299)
        return discard(sk::fail(sk::ErrorKind::httpStatus,
                                "the download failed with HTTP " + std::to_string(response.status)));
    // Too many bytes were caught above, so this finds a body that ended short, an empty one
    // included.
    if (received != update.size)
        return discard(sk::fail(sk::ErrorKind::sizeMismatch, "the download stopped at " +
                                                                 std::to_string(received) + " of " +
                                                                 std::to_string(update.size) + " bytes"));
    if (hasher.finish() != update.sha256)
        return discard(
            sk::fail(sk::ErrorKind::hashMismatch, "the download's SHA-256 doesn't match the signed one"));
    // Both names lie in the same folder. Once moved, the package is what the cache test above
    // finds on the next call.
    if (auto moved = state.fs->move(partPath, packagePath); !moved)
        return discard(std::move(moved).error());
    return downloaded;
}

} // namespace sonvela::update
