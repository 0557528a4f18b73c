#pragma once
// The moves and removals of one playlist on their way to the service, one at a time and in the order
// pressed. There is one chain per playlist, on the context's work shelf: Back on the playlist page
// drops none of them (what was asked for still reaches the service, and a failure is still said),
// and a page opened again joins the chain rather than starting a second one beside it.

#include "core/signal.h"
#include "sdk/models/voxlet.h"
#include "ui/playlists/playlist_rules.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class PlaylistEdits : public std::enable_shared_from_this<PlaylistEdits> {
public:
    /// The chain of that playlist, joined when one was started before. It lives on the context's work
    /// shelf, so the context outlives it.
    static std::shared_ptr<PlaylistEdits> of(app::AppContext& context, const std::string& playlistId);

    PlaylistEdits(app::AppContext& context, std::string playlistId);

    /// What the pages of the playlist show of each answer; a page listens while it stands. With no
    /// page listening, an answer only says a failure.
    Signal<const MovePlan&> moved;
    Signal<const std::string&> removed;

    /// The order the service holds, the one each next move is planned from.
    const std::vector<sdk::models::Voxlet>& order() const { return m_order; }
    /// A page's fresh read of the playlist; while edits are on their way the chain keeps its own order,
    /// which their answers bring up to date.
    void setOrder(std::vector<sdk::models::Voxlet> order);

    /// Queues a move or a removal behind those asked for before it and sends the next one.
    void move(std::string voxletId, int delta);
    void remove(std::string voxletId);

    bool busy() const { return m_moves.busy(); }
    bool idle() const { return !m_moves.busy() && m_moves.waiting() == 0; }
    std::size_t waiting() const { return m_moves.waiting(); }

private:
    void next();
    void sendMove(MovePlan plan);
    void sendRemoval(const std::string& voxletId);

    app::AppContext& m_context;
    const std::string m_playlistId;
    std::vector<sdk::models::Voxlet> m_order;
    PlaylistMoves m_moves;
};

} // namespace sonvela::ui
