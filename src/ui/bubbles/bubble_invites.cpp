/*
 * Runs a people picker in a modal form dialog and sends one invitation request for each person
 * chosen. Opening the dialog also starts four member-list reads, whose replies mark people in the
 * picker as unavailable. Pressing the affirmative button sends the invitations; their replies
 * share one tally, and the last of them speaks a summary and completes the form. One cancel token
 * covers both kinds of request, and it has to be cancelled while the dialog and picker still
 * exist.
 */
#include "ui/bubbles/bubble_invites.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "sdk/requests/bubble_requests.h"
#include "text/voxlet_text.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/people_picker/people_picker.h"

#include <array>
#include <memory>
#include <utility>

namespace sonvela::ui {

namespace {

struct Exclusion {
    const char* status;
    const char* reason;
};

/// Whom the picker offers no more, fetched in this order; a person named twice keeps the first reason.
constexpr std::array<Exclusion, 4> kMemberExclusions = {{{"active", "already a member"},
                                                         {"muted", "already a member"},
                                                         {"invited", "already invited"},
                                                         {"banned", "banned from this bubble"}}};

/// The tally of one press of "Invite", shared by its replies.
struct Outcome {
    std::int64_t remaining = 0;
    std::vector<std::string> invited;
    std::vector<std::string> failures;
};

} // namespace

InviteDialogHook& inviteDialogHook() {
    static InviteDialogHook hook;
    return hook;
}

void inviteToBubble(wxWindow* parent, app::AppContext& context, sdk::models::Bubble bubble,
                    std::function<void()> done) {
    const std::string name = format::trim(bubble.name);
    CancelToken token;
    // Set only after the dialog exists, because the picker needs the dialog as its parent and the
    // dialog needs its options first. The submit handler captures this variable by reference and
    // so sees the later value.
    PeoplePicker* picker = nullptr;
    kit::FormDialog::Options options;
    options.title = kit::fromUtf8("Invite people to " + name);
    options.affirmativeLabel = "&Invite";
    options.cancelLabel = "Cancel";
    options.busyText = kit::fromUtf8("Inviting…");
    // The dialog is modal: picker and token outlive every press; later replies are dropped by the token.
    options.submit = [&](std::function<void(bool)> complete) {
        const auto chosen = picker->chosen();
        // Without this branch an empty choice would send nothing, and no reply would ever call
        // complete.
        if (chosen.empty()) {
            kit::speak(context, "Choose someone first", a11y::kInterrupt);
            complete(false);
            return;
        }
        auto outcome = std::make_shared<Outcome>();
        // The full count is stored before the first request goes out, so no early reply can bring
        // it to zero while others are still to be sent.
        outcome->remaining = static_cast<std::int64_t>(chosen.size());
        for (const auto& person : chosen) {
            const std::string who = format::displayNameOf(person);
            context.api->call<sdk::models::BubbleOkResponse>(
                sdk::inviteToBubbleRequest(bubble.public_id, person.id), token,
                [&context, outcome, complete, who](Result<sdk::models::BubbleOkResponse> reply) {
                    if (reply.ok())
                        outcome->invited.push_back(who);
                    else
                        outcome->failures.push_back("Couldn't invite " + who + ": " + reply.error().message);
                    // With three people chosen the count goes 3, 2, 1, 0: the first two replies
                    // only record their result, the third goes on to the summary.
                    if (--outcome->remaining > 0)
                        return;
                    const auto summary = inviteSummary(outcome->invited, outcome->failures);
                    kit::speak(context, summary.text, summary.interrupt ? a11y::kInterrupt : a11y::kQueue);
                    // A single success completes the form with true; if every invitation failed it
                    // gets false, just as for an empty choice.
                    complete(!outcome->invited.empty());
                });
        }
    };
    kit::FormDialog dialog(parent, std::move(options));
    picker =
        new PeoplePicker(&dialog, context,
                         {.text = "This bubble is invite only, so this is how people get in. They will be "
                                  "able to read and post once they accept.",
                          .askGroupName = false,
                          .unavailable = {}});
    dialog.body = picker;
    for (const auto& row : kMemberExclusions)
        context.api->call<sdk::models::BubbleMembersResponse>(
            sdk::bubbleMembersRequest(bubble.public_id, row.status), token,
            [picker, reason = std::string(row.reason)](Result<sdk::models::BubbleMembersResponse> reply) {
                if (!reply.ok())
                    return; // those people stay choosable; the service refuses them if invited
                for (const auto& member : reply.value().data.items)
                    picker->markUnavailable(member.profile.id, reason);
            });
    if (auto& hook = inviteDialogHook())
        hook(dialog, *picker);
    const int code = dialog.run();
    // Replies still under way hold the raw picker pointer, which dies with the dialog at the end
    // of this function, so they are cut off first.
    token.cancel();
    if (code == wxID_OK && done)
        done();
}

} // namespace sonvela::ui
