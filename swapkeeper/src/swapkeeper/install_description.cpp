/*
 * Converts two JSON documents, the install description and the update request, to and from their
 * structs. Reading runs in two stages: FieldReader first pulls out each member and remembers the
 * first complaint about a missing or mistyped one, then the read function checks what the values
 * mean. Values from a FieldReader count only after finish() has succeeded, because a bad member is
 * returned as an empty or fallback value. The write functions check nothing, so a struct that
 * breaks a rule is caught when it is read back.
 */
#include "swapkeeper/install_description.h"

#include "swapkeeper/strict_json.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace swapkeeper {
namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxSize = 9007199254740991ULL;
// One hour. readRequest refuses a longer wait as an error, where clampTimeouts in the journal code
// cuts it down to the hour.
constexpr std::uint64_t kMaxWaitMs = 3600000;

UpdateError invalid(std::string_view context, std::string_view reason) {
    return fail(ErrorKind::invalidArgument, std::string(context) + ": " + std::string(reason));
}

// The number 1 matches in integer or floating form, the string "1" does not. A root that is not an
// object fails here, so FieldReader is only built on an object.
bool isVersionOne(const json& root, const char* key) {
    if (!root.is_object())
        return false;
    const auto it = root.find(key);
    return it != root.end() && it->is_number() && *it == 1;
}

// Paths travel as UTF-8; text that is not becomes an error instead of an exception.
bool toPath(const std::string& text, std::filesystem::path& out) {
    // The check has to come before fromUtf8; when it fails, out keeps its old value and the caller
    // records the message.
    if (!isValidUtf8(text))
        return false;
    out = fromUtf8(text);
    return true;
}

} // namespace

// Keeps a reference to the object, not a copy, so the parsed document must outlive the reader.
FieldReader::FieldReader(const json& object, std::string context)
    : m_object(object), m_context(std::move(context)) {}

// A missing required member and one of the wrong type give the same message. Both return an empty
// string so that the caller can go on reading; an empty string that is really in the document
// passes here and is left to the later checks.
std::string FieldReader::string(const char* key, bool required) {
    const auto it = m_object.find(key);
    if (it == m_object.end()) {
        if (required)
            note(std::string(key) + " must be a string");
        return {};
    }
    if (!it->is_string()) {
        note(std::string(key) + " must be a string");
        return {};
    }
    return it->get<std::string>();
}

std::uint64_t FieldReader::integer(const char* key, std::uint64_t fallback, std::uint64_t maximum) {
    const auto it = m_object.find(key);
    if (it == m_object.end())
        return fallback;
    // The parser stores integers from 0 up as unsigned, so this test refuses negative numbers and
    // fractions before get() could convert them. With a maximum of 3600000, the value 3600001 is
    // noted and the fallback returned, and finish() then fails.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > maximum) {
        note(std::string(key) + " must be an integer from 0 to " + std::to_string(maximum));
        return fallback;
    }
    return it->get<std::uint64_t>();
}

// A missing member is an empty list without a message, so a caller that needs at least one element
// must check for it. One element that is not a string discards the whole list.
std::vector<std::string> FieldReader::strings(const char* key) {
    const auto it = m_object.find(key);
    if (it == m_object.end())
        return {};
    const auto bad = [&] {
        note(std::string(key) + " must be an array of strings");
        return std::vector<std::string>{};
    };
    if (!it->is_array())
        return bad();
    std::vector<std::string> out;
    for (const auto& element : *it) {
        if (!element.is_string())
            return bad();
        out.push_back(element.get<std::string>());
    }
    return out;
}

// Later messages are dropped, so the order in which members are read decides which problem is
// reported.
void FieldReader::note(std::string message) {
    if (m_message.empty())
        m_message = std::move(message);
}

Result<Unit> FieldReader::finish() const {
    if (!m_message.empty())
        return invalid(m_context, m_message);
    return success();
}

