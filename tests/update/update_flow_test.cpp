/*
 * Runs check, download and prepare against the loopback server and looks at what they return and
 * what they leave on disk. An update found by check goes into download, whose result goes into
 * prepare, which unpacks it into a stage folder and writes a journal in the staged state. The
 * steps share the workspace folder, with its downloads, journal, history, logs and lock, so the
 * tests read that folder as well as the results. Faults come from the fixture's served bytes, its
 * switches for the next answer, its file system hooks, or progress callbacks that act in the
 * middle of a step. Each fault has to be set up before the step it is meant to hit.
 */
#include "update_fixture.h"

#include "update/update_operations.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;
using update::check;
using update::download;
using update::prepare;

// The journal is read back from disk and compared with what prepare returned, because a later
// start of the app has only the journal to go by.
TEST(UpdateFlow, FindsDownloadsVerifiesAndPreparesAnUpdate) {
    UpdateFixture fixture;
    fixture.publishSound();
    auto updater = fixture.makeUpdater();

    auto checked = check(*updater, {});
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->version, "0.5.0");
    ASSERT_TRUE(checked->update);
    // The offered size comes from the manifest, the other from the bytes being served, so this
    // ties the signed figure to the real package.
    EXPECT_EQ(checked->update->size, fixture.packageBytes.size());

    std::vector<sk::Progress> progress;
    auto downloaded =
        download(*updater, *checked->update, [&](const sk::Progress& p) { progress.push_back(p); }, {});
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    const auto downloads = updater->state().layout.folder / "downloads";
    // The whole listing is compared, so a ".part" file left beside the finished zip would fail
    // here too. The zip is named after the hex form of its SHA-256.
    EXPECT_EQ(entriesOf(downloads), std::vector<std::string>{sk::hexEncode(fixture.entry.sha256) + ".zip"});
    // An exact match with mode 0700: one extra bit for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(downloads).permissions(), std::filesystem::perms::owner_all);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no progress
    // was reported.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, fixture.packageBytes.size());

    auto prepared = prepare(*updater, downloaded.value(), {}, {});
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(prepared->from, "0.4.10");
    EXPECT_EQ(prepared->to, "0.5.0");
    EXPECT_FALSE(prepared->elevated);
    auto journal = update::readWorkspaceJournal(*updater);
    ASSERT_TRUE(journal);
    // The state is staged, not swapped: preparing only sets the new version ready, and the
    // installed program is replaced in a later step.
    EXPECT_EQ(journal->state, sk::JournalState::staged);
    EXPECT_EQ(journal->id, prepared->id);
    EXPECT_EQ(journal->package, sk::hexEncode(fixture.entry.sha256));
    EXPECT_EQ(contentOf(sk::stageRoot(updater->state().layout, prepared->id) / "sonvela"),
              "new program 0.5.0");
}

// Another program of the same user rewrites the downloaded package in place right after it was
// hashed: what gets unpacked is still what was hashed.
TEST(UpdateFlow, APackageRewrittenAfterItsCheckIsStillUnpackedAsChecked) {
    UpdateFixture fixture;
    fixture.publishSound();
    auto updater = fixture.makeUpdater();
    auto downloaded = fixture.checkAndDownload(*updater);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    // The forged zip is well formed and has the same entries, and its program text is as long as
    // the real one. Unpacking it would therefore succeed, and only the content check at the end
    // can tell the two apart.
    auto forged = fixture.soundPackageFiles("0.5.0");
    forged["sonvela"] = "bad program 0.5.0";
    const auto forgedBytes = makeZip(forged);

    bool rewritten = false;
    auto prepared = prepare(*updater, downloaded.value(),
                            [&](const sk::Progress& p) {
                                // Stage 1 is the hashing, and done == total marks its end, the
                                // last moment before the package is unpacked. The flag keeps the
                                // rewrite to a single time should that report come more than once.
                                if (p.stage == 1 && p.done == p.total && !rewritten) {
                                    // Truncating keeps the same file on disk, so a reader that
                                    // already has it open sees the new bytes. The temporary stream
                                    // is closed at the end of the statement, which puts the forged
                                    // bytes in the file before prepare goes on.
                                    std::ofstream(downloaded->package, std::ios::binary | std::ios::trunc)
                                        << forgedBytes;
                                    rewritten = true;
                                }
                            },
                            {});
    // Without this the test would also pass when the callback never saw the end of hashing and
    // nothing was rewritten.
    ASSERT_TRUE(rewritten);
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(contentOf(sk::stageRoot(updater->state().layout, prepared->id) / "sonvela"),
              "new program 0.5.0");
    // The private copy has no name, so nothing of it is left beside the package.
    EXPECT_EQ(entriesOf(downloaded->package.parent_path()),
              std::vector<std::string>{downloaded->package.filename().string()});
}

