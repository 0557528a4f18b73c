#pragma once
// What several conversation screens share: starting a direct or group conversation through the
// people picker, the muting items of a menu, and sending a mute change.

#include "core/cancel_token.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class wxMenu;
class wxWindow;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui::conversationActions {

/// The "New conversation" dialog: one person chosen opens the direct conversation, two or more
/// start a named group and open it. `token` is the caller's, for the direct conversation only.
void startConversation(wxWindow* parent, app::AppContext& context, CancelToken token);

/// Appends "&Unmute" when muted, else the "M&ute" submenu; `onChoose` gets the chosen end time
/// (empty to unmute, "always", or a time read from `clock` when the item is chosen).
void appendMuteItems(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose);
void appendMuteItems(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose,
                     const platform::Clock& clock);
/// As appendMuteItems, with the four muting choices in `menu` itself rather than a submenu: for a menu
/// that a "Mute…" button opens.
void appendMuteChoices(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose);

/// Sends the mute change; on success refreshes the counts, says "Muted" or "Unmuted" after the
/// service's answer and passes its end time to `done` (which may be empty).
void mute(app::AppContext& context, CancelToken token, std::int64_t conversationId,
          std::optional<std::string> until, std::function<void(std::optional<std::string>)> done);

} // namespace sonvela::ui::conversationActions
