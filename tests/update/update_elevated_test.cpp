// Installs that only an administrator may change: the refusal where no administrator step can be
// started, and the request file, the administrator run with its waiter and the start-up answers
// through the hooks that stand in for the administrator prompt.
#include "update_fixture.h"

#include "update/update_operations.h"
#include "update/update_texts.h"

#include "swapkeeper/command_line.h"
#include "swapkeeper/crypto.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;

// Records what would be started instead of starting it.
struct Starts {
    // Holds one spec per call of the administrator hook, including calls answered with an error,
    // so its size counts attempts and not successes.
    std::vector<sk::LaunchSpec> elevated;
    std::vector<sk::LaunchSpec> spawned;
    // While this is set, the administrator hook answers with this error. It stays set until a test
    // changes it, so consecutive launches fail alike.
    std::optional<sk::UpdateError> elevatedFailure;
    // The process the hook claims to have started. Its two numbers come back as text in the
    // waiter's arguments, which shows that launch passes on the identity it was given.
    sk::ProcessIdentity administrator{4242, 99};

    // Both lambdas keep a pointer to this object, so it must stay at its address for as long as
    // the updater can start anything. Assigning a fresh value to it is fine and clears the records
    // in place.
    void hook(sk::UpdaterOptions& options) {
        options.spawnElevated = [this](const sk::LaunchSpec& spec) -> sk::Result<sk::ProcessIdentity> {
            // Recorded before the failure is looked at, so a test can tell a launch that reached
            // the prompt from one refused earlier.
            elevated.push_back(spec);
            if (elevatedFailure)
                return *elevatedFailure;
            return administrator;
        };
        options.spawn = [this](const sk::LaunchSpec& spec) -> sk::Result<sk::Unit> {
            spawned.push_back(spec);
            return sk::success();
        };
    }
};

// Gives the tests an install this user can't change and a recorder in place of real process
// starts. Updaters are locals of the test bodies, so they are gone before the fixture and recorder
// they point to.
class UpdateElevated : public ::testing::Test {
protected:
    // Permissions on disk stay as they are; the faulty file system answers needsElevation for this
    // one folder, which works under whatever account runs the tests.
    void SetUp() override { fixture.fileSystem->adminOnly = fixture.install; }

    // The default version equals the one in the fixture's swapkeeper.json. A different one makes
    // prepare refuse, as the description test shows with 0.4.9 against 0.4.10.
    std::unique_ptr<sk::Updater> updaterWithHooks(const std::string& version = "0.4.10") {
        return fixture.makeUpdater(version, [this](sk::UpdaterOptions& options) { starts.hook(options); });
    }

    // Publishes 0.5.0 and fetches it. A function that returns a value can't use ASSERT, so a
    // failed download is recorded by EXPECT and an empty update is returned for the test to go on
    // with.
    sk::DownloadedUpdate downloadOffer(sk::Updater& updater) {
        fixture.publishSound();
        auto downloaded = fixture.checkAndDownload(updater);
        EXPECT_TRUE(downloaded) << downloaded.error().message;
        return downloaded ? downloaded.value() : sk::DownloadedUpdate{};
    }

    std::filesystem::path requestPath(const std::string& id) const {
        return fixture.userWorkspace / "requests" / (id + ".json");
    }

    // The arguments shared by the administrator run and the waiter. A process id can be reused
    // once its process has ended, so the start time goes with it to pin down this very process.
    std::vector<std::string> commonArguments() const {
        const auto self = sk::currentProcess();
        return {"--pid", std::to_string(self.pid), "--pid-started", std::to_string(self.startTime)};
    }

    UpdateFixture fixture;
    Starts starts;
};

