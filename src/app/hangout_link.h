#pragma once
// The program's one hangout session as the main window sees it: the Hangout menu's controls over the
// session, and the stored hangout audio choices, restored at start-up and saved as they change.

#include "app/commands/hangout_controls.h"
#include "core/signal.h"

#include <vector>

namespace sonvela::hangout {
class HangoutSession;
}

namespace sonvela::app {

/// The Hangout menu's view of the session.
class SessionControls final : public HangoutControls {
public:
    explicit SessionControls(hangout::HangoutSession& session) : m_session(session) {}

    int state() const override;
    std::string hangoutId() const override;
    std::string title() const override;
    bool micMuted() const override;
    void setMicMuted(bool muted) override;
    bool handRaised() const override;
    void setHandRaised(bool raised) override;
    bool onStage() const override;
    std::string speakingText() const override;
    bool spatialAudio() const override;
    float volume() const override;
    void applyAudio(bool spatial, float volume) override;
    bool sendExtras() const override;
    void setSendExtras(bool on) override;
    bool isModerator() const override;
    bool canManageRoles() const override;
    void end() override;
    void leave() override;
    void join(const std::string& id, const std::string& title) override;
    void tick() override;

private:
    hangout::HangoutSession& m_session;
};

/// Applies the stored audio choices, per-person volumes, centring, extra sources and microphone
/// gain, in that order, and keeps them stored as the session changes them. Keep the connections.
std::vector<Connection> restoreHangoutAudio(hangout::HangoutSession& session);

} // namespace sonvela::app
