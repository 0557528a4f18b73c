#pragma once

#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/result.h"
#include "swapkeeper/update_records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace swapkeeper {

/// Limits and switches of one package open.
struct PackageOptions {
    std::uint64_t maxExpandedBytes = std::uint64_t{1} << 34;
    std::uint64_t maxEntries = 200000;
    bool allowSymlinks = false;
    /// The package must be exactly one top-level folder named like Something.app.
    bool bundle = false;
};

/// Fills the whole span with the package bytes from the offset; false on any failure.
using PackageReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> buffer)>;

enum class ItemKind : std::uint32_t { file, folder, link };

/// One zip entry that passed the rules.
struct PackageItem {
    std::vector<std::string> parts;
    bool folderName = false;
    ItemKind kind = ItemKind::file;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    std::uint32_t index = 0;
    std::string linkTarget;

    std::string path() const;
    std::filesystem::path destination(const std::filesystem::path& stage) const;
};

/// An opened zip archive whose every entry passed the rules.
class Package {
public:
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::vector<PackageItem>& items() const;
    /// Sum of the declared sizes of the files.
    std::uint64_t totalBytes() const;
    /// The top-level folder's name (bundle packages only).
    const std::string& bundleName() const;

    struct Impl;

private:
    friend Result<std::unique_ptr<Package>> openPackage(PackageReader reader, std::uint64_t archiveSize,
                                                        PackageOptions options);
    friend Result<Unit> extractPackage(Package& package, const std::filesystem::path& stage,
                                       const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                                       std::stop_token stop);
    Package();
    std::unique_ptr<Impl> m_impl;
};

/// The signature over the signed package text verifies with one of the keys (bad-signature if not).
Result<Unit> verifyPackageSignature(std::string_view appId, const AvailableUpdate& update,
                                    std::span<const PublicKey> keys);
inline Result<Unit> verifyUpdateSignature(std::string_view appId, const AvailableUpdate& update,
                                          std::span<const PublicKey> keys) {
    return verifyPackageSignature(appId, update, keys);
}
/// The file has the signed size and SHA-256; it stays open for the later reads.
Result<File> verifyPackageFile(const std::filesystem::path& path, const AvailableUpdate& update,
                               const std::function<void(const Progress&)>& progress, std::stop_token stop);
/// Opens the archive and applies every entry rule before anything is written.
Result<std::unique_ptr<Package>> openPackage(PackageReader reader, std::uint64_t archiveSize,
                                             PackageOptions options = {});
/// Like verifyPackageFile, but gives a private copy written while hashing, in a nameless file
/// beside the package: another process that rewrites the package afterwards can't change what is
/// unpacked, since a shared lock doesn't keep writers out on this system.
Result<File> copyVerifiedPackage(const std::filesystem::path& path, const AvailableUpdate& update,
                                 const std::function<void(const Progress&)>& progress, std::stop_token stop);
/// A reader over the file that verifyPackageFile returned; the file must outlive the package.
PackageReader fileReader(File& file);
/// Writes the entries under an empty stage folder, with guards against lying sizes.
Result<Unit> extractPackage(Package& package, const std::filesystem::path& stage,
                            const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                            std::stop_token stop);

} // namespace swapkeeper