// Runs two installs that must be refused: a plain folder with no hook, and a bundle with one. The
// refusal has to come from download and again from prepare, while check still finds the offer.
TEST_F(UpdateElevated, WithoutAnAdministratorStepTheInstallIsRefusedBeforeAnythingIsFetched) {
    // Production here: no hook, and the platform has no administrator prompt. A bundle can't
    // be updated by an administrator run even where one exists.
    struct Case {
        const char* name;
        bool hook;
        sk::Layout layout;
    };
    for (const auto& c : {Case{"no administrator step", false, sk::Layout::folder},
                          Case{"bundle layout", true, sk::Layout::bundle}}) {
        SCOPED_TRACE(c.name);
        // A separate fixture for each case starts the request counter at zero and keeps the
        // workspace empty, which the checks at the end of the loop rely on.
        UpdateFixture local;
        auto install = local.install;
        // The fixture has already made the folder install. The bundle case needs a path of its
        // own, which is created empty because the refusal comes before its contents matter.
        if (c.layout == sk::Layout::bundle) {
            install = local.temp.path() / "Apps" / "Sonvela.app";
            std::filesystem::create_directories(install);
        }
        // Must follow the choice of path above: the file system compares whole paths, so marking
        // the fixture's default folder would leave the bundle writable.
        local.fileSystem->adminOnly = install;
        local.publishSound();
        Starts recorder;
        // The adjustment runs after makeUpdater has filled in its defaults, so the layout and
        // install folder set here are the ones that count.
        auto updater = local.makeUpdater("0.4.10", [&](sk::UpdaterOptions& options) {
            options.layout = c.layout;
            options.installFolder = install;
            if (c.hook)
                recorder.hook(options);
        });
        // Ruled out first, because an updater with bad options would also fail further down and
        // the case would then say nothing about administrator rights.
        ASSERT_FALSE(updater->configError()) << updater->configError()->message;
        auto checked = update::check(*updater, {});
        ASSERT_TRUE(checked && checked->update);

        auto downloaded = update::download(*updater, *checked->update, {}, {});
        ASSERT_FALSE(downloaded);
        // The file system reported needsElevation, but what comes out is notWritable: with no way
        // to elevate, the caller is told that the install can't be changed at all.
        EXPECT_EQ(downloaded.error().kind, sk::ErrorKind::notWritable);
        EXPECT_EQ(downloaded.error().message,
                  install.generic_string() +
                      " needs an administrator to change; elevated updates are Windows only");
        EXPECT_EQ(update::updateErrorText(downloaded.error()),
                  "Sonvela can't update itself from where it's installed. Download the new version from "
                  "sonvela.app.");
        // The refusal came before the server was asked for the package, so the user doesn't wait
        // for a download that can't be used.
        EXPECT_EQ(local.packageRequests, 0);
        EXPECT_FALSE(std::filesystem::exists(local.userWorkspace / "downloads"));

        // The package path names no real file. Getting the same message as from download shows
        // that prepare refuses because of the install and not because of the package.
        auto prepared =
            update::prepare(*updater, sk::DownloadedUpdate{*checked->update, "unused.zip"}, {}, {});
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message, downloaded.error().message);
        // Matters for the bundle case, where a hook was there to be called and still wasn't.
        EXPECT_TRUE(recorder.elevated.empty());
    }
}