bool isSafeRelativePath(std::string_view text) {
    if (text.empty())
        return false;
    // Walks the text part by part: "bin/app" gives "bin", then "app", and ends with true. A
    // leading, trailing or doubled slash produces an empty part and fails; for "bin/" the last
    // start equals the length, which substr accepts and answers with an empty part.
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find('/', start);
        const auto part =
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view
        // would end before it.
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
            return false;
        if (at == std::string_view::npos)
            return true;
        start = at + 1;
    }
}

bool isAttemptId(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Result<InstallDescription> readInstallDescription(std::string_view text) {
    constexpr std::string_view context = "swapkeeper.json";
    auto parsed = parseStrictJson(text, 4);
    if (!parsed)
        return invalid(context, parsed.error().message);
    const json& root = *parsed;
    if (!isVersionOne(root, "swapkeeper_install"))
        return invalid(context, "not a version 1 install description");
    FieldReader reader(root, std::string(context));
    InstallDescription description;
    description.app = reader.string("app", true);
    description.version = reader.string("version", true);
    description.executable = reader.string("executable", true);
    description.platforms = reader.strings("platforms");
    description.preserve = reader.strings("preserve");
    // A key that can't be decoded is noted instead of skipped, so one bad key makes the whole
    // description fail at finish().
    for (const auto& keyText : reader.strings("publicKeys")) {
        if (const auto key = decodePublicKey(keyText))
            description.publicKeys.push_back(*key);
        else
            reader.note("public key \"" + keyText + "\" is not 32 bytes of base64");
    }
    // Must run before the checks below, or a mistyped app would be reported as an invalid id
    // instead of as not being a string.
    if (auto finished = reader.finish(); !finished)
        return std::move(finished).error();
    if (!isValidName(description.app))
        return invalid(context, "app is not a valid id");
    if (!parseVersion(description.version))
        return invalid(context, "version is not a valid version");
    // A missing publicKeys member also ends here, because strings() gives no message for it.
    if (description.publicKeys.empty())
        return invalid(context, "publicKeys is empty");
    if (!isSafeRelativePath(description.executable))
        return invalid(context, "executable must be a relative path inside the install folder");
    for (const auto& platform : description.platforms)
        if (!isValidName(platform))
            return invalid(context, "platform \"" + platform + "\" is not a valid name");
    for (const auto& path : description.preserve)
        if (!isSafeRelativePath(path))
            return invalid(context,
                           "preserve path \"" + path + "\" must be relative and inside the install folder");
    return description;
}

// Produces the members that readInstallDescription expects; a new field has to be added to both.
// dump throws when a string is not valid UTF-8, since no replacing handler is passed as in
// recordFailure.
std::string writeInstallDescription(const InstallDescription& description) {
    json keys = json::array();
    for (const auto& key : description.publicKeys)
        keys.push_back(base64Encode(key));
    const json root = {
        {"swapkeeper_install", 1},
        {"app", description.app},
        {"version", description.version},
        {"publicKeys", std::move(keys)},
        {"executable", description.executable},
        {"platforms", description.platforms},
        {"preserve", description.preserve},
    };
    return root.dump(2) + "\n";
}

Result<ApplyRequest> readRequest(std::string_view text) {
    constexpr std::string_view context = "the update request";
    auto parsed = parseStrictJson(text, 4);
    if (!parsed)
        return invalid(context, parsed.error().message);
    const json& root = *parsed;
    if (!isVersionOne(root, "swapkeeper_request"))
        return invalid(context, "not a version 1 request");
    FieldReader reader(root, std::string(context));
    ApplyRequest request;
    request.id = reader.string("id", true);
    // Read before the other members because it decides which of them are required. A value that is
    // not a boolean leaves the request a full one, but the note makes it fail anyway.
    if (const auto it = root.find("repair"); it != root.end()) {
        if (it->is_boolean())
            request.repair = it->get<bool>();
        else
            reader.note("repair must be true or false");
    }
    const bool full = !request.repair;
    request.update.version = reader.string("version", full);
    request.update.notes = reader.string("notes", false);
    request.update.platform = reader.string("platform", full);
    request.update.url = reader.string("url", false);
    request.update.size = reader.integer("size", 0, kMaxSize);
    const auto digestText = reader.string("sha256", full);
    const auto signatureText = reader.string("signature", full);
    const auto packageText = reader.string("package", full);
    const auto installText = reader.string("install", true);
    const auto workspaceText = reader.string("userWorkspace", true);
    request.executable = reader.string("executable", true);
    request.relaunchArgs = reader.strings("relaunchArgs");
    request.relaunchCwd = reader.string("relaunchCwd", false);
    // The maximum is far below the int64 limit, so the cast can't change the value.
    request.exitMs = static_cast<std::int64_t>(reader.integer("exitMs", 60000, kMaxWaitMs));
    request.confirmMs = static_cast<std::int64_t>(reader.integer("confirmMs", 60000, kMaxWaitMs));
    if (!toPath(packageText, request.package))
        reader.note("package must be a string");
    if (!toPath(installText, request.install))
        reader.note("install must be a string");
    if (!toPath(workspaceText, request.userWorkspace))
        reader.note("userWorkspace must be a string");
    if (auto finished = reader.finish(); !finished)
        return std::move(finished).error();

    if (!isAttemptId(request.id))
        return invalid(context, "id must be 16 lowercase hex digits");
    if (!isSafeRelativePath(request.executable))
        return invalid(context, "executable must be a relative path inside the install folder");
    const auto digest = hexDecode(digestText);
    const auto signature = base64Decode(signatureText);
    // A repair may come without package details: a digest or signature of the wrong length is left
    // out without an error, and version, platform and size go unchecked. The length tests matter
    // because std::copy writes as many bytes as the source holds.
    if (request.repair) {
        if (digest && digest->size() == 32)
            std::copy(digest->begin(), digest->end(), request.update.sha256.begin());
        if (signature && signature->size() == 64)
            std::copy(signature->begin(), signature->end(), request.update.signature.begin());
        return request;
    }
    // Two hex digits make one byte, so 64 digits decode to 32 bytes.
    if (!digest || digest->size() != 32)
        return invalid(context, "sha256 must be 64 lowercase hex digits");
    if (!signature || signature->size() != 64)
        return invalid(context, "signature must be 64 bytes of base64");
    if (!parseVersion(request.update.version))
        return invalid(context, "version is not a valid version");
    if (!isValidName(request.update.platform))
        return invalid(context, "platform is not a valid name");
    // A missing size was read as 0 and is refused here.
    if (request.update.size < 1)
        return invalid(context, "size must be at least 1");
    std::copy(digest->begin(), digest->end(), request.update.sha256.begin());
    std::copy(signature->begin(), signature->end(), request.update.signature.begin());
    return request;
}

// Writes the values as they are: an exitMs of 7200000 goes into the text and is then refused by
// readRequest, whose maximum is 3600000. A negative wait is refused there too.
std::string writeRequest(const ApplyRequest& request) {
    const json root = {
        {"swapkeeper_request", 1},
        {"id", request.id},
        {"repair", request.repair},
        {"version", request.update.version},
        {"notes", request.update.notes},
        {"platform", request.update.platform},
        {"url", request.update.url},
        {"size", request.update.size},
        {"sha256", hexEncode(request.update.sha256)},
        {"signature", base64Encode(request.update.signature)},
        {"package", toUtf8(request.package)},
        {"install", toUtf8(request.install)},
        {"userWorkspace", toUtf8(request.userWorkspace)},
        {"executable", request.executable},
        {"relaunchArgs", request.relaunchArgs},
        {"relaunchCwd", request.relaunchCwd},
        {"exitMs", request.exitMs},
        {"confirmMs", request.confirmMs},
    };
    return root.dump(2) + "\n";
}

} // namespace swapkeeper
