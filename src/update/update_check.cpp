/*
 * Fetches the manifest into memory and decides whether it offers this program an update. The
 * answer passes through size, parsing, app, platform and signature checks before its version is
 * compared with the running one. A failed check is an error, while a manifest with nothing newer
 * is a success whose result carries a version but no update.
 */
#include "update/https_url.h"
#include "update/update_operations.h"

#include "swapkeeper/history.h"
#include "swapkeeper/manifest.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {} // namespace

sk::Result<sk::CheckResult> check(sk::Updater& updater, std::stop_token stop) {
    auto& state = updater.state();
    const auto& options = state.options;
    if (state.configError)
        return *state.configError;
    if (!options.http)
        return sk::fail(sk::ErrorKind::invalidArgument,
                        "no HTTP client: set UpdaterOptions::http (this platform has no default)");
    if (options.requireHttps && !isHttps(options.manifestUrl))
        return sk::fail(sk::ErrorKind::invalidArgument, "the manifest URL must be https");

    std::string body;
    bool tooLarge = false;
    const auto limit = options.limits.maxManifestBytes;
    const auto response = options.http->get(
        options.manifestUrl, 0,
        [&](std::uint64_t, std::span<const std::uint8_t> block) {
            if (stop.stop_requested())
                return false;
            // Tested before appending, so the body never grows past the limit: with a limit of
            // 1000 and 900 bytes held, a block of 200 is refused whole.
            if (body.size() + block.size() > limit) {
                tooLarge = true;
                return false;
            }
            body.append(reinterpret_cast<const char*>(block.data()), block.size());
            return true;
        },
        stop);
    // The stop and the size flag are read before the response, because a transfer ended by the
    // block callback can still come back with status 200. Without these two tests a cut-off body
    // would go on to the parser.
    if (stop.stop_requested())
        return sk::fail(sk::ErrorKind::cancelled, "cancelled");
    if (tooLarge)
        return sk::fail(sk::ErrorKind::tooLarge,
                        "the manifest is larger than " + std::to_string(limit) + " bytes");
    if (response.status == 0)
        return sk::fail(sk::ErrorKind::network, "can't fetch the manifest: " + response.error);
    if (response.status < 200 || response.status > 299)
        return sk::fail(sk::ErrorKind::httpStatus,
                        "the manifest request failed with HTTP " + std::to_string(response.status));

    sk::ManifestLimits limits;
    limits.maxBytes = limit;
    auto manifest = sk::parseManifest(body, limits);
    if (!manifest)
        return std::move(manifest).error();
    if (manifest->app != options.appId)
        return sk::fail(sk::ErrorKind::wrongApp,
                        "the manifest is for \"" + manifest->app + "\", not \"" + options.appId + "\"");
    const sk::PackageEntry* entry = nullptr;
    // The order of `options.platforms` is the order of preference: the first platform that has a
    // package wins, wherever it stands in the manifest.
    for (const auto& platform : options.platforms) {
        entry = manifest->findPackage(platform);
        if (entry)
            break;
    }
    if (!entry)
        return sk::fail(sk::ErrorKind::noPackage, "the manifest has no package for this platform");
    // Comes before the version is put in the result, so even an "up to date" answer needs a
    // package entry that verifies.
    if (!manifest->verifyWithAnyKey(*entry, state.trustedKeys))
        return sk::fail(sk::ErrorKind::badSignature,
                        "the " + entry->platform +
                            " package's signature doesn't verify with any trusted key");

    sk::CheckResult result;
    result.version = manifest->version;
    const auto offered = sk::parseVersion(manifest->version);
    // An equal or older version, or one that can't be parsed on either side, returns the
    // manifest's version without an update.
    if (!offered || !state.runningVersion || sk::compareVersions(*offered, *state.runningVersion) <= 0)
        return result;
    if (!offered->prerelease.empty() && !options.allowPrerelease)
        return result;
    if (options.requireHttps && !isHttps(entry->url))
        return sk::fail(sk::ErrorKind::invalidManifest, "the package URL must be https");
    if (entry->size > options.limits.maxPackageBytes)
        return sk::fail(sk::ErrorKind::tooLarge, "the package is larger than the limit of " +
                                                     std::to_string(options.limits.maxPackageBytes) +
                                                     " bytes");

    sk::AvailableUpdate update{manifest->version, manifest->notes, entry->platform,  entry->url,
                               entry->size,       entry->sha256,   entry->signature, {}};
    const auto history = sk::readHistory(*state.fs, sk::historyFile(state.layout.folder),
                                         sk::historyFile(state.userWorkspace));
    // A version that failed before is still offered, with the reason attached. An empty reason in
    // the history gets a fixed text, so that the earlier failure still shows.
    if (const auto found = history.find(update.version); found != history.end())
        update.previousFailure = found->second.empty() ? "it rolled back" : found->second;
    result.update = std::move(update);
    return result;
}

} // namespace sonvela::update
