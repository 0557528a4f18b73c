#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// A parsed version: up to four numbers and a pre-release; build metadata is checked, not kept.
struct Version {
    std::string text;
    std::array<std::uint64_t, 4> parts{};
    std::vector<std::string> prerelease;
};

/// "v1.2.3-rc.1+build" and friends; nothing when the text breaks the grammar.
std::optional<Version> parseVersion(std::string_view text);
/// Order by numbers, then pre-release; text and build metadata never count.
std::strong_ordering compareVersions(const Version& a, const Version& b);

/// [a-z0-9][a-z0-9._-]{0,63}: application ids and platform names.
bool isValidName(std::string_view text);
/// http(s) address of at most 2048 bytes without spaces, controls or backslashes.
bool isValidPackageUrl(std::string_view text);
/// Whether an address may be fetched: https always; http only when https is not required.
/// The check and the download apply it to the manifest, the package and every redirect target.
bool isAllowedScheme(std::string_view url, bool requireHttps);
/// Current UTC time as "%04d%02d%02dT%02d%02d%02dZ".
std::string utcStamp();

} // namespace swapkeeper
