/*
 * Runs the update service against a loopback server that the fixture fills with a manifest and a
 * package, and checks its results, its log lines and its rule of one job at a time. check() and
 * fetch() return at once, saying whether the job was taken; the job then runs on the executor's
 * threads and its callbacks go through the UiQueue. A test must therefore pump that queue with
 * runUntil() before it reads a result. A fetch needs the update that a finished check offered. Two
 * substitutes, a file that can't be written and a transport that throws, bring on the failures the
 * server can't.
 */
#include "update_fixture.h"

#include "update/progress_throttle.h"
#include "update/update_operations.h"
#include "update/update_service.h"

#include "api/http/curl_transport.h"
#include "core/executor.h"
#include "support/log_capture.h"
#include "support/ui_queue.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;

// The public key belongs to the signer that the fixture publishes with, and loopback HTTP is
// allowed because the manifest comes from the fixture's own server. A test that needs something
// else changes a field of the returned copy before it calls create().
update::UpdateServiceConfig configFor(UpdateFixture& fixture) {
    update::UpdateServiceConfig config;
    config.http = std::make_shared<http::CurlTransport>();
    config.manifestUrl = fixture.server.url() + "/update.json";
    config.publicKey = fixture.signer.publicKeyBase64();
    config.allowLoopbackHttp = true;
    config.userWorkspace = fixture.userWorkspace;
    return config;
}

// A ".part" file whose first write finds the disk full.
class FullDiskFile final : public update::DownloadFile {
public:
    explicit FullDiskFile(std::filesystem::path path) : m_path(std::move(path)) {}
    // Fails whatever it is given, so not one byte is stored. The text is repeated word for word in
    // the log that the failure test expects, path included.
    sk::Result<sk::Unit> write(std::span<const std::uint8_t>) override {
        return sk::fail(sk::ErrorKind::diskFull,
                        "can't write " + m_path.generic_string() + ": No space left on device (28)");
    }
    void close() override {}

private:
    std::filesystem::path m_path;
};

update::OpenDownloadFile fullDisk() {
    return [](const std::filesystem::path& path) -> sk::Result<std::unique_ptr<update::DownloadFile>> {
        // Without this empty file, the later check that no partial file is left would pass even if
        // nothing had been deleted.
        std::ofstream(path) << ""; // the file exists, as a real open would leave it
        return std::unique_ptr<update::DownloadFile>(std::make_unique<FullDiskFile>(path));
    };
}

// The service is still created without swapkeeper.json, so callers get an object and no null
// pointer; it then turns down each kind of work by its return value.
TEST(UpdateService, AnInstallWithoutItsDescriptionIsNotAvailable) {
    UpdateFixture fixture;
    LogCapture log;
    std::filesystem::remove(fixture.install / "swapkeeper.json");
    UiQueue ui;
    Executor executor(ui.poster(), 1);
    auto bare = update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->available());
    EXPECT_FALSE(bare->startup().exitNow);
    EXPECT_FALSE(bare->check([](auto) { ADD_FAILURE() << "no check runs"; }));
    EXPECT_FALSE(bare->fetch({}, {}, [](auto) { ADD_FAILURE() << "no fetch runs"; }));
    EXPECT_FALSE(bare->launch({}));
    // One line in all: creating the service and the four refused calls together log nothing more.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[info] update: not a packaged build, so it never updates itself"});
    // A folder of that name counts as present.
    std::filesystem::create_directories(fixture.install / "swapkeeper.json");
    // The first service keeps the answer it was created with as far as this test goes; it is a new
    // one, created after the folder appeared, that is available.
    EXPECT_TRUE(
        update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture))->available());
}

