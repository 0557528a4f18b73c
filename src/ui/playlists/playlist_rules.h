#pragma once
// The playlist screens' rules that need no display: visibility words, row and summary texts, and the
// moves of the playlist page, which go to the service one at a time so the page ends in its order.

#include "sdk/models/playlist.h"
#include "sdk/models/voxlet.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sonvela::ui {

/// One playlist visibility: the value the service knows, its label and what it means.
struct PlaylistVisibility {
    std::string_view value;
    std::string_view label;
    std::string_view description;
};

/// The three visibilities, in the order the form offers them.
inline constexpr std::array<PlaylistVisibility, 3> playlistVisibilities = {{
    {"public", "Public", "Anyone can find and view this playlist."},
    {"unlisted", "Unlisted", "Only people with the link can view it."},
    {"private", "Private", "Only you can see this playlist."},
}};

/// The label of a visibility value; an unknown value is returned as it is.
std::string playlistVisibilityLabel(const std::string& value);
/// The form's choice index of a visibility value: unknown values count as public.
int playlistVisibilityIndex(const std::string& value);
/// "Road trip, 3 voxlets, Unlisted".
std::string playlistRowLabel(const sdk::models::Playlist& playlist);
/// "%zu playlists", or the empty-list sentence of an own or another member's list.
std::string playlistsStatus(std::size_t count, bool mine);
/// The playlist page's summary: name, "By " owner, count and visibility, then the description.
std::string playlistSummary(const sdk::models::PlaylistDetail& detail, std::size_t shownCount);
/// "Delete the playlist "Mix"? The voxlets in it aren't deleted."
std::string deletePlaylistQuestion(const sdk::models::Playlist& playlist);

/// A move that can go to the service: the whole new order and where the moved voxlet lands.
struct MovePlan {
    std::vector<sdk::models::Voxlet> order;
    std::size_t target = 0;
    std::string movedId;
};
/// Moving the voxlet at `row` by `delta`: the plan, or the sentence when it cannot move
/// ("Already first", "Already last").
std::variant<std::string, MovePlan> planMove(const std::vector<sdk::models::Voxlet>& shown, std::size_t row,
                                             int delta);
/// "Moved to position 2 of 3".
std::string movedText(std::size_t target, std::size_t count);

/// The moves and removals asked for on the playlist page, in the order pressed. Only one goes out
/// at a time and the next is planned from the order the service confirmed, so quick presses never
/// race each other and a move's late answer cannot bring back a voxlet taken out after it.
class PlaylistMoves {
public:
    struct Move {
        std::string voxletId;
        int delta = 0;
        bool remove = false; ///< takes the voxlet out instead of moving it
    };
    /// Queues a move of that voxlet.
    void add(std::string voxletId, int delta) { m_waiting.push_back({std::move(voxletId), delta, false}); }
    /// Queues taking that voxlet out.
    void addRemoval(std::string voxletId) { m_waiting.push_back({std::move(voxletId), 0, true}); }
    /// The next edit to send, when none is out; it counts as out until `finished`.
    std::optional<Move> take();
    /// The edit that was out has been answered.
    void finished() { m_out = false; }
    bool busy() const { return m_out; }
    std::size_t waiting() const { return m_waiting.size(); }

private:
    std::deque<Move> m_waiting;
    bool m_out = false;
};

} // namespace sonvela::ui
