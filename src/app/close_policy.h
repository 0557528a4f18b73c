#pragma once
// What closing the main window does, and the words around hiding it. Kept free of windows: the frame
// feeds in the stored choice, the question's answer and whether a notification area exists.

#include "context/prefs.h"

#include <functional>
#include <optional>
#include <string>

namespace sonvela::app {

/// The answer of the close question.
struct CloseAnswer {
    bool keepRunning = false; ///< "Keep running" (true) or "Exit" (false)
    bool dontAskAgain = false;
};

/// What the close handler does with a close event.
enum class CloseStep {
    Cancel,   ///< veto, the window stays
    Hide,     ///< veto, hide to the notification area
    Minimise, ///< veto, minimise: there is no notification area to hide to
    Exit,     ///< let the close go on
};

struct CloseRequest {
    bool canVeto = true;
    bool exiting = false; ///< an exit was asked for: no question, no hiding
    CloseAction stored = CloseAction::Ask;
    bool trayAvailable = false;
};

struct CloseDecision {
    CloseStep step = CloseStep::Exit;
    std::optional<CloseAction> store; ///< the choice to remember ("Don't ask again")
};

/// Decides the close. `ask` runs the question only when the stored choice asks for it; it gives
/// nothing when the user cancelled.
CloseDecision decideClose(const CloseRequest& request,
                          const std::function<std::optional<CloseAnswer>()>& ask);

/// The way back into a hidden window: the show/hide hotkey's text when there is one, else the icon.
/// Without a notification area the window is minimised instead, and the texts say so.
std::string closeQuestionText(const std::string& hotkeyText, bool trayAvailable);
/// Spoken after hiding; `fromClose` when the hide came from closing the window.
std::string hiddenText(bool fromClose, const std::string& hotkeyText, bool trayAvailable);
/// What a hide says: hiddenText, and after a hide from the menu ("Sonvela hidden") the way back too,
/// which the member needs as much as after a close.
std::string hideAnnouncement(bool fromClose, const std::string& hotkeyText, bool trayAvailable);

inline constexpr const char* kCloseTitle = "Close Sonvela";
inline constexpr const char* kCloseDialogFirst = "Close the dialog first";

} // namespace sonvela::app
