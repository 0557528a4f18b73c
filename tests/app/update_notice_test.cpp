/*
 * Drives an update notice with a scripted update service and hand-moved timers, and checks what
 * gets spoken, shown in the status line, asked or launched. The notice acts only through hooks and
 * a port: the hooks record into the fixture, and the port stores the callbacks it is given. A test
 * starts a check, then calls the stored callback to play the service's answer, so each step runs
 * in order on the test's own thread. A callback can be used only after the check or fetch that
 * supplies it. Versions are measured against the installed 0.4.10.
 */
#include "app/update_notice.h"

#include "manual_timers.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace sonvela::app;
using namespace std::chrono_literals;
namespace sk = swapkeeper;

namespace {

// Holds the fake service's switches, counters and callbacks outside the port. The notice owns the
// port, so this state must live apart for a test to read it after the notice is gone.
struct Service {
    bool busy = false;
    int checks = 0;
    int fetches = 0;
    int stops = 0;
    bool refuseFetch = false;
    std::vector<sk::PreparedUpdate> launched;
    std::optional<sk::UpdateError> launchError;
    UpdatePort::CheckDone checkDone;
    UpdatePort::FetchProgress progress;
    UpdatePort::FetchDone fetchDone;
};

// Answers the notice from the shared Service and finishes nothing by itself. Starting a check or
// fetch does not set `busy`; a test that needs a busy service sets the flag.
class FakePort final : public UpdatePort {
public:
    explicit FakePort(Service& s) : m_s(s) {}
    bool busy() const override { return m_s.busy; }
    std::string version() const override { return "0.4.10"; }
    bool check(CheckDone done) override {
        ++m_s.checks;
        m_s.checkDone = std::move(done);
        return true;
    }
    bool fetch(sk::AvailableUpdate, FetchProgress progress, FetchDone done) override {
        // A refusal returns before anything is counted or stored, so the progress and done
        // callbacks keep whatever they held before.
        if (m_s.refuseFetch)
            return false;
        ++m_s.fetches;
        m_s.progress = std::move(progress);
        m_s.fetchDone = std::move(done);
        return true;
    }
    sk::Result<sk::Unit> launch(const sk::PreparedUpdate& update) override {
        // The attempt is recorded before the error is considered, so a failed launch still counts
        // as one entry in `launched`.
        m_s.launched.push_back(update);
        if (m_s.launchError)
            return *m_s.launchError;
        return sk::Unit{};
    }
    void stop() override { ++m_s.stops; }

private:
    Service& m_s;
};

sk::AvailableUpdate offer(std::string version, std::string failure = {}) {
    sk::AvailableUpdate update;
    update.version = std::move(version);
    update.previousFailure = std::move(failure);
    return update;
}

// The leading version is fixed even when `update` carries another one, so a test chooses the
// offered version through `update`.
sk::CheckResult found(sk::AvailableUpdate update) {
    return sk::CheckResult{"0.5.0", std::move(update)};
}

sk::PreparedUpdate prepared(std::string to, bool elevated = false) {
    return sk::PreparedUpdate{"id", "0.4.10", std::move(to), elevated};
}

// Collects each hook's effect in plain fields and answers the notice's questions from flags. The
// defaults describe a member who is in front, declines offers, agrees to restart and has a
// composer that closes.
class UpdateNoticeTest : public ::testing::Test {
protected:
    void make(bool withService = true) {
        UpdateNotice::Hooks hooks;
        // The hooks capture the fixture, not the values, so a test can change `inFront` or an
        // answer after the notice is built and the next call sees it.
        hooks.inFront = [this] { return inFront; };
        hooks.speak = [this](const std::string& text, int mode) { spoken.emplace_back(text, mode); };
        hooks.setStatus = [this](const std::string& text) { status = text; };
        hooks.desktopNotice = [this](const std::string& text) { desktop.push_back(text); };
        // The answer goes back at once, so an accepted offer starts its fetch inside the
        // `checkDone` call that delivered it.
        hooks.showOffer = [this](const sk::AvailableUpdate& update, const std::string& current) {
            offers.push_back(update.version + " over " + current);
            return offerAnswer;
        };
        hooks.hangoutTitle = [this] { return hangout; };
        hooks.ask = [this](const UpdateNotice::Question& q) {
            questions.push_back(q.title + "|" + q.message + "|" + q.yes + "|" + q.no);
            return restartAnswer;
        };
        hooks.closeComposer = [this] {
            ++composerAsked;
            return composerCloses;
        };
        hooks.closeWindow = [this] { ++windowClosed; };
        // Calling this again replaces the notice that SetUp made. A null port stands for a copy
        // with no update service.
        notice = std::make_unique<UpdateNotice>(
            std::move(hooks), withService ? std::make_unique<FakePort>(service) : nullptr, timers.factory());
    }
    void SetUp() override { make(); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& [text, mode] : spoken)
            out.push_back(text);
        return out;
    }
    // Needs at least one spoken text, because `back()` on an empty vector is undefined.
    const std::string& lastSpoken() const { return spoken.back().first; }

