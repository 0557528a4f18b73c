/*
 * Tests the two JSON documents around an update: the description kept with an install and the
 * request to apply or repair one. Both are written, read back and compared whole. Then a table of
 * edits breaks a valid document one way at a time, and the reader must answer with the exact
 * reason. The last test covers the path and id checks on their own.
 */
#include "swapkeeper/install_description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace swapkeeper {
namespace {

using nlohmann::json;

// A valid description with every list filled, so that the round trip has something to lose in
// each.
InstallDescription sampleDescription() {
    InstallDescription d;
    d.app = "sonvela";
    d.version = "0.4.10";
    d.publicKeys = {PublicKey{1}, PublicKey{2}};
    d.executable = "bin/sonvela";
    d.platforms = {"linux-x64"};
    d.preserve = {"data"};
    return d;
}

// Sets the first byte of the hash and the last of the signature, so a conversion that cuts or
// shifts the bytes fails the comparison. exitMs and repair keep their defaults.
ApplyRequest sampleRequest() {
    ApplyRequest r;
    r.id = "0123456789abcdef";
    r.update.version = "0.5.0";
    r.update.notes = "n";
    r.update.platform = "linux-x64";
    r.update.url = "https://u.test/p.zip";
    r.update.size = 42;
    r.update.sha256[0] = 9;
    r.update.signature[63] = 7;
    r.package = "/home/u/.local/share/swapkeeper/a/downloads/p.zip";
    r.install = "/opt/sonvela";
    r.userWorkspace = "/home/u/.local/share/swapkeeper/a";
    r.executable = "bin/sonvela";
    r.relaunchArgs = {"--x"};
    return r;
}

TEST(InstallDescription, RoundTripsAndRefusesBadFields) {
    const auto text = writeInstallDescription(sampleDescription());
    ASSERT_EQ(*readInstallDescription(text), sampleDescription());
    // Keys come out in alphabetical order, so the same description gives the same text.
    EXPECT_LT(text.find("\"app\""), text.find("\"executable\""));

    const auto base = json::parse(text);
    // Pairs of an edit and the reason it must bring. Each edit leaves the rest of the document
    // valid, so no other rule can be the one that answers.
    const std::vector<std::pair<std::function<void(json&)>, std::string>> cases = {
        {[](json& j) { j["swapkeeper_install"] = 2; }, "not a version 1 install description"},
        {[](json& j) { j.erase("swapkeeper_install"); }, "not a version 1 install description"},
        {[](json& j) { j["app"] = "My App"; }, "app is not a valid id"},
        {[](json& j) { j["app"] = std::string(65, 'a'); }, "app is not a valid id"},
        {[](json& j) { j["app"] = 3; }, "app must be a string"},
        {[](json& j) { j.erase("app"); }, "app must be a string"},
        {[](json& j) { j["version"] = "x"; }, "version is not a valid version"},
        {[](json& j) { j["publicKeys"] = json::array(); }, "publicKeys is empty"},
        {[](json& j) { j.erase("publicKeys"); }, "publicKeys is empty"},
        {[](json& j) { j["publicKeys"] = {base64Encode(Bytes(31))}; },
         "public key \"" + base64Encode(Bytes(31)) + "\" is not 32 bytes of base64"},
        {[](json& j) { j["executable"] = "bin\\app"; },
         "executable must be a relative path inside the install folder"},
        {[](json& j) { j["executable"] = "../app"; },
         "executable must be a relative path inside the install folder"},
        {[](json& j) { j["executable"] = "C:/app"; },
         "executable must be a relative path inside the install folder"},
        {[](json& j) { j["executable"] = ""; },
         "executable must be a relative path inside the install folder"},
        {[](json& j) { j["platforms"] = {"Linux"}; }, "platform \"Linux\" is not a valid name"},
        {[](json& j) { j["preserve"] = {"/data"}; },
         "preserve path \"/data\" must be relative and inside the install folder"},
        {[](json& j) { j["preserve"] = "data"; }, "preserve must be an array of strings"},
        {[](json& j) {
             // The document itself is level 1 and the objects under x, a, b and c are levels 2 to
             // 5, one more than allowed.
             j["x"] = {{"a", {{"b", {{"c", {{"d", 1}}}}}}}};
         },
         "nested deeper than 4 levels"},
    };
    for (const auto& [change, reason] : cases) {
        SCOPED_TRACE(reason);
        // Edits work on a copy, so `base` stays valid for the next case.
        auto document = base;
        change(document);
        const auto result = readInstallDescription(document.dump());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), (UpdateError{ErrorKind::invalidArgument, "swapkeeper.json: " + reason}));
    }
    auto document = base;
    // A whole number written as 1.0 still counts as version 1.
    document["swapkeeper_install"] = 1.0;
    EXPECT_TRUE(readInstallDescription(document.dump()).ok());
    // Raw text is needed because a json object can't hold the same key twice. The duplicate is
    // reported even though neither value is a string, so that check comes before the fields are
    // read.
    EXPECT_EQ(readInstallDescription(R"({"app":1,"app":2})").error().message,
              "swapkeeper.json: duplicate key \"app\"");
}

