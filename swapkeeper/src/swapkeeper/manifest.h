#pragma once

#include "swapkeeper/crypto.h"
#include "swapkeeper/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// Limits of one manifest read.
struct ManifestLimits {
    std::uint64_t maxBytes = 1048576;
    std::uint64_t maxNotesBytes = 65536;
    std::uint64_t maxPackages = 32;
    int maxDepth = 16;
};

/// One platform's package.
struct PackageEntry {
    std::string platform;
    std::string url;
    std::uint64_t size = 0;
    Digest sha256{};
    Signature signature{};

    friend bool operator==(const PackageEntry&, const PackageEntry&) = default;
};

/// The served update manifest.
struct Manifest {
    std::string app;
    std::string version;
    std::string notes;
    std::vector<PackageEntry> packages;

    /// The entry of exactly this platform, or null.
    const PackageEntry* findPackage(std::string_view platform) const;
    /// True when any key verifies the entry's signature over signedText.
    bool verifyWithAnyKey(const PackageEntry& entry, std::span<const PublicKey> keys) const;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

/// Reads a manifest; failures are invalid-manifest (unsupported-format for a newer format).
Result<Manifest> parseManifest(std::string_view text, const ManifestLimits& limits = {});
/// Reads one member of "packages".
Result<PackageEntry> parsePackageEntry(const std::string& platform, const nlohmann::json& value);
/// The seven lines that a package signature covers.
std::string signedText(std::string_view app, std::string_view version, std::string_view notes,
                       const PackageEntry& entry);
/// The signing side's writer; throws the JSON library's exception for invalid UTF-8.
std::string writeManifest(const Manifest& manifest);

} // namespace swapkeeper