    /// A check that offers `update` and the member answers "Update now".
    void downloadOffered(const std::string& version) {
        // This flag stays true after the call, so later offers in the same test are accepted too.
        offerAnswer = true;
        notice->checkForUpdates(true);
        service.checkDone(found(offer(version)));
    }

    // Declared before `timers`, which is built from it, so the clock exists first and is destroyed
    // last.
    sonvela::test::ManualClock clock;
    sonvela::test::ManualTimers timers{clock};
    Service service;
    bool inFront = true;
    bool offerAnswer = false;
    bool restartAnswer = true;
    bool composerCloses = true;
    std::optional<std::string> hangout;
    std::vector<std::pair<std::string, int>> spoken;
    std::string status;
    std::vector<std::string> desktop;
    std::vector<std::string> offers;
    std::vector<std::string> questions;
    int composerAsked = 0;
    int windowClosed = 0;
    // Declared last so that it is destroyed first: its port refers to `service` and its hooks
    // write to the fields above.
    std::unique_ptr<UpdateNotice> notice;
};

TEST_F(UpdateNoticeTest, WithoutAServiceOnlyARequestIsAnswered) {
    make(false);
    notice->start();
    // A day would hold four scheduled checks, at one minute and then 6, 12 and 18 hours later, so
    // silence here covers repeats as well as the first.
    timers.advance(24h);
    EXPECT_TRUE(spoken.empty());
    notice->checkForUpdates(true);
    EXPECT_EQ(texts(),
              std::vector<std::string>{
                  "This copy of Sonvela doesn't update itself. Copies installed from a release do."});
}

TEST_F(UpdateNoticeTest, ChecksAMinuteAfterStartThenEverySixHours) {
    notice->start();
    // Stops one millisecond short of the minute; the next step reaches 60000 ms exactly.
    timers.advance(59999ms);
    EXPECT_EQ(service.checks, 0);
    timers.advance(1ms);
    EXPECT_EQ(service.checks, 1);
    service.checkDone(sk::CheckResult{"0.4.10", std::nullopt});
    timers.advance(6h);
    EXPECT_EQ(service.checks, 2);
    // Twelve hours bring two more checks, from 2 to 4, although the second was never answered. An
    // unanswered check does not hold up the schedule while `busy` is false.
    timers.advance(12h);
    EXPECT_EQ(service.checks, 4);
    EXPECT_TRUE(spoken.empty()); // scheduled checks that find nothing say nothing
    EXPECT_TRUE(status.empty());
}

