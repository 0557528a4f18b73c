/*
 * Covers the path of an update manifest from signing through writing and parsing to verification,
 * and the version, name, URL and time stamp rules beside it. The helpers build a valid signed
 * manifest, and tests then change one thing at a time and expect either a precise error or a
 * failed signature. Parsing and verifying are separate steps: parseManifest checks form and
 * limits, and a document whose signature no longer matches can still parse. Acceptance by the
 * parser therefore says nothing about who signed a package.
 */
#include "swapkeeper/manifest.h"
#include "swapkeeper/version.h"

#include "test_keys.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace swapkeeper {
namespace {

using nlohmann::json;

// The size and digest are fixed sample values that needn't describe the same bytes: the text
// hashed here has 13 bytes, not 10. The signature stays unset until signedManifest fills it in.
PackageEntry entryFor(std::string platform, std::string url = "https://updates.test/p.zip") {
    PackageEntry entry;
    entry.platform = std::move(platform);
    entry.url = std::move(url);
    entry.size = 10;
    entry.sha256 = sha256(std::string_view("package bytes"));
    return entry;
}

// A manifest with two packages, each signed with the given key.
Manifest signedManifest(const test::TestKeyPair& key) {
    Manifest manifest{
        "sonvela", "v1.2.3", "Fixes.\nÜmlauts too.", {entryFor("linux-x64"), entryFor("windows-x64")}};
    // Each package gets its own signature, which also covers the app, version and notes shared by
    // the manifest. Those must be final before this loop, since a later change to them would
    // invalidate every signature.
    for (auto& entry : manifest.packages)
        entry.signature = key.sign(signedText(manifest.app, manifest.version, manifest.notes, entry));
    return manifest;
}

// Starting from the writer's own output gives the tests a document that breaks no rule, so an
// error after an edit comes from that edit.
json validDocument() {
    return json::parse(writeManifest(signedManifest(test::TestKeyPair())));
}

TEST(Manifest, SignedTextIsSevenLinesOverTheSignedFields) {
    auto entry = entryFor("p");
    const auto text = signedText("a", "1.0.0", "", entry);
    // The notes enter as a digest, so line breaks inside them can't add lines to the signed text.
    EXPECT_EQ(text, "swapkeeper package v1\napp=a\nversion=1.0.0\nplatform=p\nsize=10\nsha256=" +
                        hexEncode(entry.sha256) +
                        "\nnotes-sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
    // The URL is not part of the signed text, so a package can move to another host without being
    // signed again.
    auto moved = entry;
    moved.url = "https://elsewhere.test/x.zip";
    EXPECT_EQ(signedText("a", "1.0.0", "", moved), text);
    EXPECT_NE(signedText("a", "1.0.0", "x", entry), text);
}

TEST(Manifest, WrittenSignedManifestReadsBackAndVerifies) {
    test::TestKeyPair key;
    const auto manifest = signedManifest(key);
    const auto text = writeManifest(manifest);
    EXPECT_EQ(text.back(), '\n');
    const auto read = parseManifest(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, manifest);
    // An unrelated key stands first, so verification has to go on past a key that doesn't match.
    const std::vector<PublicKey> keys{test::TestKeyPair().publicKey(), key.publicKey()};
    for (const auto& entry : read->packages)
        EXPECT_TRUE(read->verifyWithAnyKey(entry, keys));
    // With no keys, nothing verifies; an empty list doesn't mean that the check is switched off.
    EXPECT_FALSE(read->verifyWithAnyKey(read->packages[0], {}));
}

TEST(Manifest, AnyChangedByteOfTheSignedFactsOrAWrongKeyFailsVerification) {
    test::TestKeyPair key;
    const auto manifest = signedManifest(key);
    const std::vector<PublicKey> keys{key.publicKey()};
    const auto& entry = manifest.packages[0];
    ASSERT_TRUE(manifest.verifyWithAnyKey(entry, keys));

    const auto message = signedText(manifest.app, manifest.version, manifest.notes, entry);
    // Flipping the lowest bit of each byte in turn also covers the labels and line breaks, not
    // just the values.
    for (std::size_t i = 0; i < message.size(); ++i) {
        auto changed = message;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(verifySignature(key.publicKey(), changed, entry.signature)) << "byte " << i;
    }
    auto other = manifest;
    other.version = "1.2.3"; // the text as served is signed, "v" included
    EXPECT_FALSE(other.verifyWithAnyKey(entry, keys));
    // Starting again from the intact manifest keeps the earlier version change from causing this
    // failure.
    other = manifest;
    other.notes += " ";
    EXPECT_FALSE(other.verifyWithAnyKey(entry, keys));
    // The copy keeps the old signature, so only the changed field can make the check fail.
    auto changedEntry = entry;
    changedEntry.size += 1;
    EXPECT_FALSE(manifest.verifyWithAnyKey(changedEntry, keys));
    changedEntry = entry;
    changedEntry.sha256[31] ^= 1;
    EXPECT_FALSE(manifest.verifyWithAnyKey(changedEntry, keys));
    changedEntry = entry;
    changedEntry.url = "https://mirror.test/elsewhere.zip";
    // The one change that must still verify, because the URL is unsigned.
    EXPECT_TRUE(manifest.verifyWithAnyKey(changedEntry, keys));
    const std::vector<PublicKey> wrong{test::TestKeyPair().publicKey()};
    EXPECT_FALSE(manifest.verifyWithAnyKey(entry, wrong));
}

// One edit to a valid document and the exact error it must cause. Rows that leave out kind expect
// invalidManifest.
struct ManifestCase {
    const char* name;
    std::function<void(json&)> change;
    std::string message;
    ErrorKind kind = ErrorKind::invalidManifest;
};

TEST(Manifest, ReaderRefusesEachBrokenRuleWithItsMessage) {
    const auto base = validDocument();
    // The explicit json& return type matters: without it the lambda would return a copy and the
    // edits would be lost.
    const auto pkg = [](json& d) -> json& { return d["packages"]["linux-x64"]; };
    // Many rows sit just past a limit or break a single property. Notes of 65537 bytes are one
    // over 65536, and 2^53 is one over the largest size. The number 12.0 is whole but still
    // refused, because it is written as a floating-point value. The signature of 86 dashes plus
    // "==" has the 88 characters that 64 bytes need in base64, but the dash belongs to the
    // URL-safe alphabet.
    const std::vector<ManifestCase> cases = {
        {"format 2", [](json& d) { d["format"] = 2; },
         "manifest format 2 is newer than this app understands (1)", ErrorKind::unsupportedFormat},
        {"format 0", [](json& d) { d["format"] = 0; }, "format 0 is not a manifest format"},
        {"format -1", [](json& d) { d["format"] = -1; }, "format -1 is not a manifest format"},
        {"format 1.0", [](json& d) { d["format"] = 1.0; }, "format must be an integer, not number"},
        {"format string", [](json& d) { d["format"] = "1"; }, "format must be an integer, not string"},
        {"no format", [](json& d) { d.erase("format"); }, "format is missing"},
        {"no app", [](json& d) { d.erase("app"); }, "app is missing"},
        {"app number", [](json& d) { d["app"] = 5; }, "app must be a string, not number"},
        {"app upper", [](json& d) { d["app"] = "Sonvela"; },
         "app \"Sonvela\" is not [a-z0-9][a-z0-9._-]{0,63}"},
        {"no version", [](json& d) { d.erase("version"); }, "version is missing"},
        {"bad version", [](json& d) { d["version"] = "1..2"; }, "version \"1..2\" is not a valid version"},
        {"null notes", [](json& d) { d["notes"] = nullptr; }, "notes must be a string, not null"},
        {"long notes", [](json& d) { d["notes"] = std::string(65537, 'n'); },
         "notes are longer than 65536 bytes"},
        {"no packages", [](json& d) { d.erase("packages"); }, "packages is missing"},
        {"packages array", [](json& d) { d["packages"] = json::array(); },
         "packages must be an object, not array"},
        {"packages empty", [](json& d) { d["packages"] = json::object(); }, "packages is empty"},
        {"33 packages",
         [&](json& d) {
             // The document already has two packages, so 31 more make 33, one over the limit of
             // 32.
             for (int i = 0; i < 31; ++i)
                 d["packages"]["p" + std::to_string(i)] = d["packages"]["linux-x64"];
         },
         "more than 32 packages"},
        {"platform name", [&](json& d) { d["packages"]["Windows"] = pkg(d); },
         "platform name \"Windows\" is not [a-z0-9][a-z0-9._-]{0,63}"},
        {"package not object", [&](json& d) { pkg(d) = 1; },
         "packages.linux-x64 must be an object, not number"},
        {"no url", [&](json& d) { pkg(d).erase("url"); }, "packages.linux-x64.url is missing"},
        {"bad url", [&](json& d) { pkg(d)["url"] = "https://a b"; },
         "packages.linux-x64.url must be an http(s) URL of at most 2048 characters without spaces"},
        {"size 0", [&](json& d) { pkg(d)["size"] = 0; },
         "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
        {"size 2^53", [&](json& d) { pkg(d)["size"] = 9007199254740992ULL; },
         "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
        {"size -5", [&](json& d) { pkg(d)["size"] = -5; },
         "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
        {"size 12.0", [&](json& d) { pkg(d)["size"] = 12.0; },
         "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
        {"sha upper", [&](json& d) { pkg(d)["sha256"] = std::string(64, 'A'); },
         "packages.linux-x64.sha256 must be 64 lowercase hex digits"},
        {"sha short", [&](json& d) { pkg(d)["sha256"] = std::string(62, 'a'); },
         "packages.linux-x64.sha256 must be 64 lowercase hex digits"},
        {"no signature", [&](json& d) { pkg(d).erase("signature"); },
         "packages.linux-x64.signature is missing"},
        {"signature urlsafe", [&](json& d) { pkg(d)["signature"] = std::string(86, '-') + "=="; },
         "packages.linux-x64.signature must be 64 bytes of base64"},
        {"top array", [](json& d) { d = json::array(); }, "the manifest must be a JSON object, not array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits its own copy, so rows don't affect each other and their order is free.
        auto document = base;
        c.change(document);
        // Dumping writes 1.0 as "1.0" and not "1", so the parser still sees a floating-point
        // number.
        const auto result = parseManifest(document.dump());
        // The error can be read only from a failed result, so a case that is wrongly accepted ends
        // the test here.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(Manifest, LimitsAndStrictJsonPassThrough) {
    auto text = validDocument().dump();
    ManifestLimits limits;
    // The limit counts the bytes of the text and is inclusive: exactly this size passes, one byte
    // less is refused.
    limits.maxBytes = text.size();
    EXPECT_TRUE(parseManifest(text, limits).ok());
    limits.maxBytes = text.size() - 1;
    const auto tooLong = parseManifest(text, limits);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().message, "larger than " + std::to_string(text.size() - 1) + " bytes");

    // By default nlohmann::json keeps one of two equal keys without complaint, so the duplicate
    // has to be caught during parsing. It is reported ahead of the missing app.
    const auto duplicate = parseManifest(R"({"format":1,"format":1})");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().kind, ErrorKind::invalidManifest);
    EXPECT_EQ(duplicate.error().message, "duplicate key \"format\"");
    // A second JSON value after the document is refused, not ignored.
    EXPECT_FALSE(parseManifest(text + " {}").ok());

    auto document = validDocument();
    document["notes"] = std::string(65536, 'n');
    EXPECT_TRUE(parseManifest(document.dump()).ok());
    // Notes may be left out and then read as empty, whereas an explicit null is an error in the
    // table above.
    document.erase("notes");
    const auto noNotes = parseManifest(document.dump());
    ASSERT_TRUE(noNotes.ok());
    EXPECT_EQ(noNotes->notes, "");
}

TEST(Manifest, MembersAreReadInNameOrder) {
    auto document = validDocument();
    // Two packages are broken at once, and "linux" sorts before both "linux-x64" and
    // "windows-x64", so its error is the one reported. The stable order keeps the message
    // predictable.
    document["packages"]["linux"] = document["packages"]["linux-x64"];
    document["packages"]["linux"]["size"] = 0;
    document["packages"]["windows-x64"]["size"] = 0;
    const auto result = parseManifest(document.dump());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "packages.linux.size must be an integer from 1 to 2^53-1");
}

TEST(Version, GrammarAcceptsAndRefuses) {
    // One to four numbers, an optional v or V, then an optional prerelease and build part.
    for (const char* good : {"1", "1.2", "1.2.3", "1.2.3.4", "v1.2.3", "V1.2.3-beta.1+build.7"})
        EXPECT_TRUE(parseVersion(good)) << good;
    // Empty parts are refused wherever they occur, as is a prerelease number of 19 digits.
    for (const char* bad : {"", "v", "1.2.3.4.5", "1..2", "1.2.3-", "1.2.3+", "1.2.3-beta..1", "1.2.3-b_1",
                            "1.-2", "1.2.3-1234567890123456789"})
        EXPECT_FALSE(parseVersion(bad)) << bad;
    EXPECT_FALSE(parseVersion(std::string(65, '1')));
}

TEST(Version, OrderFollowsNumbersThenPrerelease) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.2.3",        "1.2.3.1",       "1.2.10",           "1.10.0"};
    // Comparing the 12 entries with their neighbours takes 11 steps. Numeric parts compare as
    // numbers, so beta.2 comes before beta.11, and 1.2.10 before 1.10.0. A prerelease sorts before
    // its release.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_EQ(compareVersions(*parseVersion(ascending[i]), *parseVersion(ascending[i + 1])),
                  std::strong_ordering::less)
            << ascending[i];
    // Missing parts count as zero, and a leading v, leading zeros and build text don't affect the
    // order. Equal versions can thus have different texts, which matters because the signature
    // covers the text.
    EXPECT_EQ(compareVersions(*parseVersion("v1.2"), *parseVersion("1.2.0.0")), std::strong_ordering::equal);
    EXPECT_EQ(compareVersions(*parseVersion("01.2"), *parseVersion("1.2")), std::strong_ordering::equal);
    EXPECT_EQ(compareVersions(*parseVersion("1.2.3+a"), *parseVersion("1.2.3+b")),
              std::strong_ordering::equal);
}

TEST(Version, NamesAndUrls) {
    EXPECT_TRUE(isValidName("a"));
    EXPECT_TRUE(isValidName("0app"));
    EXPECT_TRUE(isValidName(std::string(64, 'a')));
    EXPECT_FALSE(isValidName(std::string(65, 'a')));
    for (const char* bad : {"", "App", "-a", ".a", "a b"})
        EXPECT_FALSE(isValidName(bad)) << bad;
    for (const char* good : {"http://x", "https://x/y", "https://h/\xc3\xa9"})
        EXPECT_TRUE(isValidPackageUrl(good)) << good;
    for (const char* bad :
         {"https://", "https:///x", "HTTPS://x", "https://a b", "https://a\tb", "https://a\\b", "ftp://x"})
        EXPECT_FALSE(isValidPackageUrl(bad)) << bad;
    EXPECT_FALSE(isValidPackageUrl("https://" + std::string(2041, 'x')));
    EXPECT_TRUE(isValidPackageUrl("https://" + std::string(2040, 'x')));
}

TEST(Version, HttpIsRefusedWhereHttpsIsRequired) {
    // The flag says whether https is required. Without it http passes as well, but other schemes
    // are still refused.
    EXPECT_TRUE(isAllowedScheme("https://u.test/p.zip", true));
    EXPECT_FALSE(isAllowedScheme("http://u.test/p.zip", true));
    EXPECT_FALSE(isAllowedScheme("HTTPS://u.test/p.zip", true));
    EXPECT_FALSE(isAllowedScheme("https://", true));
    EXPECT_TRUE(isAllowedScheme("http://127.0.0.1:8080/p.zip", false));
    EXPECT_FALSE(isAllowedScheme("ftp://u.test/p.zip", false));
}

TEST(Version, UtcStampHasTheFileNameForm) {
    const auto stamp = utcStamp();
    // The size is asserted first so that the indexes below are in range: 8 characters, T, 6
    // characters and Z make 16.
    ASSERT_EQ(stamp.size(), 16u);
    EXPECT_EQ(stamp[8], 'T');
    EXPECT_EQ(stamp[15], 'Z');
}

} // namespace
} // namespace swapkeeper
