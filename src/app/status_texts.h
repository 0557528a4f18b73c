#pragma once
// The texts of the main window's status line and what a sign-in state change does to the window.
// Free of windows: the frame applies the results.

#include "auth/auth_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::app {

/// What the frame does when the sign-in state changes.
struct SignInEffect {
    std::optional<std::string> status; ///< the new general status, when it changes
    bool announce = false;
    bool signedOutCleanup = false; ///< stop playback, leave the hangout, close the composer, zero counts
    bool signedInSetup = false;    ///< error-report user, counts refresh
    bool rebuildRoots = false;
    /// Said in place of the status when announced; empty: the status itself.
    std::string spoken;
    bool offerSignIn = false; ///< open the sign-in dialog once the change is through
};

/// Said when the service ended a session the member did not sign out of.
inline constexpr const char* kSessionEndedText =
    "Your session ended, so you're signed out; sign in again to go on.";

/// Said when the service refused, at start, the session an earlier run kept.
inline constexpr const char* kStoredSessionEndedText = "Your session has ended; sign in again.";

/// `refused`: the service refused the session, which ended without the member asking.
SignInEffect signInEffect(auth::AuthState previous, auth::AuthState now, const std::string& email,
                          bool refused = false);

/// The live-updates field; `wasConnected` is set on the first connected state and never cleared.
/// States: 0 disconnected, 1 connecting, 2 connected.
std::string liveUpdatesText(int state, bool& wasConnected, bool signedIn);

/// What is said of the live-updates field: its loss once, as it turns "Live updates off" after they
/// were on (the bar alone tells nobody), and their return once after that loss was said.
class LiveUpdatesWords {
public:
    /// The sentence for the field's new text, or nothing.
    std::optional<std::string> onField(const std::string& field);

private:
    bool m_wasOn = false;
    bool m_lossSaid = false;
};

/// The hangout a user is in, as the status line needs it. States: 0 idle, 1 joining, 2 connected,
/// 3 reconnecting.
struct HangoutStatus {
    int state = 0;
    std::string title;
    bool onStage = false;
    bool muted = false;
    bool handRaised = false;
    bool extraSources = false;
};

/// Field 1 of the status line.
std::string hangoutStatusText(const HangoutStatus& status);
/// The Hangouts tab label.
std::string hangoutsTabLabel(const HangoutStatus& status, std::int64_t liveHangouts);

/// Field 0 of the status line: the sign-in state, with a message of the player over it while the
/// player's trouble lasts. A message such as "Couldn't open the audio output" would otherwise stay for
/// the whole run after playback works again.
class GeneralStatus {
public:
    /// The sign-in state's text; it replaces any player message.
    void setSignIn(std::string text);
    /// A message of the player ("Couldn't play this voxlet", "Finished").
    void setPlayerMessage(std::string text);
    /// The player plays again: its message is gone. True when the text changed.
    bool playerPlaying();
    const std::string& text() const { return m_message ? *m_message : m_signIn; }

private:
    std::string m_signIn = "Signed out";
    std::optional<std::string> m_message;
};

/// The status line as one text for a screen reader: the non-empty fields in order, each ended as a
/// sentence so they are not read as one.
std::string statusLineSummary(const std::vector<std::string>& fields);

} // namespace sonvela::app