// Follows one elevated update through download, prepare and launch. Prepare writes the request
// file and launch hands its path to two processes, so the path, attempt id and process identities
// must agree across all the steps.
TEST_F(UpdateElevated, PreparesARequestAndStartsTheAdministratorRunThenItsWaiter) {
    auto updater = updaterWithHooks();
    auto downloaded = downloadOffer(*updater);
    // The package waits in the per-user workspace; nothing is written beside the install.
    EXPECT_EQ(downloaded.package.parent_path(), fixture.userWorkspace / "downloads");
    EXPECT_FALSE(std::filesystem::exists(updater->state().layout.folder));

    std::vector<sk::Progress> progress;
    auto prepared =
        update::prepare(*updater, downloaded, [&](const sk::Progress& p) { progress.push_back(p); }, {});
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_TRUE(prepared->elevated);
    EXPECT_EQ(prepared->from, "0.4.10");
    EXPECT_EQ(prepared->to, "0.5.0");
    EXPECT_TRUE(sk::isAttemptId(prepared->id));
    // Still absent after prepare. The workspace that belongs to the install is left to the
    // administrator run, and this user's part stays in the per-user workspace.
    EXPECT_FALSE(std::filesystem::exists(updater->state().layout.folder));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().stage, 1);

    // The request is what the apply tool's reader accepts, with the signed facts of the offer.
    auto request = sk::readRequest(contentOf(requestPath(prepared->id)));
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->id, prepared->id);
    // False for an ordinary update. The interrupted-swap test covers the other kind, where the
    // flag is true and the version is empty.
    EXPECT_FALSE(request->repair);
    EXPECT_EQ(request->update.version, "0.5.0");
    // Hash, signature and size must be those of the published entry, since the signature covers
    // the entry's text and would no longer fit a changed value.
    EXPECT_EQ(request->update.sha256, fixture.entry.sha256);
    EXPECT_EQ(request->update.signature, fixture.entry.signature);
    EXPECT_EQ(request->update.size, fixture.packageBytes.size());
    EXPECT_EQ(request->package, downloaded.package);
    EXPECT_EQ(request->install, fixture.install);
    EXPECT_EQ(request->userWorkspace, fixture.userWorkspace);
    EXPECT_EQ(request->executable, "sonvela");
    // No test option sets this, so 60000 is the value an updater uses when its options don't
    // mention it.
    EXPECT_EQ(request->exitMs, 60000);
    // std::find compares whole lines, so a change of wording in the log fails here even if the
    // attempt id is still in it.
    EXPECT_NE(std::find(fixture.logLines.begin(), fixture.logLines.end(),
                        "prepared 0.5.0 for the elevated helper as attempt " + prepared->id),
              fixture.logLines.end());

    auto launched = update::launch(*updater, prepared.value());
    ASSERT_TRUE(launched) << launched.error().message;
    const auto requestText = requestPath(prepared->id).generic_string();
    // Stops the test when the count is wrong, since front() on an empty vector is undefined.
    ASSERT_EQ(starts.elevated.size(), 1u);
    const auto& administrator = starts.elevated.front();
    // The administrator run uses the tool inside the install, which this user can't change. The
    // waiter below runs from a copy in the per-user workspace instead.
    EXPECT_EQ(administrator.program, fixture.install / "swapkeeper-apply");
    // The order counts, as whole vectors are compared. The request path is at index 2, where the
    // repair test looks it up.
    auto expected = std::vector<std::string>{"--elevated", "--request", requestText};
    for (const auto& argument : commonArguments())
        expected.push_back(argument);
    EXPECT_EQ(administrator.arguments, expected);
    EXPECT_EQ(administrator.workingFolder, fixture.install);
    EXPECT_TRUE(administrator.environment.empty());

    ASSERT_EQ(starts.spawned.size(), 1u);
    const auto& waiter = starts.spawned.front();
    // The run folder is named after the attempt, so copies of the tool made for different attempts
    // don't meet.
    const auto runFolder = fixture.userWorkspace / "run" / prepared->id;
    EXPECT_EQ(waiter.program, runFolder / "swapkeeper-apply");
    // The fixture puts \"old tool\" in the install and \"new tool\" in the package, so this text
    // proves that the copy was taken from the installed version.
    EXPECT_EQ(contentOf(waiter.program), "old tool");
    expected = {"--wait-elevated", "--request", requestText};
    for (const auto& argument : commonArguments())
        expected.push_back(argument);
    // The administrator run's identity, 4242 and 99 from the recorder. It is known only after that
    // run has started, which is why the waiter has to be launched second.
    for (const auto& argument : {"--elevated-pid", "4242", "--elevated-started", "99"})
        expected.push_back(argument);
    EXPECT_EQ(waiter.arguments, expected);
    EXPECT_EQ(waiter.workingFolder, runFolder);
    EXPECT_NE(std::find(fixture.logLines.begin(), fixture.logLines.end(),
                        "asking for administrator rights to run " +
                            (fixture.install / "swapkeeper-apply").generic_string()),
              fixture.logLines.end());
}

