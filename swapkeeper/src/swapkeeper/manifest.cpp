#include "swapkeeper/manifest.h"

#include "swapkeeper/strict_json.h"
#include "swapkeeper/version.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace swapkeeper {
namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxSize = 9007199254740991ULL;

UpdateError invalid(std::string message) {
    return fail(ErrorKind::invalidManifest, std::move(message));
}

bool isIntegerNumber(const json& value) {
    return value.is_number_integer();
}

} // namespace

const PackageEntry* Manifest::findPackage(std::string_view platform) const {
    for (const auto& entry : packages)
        if (entry.platform == platform)
            return &entry;
    return nullptr;
}

bool Manifest::verifyWithAnyKey(const PackageEntry& entry, std::span<const PublicKey> keys) const {
    const auto message = signedText(app, version, notes, entry);
    for (const auto& key : keys)
        if (verifySignature(key, message, entry.signature))
            return true;
    return false;
}

std::string signedText(std::string_view app, std::string_view version, std::string_view notes,
                       const PackageEntry& entry) {
    std::string text = "swapkeeper package v1\n";
    text += "app=" + std::string(app) + "\n";
    text += "version=" + std::string(version) + "\n";
    text += "platform=" + entry.platform + "\n";
    text += "size=" + std::to_string(entry.size) + "\n";
    text += "sha256=" + hexEncode(entry.sha256) + "\n";
    text += "notes-sha256=" + hexEncode(sha256(notes)) + "\n";
    return text;
}

Result<PackageEntry> parsePackageEntry(const std::string& platform, const json& value) {
    const std::string prefix = "packages." + platform;
    if (!isValidName(platform))
        return invalid("platform name \"" + platform + "\" is not [a-z0-9][a-z0-9._-]{0,63}");
    if (!value.is_object())
        return invalid(prefix + " must be an object, not " + jsonTypeName(value));
    PackageEntry entry;
    entry.platform = platform;

    const auto url = value.find("url");
    if (url == value.end())
        return invalid(prefix + ".url is missing");
    if (!url->is_string())
        return invalid(prefix + ".url must be a string, not " + jsonTypeName(*url));
    if (!isValidPackageUrl(url->get_ref<const std::string&>()))
        return invalid(prefix + ".url must be an http(s) URL of at most 2048 characters without spaces");
    entry.url = url->get<std::string>();

    const auto size = value.find("size");
    if (size == value.end())
        return invalid(prefix + ".size is missing");
    const bool sizeOk = size->is_number_unsigned() && size->get<std::uint64_t>() >= 1 &&
                        size->get<std::uint64_t>() <= kMaxSize;
    if (!sizeOk)
        return invalid(prefix + ".size must be an integer from 1 to 2^53-1");
    entry.size = size->get<std::uint64_t>();

    const auto digest = value.find("sha256");
    if (digest == value.end())
        return invalid(prefix + ".sha256 is missing");
    if (!digest->is_string())
        return invalid(prefix + ".sha256 must be a string, not " + jsonTypeName(*digest));
    const auto digestBytes = hexDecode(digest->get_ref<const std::string&>());
    if (!digestBytes || digestBytes->size() != 32)
        return invalid(prefix + ".sha256 must be 64 lowercase hex digits");
    std::copy(digestBytes->begin(), digestBytes->end(), entry.sha256.begin());

    const auto signature = value.find("signature");
    if (signature == value.end())
        return invalid(prefix + ".signature is missing");
    if (!signature->is_string())
        return invalid(prefix + ".signature must be a string, not " + jsonTypeName(*signature));
    const auto signatureBytes = base64Decode(signature->get_ref<const std::string&>());
    if (!signatureBytes || signatureBytes->size() != 64)
        return invalid(prefix + ".signature must be 64 bytes of base64");
    std::copy(signatureBytes->begin(), signatureBytes->end(), entry.signature.begin());
    return entry;
}

Result<Manifest> parseManifest(std::string_view text, const ManifestLimits& limits) {
    if (text.size() > limits.maxBytes)
        return invalid("larger than " + std::to_string(limits.maxBytes) + " bytes");
    auto parsed = parseStrictJson(text, limits.maxDepth);
    if (!parsed)
        return invalid(parsed.error().message);
    const json& root = *parsed;
    if (!root.is_object())
        return invalid(std::string("the manifest must be a JSON object, not ") + jsonTypeName(root));

    const auto format = root.find("format");
    if (format == root.end())
        return invalid("format is missing");
    if (!isIntegerNumber(*format))
        return invalid(std::string("format must be an integer, not ") + jsonTypeName(*format));
    if (format->is_number_unsigned() && format->get<std::uint64_t>() > 1)
        return fail(ErrorKind::unsupportedFormat,
                    "manifest format " + format->dump() + " is newer than this app understands (1)");
    if (format->get<std::int64_t>() != 1)
        return invalid("format " + format->dump() + " is not a manifest format");

    Manifest manifest;
    const auto app = root.find("app");
    if (app == root.end())
        return invalid("app is missing");
    if (!app->is_string())
        return invalid(std::string("app must be a string, not ") + jsonTypeName(*app));
    manifest.app = app->get<std::string>();
    if (!isValidName(manifest.app))
        return invalid("app \"" + manifest.app + "\" is not [a-z0-9][a-z0-9._-]{0,63}");

    const auto version = root.find("version");
    if (version == root.end())
        return invalid("version is missing");
    if (!version->is_string())
        return invalid(std::string("version must be a string, not ") + jsonTypeName(*version));
    manifest.version = version->get<std::string>();
    if (!parseVersion(manifest.version))
        return invalid("version \"" + manifest.version + "\" is not a valid version");

    if (const auto notes = root.find("notes"); notes != root.end()) {
        if (!notes->is_string())
            return invalid(std::string("notes must be a string, not ") + jsonTypeName(*notes));
        manifest.notes = notes->get<std::string>();
        if (manifest.notes.size() > limits.maxNotesBytes)
            return invalid("notes are longer than " + std::to_string(limits.maxNotesBytes) + " bytes");
    }

    const auto packages = root.find("packages");
    if (packages == root.end())
        return invalid("packages is missing");
    if (!packages->is_object())
        return invalid(std::string("packages must be an object, not ") + jsonTypeName(*packages));
    if (packages->empty())
        return invalid("packages is empty");
    if (packages->size() > limits.maxPackages)
        return invalid("more than " + std::to_string(limits.maxPackages) + " packages");
    // The library keeps object members in ascending byte order of their names.
    for (const auto& [platform, value] : packages->items()) {
        auto entry = parsePackageEntry(platform, value);
        if (!entry)
            return std::move(entry).error();
        manifest.packages.push_back(std::move(entry).value());
    }
    std::sort(manifest.packages.begin(), manifest.packages.end(),
              [](const PackageEntry& a, const PackageEntry& b) { return a.platform < b.platform; });
    return manifest;
}

std::string writeManifest(const Manifest& manifest) {
    json root = json::object();
    root["format"] = 1;
    root["app"] = manifest.app;
    root["version"] = manifest.version;
    root["notes"] = manifest.notes;
    json packages = json::object();
    for (const auto& entry : manifest.packages) {
        packages[entry.platform] = {
            {"url", entry.url},
            {"size", entry.size},
            {"sha256", hexEncode(entry.sha256)},
            {"signature", base64Encode(entry.signature)},
        };
    }
    root["packages"] = std::move(packages);
    return root.dump(2) + "\n";
}

} // namespace swapkeeper
