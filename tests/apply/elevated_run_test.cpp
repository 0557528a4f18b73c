/*
 * Drives runElevated in-process over a real temporary install, with the process side and the clock
 * replaced by ElevatedHost and folder ownership answered by asAdministrator. A test prepares the
 * install, the request or the marker files, calls run, and then checks the returned Outcome
 * against the files on disk, the journal and the logged lines. The packaged program isn't started
 * here: markers in the user's folder speak for it, written before the run or from the host's sleep
 * hook. Host, settings and journal carry over between runs within one test, so later steps build
 * on what earlier ones left behind.
 */
#include "elevated_fixture.h"

#include "apply/elevated_run.h"
#include "swapkeeper/elevation.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace swapkeeper::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Processes and time under the test's control: the clock moves only by sleeping, and each sleep
// may act for the other processes (the new version writing a marker, a program ending).
struct ElevatedHost : ApplyHost {
    // Starts at the epoch, so time_since_epoch() is the total time slept since the start or the
    // last reset.
    std::chrono::steady_clock::time_point clock{};
    bool appExits = true;
    // Timeouts in milliseconds in the order they were asked for, collected over all runs of a
    // test.
    std::vector<std::int64_t> waits;
    // Process ids by exact folder path. A process in the workspace also lies inside the install,
    // so a test has to list it under both.
    std::map<fs::path, std::vector<std::uint32_t>> running;
    // Called with the number of the sleep, counting from 1. Sleeps made while no hook is set
    // aren't counted, so a hook set late still begins at 1 if none ran before it.
    std::function<void(int)> onSleep;
    int sleeps = 0;
    int starts = 0;

    bool waitForExit(const ProcessRef&, std::chrono::milliseconds timeout) override {
        // Answers at once and leaves the clock alone, so waiting for the app adds nothing to the
        // times the tests check.
        waits.push_back(timeout.count());
        return appExits;
    }
    std::vector<std::uint32_t> processesIn(const fs::path& folder) override {
        auto it = running.find(folder);
        return it == running.end() ? std::vector<std::uint32_t>{} : it->second;
    }
    Result<std::unique_ptr<RunningApp>> start(const LaunchSpec&) override {
        ++starts;
        // A launch would come back as a failure and also show up in starts, which the tests expect
        // to stay 0.
        return fail(ErrorKind::launchFailed, "the administrator run never starts the app");
    }
    void sleep(std::chrono::milliseconds t) override {
        // Time moves before the hook runs, so what the hook does happens at the end of the sleep.
        clock += t;
        if (onSleep)
            onSleep(++sleeps);
    }
    std::chrono::steady_clock::time_point now() override { return clock; }
};

// The ownership question is answered as if this user were the administrator; the permission
// bits are the real ones, so a folder made writable by everybody is still refused.
SecurityReader asAdministrator() {
    return [](const fs::path& path) -> std::optional<FolderSecurity> {
        struct stat info {};
        // lstat describes a link itself rather than its target; with stat, isLink could never be
        // true and a linked workspace would look like a plain folder.
        if (::lstat(path.c_str(), &info) != 0)
            return std::nullopt;
        FolderSecurity security;
        security.isFolder = S_ISDIR(info.st_mode);
        security.isLink = S_ISLNK(info.st_mode);
        // The test user's id becomes 0 and other owners keep theirs: run as user 1000, a folder of
        // 1000 reads as owned by 0, while one of 1001 stays 1001.
        security.owner = info.st_uid == ::geteuid() ? 0 : info.st_uid;
        security.group = info.st_gid == ::getegid() ? 0 : info.st_gid;
        // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky:
        // 040755 becomes 0755.
        security.mode = info.st_mode & 07777;
        return security;
    };
}

// GoogleTest builds a new one for each test, so every test begins with its own install, an empty
// journal history and a clock at zero.
struct ElevatedRunFixture : ::testing::Test {
    ElevatedFixture f;
    LocalFileSystem fsys;
    ElevatedHost host;
    ElevatedSettings settings;
    std::vector<fs::path> restricted;
    std::vector<std::string> lines;