// Launches one prepared update three times: a failed start keeps the attempt, a declined prompt
// ends it, and the third launch finds nothing left to start.
TEST_F(UpdateElevated, AFailedAdministratorStartStartsNoWaiterAndADeclinedOneEndsTheAttempt) {
    auto updater = updaterWithHooks();
    auto prepared = update::prepare(*updater, downloadOffer(*updater), {}, {});
    ASSERT_TRUE(prepared) << prepared.error().message;

    starts.elevatedFailure = sk::fail(sk::ErrorKind::launchFailed, "can't start it as administrator");
    auto failed = update::launch(*updater, prepared.value());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, sk::ErrorKind::launchFailed);
    // A waiter needs the process id and start time of the administrator run, and a failed start
    // has none to give.
    EXPECT_TRUE(starts.spawned.empty());
    EXPECT_TRUE(std::filesystem::exists(requestPath(prepared->id))) << "a failed start may be tried again";

    starts.elevatedFailure =
        sk::fail(sk::ErrorKind::elevationDeclined, "the administrator prompt was declined");
    auto declined = update::launch(*updater, prepared.value());
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error().kind, sk::ErrorKind::elevationDeclined);
    EXPECT_EQ(update::updateErrorText(declined.error()), "Update cancelled.");
    // Removing the request is what ends the attempt. After the launchFailed answer above it was
    // still there.
    EXPECT_FALSE(std::filesystem::exists(requestPath(prepared->id)));
    EXPECT_TRUE(starts.spawned.empty());

    // The hook would still answer elevationDeclined, so invalidArgument shows that launch stopped
    // before asking for the prompt again.
    auto again = update::launch(*updater, prepared.value());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, sk::ErrorKind::invalidArgument);
    EXPECT_EQ(again.error().message, "update " + prepared->id + " is no longer prepared");
    // Two prompts for three launches: the failed one and the declined one.
    EXPECT_EQ(starts.elevated.size(), 2u);
}

// Prepare compares swapkeeper.json with the running program and refuses when the file is missing
// or names another version or executable. Each case changes one thing, so its message can be
// matched exactly.
TEST_F(UpdateElevated, TheInstallDescriptionMustDescribeThisVeryProgram) {
    struct Case {
        const char* name;
        std::optional<std::string> description;
        std::string message;
    };
    const auto key = fixture.signer.publicKeyBase64();
    auto otherExecutable = installDescription("0.4.10", key);
    // The search text includes both quotes, so it passes over \"sonvela-desktop\" and finds the
    // executable's value. Nine characters are replaced: seven letters and two quotes.
    otherExecutable.replace(otherExecutable.find("\"sonvela\""), 9, "\"bin/sonvela\"");
    const std::vector<Case> cases{
        {"missing", std::nullopt,
         fixture.install.generic_string() +
             " needs an administrator to change, and it has no swapkeeper.json, which elevated updates need"},
        {"another version", installDescription("0.4.9", key),
         "swapkeeper.json describes sonvela-desktop 0.4.9, not sonvela-desktop 0.4.10"},
        {"another executable", otherExecutable,
         "swapkeeper.json names the executable bin/sonvela, not sonvela"},
    };
    // One updater and one download serve all the cases. That works because prepare reads the
    // description afresh on each call and a refusal doesn't use up the package.
    auto updater = updaterWithHooks();
    auto downloaded = downloadOffer(*updater);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the fixture or the previous case left. After the \"missing\" case there is
        // no file, which std::filesystem::remove reports by returning false, not by throwing.
        std::filesystem::remove(fixture.install / "swapkeeper.json");
        if (c.description)
            std::ofstream(fixture.install / "swapkeeper.json") << *c.description;
        auto prepared = update::prepare(*updater, downloaded, {}, {});
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().kind, sk::ErrorKind::notWritable);
        EXPECT_EQ(prepared.error().message, c.message);
        // The description is judged before the request is written, so a refusal leaves no folder
        // behind either.
        EXPECT_FALSE(std::filesystem::exists(fixture.userWorkspace / "requests"));
    }
    // The same version in another spelling still describes this program.
    std::ofstream(fixture.install / "swapkeeper.json") << installDescription("0.4.10+build.7", key);
    // Semantic versioning leaves the part after the plus sign out of comparisons, so
    // 0.4.10+build.7 equals 0.4.10. Success here also shows that the three refusals did the
    // updater no lasting harm.
    EXPECT_TRUE(update::prepare(*updater, downloaded, {}, {}));
}