TEST_F(UpdateNoticeTest, ARequestedCheckSaysWhatItFound) {
    notice->checkForUpdates(true);
    EXPECT_EQ(status, "Checking for updates\xE2\x80\xA6");
    EXPECT_EQ(lastSpoken(), "Checking for updates");
    service.checkDone(sk::CheckResult{"0.4.10", std::nullopt});
    EXPECT_EQ(status, "");
    EXPECT_EQ(lastSpoken(), "You have the latest version, Sonvela 0.4.10.");

    notice->checkForUpdates(true);
    service.checkDone(sk::UpdateError{sk::ErrorKind::network, "no route"});
    EXPECT_EQ(status, "");
    EXPECT_EQ(spoken.back().second, 1); // an error interrupts
    // The error's wording is left open; the test only requires that something is said.
    EXPECT_FALSE(lastSpoken().empty());

    // A scheduled check's error is silent.
    const auto said = spoken.size();
    notice->checkForUpdates(false);
    service.checkDone(sk::UpdateError{sk::ErrorKind::network, "no route"});
    EXPECT_EQ(spoken.size(), said);
}

TEST_F(UpdateNoticeTest, ABusyServiceSpeaksTheCurrentLine) {
    service.busy = true;
    notice->checkForUpdates(true);
    EXPECT_EQ(lastSpoken(), "Already checking for updates");
    EXPECT_EQ(service.checks, 0);
    // Must be cleared before the download is set up, since a busy service gets no check and
    // `checkDone` would have nothing to deliver to.
    service.busy = false;

    downloadOffered("0.5.0");
    service.busy = true;
    service.progress(sk::Progress{0, 30, 100});
    notice->checkForUpdates(true);
    EXPECT_EQ(lastSpoken(), "Downloading Sonvela 0.5.0: 30%");
    const auto said = spoken.size();
    notice->checkForUpdates(false);
    EXPECT_EQ(spoken.size(), said);
}

TEST_F(UpdateNoticeTest, LaterDeclinesTheVersionForTheScheduleButNotForARequest) {
    notice->checkForUpdates(false);
    service.checkDone(found(offer("0.5.0")));
    // `offerAnswer` is still false, so showing the offer also declines it, and the version is
    // remembered.
    EXPECT_EQ(offers, std::vector<std::string>{"0.5.0 over 0.4.10"});
    EXPECT_EQ(notice->declinedVersion(), "0.5.0");
    EXPECT_EQ(status, "Sonvela 0.5.0 is available: Help, Check for updates");

    // Empties the recorded copy, so a status written by the next check would show up.
    status.clear();
    notice->checkForUpdates(false);
    service.checkDone(found(offer("0.5.0")));
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_TRUE(status.empty());

    notice->checkForUpdates(true);
    service.checkDone(found(offer("0.5.0")));
    EXPECT_EQ(offers.size(), 2u);

    // A newer version is offered again by the schedule.
    notice->checkForUpdates(false);
    service.checkDone(found(offer("0.6.0")));
    EXPECT_EQ(offers.size(), 3u);
}

TEST_F(UpdateNoticeTest, AVersionThatFailedHereIsOfferedOnlyOnRequest) {
    notice->checkForUpdates(false);
    service.checkDone(found(offer("0.5.0", "in-use")));
    // A version with an earlier failure is neither shown nor kept as an offer when the schedule
    // finds it.
    EXPECT_TRUE(offers.empty());
    EXPECT_FALSE(notice->offeredUpdate());
    notice->checkForUpdates(true);
    service.checkDone(found(offer("0.5.0", "in-use")));
    EXPECT_EQ(offers.size(), 1u);
}

TEST_F(UpdateNoticeTest, InTheBackgroundOneNoticeThenTheOfferOnReturn) {
    inFront = false;
    // The same version is found twice, yet only one desktop notice may result.
    for (int i = 0; i < 2; ++i) {
        notice->checkForUpdates(false);
        service.checkDone(found(offer("0.5.0")));
    }
    EXPECT_EQ(desktop, std::vector<std::string>{"Sonvela 0.5.0 is available. Switch to Sonvela to update."});
    EXPECT_EQ(status, "Sonvela 0.5.0 is available");
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(notice->pending());

    notice->resumePending(); // still not in front: nothing
    EXPECT_TRUE(offers.empty());
    inFront = true;
    notice->resumePending();
    // The second call finds nothing pending, so the offer is not shown twice.
    notice->resumePending();
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_FALSE(notice->pending());
}

