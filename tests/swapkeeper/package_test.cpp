/*
 * Builds small zip archives in temporary folders and runs them through opening, extraction and
 * signature or digest verification. Opening is expected to refuse bad names, links, duplicates and
 * excessive sizes before a byte is written, while false sizes and checksums show up only when the
 * data is inflated. The main table therefore records which of the two stages must fail, and then
 * checks that nothing landed outside the stage folder. The remaining tests cover limits, bundle
 * layout, cancellation, collisions and verification of a downloaded file.
 */
#include "swapkeeper/manifest.h"
#include "swapkeeper/package.h"

#include "support/temp_dir.h"
#include "test_keys.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;
using test::ZipFixture;

// The stream is closed on return, so the bytes are on hand for whoever opens the path next. Binary
// mode keeps zip data unaltered and truncation drops a longer earlier archive.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every regular file below a folder, relative to it.
std::vector<std::string> filesUnder(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            names.push_back(entry.path().lexically_relative(root).generic_string());
    // Directory iteration has no defined order, so the names are sorted to allow comparison with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the file together with the package that reads from it. Members are destroyed in reverse
// order of declaration, so the package goes first and never outlives its file; keep file above
// package.
struct Opened {
    File file;
    Result<std::unique_ptr<Package>> package;
};

Opened openFile(const fs::path& path, PackageOptions options = {}) {
    auto file = File::open(path, File::Mode::readDenyWrite);
    EXPECT_TRUE(file.ok());
    // The size has to be taken here, because the File is moved out of the result on the next line.
    const auto size = *file->size();
    // The error is a placeholder that lets the struct exist before the package does. The reader
    // must be made from opened.file, the File's new home, and not from the moved-from local.
    Opened opened{std::move(file).value(), fail(ErrorKind::io, "unopened")};
    opened.package = openPackage(fileReader(opened.file), size, options);
    return opened;
}

// One row of the table: build fills the archive, and damage then edits the finished bytes for
// defects that need a patched archive. When openOk is false, kind and message describe the opening
// error; when only extractOk is false, they describe the extraction error. A good package ignores
// both.
struct FixtureCase {
    const char* name;
    std::function<void(ZipFixture&)> build;
    std::function<void(std::string&)> damage; // may be empty
    PackageOptions options;
    // Expected: at open (kind+message) or at extraction; openOk && extractOk for a good package.
    bool openOk;
    bool extractOk;
    ErrorKind kind;
    std::string message;
};

TEST(Package, FixtureTableIsAcceptedOrRefusedWithNothingWrittenOutsideTheStage) {
    const std::string big(300000, 'x');
    PackageOptions small;
    // 1 << 20 is the 1048576 named in the expected message of the oversized case. The limit is
    // tested against the declared size, so a false header is enough to be refused at opening.
    small.maxExpandedBytes = 1 << 20;
    const std::vector<FixtureCase> cases = {
        {"good package",
         [&](ZipFixture& z) {
             // The good package mixes a folder entry, an executable, a large file and an empty
             // stored file, so both permissions and a zero-length entry are exercised by one
             // extraction.
             z.folder("bin/");
             z.file("bin/tool", "#!/bin/sh\n", ZipFixture::Method::deflated, 0100755);
             z.file("share/readme.txt", big);
             z.file("empty", "", ZipFixture::Method::stored);
         },
         {},
         {},
         true,
         true,
         ErrorKind::io,
         ""},
        {"zip-slip entry",
         [](ZipFixture& z) { z.file("../evil.txt", "owned"); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"../evil.txt\" climbs with \"..\""},
        {"nested zip-slip",
         [](ZipFixture& z) { z.file("a/../../evil.txt", "owned"); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"a/../../evil.txt\" climbs with \"..\""},
        {"absolute path",
         [](ZipFixture& z) { z.file("/tmp/evil.txt", "owned"); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"/tmp/evil.txt\" is an absolute path"},
        {"backslash absolute",
         [](ZipFixture& z) { z.file("\\\\server\\evil.txt", "owned"); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"\\\\server\\evil.txt\" is an absolute path"},
        {"symlink out of the folder",
         [](ZipFixture& z) {
             // With default options a link is refused for being a link, so the message says
             // nothing about where it points.
             z.folder("App.app/");
             z.symlink("App.app/escape", "../../../etc");
         },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"App.app/escape\" is a symbolic link"},
        {"symlink out with links allowed",
         [](ZipFixture& z) {
             // Here the options let links through to the placement check. From App.app/Contents,
             // "../../../etc" climbs one level above even the package root, so opening fails with
             // the placement message instead.
             z.folder("App.app/");
             z.symlink("App.app/Contents/escape", "../../../etc");
         },
         {},
         PackageOptions{1ULL << 34, 200000, true, false},
         false,
         false,
         ErrorKind::unsafePackage,
         "link \"App.app/Contents/escape\" points outside the bundle"},
        {"symlink inside with links allowed",
         [](ZipFixture& z) {
             // Opening and extraction judge links separately. App.app/Current resolves to
             // App.app/Versions/A, inside the bundle, so opening succeeds, but extractPackage then
             // refuses to create the link.
             z.file("App.app/Versions/A/x", "x");
             z.symlink("App.app/Current", "Versions/A");
         },
         {},
         PackageOptions{1ULL << 34, 200000, true, false},
         true,
         false,
         ErrorKind::unsafePackage,
         "package entry \"App.app/Current\" is a symbolic link, which can't be created on Windows"},
        {"duplicate names",
         [](ZipFixture& z) {
             // Both entries start with distinct names and the damage step renames the second. The
             // names have equal length, so the rename need not shift any data in the archive.
             z.file("dup/a.txt", "one");
             z.file("dup/b.txt", "two");
         },
         [](std::string& zip) { ZipFixture::renameEntry(zip, "dup/b.txt", "dup/a.txt"); },
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"dup/a.txt\" appears twice (ignoring case)"},
        {"duplicate names ignoring case",
         [](ZipFixture& z) {
             // Folder and file name both differ in case only. The error names the second entry, in
             // its own spelling.
             z.file("App/readme", "one");
             z.file("app/README", "two");
         },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"app/README\" appears twice (ignoring case)"},
        {"huge declared size", [&](ZipFixture& z) { z.file("big.bin", big); },
         [](std::string& zip) { ZipFixture::setDeclaredSize(zip, "big.bin", 0xFFFFFF00u); }, small, false,
         false, ErrorKind::tooLarge, "the package expands to more than 1048576 bytes"},
        {"declared size smaller than the data",
         [&](ZipFixture& z) { z.file("big.bin", big); },
         [](std::string& zip) { ZipFixture::setDeclaredSize(zip, "big.bin", 1000); },
         {},
         true,
         false,
         ErrorKind::tooLarge,
         "a package entry inflates past its declared size"},
        {"bad CRC",
         [&](ZipFixture& z) { z.file("data.bin", big); },
         [](std::string& zip) { ZipFixture::breakCrc(zip, "data.bin"); },
         {},
         true,
         false,
         ErrorKind::corruptPackage,
         "package entry \"data.bin\" is damaged: "},
        {"device entry",
         [](ZipFixture& z) { z.file("fifo", "", ZipFixture::Method::stored, 010644); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"fifo\" is a device, pipe or socket"},
        {"file under a file",
         [](ZipFixture& z) {
             // "data" can't be both a file and a folder on disk, so the conflict is found from the
             // names at opening and not when extraction fails halfway.
             z.file("data", "x");
             z.file("data/more.txt", "y");
         },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \"data/more.txt\" lies inside a file"},
        {"reserved workspace name",
         [](ZipFixture& z) { z.file(".SwapKeeper/journal.json", "{}"); },
         {},
         {},
         false,
         false,
         ErrorKind::unsafePackage,
         "package entry \".SwapKeeper/journal.json\" uses the reserved name .swapkeeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sonvela::test::TempDir dir;
        const auto archive = dir.path() / "package.zip";
        // The stage sits three folders deep so that an entry climbing out of it still lands inside
        // the temporary folder. "../evil.txt", for example, would become w/stage/evil.txt, which
        // the scan below would report.
        const auto stage = dir.path() / "w" / "stage" / "new";
        fs::create_directories(stage);
        ZipFixture fixture;
        c.build(fixture);
        // build both writes the archive and returns its bytes, so a case without damage uses the
        // file as it is and the others overwrite it with the edited copy.
        auto bytes = fixture.build(archive);
        if (c.damage) {
            c.damage(bytes);
            writeBytes(archive, bytes);
        }
        auto opened = openFile(archive, c.options);
        const auto& package = opened.package;
        if (!c.openOk) {
            // ASSERT ends the whole test and not just this case, so a failure here leaves later
            // rows unrun; SCOPED_TRACE tells which row it was.
            ASSERT_FALSE(package.ok());
            EXPECT_EQ(package.error().kind, c.kind);
            EXPECT_EQ(package.error().message, c.message);
        } else {
            ASSERT_TRUE(package.ok()) << package.error().message;
            const auto extracted = extractPackage(**package, stage, {}, {});
            if (c.extractOk) {
                ASSERT_TRUE(extracted.ok()) << extracted.error().message;
                EXPECT_EQ(filesUnder(stage),
                          (std::vector<std::string>{"bin/tool", "empty", "share/readme.txt"}));
                // The script "#!/bin/sh\n" is 10 bytes and the empty file adds none, so the total
                // is 10 + 300000 = 300010 bytes.
                EXPECT_EQ((**package).totalBytes(), 10 + big.size());
                // Mode 0100755 in the archive has to reach the disk as an owner execute bit, while
                // the text file must not gain one.
                EXPECT_NE(fs::status(stage / "bin" / "tool").permissions() & fs::perms::owner_exec,
                          fs::perms::none);
                EXPECT_EQ(fs::status(stage / "share" / "readme.txt").permissions() & fs::perms::owner_exec,
                          fs::perms::none);
            } else {
                ASSERT_FALSE(extracted.ok());
                EXPECT_EQ(extracted.error().kind, c.kind);
                // Only the start is compared, because a damaged entry's message continues with a
                // detail that the table leaves open.
                EXPECT_EQ(extracted.error().message.substr(0, c.message.size()), c.message);
            }
        }
        // Nothing outside the stage: the temporary folder holds only the archive and the stage.
        for (const auto& name : filesUnder(dir.path()))
            EXPECT_TRUE(name == "package.zip" || name.starts_with("w/stage/new/")) << name;
        // The scan covers the temporary folder alone, so its parent is checked separately for a
        // file that climbed further.
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.txt"));
        // A refusal at opening must leave the stage untouched. A failed extraction isn't held to
        // this, since it may stop after writing some of the files.
        if (!c.openOk) {
            EXPECT_TRUE(fs::is_empty(stage));
        }
    }
}

TEST(Package, EntryAndSizeLimits) {
    sonvela::test::TempDir dir;
    ZipFixture fixture;
    fixture.file("a", "1234");
    fixture.file("b", "5678");
    fixture.file("c", "9");
    fixture.build(dir.path() / "p.zip");

    // Both limits are inclusive: three entries of 4 + 4 + 1 = 9 bytes pass with limits of exactly
    // 3 and 9. Each is then lowered by one while the other stays sufficient, so the message can
    // come from one limit only.
    PackageOptions options;
    options.maxEntries = 3;
    options.maxExpandedBytes = 9;
    EXPECT_TRUE(openFile(dir.path() / "p.zip", options).package.ok());
    options.maxEntries = 2;
    auto refused = openFile(dir.path() / "p.zip", options);
    ASSERT_FALSE(refused.package.ok());
    EXPECT_EQ(refused.package.error().message, "the package has 3 entries, more than the limit of 2");
    options.maxEntries = 3;
    options.maxExpandedBytes = 8;
    refused = openFile(dir.path() / "p.zip", options);
    ASSERT_FALSE(refused.package.ok());
    EXPECT_EQ(refused.package.error().message, "the package expands to more than 8 bytes");
}

TEST(Package, NotAZipAndAnEmptyZipAreCorrupt) {
    sonvela::test::TempDir dir;
    writeBytes(dir.path() / "junk.zip", "this is not a zip archive at all");
    auto junk = openFile(dir.path() / "junk.zip");
    ASSERT_FALSE(junk.package.ok());
    EXPECT_EQ(junk.package.error().kind, ErrorKind::corruptPackage);
    // rfind with position 0 is a starts-with test; the wording after the colon is left open.
    EXPECT_EQ(junk.package.error().message.rfind("not a readable zip archive: ", 0), 0u);

    // A zip without entries is just its end-of-central-directory record: a 4-byte signature and 18
    // further bytes, here all zero. It is a readable archive, so it gets a different message from
    // the junk file.
    writeBytes(dir.path() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    auto empty = openFile(dir.path() / "empty.zip");
    ASSERT_FALSE(empty.package.ok());
    EXPECT_EQ(empty.package.error().message, "the package is empty");
}

TEST(Package, BundleRules) {
    // Returns text for both outcomes, so one comparison covers success with the detected bundle
    // name and failure with its message. The temporary folder and the open file last only as long
    // as the call.
    const auto check = [](std::function<void(ZipFixture&)> build) {
        sonvela::test::TempDir dir;
        ZipFixture fixture;
        build(fixture);
        fixture.build(dir.path() / "p.zip");
        PackageOptions options;
        options.bundle = true;
        auto opened = openFile(dir.path() / "p.zip", options);
        return opened.package.ok() ? std::string("ok ") + (**opened.package).bundleName()
                                   : opened.package.error().message;
    };
    // The .app ending is matched without regard to case and the name keeps its spelling. No folder
    // entry is present, so the top-level folder is derived from the file's path.
    EXPECT_EQ(check([](ZipFixture& z) { z.file("Tool.App/Contents/x", "x"); }), "ok Tool.App");
    // Top-level names are counted by exact spelling, so two spellings of one name make two
    // entries.
    EXPECT_EQ(check([](ZipFixture& z) {
                  z.file("Tool.app/x", "x");
                  z.file("Tool.APP/y", "y");
              }),
              "a bundle package must hold exactly one top-level folder, not 2 entries");
    EXPECT_EQ(check([](ZipFixture& z) { z.file("Tool/x", "x"); }),
              "a bundle package's top-level folder must be named Something.app, not \"Tool\"");
    // The name passes the .app rule, which leaves the folder check as the one that refuses it.
    EXPECT_EQ(check([](ZipFixture& z) { z.file("Tool.app", "x"); }),
              "the bundle \"Tool.app\" is not a folder");
}

TEST(Package, ExtractionStopsOnCancelAndOnACollision) {
    sonvela::test::TempDir dir;
    ZipFixture fixture;
    fixture.file("a.txt", "a");
    fixture.file("b.txt", std::string(200000, 'b'));
    fixture.build(dir.path() / "p.zip");
    {
        auto opened = openFile(dir.path() / "p.zip");
        ASSERT_TRUE(opened.package.ok());
        std::stop_source stop;
        // The stop is requested before extraction starts, which makes the outcome independent of
        // timing.
        stop.request_stop();
        const auto cancelled = extractPackage(**opened.package, dir.path() / "s1", {}, stop.get_token());
        ASSERT_FALSE(cancelled.ok());
        EXPECT_EQ(cancelled.error(), (UpdateError{ErrorKind::cancelled, "cancelled"}));
    }
    {
        fs::create_directories(dir.path() / "s2");
        // The existing file stands in the way of the second entry: extraction must report a
        // collision and not overwrite it.
        writeBytes(dir.path() / "s2" / "b.txt", "already here");
        auto opened = openFile(dir.path() / "p.zip");
        std::vector<std::uint64_t> progress;
        const auto collided =
            extractPackage(**opened.package, dir.path() / "s2",
                           [&](std::uint64_t done, std::uint64_t) { progress.push_back(done); }, {});
        ASSERT_FALSE(collided.ok());
        EXPECT_EQ(collided.error().kind, ErrorKind::unsafePackage);
        EXPECT_EQ(collided.error().message.rfind(
                      "package entry \"b.txt\" collides with another entry: can't create ", 0),
                  0u);
        // a.txt is complete, so its single byte was reported; b.txt failed on creation and added
        // no progress.
        EXPECT_EQ(progress, std::vector<std::uint64_t>{1});
    }
}

TEST(Package, FileIsVerifiedBySizeThenDigestAndTheSignatureBySignedFacts) {
    sonvela::test::TempDir dir;
    const std::string bytes(600000, 'p');
    writeBytes(dir.path() / "p.zip", bytes);
    test::TestKeyPair key;
    AvailableUpdate update;
    update.version = "1.0.0";
    update.platform = "linux-x64";
    update.url = "https://updates.test/p.zip";
    update.size = bytes.size();
    update.sha256 = sha256(bytes);
    update.signature =
        key.sign(signedText("sonvela", update.version, update.notes,
                            PackageEntry{update.platform, update.url, update.size, update.sha256, {}}));
    const std::vector<PublicKey> keys{key.publicKey()};
    EXPECT_TRUE(verifyPackageSignature("sonvela", update, keys).ok());
    // The key and the update are unchanged, so the failure shows that the application name is part
    // of what is signed.
    const auto wrongApp = verifyPackageSignature("other", update, keys);
    ASSERT_FALSE(wrongApp.ok());
    EXPECT_EQ(wrongApp.error(), (UpdateError{ErrorKind::badSignature,
                                             "the update's signature doesn't verify with any trusted key"}));

    std::vector<Progress> seen;
    auto verified =
        verifyPackageFile(dir.path() / "p.zip", update, [&](const Progress& p) { seen.push_back(p); }, {});
    ASSERT_TRUE(verified.ok()) << verified.error().message;
    // The count depends on how often verifyPackageFile reports for 600000 bytes, so a change to
    // its reporting step can break this line without breaking verification.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().done, bytes.size());
    EXPECT_EQ(seen.front().stage, 1);

    auto shorter = update;
    // Only the expected size changes while the digest still matches the file, so success here
    // would mean that the size was never compared.
    shorter.size += 1;
    const auto mismatch = verifyPackageFile(dir.path() / "p.zip", shorter, {}, {});
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().message, "the package is 600000 bytes, not the signed 600001");
    auto other = update;
    // Flipping one bit leaves the size correct, so the check gets past it and fails on the digest.
    other.sha256[0] ^= 1;
    EXPECT_EQ(verifyPackageFile(dir.path() / "p.zip", other, {}, {}).error().kind, ErrorKind::hashMismatch);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(verifyPackageFile(dir.path() / "p.zip", update, {}, stop.get_token()).error().kind,
              ErrorKind::cancelled);
}

} // namespace
} // namespace swapkeeper