// Every transfer starts from the first byte: a cut one fails and leaves nothing behind, and the
// next download asks for the whole package again, never for a range.
TEST(UpdateFlow, ACutTransferLeavesNoPartAndTheNextOneStartsOver) {
    UpdateFixture fixture;
    std::map<std::string, std::string> files = fixture.soundPackageFiles("0.5.0");
    files["data.bin"] = std::string(300000, 'x');
    fixture.publish("0.5.0", makeZip(files));
    // Set after publish, since it needs the size of the finished package. It applies to one answer
    // only, so the second download below gets the whole package.
    fixture.cutAfter = fixture.packageBytes.size() / 2;
    auto updater = fixture.makeUpdater();
    auto checked = check(*updater, {});
    ASSERT_TRUE(checked && checked->update);

    auto cut = download(*updater, *checked->update, {}, {});
    ASSERT_FALSE(cut);
    EXPECT_EQ(fixture.packageRequests, 1) << "nothing is retried inside a download";
    EXPECT_FALSE(std::filesystem::exists(fixture.partFile(*updater)));

    auto downloaded = download(*updater, *checked->update, {}, {});
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    // Two requests in total, one for each call to download. With no ranged request among them, the
    // second call can't have asked for just the missing half.
    EXPECT_EQ(fixture.packageRequests, 2);
    EXPECT_EQ(fixture.rangedRequests, 0);
    EXPECT_EQ(contentOf(downloaded->package), fixture.packageBytes);
    auto prepared = prepare(*updater, downloaded.value(), {}, {});
    EXPECT_TRUE(prepared) << prepared.error().message;
}

TEST(UpdateFlow, APartLeftByAnEarlierRunIsWrittenAgainFromTheFirstByte) {
    UpdateFixture fixture;
    fixture.publishLarge(300000);
    auto updater = fixture.makeUpdater();
    auto checked = check(*updater, {});
    ASSERT_TRUE(checked && checked->update);
    // What an earlier, cut transfer left, with a wrong byte that a continued file would keep.
    fixture.leavePart(*updater, fixture.packageBytes.substr(0, 99) + "!");

    auto downloaded = download(*updater, *checked->update, {}, {});
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(fixture.packageRequests, 1);
    EXPECT_EQ(fixture.rangedRequests, 0);
    EXPECT_EQ(contentOf(downloaded->package), fixture.packageBytes);
}

// The server sends half the package and then nothing, without closing the connection. The
// low-speed rule (its window shortened from 60 s to 1 s here; the speed curl measures decays over
// a few seconds more) ends the transfer as a network failure, and the next download starts over.
TEST(UpdateFlow, AServerThatGoesSilentEndsTheTransferAndTheNextOneStartsOver) {
    UpdateFixture fixture;
    fixture.publishLarge(300000);
    fixture.stallAfter = fixture.packageBytes.size() / 2;
    // Has to be set before makeUpdater, because the updater gets its low-speed window when it is
    // made.
    fixture.lowSpeedTime = std::chrono::seconds{1};
    auto updater = fixture.makeUpdater();
    auto checked = check(*updater, {});
    ASSERT_TRUE(checked && checked->update);

    auto stalled = download(*updater, *checked->update, {}, {});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, sk::ErrorKind::network);
    // Only the beginning of the message is fixed; what follows it is left open so that the test
    // doesn't depend on the transfer library's wording.
    EXPECT_THAT(stalled.error().message, ::testing::StartsWith("the download failed: "));
    EXPECT_EQ(fixture.packageRequests, 1);
    EXPECT_FALSE(std::filesystem::exists(fixture.partFile(*updater)));

    auto fresh = download(*updater, *checked->update, {}, {});
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(fixture.rangedRequests, 0);
    EXPECT_EQ(contentOf(fresh->package), fixture.packageBytes);
}

