#pragma once
// The moves and removals of one playlist on their way to the service, one at a time and in the order
// pressed. The chain owns itself while an edit is out, so Back on the playlist page drops none of
// them: what was asked for still reaches the service, and a failure is still said.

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
    /// The context outlives every screen and every request.
    PlaylistEdits(app::AppContext& context, std::string playlistId);

    /// What the page shows of each answer while it stands; cleared by `detach`.
    struct Screen {
        std::function<void(const MovePlan&)> moved;
        std::function<void(const std::string&)> removed;
    };
    void attach(Screen screen) { m_screen = std::move(screen); }
    /// The page went: later answers only say a failure.
    void detach() { m_screen = {}; }

    /// The order the service holds, the one each next move is planned from.
    const std::vector<sdk::models::Voxlet>& order() const { return m_order; }
    void setOrder(std::vector<sdk::models::Voxlet> order) { m_order = std::move(order); }

    /// Queues a move or a removal behind those asked for before it and sends the next one.
    void move(std::string voxletId, int delta);
    void remove(std::string voxletId);

    bool busy() const { return m_moves.busy(); }
    std::size_t waiting() const { return m_moves.waiting(); }

private:
    void next();
    void sendMove(MovePlan plan);
    void sendRemoval(const std::string& voxletId);

    app::AppContext& m_context;
    const std::string m_playlistId;
    std::vector<sdk::models::Voxlet> m_order;
    PlaylistMoves m_moves;
    Screen m_screen;
};

} // namespace sonvela::ui
