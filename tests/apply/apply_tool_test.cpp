/*
 * Runs the apply tool on a small made-up install and judges it by exit code, log text, journal
 * state and the files left behind. The end-to-end tests start from a staged update and follow it
 * to confirmed, rolled back, unconfirmed or held up; the fixture's app notes its version and the
 * update id in a record file, which shows what was started and in which order. The command-line
 * tests cover usage errors, request files and refusals made before a log is opened. Started
 * clients run on their own, so a test may have to wait with recordsReach before reading their
 * records.
 */
#include "install_fixture.h"
#include "records_wait.h"
#include "support/test_paths.h"

#include "apply/apply_host.h"
#include "apply/apply_tool.h"
#include "apply/normal_run.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace swapkeeper::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Another process that holds the lock for some seconds; it keeps none of the test's output open,
// so the test's end does not wait for it.
Result<Process> holdLock(const std::filesystem::path& lock, int seconds) {
    LaunchSpec holder;
    holder.program = "/bin/sh";
    // The arguments after the script fill $0 and $1, so the shell never parses the path as script
    // text. exec puts flock into the shell's own process, and -o keeps sleep from inheriting the
    // lock: terminating the returned process therefore frees the lock at once, even if sleep lives
    // on.
    holder.arguments = {"-c", "exec /usr/bin/flock -o \"$0\" sleep \"$1\" </dev/null >/dev/null 2>&1",
                        lock.string(), std::to_string(seconds)};
    auto process = startProcess(holder);
    // Returns once the holder has the lock: a loaded machine may start it late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (process) {
        // Tries without waiting, and failure is the sign hoped for: somebody else has the lock.
        // Success means the holder isn't there yet, so the probe lets go at once, or it would keep
        // the holder out itself.
        auto probe = acquireLock(lock, 0);
        if (!probe)
            return process;
        probe->release();
        if (std::chrono::steady_clock::now() >= deadline)
            return UpdateError{ErrorKind::io, "the lock holder never took the lock"};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached only when the process couldn't be started; the caller gets that error.
    return process;
}

std::vector<std::string> applyArgs(const InstallFixture& f) {
    return {"--work", f.workspace().string(), "--id", InstallFixture::kId};
}

// A request for version 2.0.0 of the fixture's install, written beside it; the path of its file.
std::filesystem::path writeRequestFor(const InstallFixture& f,
                                      const std::vector<std::string>& relaunchArgs = {}) {
    const auto beside = f.install().parent_path();
    // Only the request file is written. The package it names is not created here, so the request
    // suits runs that end before they need the package.
    ElevationRequest request;
    request.id = InstallFixture::kId;
    request.install = f.install();
    request.userWorkspace = beside / "user";
    request.package = beside / "package.zip";
    request.executable = "app";
    request.relaunchArgs = relaunchArgs;
    request.update.size = 10;
    request.update.version = "2.0.0";
    request.update.platform = "linux-x64";
    request.update.url = "https://updates.example/app.zip";
    const auto file = beside / "request.json";
    writeFile(file, writeRequest(request));
    return file;
}

TEST(ApplyToolEndToEnd, GoodUpdateSwapsStartsAndConfirms) {
    // The mode decides what the new version does once it is started; here it confirms, which lets
    // the tool finish with 0.
    InstallFixture f("confirm");
    const auto run = runTool(applyArgs(f));
    EXPECT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_THAT(run.errorText, HasSubstr("the new version confirmed the update"));
    EXPECT_THAT(run.errorText, HasSubstr("finished: updated"));
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
    EXPECT_EQ(f.journal().state, JournalState::confirmed);
    EXPECT_THAT(f.records(), ElementsAre(std::string("2.0 ") + InstallFixture::kId));
    // The old version waits in the backup.
    EXPECT_EQ(snapshot(f.workspace() / "backup" / InstallFixture::kId), f.oldVersion);
}

// The tests' hooks live only in the test build: the shipped tool doesn't even hold their names,
// and with the stop hook set it installs the update all the way instead of killing itself.
TEST(ApplyToolBuilds, TheShippedToolIgnoresTheTestHooks) {
    EXPECT_EQ(fileText(sonvela::test::programPath("swapkeeper-apply")).find("SWAPKEEPER_APPLY_TEST_"),
              std::string::npos);
    // The counterpart to the search above: the test build does contain the name, so a search of
    // this kind can find it and the empty result for the shipped tool means something.
    EXPECT_NE(
        fileText(sonvela::test::programPath("swapkeeper-apply-test")).find("SWAPKEEPER_APPLY_TEST_STOP_AT"),
        std::string::npos);

    InstallFixture f("confirm");
    const auto run = runTool(applyArgs(f), {{"SWAPKEEPER_APPLY_TEST_STOP_AT", "1"}},
                             sonvela::test::programPath("swapkeeper-apply"));
    EXPECT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_THAT(run.errorText, HasSubstr("finished: updated"));
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
    EXPECT_EQ(f.journal().state, JournalState::confirmed);
}

