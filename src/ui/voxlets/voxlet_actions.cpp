/*
 * Builds the reaction menu items and carries out reacting, bookmarking and link copying for one
 * voxlet. Reacting and bookmarking share a path: the reply goes first to a handler wrapped by the
 * caller's replies, which speaks and calls back, and on success a changed copy of the voxlet is
 * then emitted through ctx.voxletChanged. The voxlet passed in is not modified, so callers update
 * their own copy in the callback. Menu items and pending requests hold the context by reference,
 * so it must outlive them.
 */
#include "ui/voxlets/voxlet_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "build_settings.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/replies.h"
#include "kit/text_helpers.h"
#include "sdk/models/block_bookmark.h"
#include "sdk/models/reaction_toggle.h"
#include "sdk/requests/reaction_requests.h"
#include "text/voxlet_text.h"
#include "ui/menus/menu_label.h"

#include <wx/menu.h>

namespace sonvela::ui::voxletActions {

using kit::signedIn;

namespace {

void say(app::AppContext& ctx, const std::string& text, int mode) {
    kit::speak(ctx, text, mode);
}

} // namespace

std::string reactionItemText(const sdk::models::ReactionType& type, const sdk::models::Voxlet& voxlet) {
    std::int64_t count = 0;
    if (voxlet.reaction_counts) {
        // A type missing from the map counts as 0, just like a voxlet that carries no counts at
        // all.
        const auto it = voxlet.reaction_counts->find(type.name);
        if (it != voxlet.reaction_counts->end())
            count = format::roundCount(it->second);
    }
    const bool selected = voxlet.my_reaction_type_name && *voxlet.my_reaction_type_name == type.name;
    return format::reactionLabel(type, count, selected);
}

wxString menuLabel(const std::string& text) {
    return kit::fromUtf8(ampersandsDoubled(text));
}

void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet,
                     kit::Replies& replies, ReactedCallback onReacted) {
    // Checked before the submenu is allocated, so there is nothing to free and no empty submenu is
    // shown.
    if (!signedIn(ctx) || ctx.reactionTypes.empty())
        return;
    auto* submenu = new wxMenu;
    appendReactions(*submenu, ctx, voxlet, replies, std::move(onReacted), &menu);
    // The parent menu takes ownership of the submenu here, so it must not be deleted separately.
    menu.Append(wxID_ANY, "Rea&ct", submenu);
}

void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet,
                     kit::Replies& replies, ReactedCallback onReacted, wxMenu* eventTarget) {
    wxMenu& target = eventTarget ? *eventTarget : menu;
    for (const auto& type : ctx.reactionTypes) {
        // With wxID_ANY the toolkit picks the id; binding on that id keeps the items apart
        // although they share one target.
        wxMenuItem* item = menu.Append(wxID_ANY, menuLabel(reactionItemText(type, voxlet)));
        // Everything the choice needs is copied now: the caller's voxlet may change or go meanwhile.
        target.Bind(
            wxEVT_MENU,
            [&ctx, &replies, voxlet, onReacted, name = type.name](wxCommandEvent&) {
                // ctx and replies are held by reference, so both must still exist when an item is
                // chosen.
                react(ctx, voxlet, name, replies, onReacted);
            },
            item->GetId());
    }
}

// Makes no sign-in check of its own; that is left to whoever offers the choice.
void react(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, const std::string& reactionName,
           kit::Replies& replies, ReactedCallback onReacted) {
    // Told only while the asking screen lives.
    auto tell = replies.wrap([&ctx, onReacted = std::move(onReacted),
                              reactionName](const Result<sdk::models::ToggleReactionResponse>& reply) {
        if (!reply.ok()) {
            say(ctx, "Couldn't react: " + reply.error().message, a11y::kInterrupt);
            return;
        }
        const auto& outcome = reply.value().data;
        say(ctx, format::reactionOutcomeText(outcome.action, outcome.reaction_type, reactionName),
            a11y::kQueue);
        // Must be callable: an empty std::function would throw here.
        onReacted(outcome.reaction_type);
    });
    // The reply itself is always taken in, under a token of its own, so a change the service made
    // still reaches the other screens that show the voxlet after the asking screen closed.
    ctx.api->call<sdk::models::ToggleReactionResponse>(
        sdk::toggleReactionRequest(voxlet.public_id, reactionName), CancelToken{},
        [&ctx, voxlet, tell](Result<sdk::models::ToggleReactionResponse> reply) mutable {
            // Goes first, so the caller's callback has run before listeners hear of the change.
            // When the asking screen is gone, the steps below still run.
            tell(reply);
            if (!reply.ok())
                return;
            const auto& outcome = reply.value().data;
            // The new reaction is put on a copy of the voxlet as it was when the request was made;
            // its other fields keep the values of that moment.
            sdk::models::Voxlet changed = voxlet;
            format::applyMyReaction(changed, outcome.reaction_type);
            ctx.voxletChanged.emit(changed);
        });
}

void toggleBookmark(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, kit::Replies& replies,
                    BookmarkCallback done) {
    if (!signedIn(ctx)) {
        say(ctx, "Sign in to bookmark voxlets", a11y::kInterrupt);
        return;
    }
    // Fixed once, so the request, the speech, the callback and the emitted copy agree. For a
    // bookmarked voxlet it is false: the removal is sent, "Bookmark removed" is spoken and
    // done(false) runs.
    const bool wanted = !voxlet.is_bookmarked;
    auto request =
        wanted ? sdk::bookmarkRequest(voxlet.public_id) : sdk::removeBookmarkRequest(voxlet.public_id);
    auto tell = replies.wrap(
        [&ctx, wanted, done = std::move(done)](const Result<sdk::models::BookmarkActionResponse>& reply) {
            if (!reply.ok()) {
                say(ctx, "Couldn't update the bookmark: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            say(ctx, wanted ? "Bookmarked" : "Bookmark removed", a11y::kQueue);
            done(wanted);
        });
    // As in react, the request is not tied to the caller's replies: closing the screen silences
    // the speech, but the confirmed state is still emitted.
    ctx.api->call<sdk::models::BookmarkActionResponse>(
        std::move(request), CancelToken{},
        [&ctx, voxlet, wanted, tell](Result<sdk::models::BookmarkActionResponse> reply) mutable {
            tell(reply);
            if (!reply.ok())
                return;
            sdk::models::Voxlet changed = voxlet;
            changed.is_bookmarked = wanted;
            ctx.voxletChanged.emit(changed);
        });
}

wxString bookmarkLabel(const sdk::models::Voxlet& voxlet) {
    return voxlet.is_bookmarked ? "Remove bookmark" : "Bookmark";
}

std::string shareLink(const std::string& base, const std::string& publicId) {
    // Joined without adjusting slashes, so the base must not end in one.
    return base + "/r/" + publicId;
}

std::string shareLink(const std::string& publicId) {
    return shareLink(build::kLinkBase, publicId);
}

void copyLink(app::AppContext& ctx, const sdk::models::Voxlet& voxlet) {
    const std::string link = shareLink(voxlet.public_id);
    if (kit::copyToClipboard(kit::fromUtf8(link)))
        say(ctx, "Link copied", a11y::kQueue);
    else
        say(ctx, "Couldn't use the clipboard", a11y::kInterrupt);
}

} // namespace sonvela::ui::voxletActions