    ElevatedRunFixture() {
        settings.installFolder = f.install();
        // The real folder check runs here; just its source of owner and mode is swapped.
        settings.checkFolder = [](const fs::path& folder) {
            return checkAdminOnlyFolder(folder, asAdministrator());
        };
        // Records the folder and really narrows it to mode 0700. The replace option matters:
        // adding bits would leave group and others with what they had.
        settings.restrictFolder = [this](const fs::path& folder) -> Result<Unit> {
            restricted.push_back(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            return success();
        };
        // No waiting for a held lock, so HeldLockIsBusy gets its answer straight away.
        settings.lockTimeoutMs = 0;
    }

    // Clears the lines first, so front() and back() belong to the latest run. The request doesn't
    // select the install: when it comes from another fixture, settings.installFolder has to be
    // pointed there beforehand. Process 4242 is the number expected in the "didn't exit" message.
    Outcome run(const ElevationRequest& request, std::optional<ProcessRef> app = ProcessRef{4242, 7}) {
        lines.clear();
        return runElevated(
            request, app, fsys, host, [&](std::string_view l) { lines.emplace_back(l); }, settings);
    }
    Outcome run() { return run(f.request); }
    // The name is built from the current f.request.id, so a marker written after a test changes
    // the request belongs to the new attempt. The temporary stream closes at the end of the
    // statement, so the text is on disk before the run looks again.
    void marker(const std::string& prefix, const std::string& text) {
        std::ofstream(f.user() / (prefix + f.request.id)) << text;
    }
    fs::path attemptFolder(const char* name) const { return f.workspace() / name / ElevatedFixture::kId; }
    // The check for the folder comes first because directory_iterator throws on a missing one; no
    // trash counts as 0.
    std::size_t trashCount() const {
        const auto trash = f.workspace() / "trash";
        return fs::exists(trash) ? std::distance(fs::directory_iterator(trash), fs::directory_iterator()) : 0;
    }
};

TEST_F(ElevatedRunFixture, GoodRequestIsInstalledAndConfirmedByTheMarker) {
    // Holding the marker back until the third sleep shows that the run keeps looking rather than
    // checking once after the swap.
    host.onSleep = [&](int sleep) {
        if (sleep == 3)
            marker("confirmed-", "confirmed");
    };
    EXPECT_EQ(run(), Outcome::updated);
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
    const auto journal = f.journal();
    EXPECT_EQ(journal.state, JournalState::confirmed);
    EXPECT_EQ(journal.outcome, (JournalOutcome{"updated", "", ""}));
    EXPECT_EQ(journal.from, "1.0.0");
    EXPECT_EQ(journal.to, "2.0.0");
    EXPECT_EQ(journal.package, hexEncode(f.request.update.sha256));
    EXPECT_EQ(journal.relaunch.args, f.request.relaunchArgs);
    // Both timeouts lie within the 1000 to 600000 ms range, so they reach the journal unclamped.
    EXPECT_EQ(journal.timeouts.exitMs, 1000);
    EXPECT_EQ(journal.timeouts.confirmMs, 3000);
    EXPECT_EQ(host.starts, 0);
    // The copy was made in a folder restricted to administrators, and is gone again.
    EXPECT_THAT(restricted, ElementsAre(attemptFolder("elevated")));
    EXPECT_FALSE(fs::exists(attemptFolder("elevated")));
    // Stage and backup were retired; the user's package file is untouched.
    EXPECT_FALSE(fs::exists(attemptFolder("stage")));
    EXPECT_FALSE(fs::exists(attemptFolder("backup")));
    // One entry for the stage and one for the backup.
    EXPECT_EQ(trashCount(), 2u);
    EXPECT_TRUE(fs::exists(f.packageFile()));
    EXPECT_EQ(lines.front(), "elevated helper: installing " + f.request.id + " in " + f.install().string());
    EXPECT_THAT(lines, Contains(HasSubstr("swapping ")));
    EXPECT_EQ(lines.back(), "the new version confirmed the update");
}

TEST_F(ElevatedRunFixture, ExitMarkerRollsBackAndTheConfirmationWinsOverIt) {
    host.onSleep = [&](int sleep) {
        if (sleep == 2)
            marker("exited-", "-1073741819");
    };
    EXPECT_EQ(run(), Outcome::rolledBack);
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    auto journal = f.journal();
    EXPECT_EQ(journal.state, JournalState::rolledBack);
    EXPECT_EQ(journal.outcome, (JournalOutcome{"rolled-back", "exited",
                                               "the new version exited with code -1073741819 before it "
                                               "finished starting"}));
    EXPECT_FALSE(journal.reported);
    EXPECT_EQ(host.starts, 0) << "the waiter starts the previous version, not the administrator run";

    // A fresh install with both markers present before the run starts. The hook set above still
    // writes to f's user folder, so it can't disturb this one.
    ElevatedFixture both;
    settings.installFolder = both.install();
    std::ofstream(both.user() / (std::string("exited-") + ElevatedFixture::kId)) << "1";
    std::ofstream(both.user() / (std::string("confirmed-") + ElevatedFixture::kId)) << "confirmed";
    // The request is passed explicitly because run() without arguments would send f's.
    EXPECT_EQ(run(both.request), Outcome::updated);
    EXPECT_EQ(snapshot(both.install()), both.newVersion);
    EXPECT_EQ(both.journal().state, JournalState::confirmed);

    // A marker that is no regular file is never opened for reading (a FIFO would block the run).
    ElevatedFixture piped;
    settings.installFolder = piped.install();
    ASSERT_EQ(::mkfifo((piped.user() / (std::string("exited-") + ElevatedFixture::kId)).c_str(), 0600), 0);
    // The marker's presence is enough to roll back; its text just supplies the exit code, which is
    // why the code is unknown here.
    EXPECT_EQ(run(piped.request), Outcome::rolledBack);
    EXPECT_EQ(piped.journal().outcome->detail,
              "the new version exited with code unknown before it finished starting");
    EXPECT_EQ(snapshot(piped.install()), piped.oldVersion);
}

TEST_F(ElevatedRunFixture, AnExitWithAnUnreadableJournalIsNoConfirmation) {
    host.onSleep = [&](int sleep) {
        if (sleep == 2) {
            // Cut off in the middle of the JSON, and written in the same sleep as the exit marker,
            // so the run meets both at its next look.
            std::ofstream(f.workspace() / "journal.json") << "{\"id\":";
            marker("exited-", "3");
        }
    };
    EXPECT_EQ(run(), Outcome::rolledBack);
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    // That the journal can be read again shows the rollback replaced the damaged file with a whole
    // one.
    const auto journal = f.journal();
    EXPECT_EQ(journal.state, JournalState::rolledBack);
    EXPECT_EQ(journal.outcome->detail, "the new version exited with code 3 before it finished starting");
}

TEST_F(ElevatedRunFixture, NoWordLeavesItSwappedUntilTheNextInstallSettlesIt) {
    f.request.confirmMs = 0; // waits the clamped 1000 ms
    EXPECT_EQ(run(), Outcome::unconfirmed);
    // The exact sum of the sleeps: a confirmMs of 0 is raised to 1000, and the run stops there
    // without overshooting.
    EXPECT_EQ(host.clock.time_since_epoch(), std::chrono::milliseconds(1000));
    EXPECT_EQ(f.journal().state, JournalState::swapped);
    EXPECT_EQ(lines.back(),
              "no word from the new version yet; its startup() will confirm when it gets there");

    // The same request again, even while swapped.
    EXPECT_EQ(run(), Outcome::nothingToDo);
    EXPECT_EQ(lines.back(), "this request was already handled");

    // A later request first takes the unconfirmed attempt as updated and archives its journal.
    f.description.version = "2.0.0";
    f.writeDescription();
    auto next = f.request;
    // A new id makes this a separate attempt; with the old one it would again be answered as
    // already handled. The version has to rise too, since one that isn't newer than the installed
    // version is refused.
    next.id = "00000000000000e2";
    next.update.version = "3.0.0";
    fs::create_directories(f.root() / "third");
    fillVersion(f.root() / "third", "3.0", "exit");
    auto third = f.description;
    third.version = "3.0.0";
    // The package needs its own description, because an update without swapkeeper.json is refused.
    writeFile(f.root() / "third" / "swapkeeper.json", writeInstallDescription(third));
    f.package(f.root() / "third");
    f.request = next;
    // sign works on f.request, so the new id and version have to be in place first; next then
    // takes the signed result.
    f.sign(f.key);
    next = f.request;
    settings.lockTimeoutMs = 0;
    EXPECT_EQ(run(next), Outcome::unconfirmed);
    EXPECT_EQ(f.journal().id, next.id);
    std::string version;
    std::ifstream(f.install() / "version.txt") >> version;
    EXPECT_EQ(version, "3.0");
    // The user's settings have now come through two updates, although each package was built from
    // a folder of its own.
    EXPECT_EQ(snapshot(f.install())["settings.ini"], f.oldVersion["settings.ini"]);
    std::vector<std::string> archived;
    for (const auto& entry : fs::directory_iterator(f.workspace() / "logs"))
        archived.push_back(entry.path().filename().string());
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_THAT(archived[0], HasSubstr(std::string("-") + ElevatedFixture::kId + "-journal.json"));
    std::ifstream in(f.workspace() / "logs" / archived[0]);
    const auto old = readJournal(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(old);
    // Confirmed although no marker was ever written for it: the later request settled it.
    EXPECT_EQ(old->state, JournalState::confirmed);
    EXPECT_EQ(old->outcome->result, "updated");
    // attemptFolder uses kId, so this is the backup of the first attempt, not that of the one just
    // installed.
    EXPECT_FALSE(fs::exists(attemptFolder("backup")));
}

TEST_F(ElevatedRunFixture, RefusedRequestsChangeNothingAndRecordWhy) {
    TestKeyPair stranger;
    // With the helper named, a package that lacks this file is refused, which the "without the
    // apply tool" case relies on.
    settings.helper = "swapkeeper-apply";
    // The signed package of 2.0.0 with one change to its files.
    const auto repackaged = [&](const std::function<void(const fs::path&)>& edit) {
        const auto folder = f.root() / "repackaged";
        // Each edit starts from a fresh copy; otherwise the file removed by one case would still
        // be missing in the next and change its reason.
        fs::remove_all(folder);
        fs::copy(f.root() / "packaged", folder, fs::copy_options::recursive);
        edit(folder);
        f.package(folder);
        // Signed again after the edit, so the refusal comes from the package's contents and not
        // from its signature or hash.
        f.sign(f.key);
    };
    auto otherApp = f.description;
    otherApp.app = "other";
    // change receives f.request itself, so its edits are what run() sends. detail is the exact
    // reason expected in the journal, and the last log line ends with it.
    struct Case {
        std::string name;
        std::function<void(ElevationRequest&)> change;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"signed by another key", [&](ElevationRequest&) { f.sign(stranger); },
         "the update's signature doesn't verify with any trusted key"},
        {"not newer",
         [&](ElevationRequest& r) {
             // Equal to the installed version, the edge of "not newer". Signing again afterwards
             // lets the request get as far as the version check.
             r.update.version = "1.0.0";
             f.sign(f.key);
         },
         "version 1.0.0 is not newer than the installed 1.0.0"},
        {"platform in another case",
         [&](ElevationRequest& r) {
             r.update.platform = "Linux-x64";
             f.sign(f.key);
         },
         "the package is for Linux-x64, which this install doesn't run"},
        {"over the size limit", [&](ElevationRequest&) { settings.limits.maxPackageBytes = 100; },
         "the package is larger than the limit"},
        {"grown after the client verified it",
         [&](ElevationRequest&) { std::ofstream(f.packageFile(), std::ios::app) << "more"; },
         "the package couldn't be copied for verification: the package is larger than its signed size"},
        {"changed bytes",
         [&](ElevationRequest& r) {
             // Opening for both reading and writing keeps the contents; an output stream alone
             // would truncate the file.
             std::fstream file(f.packageFile(), std::ios::in | std::ios::out | std::ios::binary);
             // One byte in the middle is overwritten, so the size still matches the signed one and
             // the hash has to catch the change.
             file.seekp(static_cast<std::streamoff>(r.update.size / 2));
             file.put('\x5a');
         },
         "the package's SHA-256 doesn't match the signed one"},
        {"a link in place of the package",
         [&](ElevationRequest&) {
             // The link leads to the very same bytes, so the refusal can be due to nothing but the
             // file being a link.
             fs::rename(f.packageFile(), f.root() / "elsewhere.zip");
             fs::create_symlink(f.root() / "elsewhere.zip", f.packageFile());
         },
         "the package couldn't be copied for verification: the package " + f.packageFile().string() +
             " is not a regular file"},
        {"without the program",
         [&](ElevationRequest&) { repackaged([](const fs::path& p) { fs::remove(p / "app"); }); },
         "the update has no app"},
        // What the normal path refuses too, in the same words: the next update would have no
        // install description or no tool to install it with.
        {"without its description",
         [&](ElevationRequest&) { repackaged([](const fs::path& p) { fs::remove(p / "swapkeeper.json"); }); },
         "the update has no swapkeeper.json"},
        {"without the apply tool",
         [&](ElevationRequest&) {
             repackaged([](const fs::path& p) { fs::remove(p / "swapkeeper-apply"); });
         },
         "the update has no swapkeeper-apply"},
        {"with a description of another app",
         [&](ElevationRequest&) {
             repackaged([&](const fs::path& p) {
                 writeFile(p / "swapkeeper.json", writeInstallDescription(otherApp));
             });
         },
         "the update's swapkeeper.json describes other, not fake"},
        {"with a damaged description",
         [&](ElevationRequest&) {
             repackaged([](const fs::path& p) { writeFile(p / "swapkeeper.json", "{\"app\": 5}"); });
         },
         "the update's swapkeeper.json is unusable: swapkeeper.json: not a version 1 install description"},
    };
    const auto pristine = f.request;
    // The good package is kept in memory, because cases append to it, overwrite it, rebuild it or
    // move it away.
    std::ifstream in(f.packageFile(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.request = pristine;
        // Has to be removed before it is written: after the link case, opening this path would
        // write through the link into elsewhere.zip and leave the link in place for the following
        // cases.
        fs::remove(f.packageFile());
        std::ofstream(f.packageFile(), std::ios::binary) << bytes;
        // Undoes the 100-byte limit of an earlier case, which would otherwise refuse the packages
        // after it for their size.
        settings.limits = {};
        c.change(f.request);
        // All cases share one id, so the journal of the previous refusal would make this request
        // count as already handled.
        fs::remove(f.workspace() / "journal.json");
        EXPECT_EQ(run(), Outcome::rolledBack);
        EXPECT_EQ(snapshot(f.install()), f.oldVersion);
        const auto journal = f.journal();
        EXPECT_EQ(journal.state, JournalState::rolledBack);
        EXPECT_EQ(journal.outcome, (JournalOutcome{"rolled-back", "rejected", c.detail}));
        // No moves recorded: the refusal came before the swap touched the install.
        EXPECT_THAT(journal.moves, IsEmpty());
        EXPECT_FALSE(fs::exists(attemptFolder("elevated")));
        EXPECT_FALSE(fs::exists(attemptFolder("stage")));
        EXPECT_EQ(lines.back(), "refusing the update (rejected): " + c.detail);
    }
}

TEST_F(ElevatedRunFixture, RefusesToRunWhereUsersCouldHaveTamperedWithTheInstall) {
    const std::string refusing = "refusing to run elevated: ";
    const std::string changeable =
        " can be changed by users who aren't administrators, so an elevated update won't run there";
    using Fixture = const ElevatedFixture&;
    // The expected line is a function because it contains paths of the fixture that the loop
    // creates for that case.
    struct Case {
        std::string name;
        std::function<void(Fixture)> change;
        std::function<std::string(Fixture)> line;
    };
    const std::vector<Case> cases = {
        {"install changeable by everybody",
         [](Fixture e) { fs::permissions(e.install(), fs::perms::all, fs::perm_options::replace); },
         [&](Fixture e) { return refusing + e.install().string() + changeable; }},
        {"no description", [](Fixture e) { fs::remove(e.install() / "swapkeeper.json"); },
         [&](Fixture e) {
             return refusing + "no swapkeeper.json in the install folder (can't open " +
                    (e.install() / "swapkeeper.json").string() + ": No such file or directory (2))";
         }},
        {"workspace is a file", [](Fixture e) { std::ofstream(e.workspace()) << "x"; },
         [&](Fixture e) { return refusing + e.workspace().string() + " is a link or a file"; }},
        {"workspace is a link",
         [](Fixture e) {
             fs::create_directories(e.root() / "other");
             fs::create_directory_symlink(e.root() / "other", e.workspace());
         },
         [&](Fixture e) { return refusing + e.workspace().string() + " is a link or a file"; }},
        {"workspace changeable by everybody",
         [](Fixture e) {
             fs::create_directories(e.workspace());
             fs::permissions(e.workspace(), fs::perms::all, fs::perm_options::replace);
         },
         [&](Fixture e) {
             return refusing + e.workspace().string() + changeable + "; an administrator can delete " +
                    e.workspace().string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new install for each case, since the changes aren't undone and would pile up.
        ElevatedFixture e;
        settings.installFolder = e.install();
        c.change(e);
        // Unlike a rejected package, which ends as rolledBack with a journal, this leaves neither
        // journal nor lock: the folders are judged before anything is written to them.
        EXPECT_EQ(run(e.request), Outcome::refused);
        EXPECT_EQ(lines.back(), c.line(e));
        EXPECT_FALSE(fs::exists(e.workspace() / "journal.json"));
        EXPECT_FALSE(fs::exists(e.workspace() / "lock"));
        fs::permissions(e.install(), fs::perms::owner_all, fs::perm_options::replace);
    }
    EXPECT_EQ(exitCodeOf(Outcome::refused), 5);
}

TEST_F(ElevatedRunFixture, WaitsForTheAppAndTheInstallsOtherPrograms) {
    f.request.exitMs = 0;
    host.appExits = false;
    EXPECT_EQ(run(), Outcome::appStillRunning);
    EXPECT_EQ(lines.back(), "the app (process 4242) didn't exit");
    f.request.exitMs = 3600000;
    EXPECT_EQ(run(), Outcome::appStillRunning);
    // The two runs asked for 0 and 3600000 ms and were clamped to the ends of the range. The
    // second was not turned away as already handled, because giving up on the app writes no
    // journal.
    EXPECT_THAT(host.waits, ElementsAre(1000, 600000));

    // A program of the workspace (such as this tool's copy) doesn't count; one of the install does.
    host.appExits = true;
    f.request.exitMs = 1000;
    // 77 is listed under both folders and is discounted; 78 is in the install alone and is the one
    // the message names.
    host.running[f.install()] = {77, 78};
    host.running[f.workspace()] = {77};
    // Back to zero, so that the check below measures this run's wait by itself: the 1000 ms of
    // exitMs.
    host.clock = {};
    EXPECT_EQ(run(), Outcome::appStillRunning);
    EXPECT_EQ(lines.back(), "another program from the install folder is still running (process 78)");
    EXPECT_EQ(host.clock.time_since_epoch(), std::chrono::milliseconds(1000));
    EXPECT_FALSE(f.hasJournal());

    // At the second sleep 78 ends and the installation can go ahead; the confirmation follows at
    // the sixth, so one count spans both waits.
    host.onSleep = [&](int sleep) {
        if (sleep == 2)
            host.running[f.install()] = {77};
        if (sleep == 6)
            marker("confirmed-", "confirmed");
    };
    host.sleeps = 0;
    // Without an app to wait for, the other programs of the install still hold the run back.
    EXPECT_EQ(run(f.request, std::nullopt), Outcome::updated);
}

TEST_F(ElevatedRunFixture, HeldLockIsBusy) {
    fs::create_directories(f.workspace());
    // held has to stay in scope until the run is over, since it stands for the other update's hold
    // on the lock.
    auto held = acquireLock(f.workspace() / "lock", 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(run(), Outcome::busy);
    EXPECT_THAT(lines.back(), HasSubstr("another update is in progress ("));
    EXPECT_EQ(exitCodeOf(Outcome::busy), 4);
    EXPECT_FALSE(f.hasJournal());
}

// Fails the moves of one named entry as if another program held it.
struct HoldingFileSystem : LocalFileSystem {
    std::string held;
    Result<Unit> move(const fs::path& a, const fs::path& b) override {
        // Compares the last part of the source path, so a move of "lib" fails wherever it starts
        // from, and other entries move normally. An empty name holds nothing.
        if (!held.empty() && a.filename() == held)
            return fail(ErrorKind::inUse, "held");
        return LocalFileSystem::move(a, b);
    }
};

TEST_F(ElevatedRunFixture, InterruptedAttemptsAreUndoneFirstAndRepairOnlyUndoes) {
    // A swap that stops on a held file is undone at once.
    HoldingFileSystem holding;
    holding.held = "lib";
    // Called directly because run() always passes the plain file system. The empty log function
    // also shows that a run does without one.
    const auto outcome = runElevated(f.request, std::nullopt, holding, host, {}, settings);
    EXPECT_EQ(outcome, Outcome::rolledBack);
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    EXPECT_EQ(f.journal().outcome->reason, "in-use");

    // A journal of another attempt left swapping is rolled back before this request installs.
    fs::remove(f.workspace() / "journal.json");
    // The journal was removed so that the same id can be installed again; nobody confirms it, so
    // it ends swapped with its stage and backup still there.
    f.request.confirmMs = 1000;
    EXPECT_EQ(run(), Outcome::unconfirmed);
    auto stuck = f.journal();
    // Imitates an interruption: the journal says swapping while its moves and the backup are real,
    // so the repair has something to undo.
    stuck.state = JournalState::swapping;
    std::ofstream(f.workspace() / "journal.json") << writeJournal(stuck);
    auto repairRequest = f.request;
    repairRequest.repair = true;
    EXPECT_EQ(run(repairRequest), Outcome::rolledBack);
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    EXPECT_EQ(f.journal().outcome->reason, "interrupted");
    EXPECT_EQ(lines.front(), "elevated helper: repairing " + f.request.id + " in " + f.install().string());

    // Repairing twice does no harm: the first repair left the journal rolled back, and the second
    // stops at that state.
    EXPECT_EQ(run(repairRequest), Outcome::nothingToDo);
    EXPECT_EQ(lines.back(), "nothing to repair: the journal is rolled-back");
    fs::remove(f.workspace() / "journal.json");
    EXPECT_EQ(run(repairRequest), Outcome::nothingToDo);
    EXPECT_EQ(lines.size(), 1u) << "no journal: no line of its own";

    // Another attempt's half-done swap found by a new request.
    EXPECT_EQ(run(), Outcome::unconfirmed);
    stuck = f.journal();
    // With a foreign id the journal no longer matches the request, so the request isn't taken as
    // handled and has to undo the other attempt first.
    stuck.id = "00000000000000f0";
    stuck.state = JournalState::swapping;
    std::ofstream(f.workspace() / "journal.json") << writeJournal(stuck);
    // Stage and backup folders carry their attempt's id, so they are renamed along with the
    // journal; otherwise the rollback would look for them under an id that has no folders.
    fs::rename(attemptFolder("stage"), f.workspace() / "stage" / stuck.id);
    fs::rename(attemptFolder("backup"), f.workspace() / "backup" / stuck.id);
    EXPECT_EQ(run(), Outcome::unconfirmed) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines,
                Contains("rolling back (interrupted): the update was interrupted before it finished and "
                         "has been undone"));
    EXPECT_EQ(f.journal().id, f.request.id);
    // One run did both jobs: it put the old version back and then installed its own package over
    // it.
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
}

TEST(ElevatedRun, ExitCodeTextAndClamp) {
    // The code is an optional minus and the digits after it; what follows is ignored, so "134abc"
    // gives 134 and "1-2" gives 1. No digits at all, or a number as long as 123456789012, gives
    // "unknown", while the lowest 32-bit value still passes.
    const std::vector<std::pair<std::string, std::string>> codes = {
        {"1", "1"},
        {"-2147483648", "-2147483648"},
        {"134abc", "134"},
        {"abc", "unknown"},
        {"-", "unknown"},
        {"", "unknown"},
        {"123456789012", "unknown"},
        {"1-2", "1"},
        {"--1", "unknown"},
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ(exitCodeText(text), code) << text;
    // Zero and negative values rise to 1000, values above 600000 fall to it, and those between
    // stay as they are.
    EXPECT_EQ(clampElevatedTimeout(0), 1000);
    EXPECT_EQ(clampElevatedTimeout(-5), 1000);
    EXPECT_EQ(clampElevatedTimeout(60000), 60000);
    EXPECT_EQ(clampElevatedTimeout(3600000), 600000);
}

} // namespace
} // namespace swapkeeper::test