// A package one byte shorter than signed, from a server that would honour a range: the member
// hears where the download stopped, after one request, not the status of a range asked past the end.
TEST(UpdateFlow, APackageShortOfItsSignedSizeSaysWhereItStopped) {
    UpdateFixture fixture;
    fixture.publishSound();
    auto updater = fixture.makeUpdater();
    auto checked = check(*updater, {});
    ASSERT_TRUE(checked && checked->update);
    const auto size = fixture.packageBytes.size();
    // The byte goes after the check, so the offer still carries the signed size while the server
    // has one byte less. With a signed size of 500 the message must read "the download stopped at
    // 499 of 500 bytes".
    fixture.packageBytes.pop_back();

    auto short_ = download(*updater, *checked->update, {}, {});
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().kind, sk::ErrorKind::sizeMismatch);
    EXPECT_EQ(short_.error().message, "the download stopped at " + std::to_string(size - 1) + " of " +
                                          std::to_string(size) + " bytes");
    EXPECT_EQ(fixture.packageRequests, 1);
    EXPECT_EQ(fixture.rangedRequests, 0);
    EXPECT_TRUE(entriesOf(updater->state().layout.folder / "downloads").empty());
}

// One way to make a package differ from what was signed. The spoiling happens after a sound check,
// so it is download itself that has to notice.
struct Refusal {
    const char* name;
    // Gets both sides: the fixture to change what is served, and the test's copy of the offer to
    // change what download is told to expect.
    std::function<void(UpdateFixture&, sk::AvailableUpdate&)> spoil;
    sk::ErrorKind kind;
    std::string message; // with {size} for the signed size
};

TEST(UpdateFlow, RefusesPackagesThatDontMatchTheirSignedFacts) {
    // The cases also show the order of the checks. The "older version" case changes the version
    // without signing again, so its signature no longer fits either, yet the expected error is
    // about the version: that comparison has to come before the signature check.
    const std::vector<Refusal> cases{
        {"wrong hash",
         [](UpdateFixture& f, sk::AvailableUpdate& u) {
             // Signed correctly, but over a hash that the served bytes don't have.
             u.sha256[0] ^= 1;
             // The signature field stays empty here because the entry only supplies the facts to
             // be signed. Signing again after the hash was changed lets the signature pass, so the
             // refusal has to come from comparing the hash; otherwise this would be a second
             // "wrong signature" case.
             sk::PackageEntry entry{u.platform, u.url, u.size, u.sha256, {}};
             u.signature = f.signer.sign(sk::signedText("sonvela-desktop", u.version, u.notes, entry));
         },
         sk::ErrorKind::hashMismatch, "the download's SHA-256 doesn't match the signed one"},
        {"wrong signature", [](UpdateFixture&, sk::AvailableUpdate& u) { u.signature[5] ^= 1; },
         sk::ErrorKind::badSignature, "the update's signature doesn't verify with any trusted key"},
        {"truncated file",
         [](UpdateFixture& f, sk::AvailableUpdate&) { f.packageBytes.resize(f.packageBytes.size() / 2); },
         sk::ErrorKind::sizeMismatch, "the download stopped at {half} of {size} bytes"},
        {"older version", [](UpdateFixture&, sk::AvailableUpdate& u) { u.version = "0.4.9"; },
         sk::ErrorKind::invalidArgument, "version 0.4.9 is not newer than the running 0.4.10"},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // A new fixture for each case, since spoiling may shorten the served package and a failed
        // download may leave files that the next case would find.
        UpdateFixture fixture;
        fixture.publishSound();
        auto updater = fixture.makeUpdater();
        auto checked = check(*updater, {});
        ASSERT_TRUE(checked && checked->update);
        auto offered = *checked->update;
        // Taken before the spoiling, so {size} stands for the size in the manifest whatever
        // happens to the served bytes afterwards.
        const auto size = std::to_string(offered.size);
        refusal.spoil(fixture, offered);
        auto message = refusal.message;
        // Filled in after the spoiling, when packageBytes has its shortened length. For a package
        // of 1001 bytes the halving rounds down, and the message reads "the download stopped at
        // 500 of 1001 bytes". Both placeholders are 6 characters long, hence the 6 in each
        // replace.
        if (auto at = message.find("{half}"); at != std::string::npos)
            message.replace(at, 6, std::to_string(fixture.packageBytes.size()));
        if (auto at = message.find("{size}"); at != std::string::npos)
            message.replace(at, 6, size);

        auto downloaded = download(*updater, offered, {}, {});
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error().kind, refusal.kind);
        EXPECT_EQ(downloaded.error().message, message);
        const auto downloads = updater->state().layout.folder / "downloads";
        // A refusal that comes before the downloads folder exists passes as well, because
        // entriesOf returns no names for a missing folder.
        for (const auto& name : entriesOf(downloads))
            ADD_FAILURE() << name << " left behind a failure";
    }
}