TEST(ApplyRequest, RoundTripsAndRefusesBadFields) {
    const auto text = writeRequest(sampleRequest());
    const auto read = readRequest(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, sampleRequest());

    const auto base = json::parse(text);
    // Several entries sit just outside a limit: -1 and 9007199254740992 for size, 3600001 for
    // exitMs, 63 bytes for the signature. A size of 0 passes the range check and is refused by a
    // second rule with its own message.
    const std::vector<std::pair<std::function<void(json&)>, std::string>> cases = {
        {[](json& j) { j["swapkeeper_request"] = 0; }, "not a version 1 request"},
        {[](json& j) { j["repair"] = "yes"; }, "repair must be true or false"},
        {[](json& j) { j["size"] = -1; }, "size must be an integer from 0 to 9007199254740991"},
        {[](json& j) { j["size"] = 1.5; }, "size must be an integer from 0 to 9007199254740991"},
        {[](json& j) { j["size"] = 9007199254740992ULL; },
         "size must be an integer from 0 to 9007199254740991"},
        {[](json& j) { j["size"] = 0; }, "size must be at least 1"},
        {[](json& j) { j["exitMs"] = 3600001; }, "exitMs must be an integer from 0 to 3600000"},
        {[](json& j) { j["sha256"] = std::string(64, 'A'); }, "sha256 must be 64 lowercase hex digits"},
        {[](json& j) { j["signature"] = base64Encode(Bytes(63)); }, "signature must be 64 bytes of base64"},
        {[](json& j) { j["id"] = "0123456789ABCDEF"; }, "id must be 16 lowercase hex digits"},
        {[](json& j) { j.erase("install"); }, "install must be a string"},
        {[](json& j) { j["version"] = "one"; }, "version is not a valid version"},
        {[](json& j) { j["platform"] = "Linux"; }, "platform is not a valid name"},
        {[](json& j) { j["executable"] = "/bin/sh"; },
         "executable must be a relative path inside the install folder"},
    };
    for (const auto& [change, reason] : cases) {
        SCOPED_TRACE(reason);
        auto document = base;
        change(document);
        const auto result = readRequest(document.dump());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), (UpdateError{ErrorKind::invalidArgument, "the update request: " + reason}));
    }
    auto document = base;
    // exitMs may be left out, and then 60000 applies.
    document.erase("exitMs");
    EXPECT_EQ(readRequest(document.dump())->exitMs, 60000);
}

TEST(ApplyRequest, RepairNeedsOnlyTheWhere) {
    // Leaves out version, url, size, hash, signature and package, which an update request carries.
    // With repair true their absence is no error.
    const json repair = {{"swapkeeper_request", 1}, {"id", "0123456789abcdef"}, {"repair", true},
                         {"install", "/opt/app"},   {"userWorkspace", "/u"},    {"executable", "bin/app"}};
    const auto read = readRequest(repair.dump());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->repair);
    // What the writer makes of a repair request, with those fields at their defaults, must be
    // readable again and give the same request.
    EXPECT_EQ(*readRequest(writeRequest(*read)), *read);
    auto missing = repair;
    // The fields that say where to work stay required for a repair.
    missing.erase("userWorkspace");
    EXPECT_EQ(readRequest(missing.dump()).error().message,
              "the update request: userWorkspace must be a string");
}

TEST(Paths, SafeRelativePathsAndAttemptIds) {
    EXPECT_TRUE(isSafeRelativePath("bin/app.exe"));
    // Beside absolute paths and "..", this refuses empty parts, "." parts, a trailing slash,
    // colons and backslashes, so a path has one spelling and means the same on each platform.
    for (const char* bad : {"", "/a", "a/", "a//b", "../a", "a/./b", "c:/a", "a\\b"})
        EXPECT_FALSE(isSafeRelativePath(bad)) << bad;
    EXPECT_TRUE(isAttemptId("0123456789abcdef"));
    // Both rules are tried alone: 15 valid digits, then 16 characters with one that isn't hex.
    EXPECT_FALSE(isAttemptId("0123456789abcde"));
    EXPECT_FALSE(isAttemptId("0123456789abcdeg"));
}

} // namespace
} // namespace swapkeeper
