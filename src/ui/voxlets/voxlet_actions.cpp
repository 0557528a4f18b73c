#include "ui/voxlets/voxlet_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "app/app_context.h"
#include "auth/auth_manager.h"
#include "build_settings.h"
#include "kit/menus.h"
#include "sdk/models/block_bookmark.h"
#include "sdk/models/reaction_toggle.h"
#include "text/voxlet_text.h"

#include <wx/menu.h>

namespace sonvela::ui::voxletActions {

namespace {

void say(app::AppContext& ctx, const std::string& text, int mode) {
    if (ctx.announcer)
        ctx.announcer->speak(text, mode);
}

// The reply is always taken in, under a token of its own, so that a change the service made still
// reaches the other screens that show the voxlet after the asking screen closed; only the speech and
// the caller's callback depend on the caller's token.
CancelToken deliveryToken() {
    return CancelToken{};
}

} // namespace

bool signedIn(const app::AppContext& ctx) {
    return ctx.auth && ctx.auth->state() == auth::AuthState::SignedIn;
}

sdk::Request toggleReactionRequest(const std::string& publicId, const std::string& reactionName) {
    sdk::Request request = sdk::makeRequest("PUT", "/voxlets/{public_id}/reaction");
    request.setPathParam("{public_id}", publicId);
    sdk::setBody(request, sdk::models::ToggleReactionRequest{reactionName});
    return request;
}

sdk::Request bookmarkRequest(const std::string& publicId) {
    sdk::Request request = sdk::makeRequest("POST", "/voxlets/{public_id}/bookmark");
    request.setPathParam("{public_id}", publicId);
    return request;
}

sdk::Request removeBookmarkRequest(const std::string& publicId) {
    sdk::Request request = sdk::makeRequest("DELETE", "/voxlets/{public_id}/bookmark");
    request.setPathParam("{public_id}", publicId);
    return request;
}

std::string reactionItemText(const sdk::models::ReactionType& type, const sdk::models::Voxlet& voxlet) {
    std::int64_t count = 0;
    if (voxlet.reaction_counts) {
        const auto it = voxlet.reaction_counts->find(type.name);
        if (it != voxlet.reaction_counts->end())
            count = format::roundCount(it->second);
    }
    const bool selected = voxlet.my_reaction_type_name && *voxlet.my_reaction_type_name == type.name;
    return format::reactionLabel(type, count, selected);
}

wxString menuLabel(const std::string& text) {
    wxString label = wxString::FromUTF8(text.data(), text.size());
    label.Replace("&", "&&");
    return label;
}

void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet, CancelToken token,
                     ReactedCallback onReacted) {
    if (!signedIn(ctx) || ctx.reactionTypes.empty())
        return;
    auto* submenu = new wxMenu;
    appendReactions(*submenu, ctx, voxlet, std::move(token), std::move(onReacted), &menu);
    menu.Append(wxID_ANY, "Rea&ct", submenu);
}

void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet, CancelToken token,
                     ReactedCallback onReacted, wxMenu* eventTarget) {
    wxMenu& target = eventTarget ? *eventTarget : menu;
    for (const auto& type : ctx.reactionTypes) {
        wxMenuItem* item = menu.Append(wxID_ANY, menuLabel(reactionItemText(type, voxlet)));
        // Everything the choice needs is copied now: the caller's voxlet may change or go meanwhile.
        target.Bind(
            wxEVT_MENU,
            [&ctx, voxlet, token, onReacted, name = type.name](wxCommandEvent&) {
                react(ctx, voxlet, name, token, onReacted);
            },
            item->GetId());
    }
}

void react(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, const std::string& reactionName,
           CancelToken token, ReactedCallback onReacted) {
    ctx.api->call<sdk::models::ToggleReactionResponse>(
        toggleReactionRequest(voxlet.public_id, reactionName), deliveryToken(),
        [&ctx, voxlet, token,
         onReacted = std::move(onReacted)](Result<sdk::models::ToggleReactionResponse> reply) {
            const bool asked = !token.isCancelled();
            if (!reply.ok()) {
                if (asked)
                    say(ctx, "Couldn't react: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            const auto& outcome = reply.value().data;
            if (asked) {
                say(ctx, outcome.action == "removed" ? "Reaction removed" : "Reacted", a11y::kQueue);
                onReacted(outcome.reaction_type);
            }
            sdk::models::Voxlet changed = voxlet;
            format::applyMyReaction(changed, outcome.reaction_type);
            ctx.voxletChanged.emit(changed);
        });
}

void toggleBookmark(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, CancelToken token,
                    BookmarkCallback done) {
    if (!signedIn(ctx)) {
        say(ctx, "Sign in to bookmark voxlets", a11y::kInterrupt);
        return;
    }
    const bool wanted = !voxlet.is_bookmarked;
    auto request = wanted ? bookmarkRequest(voxlet.public_id) : removeBookmarkRequest(voxlet.public_id);
    ctx.api->call<sdk::models::BookmarkActionResponse>(
        std::move(request), deliveryToken(),
        [&ctx, voxlet, wanted, token,
         done = std::move(done)](Result<sdk::models::BookmarkActionResponse> reply) {
            const bool asked = !token.isCancelled();
            if (!reply.ok()) {
                if (asked)
                    say(ctx, "Couldn't update the bookmark: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            if (asked) {
                say(ctx, wanted ? "Bookmarked" : "Bookmark removed", a11y::kQueue);
                done(wanted);
            }
            sdk::models::Voxlet changed = voxlet;
            changed.is_bookmarked = wanted;
            ctx.voxletChanged.emit(changed);
        });
}

wxString bookmarkLabel(const sdk::models::Voxlet& voxlet) {
    return voxlet.is_bookmarked ? "Remove bookmark" : "Bookmark";
}

std::string shareLink(const std::string& base, const std::string& publicId) {
    return base + "/r/" + publicId;
}

std::string shareLink(const std::string& publicId) {
    return shareLink(build::kLinkBase, publicId);
}

void copyLink(app::AppContext& ctx, const sdk::models::Voxlet& voxlet) {
    const std::string link = shareLink(voxlet.public_id);
    if (kit::copyToClipboard(wxString::FromUTF8(link.data(), link.size())))
        say(ctx, "Link copied", a11y::kQueue);
    else
        say(ctx, "Couldn't use the clipboard", a11y::kInterrupt);
}

} // namespace sonvela::ui::voxletActions
