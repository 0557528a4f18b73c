#include "app/update_notice.h"

#include "update/update_service.h"
#include "update/update_texts.h"

#include <fmt/format.h>

#include <algorithm>

namespace sonvela::app {

namespace {

constexpr int kQueue = 0;
constexpr int kInterrupt = 1;

class ServicePort final : public UpdatePort {
public:
    ServicePort(update::UpdateService& service, std::string version)
        : m_service(service), m_version(std::move(version)) {}

    bool busy() const override { return m_service.isBusy(); }
    std::string version() const override { return m_version; }
    bool check(CheckDone done) override { return m_service.check(std::move(done)); }
    bool fetch(swapkeeper::AvailableUpdate update, FetchProgress progress, FetchDone done) override {
        return m_service.fetch(std::move(update), std::move(progress), std::move(done));
    }
    swapkeeper::Result<swapkeeper::Unit> launch(const swapkeeper::PreparedUpdate& update) override {
        return m_service.launch(update);
    }
    void stop() override { m_service.stop(); }

private:
    update::UpdateService& m_service;
    std::string m_version;
};

std::string readyWaitingText(const std::string& version) {
    return "Sonvela " + version + " is ready: Help, Check for updates restarts into it";
}

} // namespace

std::unique_ptr<UpdatePort> updateServicePort(update::UpdateService& service, std::string version) {
    return std::make_unique<ServicePort>(service, std::move(version));
}

UpdateNotice::UpdateNotice(Hooks hooks, std::unique_ptr<UpdatePort> port, const TimerFactory& timers)
    : m_hooks(std::move(hooks)), m_port(std::move(port)) {
    m_updateTimer = timers([this] { onUpdateTimer(); });
    m_announceTimer = timers([this] { speak(m_startupAnnouncement, kQueue); });
}

UpdateNotice::~UpdateNotice() {
    m_replies.drop();
    stop();
}

void UpdateNotice::start() {
    if (m_port)
        m_updateTimer->start(kFirstCheck, false);
}

void UpdateNotice::stop() {
    m_updateTimer->stop();
    m_announceTimer->stop();
    if (m_port)
        m_port->stop();
}

void UpdateNotice::onUpdateTimer() {
    checkForUpdates(false);
    if (!m_updateTimer->running())
        m_updateTimer->start(kCheckEvery, true);
}

bool UpdateNotice::inFront() const {
    return m_hooks.inFront && m_hooks.inFront();
}

void UpdateNotice::speak(const std::string& text, int mode) {
    if (m_hooks.speak)
        m_hooks.speak(text, mode);
}

void UpdateNotice::setStatus(const std::string& text) {
    m_status = text;
    if (m_hooks.setStatus)
        m_hooks.setStatus(text);
}

void UpdateNotice::checkForUpdates(bool userAsked) {
    if (!m_port) {
        if (userAsked)
            speak("This copy of Sonvela doesn't update itself. Copies installed from a release do.", kQueue);
        return;
    }
    if (m_readyUpdate) {
        // No check while an update waits to be installed.
        if (userAsked)
            showUpdateReady();
        return;
    }
    if (m_port->busy()) {
        if (userAsked)
            speak(m_status.empty() ? std::string("Already checking for updates") : m_status, kQueue);
        return;
    }
    if (userAsked) {
        setStatus("Checking for updates\xE2\x80\xA6");
        speak("Checking for updates", kQueue);
    }
    (void)m_port->check(m_replies.wrap([this, userAsked](swapkeeper::Result<swapkeeper::CheckResult> result) {
        onCheckResult(userAsked, std::move(result));
    }));
}

void UpdateNotice::onCheckResult(bool userAsked, swapkeeper::Result<swapkeeper::CheckResult> result) {
    if (userAsked)
        setStatus("");
    if (!result) {
        if (userAsked)
            speak(update::updateErrorText(result.error()), kInterrupt);
        return;
    }
    auto& found = result.value().update;
    if (!found) {
        if (userAsked)
            speak("You have the latest version, Sonvela " + m_port->version() + ".", kQueue);
        return;
    }
    // The schedule leaves alone what the member declined and what failed here before; a request
    // always offers.
    if (!userAsked && (found->version == m_declinedVersion || !found->previousFailure.empty()))
        return;
    m_offeredUpdate = std::move(*found);
    offerUpdate();
}

void UpdateNotice::offerUpdate() {
    if (!m_offeredUpdate)
        return;
    const auto version = m_offeredUpdate->version;
    if (inFront()) {
        m_offerPending = false;
        const bool now =
            m_hooks.showOffer && m_hooks.showOffer(*m_offeredUpdate, m_port ? m_port->version() : "");
        if (now) {
            fetchUpdate();
        } else {
            m_declinedVersion = version;
            setStatus("Sonvela " + version + " is available: Help, Check for updates");
        }
        return;
    }
    if (m_offerPending)
        return; // one notice while the window stays in the background
    m_offerPending = true;
    setStatus("Sonvela " + version + " is available");
    if (m_hooks.desktopNotice)
        m_hooks.desktopNotice("Sonvela " + version + " is available. Switch to Sonvela to update.");
}

void UpdateNotice::fetchUpdate() {
    if (!m_offeredUpdate || !m_port)
        return;
    const auto version = m_offeredUpdate->version;
    m_announcedQuarter = 0;
    const bool accepted = m_port->fetch(
        *m_offeredUpdate,
        m_replies.wrap([this, version](swapkeeper::Progress progress) { onProgress(version, progress); }),
        m_replies.wrap(
            [this](swapkeeper::Result<swapkeeper::PreparedUpdate> result) { onFetched(std::move(result)); }));
    speak(accepted ? "Downloading Sonvela " + version : std::string("An update is already on its way"),
          kQueue);
}

void UpdateNotice::onProgress(const std::string& version, const swapkeeper::Progress& progress) {
    if (progress.stage != 0) {
        setStatus("Preparing the update\xE2\x80\xA6");
        return;
    }
    const std::uint64_t raw = progress.total == 0 ? 0 : progress.done * 100 / progress.total;
    // More received than announced must not read as more than whole.
    const int percent = static_cast<int>(std::min<std::uint64_t>(raw, 100));
    setStatus(fmt::format("Downloading Sonvela {}: {}%", version, percent));
    const int quarter = percent / 25;
    if (quarter > m_announcedQuarter && quarter < 4) {
        m_announcedQuarter = quarter;
        speak("Update " + std::to_string(quarter * 25) + "%", kQueue);
    }
}

void UpdateNotice::onFetched(swapkeeper::Result<swapkeeper::PreparedUpdate> result) {
    if (!result) {
        // The offer stays, so a later check offers the version again.
        setStatus("");
        speak(update::updateErrorText(result.error()), kInterrupt);
        return;
    }
    m_readyUpdate = std::move(result.value());
    const auto version = m_readyUpdate->to;
    setStatus("Sonvela " + version + " is ready");
    if (inFront()) {
        showUpdateReady();
        return;
    }
    m_readyPending = true;
    if (m_hooks.desktopNotice)
        m_hooks.desktopNotice("Sonvela " + version + " is ready. Switch to Sonvela to restart into it.");
}

void UpdateNotice::showUpdateReady() {
    m_readyPending = false;
    if (!m_readyUpdate)
        return;
    const auto version = m_readyUpdate->to;
    if (const auto hangout = m_hooks.hangoutTitle ? m_hooks.hangoutTitle() : std::nullopt) {
        const Question question{"Update ready", "Restarting to update leaves " + *hangout + ".",
                                "Restart now", "Later"};
        if (!m_hooks.ask || !m_hooks.ask(question)) {
            waitForRestart(version);
            return;
        }
    }
    if (m_hooks.closeComposer && !m_hooks.closeComposer()) {
        waitForRestart(version);
        return;
    }
    if (m_readyUpdate->elevated)
        speak("Windows will ask for permission to update.", kQueue);
    if (!m_port)
        return;
    auto launched = m_port->launch(*m_readyUpdate);
    if (!launched) {
        // Everything stays; the Help command asks again.
        speak(update::updateErrorText(launched.error()), kInterrupt);
        return;
    }
    speak("Restarting to update", kQueue);
    if (m_hooks.closeWindow)
        m_hooks.closeWindow();
}

void UpdateNotice::waitForRestart(const std::string& version) {
    setStatus(readyWaitingText(version));
    speak("The update will wait. Help, Check for updates restarts into it.", kQueue);
}

void UpdateNotice::announceReadyUpdate(const swapkeeper::StartupResult& report) {
    if (report.ready) {
        m_readyUpdate = *report.ready;
        setStatus(readyWaitingText(report.ready->to));
    }
    if (report.finished) {
        m_startupAnnouncement = update::updateOutcomeText(*report.finished);
        if (!report.ready)
            setStatus(m_startupAnnouncement);
        m_announceTimer->start(kAnnounceDelay, false);
    }
}

void UpdateNotice::resumePending() {
    if (!inFront())
        return;
    if (m_readyPending)
        showUpdateReady();
    else if (m_offerPending)
        offerUpdate();
}

} // namespace sonvela::app