TEST(UpdateFlow, TheCheckRefusesABadSignatureAndOffersNothingOlder) {
    UpdateFixture fixture;
    fixture.publishSound();
    auto tampered = fixture.manifestText;
    // Both texts are 12 characters long, so the manifest stays well formed and only the release
    // notes differ. The notes are part of the signed text, which is why this change alone must
    // break the signature.
    tampered.replace(tampered.find("Faster start"), 12, "Faster stop!");
    fixture.manifestText = tampered;
    auto updater = fixture.makeUpdater();
    auto checked = check(*updater, {});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, sk::ErrorKind::badSignature);
    EXPECT_EQ(checked.error().message,
              "the linux-x64 package's signature doesn't verify with any trusted key");

    // Publishing again replaces the tampered manifest with a properly signed one for an older
    // version. That is no error: the check succeeds and reports the version it found, but offers
    // no update.
    fixture.publishSound("0.4.9");
    checked = check(*updater, {});
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->version, "0.4.9");
    EXPECT_FALSE(checked->update);
}

TEST(UpdateFlow, AManifestOverPlainHttpToAnotherHostIsRefused) {
    UpdateFixture fixture;
    fixture.publishSound();
    // The first address is refused as it stands. The second starts at the loopback server, which
    // is accepted, and must end in the same refusal, so the rule has to hold for where a request
    // is sent on to and not just for the address it began with.
    for (const std::string& url : std::vector<std::string>{"http://updates.example.com/update.json",
                                                           fixture.server.url() + "/moved.json"}) {
        SCOPED_TRACE(url);
        auto updater = fixture.makeUpdater();
        // Changed after the updater was made, which works because check reads the options when it
        // is called.
        updater->state().options.manifestUrl = url;
        auto checked = check(*updater, {});
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, sk::ErrorKind::network);
        EXPECT_NE(checked.error().message.find("refused the address http://updates.example.com/update.json"),
                  std::string::npos)
            << checked.error().message;
    }
    // Outside the local profile even the first address must be https.
    auto updater = fixture.makeUpdater();
    updater->state().options.requireHttps = true;
    auto checked = check(*updater, {});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "the manifest URL must be https");
}