TEST(ApplyToolEndToEnd, NewVersionThatEndsBeforeConfirmingIsRolledBack) {
    for (const std::string mode : {"crash", "exit"}) {
        SCOPED_TRACE(mode);
        InstallFixture f(mode);
        const auto run = runTool(applyArgs(f));
        EXPECT_EQ(run.exitCode, 1) << run.errorText;
        EXPECT_EQ(snapshot(f.install()), f.oldVersion);
        const auto journal = f.journal();
        EXPECT_EQ(journal.state, JournalState::rolledBack);
        ASSERT_TRUE(journal.outcome);
        EXPECT_EQ(journal.outcome->reason, "exited");
        // 134 is 128 plus 6, the number of the abort signal. An orderly exit with code 0 is rolled
        // back just the same, because what counts is the confirmation and not the exit code.
        EXPECT_THAT(journal.outcome->detail, HasSubstr(mode == "crash" ? "code 134" : "code 0"));
        const auto id = std::string(" ") + InstallFixture::kId;
        EXPECT_THAT(run.errorText, HasSubstr("relaunching the previous version: started"));
        // The relaunched version writes its line on its own time, perhaps after the tool has
        // ended. Once two lines are there, their order shows that 2.0 was tried first and 1.0
        // started after it.
        EXPECT_TRUE(recordsReach(f, 2));
        EXPECT_THAT(f.records(), ElementsAre("2.0" + id, "1.0" + id));
    }
}

TEST(ApplyToolEndToEnd, NewVersionThatNeverConfirmsIsLeftUnconfirmedThenRepairedBack) {
    InstallFixture f("hang", 400);
    const auto run = runTool(applyArgs(f));
    // A missing confirmation alone is no failure: the new version is still running, so the tool
    // ends with 0, leaves it installed and keeps the journal at swapped. That state is what lets
    // the repair below put the old version back.
    EXPECT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_THAT(run.errorText, HasSubstr("finished: unconfirmed"));
    EXPECT_EQ(f.journal().state, JournalState::swapped);
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
    // The hanging client is ended first, so that it no longer runs from the folder the repair is
    // about to change.
    f.killClients();

    const auto repair = runTool({"--work", f.workspace().string(), "--repair"});
    // A repair that puts the old version back ends with 1, the same code as a rollback during a
    // normal run.
    EXPECT_EQ(repair.exitCode, 1) << repair.errorText;
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    EXPECT_EQ(f.journal().state, JournalState::rolledBack);
    EXPECT_EQ(f.journal().outcome->reason, "interrupted");
    // The previous version is started again and writes its line on its own.
    ASSERT_TRUE(recordsReach(f, 2));
    EXPECT_EQ(f.records().back(), std::string("1.0 ") + InstallFixture::kId);
}

TEST(ApplyToolEndToEnd, ClientStillRunningLeavesTheInstallAlone) {
    InstallFixture f("confirm");
    // Overwrites the mode inside the installed version 1.0, so that this client keeps running
    // instead of ending by itself.
    std::ofstream(f.install() / "mode.txt") << "hang\n";
    LaunchSpec spec;
    spec.program = f.install() / "app";
    spec.arguments = {"--record", f.record().string()};
    auto client = startProcess(spec);
    ASSERT_TRUE(client);
    // Let it read its mode before the folder looks like version 1.0 again.
    ASSERT_TRUE(recordsReach(f, 1));
    std::ofstream(f.install() / "mode.txt") << "exit\n";

    auto args = applyArgs(f);
    // The start time goes along with the process id because the system reuses ids: the pair names
    // this client and not a later process that got the same number.
    args.insert(args.end(), {"--pid", std::to_string(client->pid()), "--pid-started",
                             std::to_string(client->identity().startTime)});
    const auto run = runTool(args);
    EXPECT_EQ(run.exitCode, 3) << run.errorText;
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    // The journal stays at staged, so the update isn't lost and the same id can be tried again, as
    // the second run below does.
    EXPECT_EQ(f.journal().state, JournalState::staged);
    EXPECT_THAT(f.journal().lastError, HasSubstr("didn't exit within 300 ms"));

    // Without --pid the program running from the install folder still holds the run up.
    const auto other = runTool(applyArgs(f));
    EXPECT_EQ(other.exitCode, 3);
    EXPECT_THAT(other.errorText, HasSubstr("is still running (process " + std::to_string(client->pid())));
    client->terminate();
    client->wait(5000);
}

