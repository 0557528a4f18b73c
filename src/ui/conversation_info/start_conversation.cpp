// Starting a conversation: the "New conversation" dialog around the people picker. One person
// opens the direct conversation after the dialog closes; two or more make a group while it waits.

#include "ui/conversation_info/conversation_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/requests/conversation_requests.h"
#include "ui/conversation_info/mute_choices.h"
#include "ui/conversations/conversation_view.h"
#include "ui/navigation.h"
#include "ui/people_picker/people_picker.h"

#include <wx/textctrl.h>

#include <memory>

namespace sonvela::ui::conversationActions {

namespace {

/// What the group start hands back to the opener. Shared, so a reply never holds a reference to a
/// local of a dialog that may have gone.
struct Started {
    // Stays empty unless the service created a group, which is how startConversation tells a group
    // from a single choice once the dialog has closed.
    std::optional<std::int64_t> id;
    std::string title;
};

// Checks the name, sends the request and reports through done exactly once on each path: false for
// a missing name or a failed call, true once the group exists. The picker must outlive the call,
// which dialogToken ensures.
void sendGroup(app::AppContext& context, PeoplePicker& picker, const CancelToken& dialogToken,
               std::shared_ptr<Started> started, std::function<void(bool)> done) {
    const std::string name = picker.groupName();
    if (name.empty()) {
        picker.showRefusal("Name the group first", picker.groupNameBox());
        kit::focusAndSay(context, picker.groupNameBox(), "Name the group first", a11y::kInterrupt);
        return done(false);
    }
    sdk::models::CreateConversationRequest body;
    body.name = name;
    body.type = "group";
    for (const auto& p : picker.chosen())
        body.participant_ids.push_back(p.id);
    context.api->call<sdk::models::CreateConversationResponse>(
        sdk::createConversationRequest(body), dialogToken,
        // The dialog waits for the answer (its token ends the call when it closes), so the picker is there.
        [ctx = &context, shown = &picker, started, name,
         done](Result<sdk::models::CreateConversationResponse> reply) {
            if (!reply.ok()) {
                const std::string text = "Couldn't start the group: " + reply.error().message;
                kit::speak(*ctx, text, a11y::kInterrupt);
                shown->showRefusal(text, nullptr);
                return done(false);
            }
            const auto& data = reply.value().data;
            // Filled in before done(true), because that lets the dialog finish and
            // startConversation then reads both fields.
            started->id = data.conversation.id;
            started->title = name;
            // The three lists are optional in the reply; an absent one counts as 0, just like an
            // empty one.
            const auto size = [](const std::optional<std::vector<std::string>>& ids) {
                return ids ? ids->size() : std::size_t{0};
            };
            // With two ids in added, one in invited and no not_added list, words is "2 added, 1
            // invited" and the member hears "Group started. 2 added, 1 invited". With all three at
            // 0, just "Group started" is said.
            const auto words = addResultText(size(data.added), size(data.invited), size(data.not_added));
            kit::speak(*ctx, words.empty() ? "Group started" : "Group started. " + words, a11y::kQueue);
            done(true);
        });
}

} // namespace

void startConversation(wxWindow* parent, app::AppContext& context, CancelToken token) {
    if (!context.auth || context.auth->state() != auth::AuthState::SignedIn) {
        kit::speak(context, "Sign in to send messages", a11y::kQueue);
        return;
    }
    // Separate from the caller's token, so closing the dialog ends a group request without
    // cancelling what the caller still wants.
    CancelToken dialogToken;
    auto started = std::make_shared<Started>();
    // Declared before the dialog and captured by reference, since the picker needs the dialog as
    // its parent and can't exist yet. It has to be set before run(), when submit may first use it.
    PeoplePicker* picker = nullptr;
    kit::FormDialog dialog(parent,
                           {.title = "New conversation",
                            .affirmativeLabel = "&Start",
                            .cancelLabel = "Cancel",
                            .submit =
                                [&context, &picker, dialogToken, started](std::function<void(bool)> done) {
                                    const auto n = picker->chosen().size();
                                    // An earlier refusal is taken down first, so a second attempt
                                    // doesn't show a message that no longer applies.
                                    picker->clearRefusal();
                                    if (n == 0) {
                                        kit::speak(context, "Choose someone first", a11y::kInterrupt);
                                        picker->showRefusal("Choose someone first", picker->queryBox());
                                        return done(false);
                                    }
                                    if (n == 1)
                                        return done(true); // opened after the dialog closes
                                    sendGroup(context, *picker, dialogToken, started, std::move(done));
                                },
                            .busyText = kit::fromUtf8("Starting…")});
    picker = new PeoplePicker(&dialog, context, {.text = {}, .askGroupName = true, .unavailable = {}});
    dialog.body = picker;
    const int result = dialog.run();
    // Ends a group request that is still open, whose reply would otherwise use the picker after
    // this function returns.
    dialogToken.cancel();
    if (result != wxID_OK)
        return;
    if (started->id) {
        context.refreshCounts();
        openConversation(context, *started->id, kit::fromUtf8(started->title));
    } else if (picker->chosen().size() == 1) {
        // The picker is still there because the dialog is a local that lasts to the end of the
        // function. The caller's token goes along, as dialogToken is already cancelled.
        ConversationView::openDirect(context, picker->chosen().front().id, token);
    }
}

} // namespace sonvela::ui::conversationActions