TEST(UpdateFlow, PreparationRefusesAPackageThatCouldNeverUpdateAgain) {
    for (const std::string missing : {"swapkeeper.json", "swapkeeper-apply"}) {
        SCOPED_TRACE(missing);
        UpdateFixture fixture;
        auto files = fixture.soundPackageFiles("0.5.0");
        // The file is taken out before publishing, so the package is signed and hashed as it is
        // served. The download has nothing to object to, and the refusal is left to prepare.
        files.erase(missing);
        fixture.publish("0.5.0", makeZip(files));
        auto updater = fixture.makeUpdater();
        auto downloaded = fixture.checkAndDownload(*updater);
        ASSERT_TRUE(downloaded) << downloaded.error().message;
        auto prepared = prepare(*updater, downloaded.value(), {}, {});
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().kind, sk::ErrorKind::corruptPackage);
        EXPECT_EQ(prepared.error().message, "the update has no " + missing);
        // A refused package must not leave a journal, or the next start would find an attempt that
        // was never fully staged.
        EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));
    }
}

TEST(UpdateFlow, CleanupLeavesADownloadInProgressAlone) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater();
    const auto downloads = updater->state().layout.folder / "downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / "active.part") << "x";
    std::ofstream(downloads / "stale.part") << "x";
    {
        // The registration lasts as long as this object, so the clean-up has to run inside the
        // same block. Both parts look alike on disk; the registration is all that tells the live
        // one from the stale one.
        update::ActiveDownload active(downloads / "active.part");
        update::cleanup(*updater);
    }
    EXPECT_EQ(entriesOf(downloads), std::vector<std::string>{"active.part"});
}

// A transfer that begins on a ".part" while the clean-up is removing it must wait, so the fresh
// file it then writes is never the one removed. Without that wait the transfer registers and
// writes at once, and the clean-up's removal takes its live file.
TEST(UpdateFlow, ADownloadBeginningDuringTheCleanUpKeepsItsPart) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater();
    const auto downloads = updater->state().layout.folder / "downloads";
    const auto part = downloads / "begun.part";
    std::filesystem::create_directories(downloads);
    std::ofstream(part) << "left by an earlier run";

    // Declared outside the hook on purpose. The destructor of a future from std::async waits for
    // its task, so one local to the hook would hold up the clean-up for a transfer that is itself
    // waiting for the clean-up.
    std::future<void> transfer;
    // The hook runs inside the clean-up's own removal, after it has decided to delete the part and
    // before the file is gone. That is the only moment at which the two can collide.
    fixture.fileSystem->removeFault =
        [&](const std::filesystem::path& path) -> std::optional<sk::UpdateError> {
        if (path != part)
            return std::nullopt;
        transfer = std::async(std::launch::async, [&] {
            update::ActiveDownload active(part);
            std::ofstream(part) << "live";
        });
        // Long enough for an unguarded transfer to get there first.
        transfer.wait_for(std::chrono::milliseconds(200));
        // No fault is reported, so the removal goes ahead. The wait above is bounded for the same
        // reason: a guarded transfer can't finish until the clean-up has returned.
        return std::nullopt;
    };
    update::cleanup(*updater);
    // Still invalid if the clean-up never tried to remove the part, in which case the test would
    // have shown nothing.
    ASSERT_TRUE(transfer.valid());
    // Waits for the transfer's write to finish, so the content is read only after both sides are
    // done.
    transfer.get();
    EXPECT_EQ(contentOf(part), "live");
}