TEST_F(UpdateNoticeTest, DownloadProgressShowsEveryPercentAndSpeaksQuarters) {
    downloadOffered("0.5.0");
    EXPECT_EQ(lastSpoken(), "Downloading Sonvela 0.5.0");
    std::vector<std::string> statuses;
    // Steps of 2 out of 200 give one percent each, so the index equals the percentage: entry 37
    // comes from 74 of 200.
    for (std::uint64_t done = 0; done <= 200; done += 2) {
        service.progress(sk::Progress{0, done, 200});
        statuses.push_back(status);
    }
    EXPECT_EQ(statuses.front(), "Downloading Sonvela 0.5.0: 0%");
    EXPECT_EQ(statuses[37], "Downloading Sonvela 0.5.0: 37%");
    EXPECT_EQ(statuses.back(), "Downloading Sonvela 0.5.0: 100%");
    std::vector<std::string> quarters;
    for (const auto& text : texts())
        if (text.starts_with("Update "))
            quarters.push_back(text);
    // Speech stays silent at 0% and 100%; only the three inner quarters are spoken.
    EXPECT_EQ(quarters, (std::vector<std::string>{"Update 25%", "Update 50%", "Update 75%"}));
    // With 1 in the first field the counts no longer appear as a percentage: 1 of 3 gives the
    // preparing text, not 33%.
    service.progress(sk::Progress{1, 1, 3});
    EXPECT_EQ(status, "Preparing the update\xE2\x80\xA6");
}

TEST_F(UpdateNoticeTest, ADownloadOfUnknownSizeStaysAtZero) {
    downloadOffered("0.5.0");
    const auto said = spoken.size();
    // A total of zero must not be divided by, so 500 of 0 reads as 0%.
    service.progress(sk::Progress{0, 500, 0});
    EXPECT_EQ(status, "Downloading Sonvela 0.5.0: 0%");
    // More than announced reads as whole, not beyond.
    service.progress(sk::Progress{0, 900, 300});
    EXPECT_EQ(status, "Downloading Sonvela 0.5.0: 100%");
    // Going straight from 0% to 100% passes all three quarters and speaks none of them.
    EXPECT_EQ(spoken.size(), said);
}

TEST_F(UpdateNoticeTest, ARefusedFetchSaysAnUpdateIsOnItsWay) {
    service.refuseFetch = true;
    downloadOffered("0.5.0");
    EXPECT_EQ(lastSpoken(), "An update is already on its way");
}

TEST_F(UpdateNoticeTest, AFailedDownloadKeepsTheOffer) {
    downloadOffered("0.5.0");
    service.progress(sk::Progress{0, 10, 100});
    service.fetchDone(sk::UpdateError{sk::ErrorKind::hashMismatch, "bad"});
    EXPECT_EQ(status, "");
    EXPECT_EQ(spoken.back().second, 1);
    // The offer survives the failure, while nothing counts as ready.
    ASSERT_TRUE(notice->offeredUpdate());
    EXPECT_FALSE(notice->readyUpdate());
}

TEST_F(UpdateNoticeTest, AFinishedDownloadInFrontRestartsIntoIt) {
    downloadOffered("0.5.0");
    service.fetchDone(prepared("0.5.0"));
    EXPECT_EQ(composerAsked, 1);
    // Stops the test here on a wrong count, because the next line reads the first element.
    ASSERT_EQ(service.launched.size(), 1u);
    EXPECT_EQ(service.launched[0].to, "0.5.0");
    EXPECT_EQ(lastSpoken(), "Restarting to update");
    EXPECT_EQ(windowClosed, 1);
}