TEST_F(UpdateElevated, AFullDiskWhileWritingTheRequestLeavesNoRequest) {
    auto updater = updaterWithHooks();
    auto downloaded = downloadOffer(*updater);
    // Set after the download, and it answers only for files in a requests folder, so other
    // replacements still reach the real file system.
    fixture.fileSystem->replaceFault =
        [](const std::filesystem::path& path) -> std::optional<sk::UpdateError> {
        // For user-workspace/requests/<id>.json the parent's last part is \"requests\", which
        // picks out the request whatever its attempt id.
        if (path.parent_path().filename() == "requests")
            return sk::fail(sk::ErrorKind::diskFull,
                            "can't replace " + path.generic_string() + ": No space left on device (28)");
        return std::nullopt;
    };
    auto prepared = update::prepare(*updater, downloaded, {}, {});
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind, sk::ErrorKind::diskFull);
    EXPECT_EQ(update::updateErrorText(prepared.error()), "There isn't enough disk space for the update.");
    // Checks the folder and not just the file, so an empty requests folder or a half-written
    // leftover would fail the test too.
    EXPECT_FALSE(std::filesystem::exists(fixture.userWorkspace / "requests"));
}

// Start-up of an administrator install: the journal belongs to the administrator run and is
// only read; the answers are files in the per-user workspace.
class UpdateElevatedStartup : public UpdateElevated {
protected:
    // Plays the administrator run by writing its journal for the attempt from 0.4.9 to 0.4.10. The
    // outcome is left out for states in which the attempt is still open.
    void writeJournal(sk::JournalState state, std::optional<sk::JournalOutcome> outcome = std::nullopt) {
        auto journal = attemptJournal(state);
        journal.executable = "sonvela";
        journal.outcome = std::move(outcome);
        // Worked out from the install folder because the journal has to exist before the updater
        // does. It must be the same folder that the updater's own layout names.
        const auto layout = sk::workspaceFolder(fixture.install, sk::Layout::folder);
        std::filesystem::create_directories(layout.folder);
        // Opening the stream empties an existing file, so a second call replaces the journal. The
        // temporary stream closes at the end of the statement, before start-up reads the file.
        std::ofstream(sk::journalFile(layout)) << sk::writeJournal(journal);
    }
    // Takes raw text instead of a structure, so tests can also write outcome files that are
    // malformed or of the wrong shape.
    void writeOutcome(const std::string& id, const std::string& text) {
        std::filesystem::create_directories(fixture.userWorkspace);
        std::ofstream(sk::outcomeFile(fixture.userWorkspace, id)) << text;
    }
    // Markers are files named by prefix and attempt id, such as reported-1111111111111111, and
    // their existence alone is the answer here.
    bool marked(const std::string& prefix, const std::string& id = kAttemptId) const {
        return std::filesystem::exists(fixture.userWorkspace / (prefix + id));
    }
};

// The journal says swapped, the running version is its target 0.4.10 and the relaunch names its
// id. With all three in place, start-up writes the confirmed marker and reports success.
TEST_F(UpdateElevatedStartup, TheRelaunchedNewVersionConfirmsThroughItsMarkerAndReportsOnce) {
    writeJournal(sk::JournalState::swapped);
    auto updater = updaterWithHooks("0.4.10");
    auto result = update::startup(*updater, std::string(kAttemptId));
    ASSERT_TRUE(result.finished);
    // The leading false means the update didn't fail; the rollback test expects true in the same
    // place. Reason and detail are empty on success.
    EXPECT_EQ(*result.finished, (sk::UpdateOutcome{false, "0.4.9", "0.4.10", "", ""}));
    EXPECT_EQ(contentOf(fixture.userWorkspace / (std::string("confirmed-") + kAttemptId)), "confirmed");
    EXPECT_EQ(contentOf(fixture.userWorkspace / (std::string("reported-") + kAttemptId)), "reported");
    EXPECT_FALSE(result.exitNow);

    // The administrator run has confirmed the journal meanwhile; the outcome was shown already.
    writeJournal(sk::JournalState::confirmed, sk::JournalOutcome{"updated", "", ""});
    // The journal now holds an outcome, yet nothing is reported, because the reported marker from
    // the first start is still there.
    auto next = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(next.finished);
    EXPECT_TRUE(starts.elevated.empty());
}