TEST(UpdateFlow, AVersionThatWasPutBackHereBeforeIsOfferedWithWhy) {
    struct Case {
        const char* name;
        bool userWorkspace;
        std::string history;
        std::string remark;
    };
    // A remark appears only when the history names the offered version: an entry for 0.4.11 says
    // nothing about 0.5.0. An empty detail becomes "it rolled back", any other detail is passed on
    // word for word, and a history that can't be parsed gives no remark but doesn't make the check
    // fail.
    const std::vector<Case> cases{
        {"never failed", false, R"({"failed":[{"version":"0.4.11","reason":"io","detail":"other"}]})", ""},
        {"no detail", false, R"({"failed":[{"version":"0.5.0","reason":"exited","detail":""}]})",
         "it rolled back"},
        {"per-user history", true,
         R"({"failed":[{"version":"0.5.0","reason":"exited","detail":"the new version exited with code 3"}]})",
         "the new version exited with code 3"},
        {"unreadable history", false, "{not json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        fixture.publishSound();
        auto updater = fixture.makeUpdater();
        // The history may lie in the install's own workspace or in the per-user one, and the check
        // has to look in both.
        const auto folder = c.userWorkspace ? fixture.userWorkspace : updater->state().layout.folder;
        std::filesystem::create_directories(folder);
        std::ofstream(sk::historyFile(folder)) << c.history;
        auto checked = check(*updater, {});
        // The error is read only when there is one; a check that succeeded without an update would
        // have none to print.
        ASSERT_TRUE(checked && checked->update) << (checked ? "" : checked.error().message);
        EXPECT_EQ(checked->update->previousFailure, c.remark);
    }
}

TEST(UpdateFlow, ABundlePackageHoldsOneBundleAndIsStagedUnderTheInstalledName) {
    struct Case {
        const char* name;
        std::string top;
        bool extraTopLevel;
        std::string refusal; // empty: staged
    };
    // The second case counts two entries, the bundle and readme.txt beside it. The third has a
    // single top-level folder but lacks the ".app" ending.
    const std::vector<Case> cases{
        {"renamed bundle", "Sonvela Beta.app", false, ""},
        {"two top-level entries", "Sonvela.app", true,
         "a bundle package must hold exactly one top-level folder, not 2 entries"},
        {"not a bundle", "Sonvela", false,
         "a bundle package's top-level folder must be named Something.app, not \"Sonvela\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        const auto bundle = fixture.temp.path() / "Apps" / "Sonvela.app";
        std::filesystem::create_directories(bundle);
        std::map<std::string, std::string> files;
        // Moves each file one level down, so "sonvela" becomes "Sonvela Beta.app/sonvela" in the
        // first case.
        for (const auto& [name, content] : fixture.soundPackageFiles("0.5.0"))
            files[c.top + "/" + name] = content;
        if (c.extraTopLevel)
            files["readme.txt"] = "read me";
        fixture.publish("0.5.0", makeZip(files));
        auto updater = fixture.makeUpdater("0.4.10", [&](sk::UpdaterOptions& options) {
            options.layout = sk::Layout::bundle;
            options.installFolder = bundle;
        });
        ASSERT_FALSE(updater->configError()) << updater->configError()->message;
        auto downloaded = fixture.checkAndDownload(*updater);
        ASSERT_TRUE(downloaded) << downloaded.error().message;
        // For a bundle the workspace is a hidden folder beside it, named after it, and not a
        // folder inside the bundle that is to be replaced.
        EXPECT_EQ(downloaded->package.parent_path(),
                  fixture.temp.path() / "Apps" / ".Sonvela.app.swapkeeper" / "downloads");

        auto prepared = prepare(*updater, downloaded.value(), {}, {});
        if (!c.refusal.empty()) {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().kind, sk::ErrorKind::unsafePackage);
            EXPECT_EQ(prepared.error().message, c.refusal);
            EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));
            continue;
        }
        ASSERT_TRUE(prepared) << prepared.error().message;
        const auto root = sk::stageRoot(updater->state().layout, prepared->id);
        // The package called its bundle "Sonvela Beta.app", but the stage holds it under the
        // installed name, so the swap puts it where the old one was.
        EXPECT_EQ(entriesOf(root), std::vector<std::string>{"Sonvela.app"});
        EXPECT_EQ(contentOf(root / "Sonvela.app" / "sonvela"), "new program 0.5.0");
        auto journal = update::readWorkspaceJournal(*updater);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->layout, sk::Layout::bundle);
        // The path starts at the stage root, so it includes the bundle's name.
        EXPECT_EQ(journal->executable, "Sonvela.app/sonvela");
    }
}

