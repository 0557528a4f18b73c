/*
 * Turns a close event into one step and words the ways back to the window. decideClose works down
 * a fixed priority: a close that must go through, then the stored choice, then the question. The
 * texts share one preference for the way back: the hotkey, then the notification area icon, then
 * the task bar button.
 */
#include "app/close_policy.h"

namespace sonvela::app {

CloseDecision decideClose(const CloseRequest& request,
                          const std::function<std::optional<CloseAnswer>()>& ask) {
    // Comes first, so a forced close is never held up by a stored "tray" or by a question.
    if (!request.canVeto || request.exiting)
        return {CloseStep::Exit, std::nullopt};
    // With a stored choice of Tray but no notification area the step is Minimise, so the window
    // keeps a task bar button.
    const CloseStep keep = request.trayAvailable ? CloseStep::Hide : CloseStep::Minimise;
    switch (request.stored) {
    case CloseAction::Tray:
        return {keep, std::nullopt};
    case CloseAction::Exit:
        return {CloseStep::Exit, std::nullopt};
    case CloseAction::Ask:
        break;
    }
    // A missing `ask` counts as a cancelled question: the window stays.
    const auto answer = ask ? ask() : std::nullopt;
    if (!answer)
        return {CloseStep::Cancel, std::nullopt};
    CloseDecision decision{answer->keepRunning ? keep : CloseStep::Exit, std::nullopt};
    // Tray is stored even when this close only minimises; the next close picks Hide or Minimise
    // afresh.
    if (answer->dontAskAgain)
        decision.store = answer->keepRunning ? CloseAction::Tray : CloseAction::Exit;
    return decision;
}

std::string closeQuestionText(const std::string& hotkeyText, bool trayAvailable) {
    const std::string wayBack = !hotkeyText.empty() ? hotkeyText
                                : trayAvailable     ? "its icon in the notification area"
                                                    : "its button on the task bar";
    return "Keep Sonvela running in the tray when you close its window? A hangout and anything playing keep "
           "going, and " +
           wayBack + " brings it back.";
}

std::string hiddenText(bool fromClose, const std::string& hotkeyText, bool trayAvailable) {
    if (!fromClose)
        return "Sonvela hidden";
    if (!trayAvailable)
        return "Sonvela is still running, minimised. " + (!hotkeyText.empty()
                                                              ? hotkeyText + " brings it back."
                                                              : "Its button on the task bar brings it back.");
    const std::string wayBack = !hotkeyText.empty() ? hotkeyText + " brings it back."
                                                    : "Its icon in the notification area brings it back.";
    return "Sonvela is still running in the tray. " + wayBack;
}

std::string hideAnnouncement(bool fromClose, const std::string& hotkeyText, bool trayAvailable) {
    if (fromClose)
        return hiddenText(true, hotkeyText, trayAvailable);
    const std::string wayBack = !hotkeyText.empty() ? hotkeyText + " brings it back."
                                : trayAvailable     ? "Its icon in the notification area brings it back."
                                                    : "Its button on the task bar brings it back.";
    // The menu form of hiddenText has no full stop, so one is added: "Sonvela hidden" becomes
    // "Sonvela hidden. Its icon in the notification area brings it back."
    return hiddenText(false, hotkeyText, trayAvailable) + ". " + wayBack;
}

} // namespace sonvela::app