// Brings on four failures in turn, from start-up, download, launch and check, then compares the
// whole log. The first three are warnings, while a failed check is mere information.
TEST(UpdateService, LogsEachFailureAtItsLevelWithTheKindName) {
    UpdateFixture fixture;
    fixture.publishSound();
    LogCapture log;
    UiQueue ui;
    Executor executor(ui.poster(), 2);
    auto config = configFor(fixture);
    // Has to be set before create(), which is handed the configuration.
    config.openDownloadFile = fullDisk();
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, config);
    ASSERT_NE(service, nullptr);

    // A staged attempt that an earlier run of the tool gave up on.
    auto journal = attemptJournal(sk::JournalState::staged);
    // The attempt starts from the running version and leads to a newer one, so start-up still
    // offers it as ready; its lastError is logged but doesn't disqualify it.
    journal.from = "0.4.10";
    journal.to = "0.5.0";
    journal.lastError = "the programs in the install folder didn't exit";
    // Saved through the service's own updater, so that startup() finds it in the workspace it
    // reads.
    ASSERT_TRUE(update::saveWorkspaceJournal(service->updater(), journal));
    auto started = service->startup();
    EXPECT_TRUE(started.ready);

    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    // The order matters: the first operand says that the check succeeded, and value() may be asked
    // for just then.
    ASSERT_TRUE(*checked && checked->value().update);

    std::optional<sk::Result<sk::PreparedUpdate>> prepared;
    ASSERT_TRUE(service->fetch(*checked->value().update, {},
                               [&](sk::Result<sk::PreparedUpdate> result) { prepared = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return prepared.has_value(); }));
    ASSERT_FALSE(*prepared);
    EXPECT_EQ(prepared->error().kind, sk::ErrorKind::diskFull);
    // The partial file is named after the package's SHA-256 in hex, so the test can work out the
    // path from the published entry alone.
    const auto part = sk::downloadsFolder(service->updater().state().layout) /
                      (sk::hexEncode(fixture.entry.sha256) + ".part");
    EXPECT_FALSE(std::filesystem::exists(part)) << "a failed write leaves no partial file";

    // An id that was not staged here. The launch must fail on the id even though both versions
    // look right.
    auto launched = service->launch(sk::PreparedUpdate{"fedcba9876543210", "0.4.10", "0.5.0", false});
    ASSERT_FALSE(launched);

    // Changed on the live service: the next check takes the new address from the updater's
    // options, and the server answers it with a 404.
    service->updater().state().options.manifestUrl = fixture.server.url() + "/missing.json";
    // Cleared first, or runUntil() would return at once on the result of the earlier check.
    checked.reset();
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    service->stop();

    // The lines stand in the order of the steps above. Comparing the full list also shows that the
    // successful check in between logged nothing.
    const std::vector<std::string> expected{
        "[warning] update: the programs in the install folder didn't exit (busy)",
        "[warning] update: download failed: can't write " + part.generic_string() +
            ": No space left on device (28) (disk-full)",
        "[warning] update: launch failed: update fedcba9876543210 is no longer staged (invalid-argument)",
        "[info] update: check failed: the manifest request failed with HTTP 404 (http-status)",
    };
    EXPECT_EQ(log.lines(), expected);
}

// A key that can't be decoded doesn't stop create(). The error is kept until a check has a
// callback to hand it to, and comes out as invalidArgument and not as a failed request, though
// nothing was published.
TEST(UpdateService, AConfigurationErrorReachesTheFirstCheck) {
    UpdateFixture fixture;
    LogCapture log;
    UiQueue ui;
    Executor executor(ui.poster(), 1);
    auto config = configFor(fixture);
    config.publicKey = "not-a-key";
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, config);
    ASSERT_NE(service, nullptr);
    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    ASSERT_FALSE(*checked);
    EXPECT_EQ(checked->error().kind, sk::ErrorKind::invalidArgument);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[info] update: check failed: public key \"not-a-key\" is "
                                       "not 32 bytes of base64 (invalid-argument)"});
}

// Passes exchanges on to curl until told to throw, as a broken layer below the library would.
class BreakingTransport final : public http::HttpTransport {
public:
    // Atomic because the test's thread sets it while perform() runs on a thread of the executor.
    std::atomic<bool> broken{false};
    // Throws where a transport would normally return a failed Result, so the exception has to be
    // caught by whoever runs the job.
    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        if (broken)
            throw std::runtime_error("the transport broke");
        return m_curl.perform(request);
    }

