/*
 * Adds the shared voxlet actions to the end of a menu and carries out pinning, deleting and
 * removing; the other items hand over to functions defined elsewhere. voxletMenuItems decides
 * which items appear, and appendMoreActions binds a handler to each. Deleting and removing first
 * ask a question, then share sendDelete, which speaks the outcome, stops playback, announces the
 * removal and finally tells the calling view. The context is held by reference or pointer
 * throughout, so it must outlive both the menu and any request still running.
 */
#include "ui/voxlet_menu.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "playback/playback_controller.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/pin.h"
#include "sdk/requests/voxlet_requests.h"
#include "ui/menus/voxlet_menu_items.h"
#include "ui/report_content.h"
#include "ui/save_audio.h"

#include <wx/menu.h>

namespace sonvela::ui {

namespace {

using sdk::models::Voxlet;

void pin(app::AppContext& context, const std::string& publicId) {
    // Under a token nothing cancels: the outcome is spoken even when the calling view has closed.
    context.api->call<sdk::models::PinActionResponse>(
        sdk::pinVoxletRequest(publicId), CancelToken(),
        [&context](Result<sdk::models::PinActionResponse> reply) {
            // A failure interrupts current speech so it is not missed, while a success waits its
            // turn in the queue. The reply's value is read only after this check, because a failed
            // reply carries an error instead.
            if (!reply.ok()) {
                kit::speak(context, "Couldn't pin: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // The wording follows the state in the reply, so the same request can be spoken as
            // pinned or as unpinned.
            kit::speak(context, pinOutcomeText(reply.value().data.is_pinned), a11y::kQueue);
        });
}

// The caller's token does not cancel the request. It is sent under a fresh token, so a delete
// already under way is still spoken, stops playback and is announced after the view has closed;
// the caller's token decides only whether onDone runs.
void sendDelete(app::AppContext& context, const std::string& publicId, CancelToken token,
                std::function<void(const std::string&)> onDone, std::string successText,
                std::string failurePrefix) {
    context.api->call<sdk::models::DeletedResponse>(
        sdk::deleteVoxletRequest(publicId), CancelToken(),
        [&context, publicId, token, onDone, successText,
         failurePrefix](Result<sdk::models::DeletedResponse> reply) {
            // On failure nothing else happens: playback goes on, no removal is announced and
            // onDone is not called, so the voxlet stays listed.
            if (!reply.ok()) {
                kit::speak(context, failurePrefix + ": " + reply.error().message, a11y::kInterrupt);
                return;
            }
            auto* playback = context.playback;
            // Playback may be absent or idle, so both are tested before the ids are compared. A
            // different voxlet that is playing carries on.
            if (playback && playback->currentVoxlet() && playback->currentVoxlet()->public_id == publicId)
                playback->stop();
            kit::speak(context, successText, a11y::kQueue);
            // Emitted whether or not the calling view is still open, and before onDone, so
            // listeners have already handled the removal when the view's own callback runs.
            context.voxletRemoved.emit(publicId);
            // Calling an empty std::function would throw, and a cancelled token means the caller
            // no longer wants to hear, so both are checked.
            if (onDone && !token.isCancelled())
                onDone(publicId);
        });
}

void confirmDeleteVoxlet(wxWindow* parent, app::AppContext& context, const Voxlet& voxlet, CancelToken token,
                         std::function<void(const std::string&)> onRemoved) {
    // Any answer but "Delete" returns before a request is made.
    if (!kit::askYesNo(parent, {.title = "Delete voxlet",
                                .message = kit::fromUtf8(deleteQuestion(voxlet)),
                                .okLabel = "Delete",
                                .cancelLabel = "Keep",
                                .warning = true}))
        return;
    sendDelete(context, voxlet.public_id, std::move(token), std::move(onRemoved), "Voxlet deleted",
               "Couldn't delete");
}

void confirmRemoveFromBubble(wxWindow* parent, app::AppContext& context, const Voxlet& voxlet,
                             CancelToken token, std::function<void(const std::string&)> onRemoved) {
    if (!kit::askYesNo(parent, {.title = "Remove voxlet",
                                .message = kit::fromUtf8(removeQuestion(voxlet)),
                                .okLabel = "Remove",
                                .cancelLabel = "Keep",
                                .warning = true}))
        return;
    // Sends the same delete request as confirmDeleteVoxlet; only the question and the spoken texts
    // differ.
    sendDelete(context, voxlet.public_id, std::move(token), std::move(onRemoved), "Voxlet removed",
               "Couldn't remove it");
}

} // namespace

void appendMoreActions(wxMenu& menu, wxWindow* parent, app::AppContext& context, const Voxlet& voxlet,
                       CancelToken token, VoxletMenuOptions options) {
    const bool signedIn = kit::signedIn(context);
    // Without an auth manager the id is empty, and an empty id never counts as the author's, so
    // the voxlet is treated as someone else's.
    const std::string me = context.auth ? context.auth->userId() : std::string();
    const auto items = voxletMenuItems(signedIn, me, voxlet, options.bubbleModerator);
    // Leaving before the separator keeps a guest's menu from ending in a bare line.
    if (items.empty())
        return;
    menu.AppendSeparator();
    app::AppContext* ctx = &context;
    // The handlers run later, when options and the caller's voxlet may be gone, so each captures
    // copies of what it needs. The menu order is the order of the list, not of the cases below.
    for (const auto item : items) {
        switch (item) {
        case VoxletMenuItem::AddToPlaylist:
            kit::appendMenuItem(menu, kit::fromUtf8("&Add to playlist…"),
                                [parent, ctx, voxlet, token] { addToPlaylist(parent, *ctx, voxlet, token); });
            break;
        case VoxletMenuItem::Pin:
            // Takes the id alone and no token, since the outcome is spoken regardless of the view.
            kit::appendMenuItem(menu, "P&in to your profile",
                                [ctx, id = voxlet.public_id] { pin(*ctx, id); });
            break;
        case VoxletMenuItem::SaveAudio:
            kit::appendMenuItem(menu, kit::fromUtf8("&Save audio…"), [parent, ctx, voxlet, token] {
                saveAudio(parent, *ctx, token, voxlet.title, sdk::voxletAudioRequest(voxlet.public_id));
            });
            break;
        case VoxletMenuItem::Edit:
            // onEdited is copied out of options by itself, so the handler does not carry the other
            // settings along.
            kit::appendMenuItem(menu, kit::fromUtf8("&Edit…"),
                                [parent, ctx, voxlet, onEdited = options.onEdited] {
                                    editVoxlet(parent, *ctx, voxlet, onEdited);
                                });
            break;
        case VoxletMenuItem::Delete:
            kit::appendMenuItem(menu, kit::fromUtf8("&Delete…"),
                                [parent, ctx, voxlet, token, onRemoved = options.onRemoved] {
                                    confirmDeleteVoxlet(parent, *ctx, voxlet, token, onRemoved);
                                });
            break;
        case VoxletMenuItem::RemoveFromBubble:
            kit::appendMenuItem(menu, kit::fromUtf8("Re&move from bubble…"),
                                [parent, ctx, voxlet, token, onRemoved = options.onRemoved] {
                                    confirmRemoveFromBubble(parent, *ctx, voxlet, token, onRemoved);
                                });
            break;
        case VoxletMenuItem::Report:
            kit::appendMenuItem(menu, kit::fromUtf8("&Report…"), [parent, ctx, voxlet, token] {
                reportContent(parent, *ctx, token, "voxlet", voxlet.public_id, "this voxlet");
            });
            break;
        }
    }
}

} // namespace sonvela::ui