TEST_F(UpdateNoticeTest, AFinishedDownloadInTheBackgroundWaitsForTheWindow) {
    downloadOffered("0.5.0");
    // Set only after the offer was accepted; in the background the offer would have waited and no
    // fetch would have begun.
    inFront = false;
    hangout = "Morning chat";
    restartAnswer = false;
    service.fetchDone(prepared("0.5.0"));
    EXPECT_EQ(status, "Sonvela 0.5.0 is ready");
    EXPECT_EQ(desktop.back(), "Sonvela 0.5.0 is ready. Switch to Sonvela to restart into it.");
    EXPECT_TRUE(questions.empty());

    inFront = true;
    notice->resumePending();
    EXPECT_EQ(questions, std::vector<std::string>{
                             "Update ready|Restarting to update leaves Morning chat.|Restart now|Later"});
    // Answering Later launches nothing but keeps the update ready for the Help command.
    EXPECT_TRUE(service.launched.empty());
    EXPECT_EQ(status, "Sonvela 0.5.0 is ready: Help, Check for updates restarts into it");
    EXPECT_EQ(lastSpoken(), "The update will wait. Help, Check for updates restarts into it.");

    // The Help command asks again and makes no check.
    const int checks = service.checks;
    restartAnswer = true;
    notice->checkForUpdates(true);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(service.checks, checks);
    EXPECT_EQ(windowClosed, 1);
}

TEST_F(UpdateNoticeTest, AComposerThatStaysOpenMakesTheUpdateWait) {
    // The member agrees to restart, but the composer is asked before the launch, and its refusal
    // ends the restart there.
    composerCloses = false;
    downloadOffered("0.5.0");
    service.fetchDone(prepared("0.5.0"));
    EXPECT_EQ(composerAsked, 1);
    EXPECT_TRUE(service.launched.empty());
    EXPECT_EQ(windowClosed, 0);
    EXPECT_EQ(lastSpoken(), "The update will wait. Help, Check for updates restarts into it.");
}

TEST_F(UpdateNoticeTest, AFailedLaunchKeepsEverythingAndTheWindow) {
    service.launchError = sk::UpdateError{sk::ErrorKind::helperMissing, "no tool"};
    // Makes an update ready without a download, so the requested check goes straight to the
    // restart.
    notice->announceReadyUpdate(
        sk::StartupResult{false, false, std::nullopt, prepared("0.5.0"), std::nullopt});
    notice->checkForUpdates(true);
    EXPECT_EQ(service.launched.size(), 1u);
    EXPECT_EQ(windowClosed, 0);
    EXPECT_EQ(spoken.back().second, 1);
    EXPECT_TRUE(notice->readyUpdate());
}

TEST_F(UpdateNoticeTest, AStagedUpdateAtStartShowsTheReadyTextSilently) {
    notice->announceReadyUpdate(
        sk::StartupResult{false, false, std::nullopt, prepared("0.5.0"), std::nullopt});
    EXPECT_EQ(status, "Sonvela 0.5.0 is ready: Help, Check for updates restarts into it");
    // Well past the 1500 ms after which a startup outcome is spoken, so a delayed announcement
    // would have been caught.
    timers.advance(10s);
    EXPECT_TRUE(spoken.empty());
    EXPECT_TRUE(questions.empty());
    // Scheduled checks do nothing more.
    notice->checkForUpdates(false);
    EXPECT_EQ(service.checks, 0);
}

TEST_F(UpdateNoticeTest, TheOutcomeOfTheLastUpdateIsSpoken1500msAfterStart) {
    sk::UpdateOutcome outcome{false, "0.4.9", "0.4.10", "", ""};
    notice->announceReadyUpdate(sk::StartupResult{false, true, outcome, std::nullopt, std::nullopt});
    // The status line shows the outcome at once; only the speech is delayed.
    EXPECT_EQ(status, "Sonvela updated from 0.4.9 to 0.4.10.");
    timers.advance(1499ms);
    EXPECT_TRUE(spoken.empty());
    timers.advance(1ms);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0], (std::pair<std::string, int>{"Sonvela updated from 0.4.9 to 0.4.10.", 0}));
}

TEST_F(UpdateNoticeTest, NoResultReachesTheNoticeAfterItStopped) {
    notice->checkForUpdates(true);
    // Keeps a copy of the callback to call after the notice, and the port it owns, are destroyed.
    auto done = service.checkDone;
    notice.reset();
    EXPECT_EQ(service.stops, 1);
    done(found(offer("0.5.0"))); // must not touch the destroyed notice
    EXPECT_TRUE(offers.empty());
}

} // namespace