// Each case lacks one condition: the first runs the right version without the attempt id, the
// second has the id but runs the old version. A confirmation from either would vouch for a start
// that proves nothing.
TEST_F(UpdateElevatedStartup, OnlyTheExpectedRelaunchWritesTheConfirmation) {
    struct Case {
        const char* name;
        std::string running;
        std::optional<std::string> relaunch;
    };
    for (const auto& c : {Case{"started by hand", "0.4.10", std::nullopt},
                          Case{"the old version relaunched", "0.4.9", std::string(kAttemptId)}}) {
        SCOPED_TRACE(c.name);
        writeJournal(sk::JournalState::swapped);
        auto updater = updaterWithHooks(c.running);
        auto result = update::startup(*updater, c.relaunch);
        EXPECT_FALSE(result.finished);
        EXPECT_FALSE(marked("confirmed-"));
        EXPECT_FALSE(marked("reported-"));
    }
}

// The restored 0.4.9 reads the outcome from the journal, reports it once and copies the failure
// into the history in the user's workspace, where a later check finds it.
TEST_F(UpdateElevatedStartup, ARollbackIsReportedOnceAndRecordedInThePerUserHistory) {
    writeJournal(sk::JournalState::rolledBack,
                 sk::JournalOutcome{"rolled-back", "exited", "the new version exited with code 3"});
    auto updater = updaterWithHooks("0.4.9");
    auto first = update::startup(*updater, std::string(kAttemptId));
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(*first.finished,
              (sk::UpdateOutcome{true, "0.4.9", "0.4.10", "exited", "the new version exited with code 3"}));
    EXPECT_TRUE(marked("reported-"));
    // The version is searched for with its quotes, so a longer version that merely contains 0.4.10
    // doesn't match.
    EXPECT_NE(contentOf(sk::historyFile(fixture.userWorkspace)).find("\"0.4.10\""), std::string::npos);
    // The administrator-only journal is left as it is.
    EXPECT_TRUE(std::filesystem::exists(sk::journalFile(updater->state().layout)));

    auto second = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(second.finished);

    // The next check remembers why this version was put back.
    fixture.publishSound("0.4.10");
    // The running version is 0.4.9, so 0.4.10 is offered again in spite of the rollback, and the
    // reason travels with the offer.
    auto checked = update::check(*updater, {});
    ASSERT_TRUE(checked && checked->update) << (checked ? "" : checked.error().message);
    EXPECT_EQ(checked->update->previousFailure, "the new version exited with code 3");
}

// A journal left at swapping or rollingBack means the install may be half changed. Start-up writes
// a repair request, starts both processes and tells the program to exit, so that its files can be
// replaced.
TEST_F(UpdateElevatedStartup, AnInterruptedSwapAsksTheAdministratorRunToRepairAndEndsStartUp) {
    for (const auto state : {sk::JournalState::swapping, sk::JournalState::rollingBack}) {
        SCOPED_TRACE(sk::journalStateName(state));
        // Clears the previous round's records, or the count of one below would be two. The hooks
        // made in this round point to the same object.
        starts = {};
        writeJournal(state);
        auto updater = updaterWithHooks("0.4.9");
        auto result = update::startup(*updater, std::nullopt);
        ASSERT_TRUE(result.exitNow) << (result.error ? result.error->message : "");
        auto request = sk::readRequest(contentOf(requestPath(kAttemptId)));
        ASSERT_TRUE(request) << request.error().message;
        EXPECT_TRUE(request->repair);
        EXPECT_EQ(request->id, kAttemptId);
        EXPECT_EQ(request->install, fixture.install);
        // A repair has no offer behind it, so the update part of the request stays empty.
        EXPECT_EQ(request->update.version, "");
        ASSERT_EQ(starts.elevated.size(), 1u);
        EXPECT_EQ(starts.elevated.front().arguments.at(2), requestPath(kAttemptId).generic_string());
        EXPECT_EQ(starts.spawned.size(), 1u);
    }
}

// If the repair can't be started, the program carries on. The error and an outcome file waiting
// from another attempt are both handed back in one result, so neither hides the other.
TEST_F(UpdateElevatedStartup, AFailedRepairStartIsReportedAndTheOutcomeFilesStillRead) {
    writeJournal(sk::JournalState::swapping);
    writeOutcome("fedcba9876543210", R"({"detail":"stopped early","reason":"elevation-failed"})");
    starts.elevatedFailure = sk::fail(sk::ErrorKind::launchFailed, "can't start it as administrator");
    auto updater = updaterWithHooks("0.4.9");
    auto result = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(result.exitNow);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, sk::ErrorKind::launchFailed);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.finished->reason, "elevation-failed");
}

