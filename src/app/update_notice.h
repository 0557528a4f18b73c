#pragma once
// The member's side of self-update in the main window: scheduled and requested checks, the offer,
// the download with its spoken quarters, the restart question, and the outcome of the last update
// at start. Free of windows: the main window fills the hooks and answers the questions.

#include "app/app_timer.h"
#include "kit/replies.h"
#include "update/update_records.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::update {
class UpdateService;
}

namespace sonvela::app {

/// What the main window uses of the update service.
class UpdatePort {
public:
    using CheckDone = std::function<void(swapkeeper::Result<swapkeeper::CheckResult>)>;
    using FetchProgress = std::function<void(swapkeeper::Progress)>;
    using FetchDone = std::function<void(swapkeeper::Result<swapkeeper::PreparedUpdate>)>;

    virtual ~UpdatePort() = default;
    /// A check or a fetch runs.
    virtual bool busy() const = 0;
    /// The running version's text.
    virtual std::string version() const = 0;
    /// False (and `done` dropped) while a job runs.
    virtual bool check(CheckDone done) = 0;
    /// Downloads and prepares; false while a job runs.
    virtual bool fetch(swapkeeper::AvailableUpdate update, FetchProgress progress, FetchDone done) = 0;
    /// Starts the apply tool; on success the caller ends the program.
    virtual swapkeeper::Result<swapkeeper::Unit> launch(const swapkeeper::PreparedUpdate& update) = 0;
    /// Ends running jobs; no result arrives after it.
    virtual void stop() = 0;
};

/// The port over the real service.
std::unique_ptr<UpdatePort> updateServicePort(update::UpdateService& service, std::string version);

/// The update state of one run; none of it is saved. UI thread only.
class UpdateNotice {
public:
    static constexpr std::chrono::milliseconds kFirstCheck{60000};
    static constexpr std::chrono::milliseconds kCheckEvery{21600000};
    static constexpr std::chrono::milliseconds kAnnounceDelay{1500};

    /// A two-button question: the first button says yes.
    struct Question {
        std::string title;
        std::string message;
        std::string yes;
        std::string no;
    };

    /// What the notice needs of the window; every hook may stay empty.
    struct Hooks {
        /// The keyboard focus is in the main window.
        std::function<bool()> inFront;
        /// Speaks; mode 1 interrupts, 0 queues.
        std::function<void(const std::string&, int mode)> speak;
        /// The update field of the status line; empty clears it.
        std::function<void(const std::string&)> setStatus;
        /// A desktop notification (shown only when the member has them on).
        std::function<void(const std::string&)> desktopNotice;
        /// The modal offer: true for "Update now".
        std::function<bool(const swapkeeper::AvailableUpdate&, const std::string& currentVersion)> showOffer;
        /// The hangout's title while one is joined or being joined.
        std::function<std::optional<std::string>()> hangoutTitle;
        /// A modal two-button question; true for the first button.
        std::function<bool(const Question&)> ask;
        /// Asks the compose window to close (with its own questions); true when none stays open.
        std::function<bool()> closeComposer;
        /// Closes the main window for good, which ends the program.
        std::function<void()> closeWindow;
    };

    /// `port` may be null (not a packaged install): then nothing is scheduled.
    UpdateNotice(Hooks hooks, std::unique_ptr<UpdatePort> port, const TimerFactory& timers);
    ~UpdateNotice();
    UpdateNotice(const UpdateNotice&) = delete;
    UpdateNotice& operator=(const UpdateNotice&) = delete;

    /// Starts the schedule: the first check a minute from now, then every six hours.
    void start();
    /// Stops the service's jobs; called before the window's members go.
    void stop();

    /// A check by the schedule (silent unless it offers) or by the member (every outcome is said).
    void checkForUpdates(bool userAsked);
    /// Shows the held offer in front, or notes it with one desktop notice.
    void offerUpdate();
    /// Downloads and prepares the held offer.
    void fetchUpdate();
    /// Asks for the restart into the ready update and starts it.
    void showUpdateReady();
    /// What start-up found: a staged update, the outcome of the last attempt.
    void announceReadyUpdate(const swapkeeper::StartupResult& report);
    /// The window came to the front: the waiting question or offer, ready update first.
    void resumePending();
    bool pending() const { return m_offerPending || m_readyPending; }

    /// The state, for the window and tests.
    const std::optional<swapkeeper::AvailableUpdate>& offeredUpdate() const { return m_offeredUpdate; }
    const std::optional<swapkeeper::PreparedUpdate>& readyUpdate() const { return m_readyUpdate; }
    const std::string& declinedVersion() const { return m_declinedVersion; }
    /// The text of the update field.
    const std::string& status() const { return m_status; }

private:
    void onCheckResult(bool userAsked, swapkeeper::Result<swapkeeper::CheckResult> result);
    void onProgress(const std::string& version, const swapkeeper::Progress& progress);
    void onFetched(swapkeeper::Result<swapkeeper::PreparedUpdate> result);
    void waitForRestart(const std::string& version);
    void onUpdateTimer();
    void setStatus(const std::string& text);
    void speak(const std::string& text, int mode);
    bool inFront() const;

    Hooks m_hooks;
    std::unique_ptr<UpdatePort> m_port;
    std::unique_ptr<Timer> m_updateTimer;
    std::unique_ptr<Timer> m_announceTimer;
    std::optional<swapkeeper::AvailableUpdate> m_offeredUpdate;
    std::string m_declinedVersion;
    bool m_offerPending = false;
    std::optional<swapkeeper::PreparedUpdate> m_readyUpdate;
    bool m_readyPending = false;
    int m_announcedQuarter = 0;
    std::string m_startupAnnouncement;
    std::string m_status;
    kit::Replies m_replies; ///< last member: dropped first, before what the replies use
};

} // namespace sonvela::app
