#include "app/status_texts.h"

#include <utility>

namespace sonvela::app {

SignInEffect signInEffect(auth::AuthState previous, auth::AuthState now, const std::string& email,
                          bool refused) {
    using auth::AuthState;
    SignInEffect effect;
    switch (now) {
    case AuthState::SignedOut:
        effect.status = "Signed out";
        if (previous == AuthState::SignedIn) {
            effect.announce = true;
            effect.signedOutCleanup = true;
            effect.rebuildRoots = true;
            // Requests would only go on failing: the member hears why, and the dialog is there.
            if (refused) {
                effect.spoken = kSessionEndedText;
                effect.offerSignIn = true;
            }
        } else if (previous == AuthState::Restoring && refused) {
            // The start-up opens the dialog itself; the member hears why it is there.
            effect.announce = true;
            effect.spoken = kStoredSessionEndedText;
        }
        break;
    case AuthState::Restoring:
        effect.status = "Signing in\xE2\x80\xA6";
        break;
    case AuthState::AwaitingLink:
        break;
    case AuthState::SignedIn:
        effect.status = "Signed in as " + email;
        effect.announce = true;
        effect.signedInSetup = true;
        effect.rebuildRoots = true;
        break;
    }
    return effect;
}

std::string liveUpdatesText(int state, bool& wasConnected, bool signedIn) {
    switch (state) {
    case 2:
        wasConnected = true;
        return "Live updates on";
    case 1:
        return wasConnected ? "Live updates reconnecting\xE2\x80\xA6" : "";
    default:
        return signedIn ? "Live updates off" : "";
    }
}

std::optional<std::string> LiveUpdatesWords::onField(const std::string& field) {
    if (field == "Live updates on") {
        m_wasOn = true;
        if (std::exchange(m_lossSaid, false))
            return field;
    } else if (field == "Live updates off") {
        if (m_wasOn && !m_lossSaid) {
            m_lossSaid = true;
            return field;
        }
    } else if (field.empty()) {
        // Signed out: a later sign-in starts afresh.
        m_wasOn = false;
        m_lossSaid = false;
    }
    return std::nullopt;
}

std::string hangoutStatusText(const HangoutStatus& status) {
    switch (status.state) {
    case 1:
        return "Joining " + status.title + "\xE2\x80\xA6";
    case 2: {
        std::string text = "In " + status.title;
        if (status.onStage)
            text += status.muted ? ", muted" : ", microphone on";
        else if (status.handRaised)
            text += ", hand raised";
        if (status.extraSources)
            text += ", extra sources on";
        return text;
    }
    case 3:
        return "Reconnecting to " + status.title + "\xE2\x80\xA6";
    default:
        return {};
    }
}

std::string hangoutsTabLabel(const HangoutStatus& status, std::int64_t liveHangouts) {
    if (status.state != 0)
        return "Hangout: " + status.title;
    if (liveHangouts <= 0)
        return "Hangouts";
    return "Hangouts (" + std::to_string(liveHangouts) + ")";
}

void GeneralStatus::setSignIn(std::string text) {
    m_signIn = std::move(text);
    m_message.reset();
}

void GeneralStatus::setPlayerMessage(std::string text) {
    m_message = std::move(text);
}

bool GeneralStatus::playerPlaying() {
    if (!m_message)
        return false;
    m_message.reset();
    return true;
}

std::string statusLineSummary(const std::vector<std::string>& fields) {
    std::string summary;
    for (const auto& field : fields) {
        if (field.empty())
            continue;
        if (!summary.empty())
            summary += ' ';
        summary += field;
        // A field that ends in its own stop (a period, an ellipsis, a question) keeps it.
        const char last = field.back();
        const bool ellipsis = field.size() >= 3 && field.compare(field.size() - 3, 3, "\xE2\x80\xA6") == 0;
        if (last != '.' && last != '!' && last != '?' && !ellipsis)
            summary += '.';
    }
    return summary;
}

} // namespace sonvela::app