TEST(UpdateFlow, PreparationOverAnEarlierAttempt) {
    struct Case {
        const char* name;
        std::optional<sk::JournalState> state; // nothing: a damaged journal
        bool reported;
        std::string refusal; // empty: the earlier attempt is replaced
    };
    // The two rolled-back cases differ only in the reported flag: an attempt may be replaced once
    // its outcome has been reported, not before. A swapped one is never replaced here, because the
    // new version is in place and its update still has to be completed.
    const std::vector<Case> cases{
        {"staged", sk::JournalState::staged, false, ""},
        {"rolled back and reported", sk::JournalState::rolledBack, true, ""},
        {"damaged", std::nullopt, false, ""},
        {"swapped", sk::JournalState::swapped, false,
         "a previous update hasn't finished; restart the app to complete it"},
        {"rolled back, not reported yet", sk::JournalState::rolledBack, false,
         "a previous update hasn't been reported; restart the app first"},
    };
    // One fixture and one download serve all the cases, so prepare must leave the downloaded
    // package usable. Each round has to clear away whatever the one before it left.
    UpdateFixture fixture;
    fixture.publishSound();
    auto updater = fixture.makeUpdater();
    auto downloaded = fixture.checkAndDownload(*updater);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    const auto& layout = updater->state().layout;
    constexpr const char* kEarlier = kAttemptId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the count of exactly one log below speaks for this case alone.
        std::filesystem::remove_all(layout.folder / "logs");
        std::filesystem::remove_all(layout.folder / "trash");
        std::filesystem::create_directories(sk::stageRoot(layout, kEarlier));
        if (c.state) {
            auto journal = attemptJournal(*c.state);
            journal.reported = c.reported;
            ASSERT_TRUE(update::saveWorkspaceJournal(*updater, journal));
        } else {
            // The JSON breaks off after its first key, so neither a state nor an id can be read
            // from it.
            std::ofstream(sk::journalFile(layout)) << "{\"swapkeeper_journal\":";
        }

        auto prepared = prepare(*updater, downloaded.value(), {}, {});
        if (!c.refusal.empty()) {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().kind, sk::ErrorKind::busy);
            EXPECT_EQ(prepared.error().message, c.refusal);
            auto journal = update::readWorkspaceJournal(*updater);
            ASSERT_TRUE(journal);
            EXPECT_EQ(journal->id, kEarlier) << "the earlier attempt is left alone";
            // Takes the refused attempt's journal away so that it can't influence the next case.
            std::filesystem::remove(sk::journalFile(layout));
            continue;
        }
        ASSERT_TRUE(prepared) << prepared.error().message;
        auto journal = update::readWorkspaceJournal(*updater);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->id, prepared->id);
        const auto logs = entriesOf(layout.folder / "logs");
        ASSERT_EQ(logs.size(), 1u);
        // The earlier attempt's record is kept under logs, named with its id, or with "damaged"
        // when there was no id to read.
        EXPECT_NE(logs.front().find(c.state ? kEarlier : "damaged"), std::string::npos) << logs.front();
        // A damaged journal doesn't say which stage folder was its own, so the test expects the
        // folder to be gone only when the id was known.
        if (c.state) {
            EXPECT_FALSE(std::filesystem::exists(sk::stageFolder(layout, kEarlier)));
        }
    }
}

TEST(UpdateFlow, AStopWhileUnpackingCancelsAndFreesTheLock) {
    UpdateFixture fixture;
    fixture.publishSound();
    auto updater = fixture.makeUpdater();
    auto downloaded = fixture.checkAndDownload(*updater);
    ASSERT_TRUE(downloaded) << downloaded.error().message;

    std::stop_source stop;
    auto prepared = prepare(
        *updater, downloaded.value(),
        [&](const sk::Progress& p) {
            // Stage 2 is the unpacking, which follows the hashing of stage 1, so the stop arrives
            // while files are being written. Asking again on later reports changes nothing.
            if (p.stage == 2)
                stop.request_stop();
        },
        stop.get_token());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind, sk::ErrorKind::cancelled);
    EXPECT_EQ(prepared.error().message, "cancelled");
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));
    // Taking the lock from here shows that the cancelled prepare let go of it; otherwise the next
    // attempt would be turned away.
    EXPECT_TRUE(sk::acquireLock(sk::lockFile(updater->state().layout), 0));
}

} // namespace
} // namespace sonvela::test
