/*
 * Builds the mute items of conversation menus and sends a mute change. The choices come from
 * appendDurations(), which appendMuteItems() hangs in a submenu and appendMuteChoices() puts
 * straight into the given menu; a muted conversation gets the unmute item instead. A choice
 * reaches the caller as an optional end, in the form that mute() takes.
 */
#include "ui/conversation_info/conversation_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/requests/group_requests.h"
#include "ui/conversation_info/mute_choices.h"

#include <wx/menu.h>

namespace sonvela::ui::conversationActions {

void appendMuteItems(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose) {
    appendMuteItems(menu, muted, std::move(onChoose), platform::systemClock());
}

namespace {
void appendDurations(wxMenu& menu, const std::function<void(std::optional<std::string>)>& onChoose,
                     const platform::Clock& clock) {
    // Each item holds its own copy of `onChoose` but only a reference to `clock`, which must
    // therefore live as long as the menu can be used.
    for (const auto& row : muteDurations()) {
        // The end is counted from the choice, not from when the menu opened.
        kit::appendMenuItem(
            menu, kit::fromUtf8(row.label),
            [onChoose, hours = row.hours, &clock] { onChoose(muteEndAt(clock.wallNow(), hours)); }, nullptr);
    }
    kit::appendMenuItem(menu, "Until I turn it back &on", [onChoose] { onChoose(std::string("always")); });
}
} // namespace

void appendMuteItems(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose,
                     const platform::Clock& clock) {
    if (muted) {
        kit::appendMenuItem(menu, "&Unmute", [onChoose] { onChoose(std::nullopt); });
        return;
    }
    auto* sub = new wxMenu; // owned by `menu` once appended
    appendDurations(*sub, onChoose, clock);
    menu.AppendSubMenu(sub, "M&ute");
}

void appendMuteChoices(wxMenu& menu, bool muted, std::function<void(std::optional<std::string>)> onChoose) {
    if (muted) {
        kit::appendMenuItem(menu, "&Unmute", [onChoose] { onChoose(std::nullopt); });
        return;
    }
    appendDurations(menu, onChoose, platform::systemClock());
}

void mute(app::AppContext& context, CancelToken token, std::int64_t conversationId,
          std::optional<std::string> until, std::function<void(std::optional<std::string>)> done) {
    // The answer keeps the address of `context`, not of any page, so the context must outlive the
    // request.
    context.api->call<sdk::models::MuteConversationResponse>(
        sdk::muteConversationRequest(conversationId, until), std::move(token),
        [ctx = &context, done = std::move(done)](Result<sdk::models::MuteConversationResponse> reply) {
            // A failure is spoken and ends here: `done` is not called, so callers must not wait
            // for it.
            if (!reply.ok()) {
                kit::speak(*ctx, "Couldn't change muting: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            ctx->refreshCounts();
            // The end in the answer decides between the two words, not the `until` that was asked
            // for.
            const auto end = reply.value().data.muted_until;
            kit::speak(*ctx, end ? "Muted" : "Unmuted", a11y::kQueue);
            if (done)
                done(end);
        });
}

} // namespace sonvela::ui::conversationActions