private:
    http::CurlTransport m_curl;
};

// An exception inside a job must end like any other failure: the callback gets an io error made of
// "internal error: " and the exception's text, and the service is free for the next job.
TEST(UpdateService, ACheckOrFetchThatThrowsStillEndsAndFreesTheService) {
    UpdateFixture fixture;
    fixture.publishSound();
    LogCapture log;
    UiQueue ui;
    Executor executor(ui.poster(), 1);
    // Kept under its own type, since config.http sees just the base class and the test has to flip
    // the switch later.
    auto transport = std::make_shared<BreakingTransport>();
    auto config = configFor(fixture);
    config.http = transport;
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, config);
    ASSERT_NE(service, nullptr);
    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    ASSERT_TRUE(*checked && checked->value().update);
    // A copy, because the reset below destroys the check result that holds the update.
    const auto offered = *checked->value().update;

    transport->broken = true;
    checked.reset();
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    ASSERT_FALSE(*checked);
    EXPECT_EQ(checked->error(), sk::fail(sk::ErrorKind::io, "internal error: the transport broke"));
    // If the flag stayed set after the throw, the fetch below would be refused and its callback
    // would not run.
    EXPECT_FALSE(service->isBusy());

    std::optional<sk::Result<sk::PreparedUpdate>> prepared;
    ASSERT_TRUE(service->fetch(
        offered, [](sk::Progress) {},
        [&](sk::Result<sk::PreparedUpdate> result) { prepared = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return prepared.has_value(); }));
    ASSERT_FALSE(*prepared);
    EXPECT_EQ(prepared->error(), sk::fail(sk::ErrorKind::io, "internal error: the transport broke"));
    EXPECT_FALSE(service->isBusy());
    EXPECT_TRUE(log.contains("[info] update: check failed: internal error: the transport broke (io)"));
    EXPECT_TRUE(log.contains("[warning] update: download failed: internal error: the transport broke (io)"));
}

// A server that goes quiet in mid-transfer must not hold up stop(), and after the stop no callback
// may run, not even one already queued.
TEST(UpdateService, StopDuringADownloadEndsItPromptlyAndLeavesNoPart) {
    UpdateFixture fixture;
    // Large enough to stall in the middle.
    fixture.publishLarge(600000);
    // Set after publishing, so that it is a third of the real package: the transfer gets going and
    // then hangs.
    fixture.stallAfter = fixture.packageBytes.size() / 3;
    UiQueue ui;
    Executor executor(ui.poster(), 2);
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture));
    ASSERT_NE(service, nullptr);
    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    ASSERT_TRUE(*checked && checked->value().update);

    int reports = 0;
    bool done = false;
    ASSERT_TRUE(service->fetch(
        *checked->value().update, [&](sk::Progress) { ++reports; },
        [&](sk::Result<sk::PreparedUpdate>) { done = true; }));
    // Wait until the transfer has got as far as the server lets it.
    ASSERT_TRUE(ui.runUntil([&] { return reports > 0; }));
    const auto part = sk::downloadsFolder(service->updater().state().layout) /
                      (sk::hexEncode(fixture.entry.sha256) + ".part");
    // Makes sure there is a file to remove; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(part));

    // The first fetch is still stalled, so this one is turned down by its return value and neither
    // of its callbacks may run.
    EXPECT_FALSE(service->fetch(
        *checked->value().update, [](sk::Progress) { ADD_FAILURE() << "a second fetch reported"; },
        [](sk::Result<sk::PreparedUpdate>) { ADD_FAILURE() << "a second fetch ran"; }));

    const auto before = std::chrono::steady_clock::now();
    service->stop(); // joins the download thread: it must not wait for the stalled server
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // Taken after the stop but before the queue is drained, so a report that was waiting in the
    // queue and still got through would show up as a higher count.
    const int seen = reports;
    ui.drain();
    EXPECT_FALSE(done);
    EXPECT_EQ(reports, seen) << "no progress after the stop";
    // A stopped service goes on calling itself busy, which agrees with its refusing the check
    // below.
    EXPECT_TRUE(service->isBusy());
    EXPECT_FALSE(std::filesystem::exists(part)) << "a stopped download leaves no partial file";
    EXPECT_FALSE(service->check([](sk::Result<sk::CheckResult>) { ADD_FAILURE() << "ran after the stop"; }));
}