// Five outcome files: two can be reported, two have an unusable shape and one is already marked.
// Three starts in a row show that one is taken at a time and that the bad ones don't block the
// rest.
TEST_F(UpdateElevatedStartup, OneUnreportedOutcomeFileIsReportedPerStart) {
    // No journal at all: the administrator run stopped before it recorded anything.
    writeOutcome("1111111111111111", R"({"result":"rolled-back","reason":"elevation-failed","detail":)"
                                     R"("the administrator helper stopped before it changed anything"})");
    writeOutcome("2222222222222222", R"({"reason":"io","detail":7})");
    writeOutcome("0000000000000000", R"(["reason","io"])");
    // Objects nested five deep, counting the outermost. The file is skipped as a whole, unlike the
    // one above whose detail is merely of the wrong type.
    writeOutcome("0000000000000001", R"({"reason":{"a":{"b":{"c":{"d":1}}}}})");
    writeOutcome("0000000000000002", R"({"reason":"in-use","detail":"seen before"})");
    std::ofstream(fixture.userWorkspace / "reported-0000000000000002") << "reported";
    auto updater = updaterWithHooks("0.4.9");

    auto first = update::startup(*updater, std::nullopt);
    ASSERT_TRUE(first.finished);
    // The file names no versions, so the running version stands in as the old one and the new one
    // stays empty.
    EXPECT_EQ(*first.finished,
              (sk::UpdateOutcome{true, "0.4.9", "", "elevation-failed",
                                 "the administrator helper stopped before it changed anything"}));
    EXPECT_EQ(
        update::updateOutcomeText(*first.finished),
        "The update didn't work, so Sonvela is still on 0.4.9: the administrator step couldn't finish.");
    EXPECT_TRUE(marked("reported-", "1111111111111111"));
    // The second file must wait unmarked for the next start, or its outcome would be lost.
    EXPECT_FALSE(marked("reported-", "2222222222222222"));

    auto second = update::startup(*updater, std::nullopt);
    ASSERT_TRUE(second.finished);
    // A member of the wrong type is left empty.
    EXPECT_EQ(*second.finished, (sk::UpdateOutcome{true, "0.4.9", "", "io", ""}));

    auto third = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(third.finished) << "an array and a too deeply nested object are skipped";
    // Skipped files get no marker, since nothing from them was shown.
    EXPECT_FALSE(marked("reported-", "0000000000000000"));
    EXPECT_FALSE(marked("reported-", "0000000000000001"));
}

// Sets up the same leftovers for two attempts and marks one as reported. Cleanup may clear that
// one but must keep the other, whose outcome the user hasn't seen.
TEST_F(UpdateElevatedStartup, CleanupRemovesRequestsAndRunFoldersOnlyOnceReported) {
    auto updater = updaterWithHooks();
    for (const std::string id : {"1111111111111111", "2222222222222222"}) {
        std::filesystem::create_directories(fixture.userWorkspace / "run" / id);
        std::filesystem::create_directories(fixture.userWorkspace / "requests");
        std::ofstream(requestPath(id)) << "{}";
    }
    writeOutcome("1111111111111111", "{}");
    std::ofstream(fixture.userWorkspace / "reported-1111111111111111") << "reported";
    update::cleanup(*updater);
    EXPECT_FALSE(std::filesystem::exists(requestPath("1111111111111111")));
    EXPECT_FALSE(std::filesystem::exists(fixture.userWorkspace / "run" / "1111111111111111"));
    EXPECT_TRUE(std::filesystem::exists(requestPath("2222222222222222")));
    EXPECT_TRUE(std::filesystem::exists(fixture.userWorkspace / "run" / "2222222222222222"));
    // Marker and outcome file both stay. If the marker went first, the next start would take the
    // outcome for an unreported one.
    EXPECT_TRUE(marked("reported-", "1111111111111111"));
    EXPECT_TRUE(std::filesystem::exists(sk::outcomeFile(fixture.userWorkspace, "1111111111111111")));
}

} // namespace
} // namespace sonvela::test
