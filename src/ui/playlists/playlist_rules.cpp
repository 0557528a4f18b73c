/*
 * Builds the texts the playlist screens show and works out the edits of the playlist page, without
 * touching any window. The text functions depend on nothing but their arguments and the fixed
 * visibility table. A press becomes an edit in PlaylistMoves, take hands out the front one, and
 * planMove turns a row and a step into a full new order.
 */
#include "ui/playlists/playlist_rules.h"

#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <algorithm>

namespace sonvela::ui {

std::string playlistVisibilityLabel(const std::string& value) {
    for (const auto& row : playlistVisibilities)
        if (row.value == value)
            return std::string(row.label);
    return value;
}

int playlistVisibilityIndex(const std::string& value) {
    for (std::size_t i = 0; i < playlistVisibilities.size(); ++i)
        if (playlistVisibilities[i].value == value)
            return static_cast<int>(i);
    return 0;
}

std::string playlistRowLabel(const sdk::models::Playlist& playlist) {
    return format::trim(playlist.name) + ", " + format::countNoun(playlist.item_count, "voxlet") + ", " +
           playlistVisibilityLabel(playlist.visibility);
}

std::string playlistsStatus(std::size_t count, bool mine) {
    if (count > 0)
        return format::countNoun(static_cast<std::int64_t>(count), "playlist");
    return mine ? "No playlists yet. Use New playlist to make one." : "No playlists";
}

// The count comes from the rows on screen and not from the stored item_count, so it stays right
// after a removal.
std::string playlistSummary(const sdk::models::PlaylistDetail& detail, std::size_t shownCount) {
    std::string text = format::trim(detail.playlist.name);
    if (detail.owner)
        text += "\nBy " + format::displayNameOf(*detail.owner);
    text += "\n" + format::countNoun(static_cast<std::int64_t>(shownCount), "voxlet") + ", " +
            playlistVisibilityLabel(detail.playlist.visibility);
    if (detail.playlist.description) {
        // Trimmed before the test, so a description of nothing but spaces adds no blank lines.
        const std::string description = format::trim(*detail.playlist.description);
        if (!description.empty())
            text += "\n\n" + description;
    }
    return text;
}

std::string deletePlaylistQuestion(const sdk::models::Playlist& playlist) {
    return "Delete the playlist \"" + format::trim(playlist.name) + "\"? The voxlets in it aren't deleted.";
}

std::variant<std::string, MovePlan> planMove(const std::vector<sdk::models::Voxlet>& shown, std::size_t row,
                                             int delta) {
    // Signed arithmetic lets a step above the first row show as negative: row 0 with delta -1
    // gives -1, which an unsigned type would wrap to a huge number.
    const auto target = static_cast<long long>(row) + delta;
    if (row >= shown.size() || target < 0 || target >= static_cast<long long>(shown.size()))
        return std::string(delta < 0 ? "Already first" : "Already last");
    // The plan works on a copy, and movedId is read from the untouched list. The two rows trade
    // places: A, B, C with row 2 and delta -1 has target 1 and becomes A, C, B.
    MovePlan plan{shown, static_cast<std::size_t>(target), shown[row].public_id};
    std::swap(plan.order[row], plan.order[plan.target]);
    return plan;
}

std::string movedText(std::size_t target, std::size_t count) {
    return "Moved to position " + std::to_string(target + 1) + " of " + std::to_string(count);
}

std::optional<PlaylistMoves::Move> PlaylistMoves::take() {
    if (m_out || m_waiting.empty())
        return std::nullopt;
    Move move = std::move(m_waiting.front());
    m_waiting.pop_front();
    // From here take returns nothing until finished is called, however many edits wait.
    m_out = true;
    return move;
}

} // namespace sonvela::ui