TEST(ApplyToolEndToEnd, SecondToolOnTheSameWorkspaceIsBusy) {
    InstallFixture f("confirm");
    // The other holder is a separate process, as a second tool would be.
    auto other = holdLock(f.workspace() / "lock", 10);
    ASSERT_TRUE(other);
    // Called inside the test process, with a lock wait of 200 ms against a holder that keeps the
    // lock for 10 s, so the wait runs out first.
    RunOptions options;
    options.workspace = f.workspace();
    options.id = InstallFixture::kId;
    options.lockTimeoutMs = 200;
    LocalFileSystem fs;
    SystemHost host;
    std::vector<std::string> lines;
    const auto outcome = runNormal(options, fs, host, [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(outcome, Outcome::busy);
    EXPECT_EQ(exitCodeOf(outcome), 4);
    EXPECT_THAT(lines.back(), HasSubstr("another update is in progress"));
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    other->terminate();
    other->wait(5000);
}

TEST(ApplyToolEndToEnd, SecondToolWaitsForTheLockThenExits4) {
    InstallFixture f("confirm");
    // A second tool holds the workspace lock for longer than the tool waits (shortened from 30 s).
    auto other = holdLock(f.workspace() / "lock", 10);
    ASSERT_TRUE(other);
    // The variable cuts the wait to 300 ms. Only the test build reads it, so that program is named
    // here explicitly.
    const auto run = runTool(applyArgs(f), {{"SWAPKEEPER_APPLY_TEST_LOCK_WAIT_MS", "300"}},
                             sonvela::test::programPath("swapkeeper-apply-test"), 8000);
    EXPECT_EQ(run.exitCode, 4) << run.errorText;
    EXPECT_THAT(run.errorText, HasSubstr("another update is in progress ("));
    EXPECT_THAT(run.errorText, HasSubstr("finished: busy"));
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    // The tool gave up before it changed anything, so the update remains staged for a later run.
    EXPECT_EQ(f.journal().state, JournalState::staged);
    other->terminate();
    other->wait(5000);
}

TEST(ApplyToolCommandLine, UsageErrorsExit64WithUsage) {
    InstallFixture f("confirm");
    const auto ws = f.workspace().string();
    // The last folder name lacks the leading dot, and that alone gets it refused as a workspace.
    const auto plain = (f.install() / "swapkeeper").string();
    // The arguments are read from left to right and the first complaint wins: --bogus is reported
    // although --version follows. In the row with --work and --id, --id is swallowed as the
    // folder, so the id is what is missing. The number of 21 digits doesn't fit into 64 bits and
    // is refused like text instead of wrapping round.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--work is required"},
        {{"--bogus", "--version"}, "unknown argument --bogus"},
        {{"--work"}, "--work needs a folder"},
        {{"--work", ws, "--id"}, "--id needs a value"},
        {{"--work", "--id"}, "--id is required unless repairing"},
        {{"--pid", "12x"}, "--pid needs a number"},
        {{"--pid", "-5"}, "--pid needs a number"},
        {{"--pid", "123456789012345678901"}, "--pid needs a number"},
        {{"--work", ws, "--pid"}, "--pid needs a number"},
        {{"--elevated"}, "--request is required with --elevated and --wait-elevated"},
        {{"--work", plain, "--id", "x"}, "--work must be a .swapkeeper workspace folder"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_THAT(run.errorText, HasSubstr("swapkeeper-apply: " + message + "\n\n"));
        EXPECT_THAT(run.errorText, HasSubstr("  swapkeeper-apply --work <workspace> --repair"));
    }
}

TEST(ApplyToolCommandLine, AdministratorRunFindsTheInstallFromItsOwnPlace) {
    // A .swapkeeper folder on the tool's path marks the install as its parent, however deep below
    // it the tool lies, and the spelling .SwapKeeper counts too. A folder without the dot is an
    // ordinary one, so there the tool's own folder is the install.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/app/swapkeeper-apply", "/opt/app"},
        {"/opt/app/.swapkeeper/run/0123456789abcdef/swapkeeper-apply", "/opt/app"},
        {"/opt/app/.SwapKeeper/swapkeeper-apply", "/opt/app"},
        {"/opt/app/swapkeeper/run/swapkeeper-apply", "/opt/app/swapkeeper/run"},
        {"/swapkeeper-apply", "/"},
    };
    for (const auto& [program, install] : cases)
        EXPECT_EQ(installFolderOf(program), install) << program;
}

TEST(ApplyToolCommandLine, HelpVersionAndRequestModes) {
    // Help and version answer as soon as they are read, so the bad argument after them is never
    // reported.
    auto help = runTool({"-h", "--bogus"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.errorText, HasSubstr("swapkeeper-apply: installs a staged swapkeeper update.\n"));
    auto version = runTool({"--version", "--bogus"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.errorText, "swapkeeper-apply 0.1.0\n");
    // A missing request file is refused before any log.
    auto missing = runTool({"--wait-elevated", "--request", "/nonexistent/request.json"});
    EXPECT_EQ(missing.exitCode, 5);
}

TEST(ApplyToolCommandLine, RequestFilesPickTheLaterModeAndAreSizeLimited) {
    InstallFixture f("confirm");
    // Marked as confirmed by hand, while the install folder still holds version 1.0. The waiter
    // thus has nothing to wait for and starts what is installed, which is why the record below
    // says 1.0.
    auto journal = f.journal();
    journal.state = JournalState::confirmed;
    f.writeJournal(journal);
    const auto file = writeRequestFor(f, {"--record", f.record().string()});

    // The later of --elevated and --wait-elevated decides: the waiter finds the attempt confirmed.
    const auto waiter = runTool({"--elevated", "--wait-elevated", "--request", file.string()});
    EXPECT_EQ(waiter.exitCode, 0) << waiter.errorText;
    EXPECT_THAT(waiter.errorText, HasSubstr(std::string("waiter for attempt ") + InstallFixture::kId));
    EXPECT_THAT(waiter.errorText, HasSubstr("finished: updated"));
    // The started version runs on its own: wait until it has recorded itself.
    EXPECT_TRUE(recordsReach(f, 1));
    EXPECT_THAT(f.records(), ElementsAre(std::string("1.0 ") + InstallFixture::kId));

    // Iterating a folder that doesn't exist throws, so this may be called only once the waiter's
    // run above has logged there.
    const auto logs = [&] {
        const auto folder = f.install().parent_path() / "user" / "logs";
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator());
    };
    const auto logsBefore = logs();
    const auto big = f.install().parent_path() / "big.json";
    // One byte more than the limit of 1048576.
    std::ofstream(big) << std::string(1048577, ' ');
    const auto refused = runTool({"--wait-elevated", "--request", big.string()});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_THAT(refused.errorText, HasSubstr("is larger than 1048576 bytes"));
    EXPECT_EQ(logs(), logsBefore) << "refused before any log";

    // The administrator run opens only a regular file as its request: a FIFO would hold it up
    // and a link could point it at a file the user may not read.
    const auto fifo = f.install().parent_path() / "request.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to the valid request written above, so it is the link itself that gets
    // refused and not its content.
    const auto link = f.install().parent_path() / "request.link";
    std::filesystem::create_symlink(file, link);
    for (const auto& path : {fifo, link}) {
        SCOPED_TRACE(path.filename().string());
        const auto elevated = runTool({"--elevated", "--request", path.string()}, {},
                                      sonvela::test::programPath("swapkeeper-apply-test"), 5000);
        EXPECT_EQ(elevated.exitCode, 5);
        EXPECT_THAT(elevated.errorText, HasSubstr(path.string() + " is not a regular file"));
    }
}

TEST(ApplyToolCommandLine, ElevatedRunIsRefusedForAFolderUsersCanChange) {
    InstallFixture f("confirm");
    const auto file = writeRequestFor(f);
    // The install is the folder the tool lies in, whatever the request names.
    const auto tool = copyToolInto(f.workspace());
    // Gives everybody write access to the install folder. The request is well formed, so the
    // refusal can only come from these rights.
    std::filesystem::permissions(f.install(), std::filesystem::perms::all,
                                 std::filesystem::perm_options::replace);
    const auto run = runTool({"--elevated", "--request", file.string()}, {}, tool);
    EXPECT_EQ(run.exitCode, 5);
    // The whole output is compared, not a part of it: together with the absent logs folder this
    // shows that the run stopped before it opened a log.
    EXPECT_EQ(run.errorText, "swapkeeper-apply: refusing to run elevated: " + f.install().string() +
                                 " can be changed by users who aren't administrators, so an elevated update "
                                 "won't run there\n");
    EXPECT_FALSE(std::filesystem::exists(f.workspace() / "logs"));
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
}

TEST(ApplyToolCommandLine, RepairWithoutIdLogsUnderRepair) {
    InstallFixture f("confirm");
    const auto run = runTool({"--work", f.workspace().string(), "--repair"});
    // A staged journal means that no swap has begun, so there is nothing to put back and the run
    // ends with 0 rather than 1.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.errorText, HasSubstr("nothing to repair: the journal is staged"));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(f.workspace() / "logs"))
        found = found || entry.path().filename().string().ends_with("-repair-" + std::string()) ||
                entry.path().filename().string().find("-repair-") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(ApplyToolCommandLine, UnreadableLogFolderStillRuns) {
    InstallFixture f("confirm");
    // A plain file takes the name of the logs folder, so no log can be created below it. The
    // repair must go on without one and still report on its error output.
    std::ofstream(f.workspace() / "logs") << "not a folder";
    const auto run = runTool({"--work", f.workspace().string(), "--repair"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.errorText, HasSubstr("finished: nothing-to-do"));
}

} // namespace
} // namespace swapkeeper::test