TEST(UpdateService, ProgressPassesOncePerWholePercentAndStage) {
    // One report and whether it should pass. The rows go through the same throttle, so each
    // expectation depends on the rows before it.
    struct Step {
        std::int32_t stage;
        std::uint64_t done;
        std::uint64_t total;
        bool passes;
    };
    // Percentages are rounded down: 19 of 1000 is 1 %, the same as 10 of 1000, so it is held back
    // until the stage changes.
    const std::vector<Step> steps{
        {0, 10, 1000, true},   // 1 %
        {0, 15, 1000, false},  // still 1 %
        {0, 19, 1000, false},  // still 1 %
        {1, 19, 1000, true},   // same percent, new stage
        {1, 20, 1000, true},   // 2 %
        {1, 0, 0, true},       // a total of 0 counts as 0 %
        {1, 5, 0, false},      // still 0 %
        {2, 999, 1000, true},  // 99 %
        {2, 1000, 1000, true}, // 100 %
    };
    // Shared by the whole loop, because what is tested is its memory of the last report.
    update::ProgressThrottle throttle;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.stage) + ": " + std::to_string(step.done) + "/" +
                     std::to_string(step.total));
        EXPECT_EQ(throttle.pass(sk::Progress{step.stage, step.done, step.total}), step.passes);
    }
    // Sizes whose product with 100 needs the full 64 bits still give the right percent.
    EXPECT_EQ(
        update::ProgressThrottle::percentOf(sk::Progress{0, 90000000000000000ULL, 180000000000000000ULL}),
        50);
}

// The plain course from check to fetch to a staged attempt, with a second check refused on the
// way.
TEST(UpdateService, ChecksThenFetchesOneJobAtATime) {
    UpdateFixture fixture;
    auto files = fixture.soundPackageFiles("0.5.0");
    files["data.bin"] = std::string(400000, 'y');
    fixture.publish("0.5.0", makeZip(files));
    LogCapture log;
    UiQueue ui;
    Executor executor(ui.poster(), 3);
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture));
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->startup().ready);

    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    // Nothing has pumped the UI queue yet, so the check can't have delivered its result, however
    // quickly the server answered.
    EXPECT_TRUE(service->isBusy());
    EXPECT_FALSE(service->check([](sk::Result<sk::CheckResult>) { ADD_FAILURE() << "a second check ran"; }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    // The message is evaluated only if the assertion fails, so error() isn't called on a good
    // result.
    ASSERT_TRUE(*checked) << checked->error().message;
    ASSERT_TRUE(checked->value().update);
    EXPECT_FALSE(service->isBusy());

    std::vector<sk::Progress> progress;
    std::optional<sk::Result<sk::PreparedUpdate>> prepared;
    ASSERT_TRUE(service->fetch(
        *checked->value().update, [&](sk::Progress p) { progress.push_back(p); },
        [&](sk::Result<sk::PreparedUpdate> result) { prepared = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(*prepared) << prepared->error().message;
    EXPECT_EQ(prepared->value().to, "0.5.0");
    // The library's own lines go to the log with the area's prefix.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[info] update: staged 0.5.0 as attempt " + prepared->value().id});
    ASSERT_FALSE(progress.empty());
    // At most one report per whole percent and stage.
    EXPECT_LE(progress.size(), 303u);
    // Start-up reads the workspace again and finds the attempt that the fetch has just staged,
    // under the same id.
    auto again = service->startup();
    ASSERT_TRUE(again.ready);
    EXPECT_EQ(again.ready->id, prepared->value().id);
    service->stop();
}

} // namespace
} // namespace sonvela::test
