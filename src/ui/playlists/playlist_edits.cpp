/*
 * Sends a playlist's moves and removals one after another, each worked out from the order left by
 * the answer before it. `move` and `remove` queue an edit and call `next`, which drops edits that
 * need no request and sends the first that does. The answer handler frees the queue, updates
 * `m_order` on success, emits the matching signal and calls `next` again, so the chain drives
 * itself until nothing waits.
 */
#include "ui/playlists/playlist_edits.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "sdk/requests/playlist_requests.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace sonvela::ui {

std::shared_ptr<PlaylistEdits> PlaylistEdits::of(app::AppContext& context, const std::string& playlistId) {
    // The chain has to be made as a shared pointer: the answer handlers take `weak_from_this()`,
    // which would be empty for an object held any other way.
    return context.work.take<PlaylistEdits>(
        playlistId, [&] { return std::make_shared<PlaylistEdits>(context, playlistId); });
}

PlaylistEdits::PlaylistEdits(app::AppContext& context, std::string playlistId)
    : m_context(context), m_playlistId(std::move(playlistId)) {}

void PlaylistEdits::setOrder(std::vector<sdk::models::Voxlet> order) {
    // Ignored while an edit is out or waiting, since a list read before those answers could undo
    // what they put into `m_order`.
    if (idle())
        m_order = std::move(order);
}

void PlaylistEdits::move(std::string voxletId, int delta) {
    m_moves.add(std::move(voxletId), delta);
    next();
}

void PlaylistEdits::remove(std::string voxletId) {
    m_moves.addRemoval(std::move(voxletId));
    next();
}

void PlaylistEdits::next() {
    // A move is planned only once the one before it has been answered, from the order then held,
    // so the service and the screen never disagree about where each voxlet stands.
    while (auto edit = m_moves.take()) {
        // Looked up by id at sending time, because earlier answers may have shifted or erased the
        // voxlet since the key was pressed.
        const auto it = std::find_if(m_order.begin(), m_order.end(), [&](const sdk::models::Voxlet& v) {
            return v.public_id == edit->voxletId;
        });
        // The voxlet is no longer in the held order, so there is nothing to ask for. `finished()`
        // closes the edit, as an answer would, and the loop tries the next one.
        if (it == m_order.end()) {
            m_moves.finished();
            continue;
        }
        if (edit->remove) {
            sendRemoval(edit->voxletId);
            return;
        }
        auto plan = planMove(m_order, static_cast<std::size_t>(it - m_order.begin()), edit->delta);
        // The plan is either a sentence saying why there is no move to make or the new order. The
        // sentence is spoken only if a page is listening, and no request goes out.
        if (auto* sentence = std::get_if<std::string>(&plan)) {
            if (moved.size() > 0)
                kit::speak(m_context, *sentence, a11y::kQueue);
            m_moves.finished();
            continue;
        }
        sendMove(std::get<MovePlan>(std::move(plan)));
        return;
    }
}

void PlaylistEdits::sendMove(MovePlan plan) {
    sdk::models::ReorderPlaylistItemsRequest body;
    // The request carries the whole new order, not the step. It is filled before `plan` is moved
    // into the handler below.
    for (const auto& v : plan.order)
        body.voxlet_public_ids.push_back(v.public_id);
    // No page token: the edit and its answer belong to the chain, reached only while the context that
    // holds it stands.
    m_context.api->call<sdk::models::PlaylistOkResponse>(
        sdk::reorderPlaylistRequest(m_playlistId, body), CancelToken(),
        [weak = weak_from_this(), plan = std::move(plan)](Result<sdk::models::PlaylistOkResponse> reply) {
            const auto self = weak.lock();
            if (!self)
                return;
            // The edit is closed whether it succeeded or failed, and before `next()`, so a refused
            // move doesn't hold up those behind it.
            self->m_moves.finished();
            if (!reply.ok()) {
                kit::speak(self->m_context, "Couldn't move it: " + reply.error().message, a11y::kInterrupt);
            } else {
                // The order is replaced before the signal, so a listener that reads `order()` sees
                // the list the plan describes. After a failure the old order stays and the next
                // move is planned from that.
                self->m_order = plan.order;
                self->moved.emit(plan);
            }
            self->next();
        });
}

void PlaylistEdits::sendRemoval(const std::string& voxletId) {
    // The handler copies `voxletId`: the reference points into the edit held by `next()`, which
    // returns before an answer that comes later.
    m_context.api->call<sdk::models::PlaylistItemActionResponse>(
        sdk::removeFromPlaylistRequest(m_playlistId, voxletId), CancelToken(),
        [weak = weak_from_this(), voxletId](Result<sdk::models::PlaylistItemActionResponse> reply) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->m_moves.finished();
            if (!reply.ok()) {
                kit::speak(self->m_context, "Couldn't remove it: " + reply.error().message, a11y::kInterrupt);
            } else {
                std::erase_if(self->m_order,
                              [&](const sdk::models::Voxlet& v) { return v.public_id == voxletId; });
                self->removed.emit(voxletId);
            }
            self->next();
        });
}

} // namespace sonvela::ui
