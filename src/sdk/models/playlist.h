#pragma once
// Playlists, their items and memberships, and the add and reorder bodies.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One playlist.
struct Playlist {
    std::string created_at;
    std::optional<std::string> description;
    bool is_owner = false;
    std::int64_t item_count = 0;
    std::string name;
    std::string public_id;
    std::string updated_at;
    std::string visibility;
    bool operator==(const Playlist&) const = default;
};
void from_json(const nlohmann::json& j, Playlist& v);
void to_json(nlohmann::json& j, const Playlist& v);

/// The members of Playlist, then whether it holds the voxlet asked about.
struct PlaylistMembership {
    std::string created_at;
    std::optional<std::string> description;
    bool is_owner = false;
    std::int64_t item_count = 0;
    std::string name;
    std::string public_id;
    std::string updated_at;
    std::string visibility;
    bool contains = false;
    bool operator==(const PlaylistMembership&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistMembership& v);
void to_json(nlohmann::json& j, const PlaylistMembership& v);

/// A playlist with its voxlets.
struct PlaylistDetail {
    std::vector<Voxlet> items;
    std::optional<Profile> owner;
    Playlist playlist;
    std::int64_t total = 0;
    bool operator==(const PlaylistDetail&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistDetail& v);
void to_json(nlohmann::json& j, const PlaylistDetail& v);

/// A list of playlists.
struct PlaylistList {
    std::vector<Playlist> items;
    bool operator==(const PlaylistList&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistList& v);
void to_json(nlohmann::json& j, const PlaylistList& v);

/// The member's playlists, each marked for one voxlet.
struct PlaylistMembershipList {
    std::vector<PlaylistMembership> items;
    bool operator==(const PlaylistMembershipList&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistMembershipList& v);
void to_json(nlohmann::json& j, const PlaylistMembershipList& v);

/// The answer to adding or removing one voxlet.
struct PlaylistItemAction {
    std::int64_t item_count = 0;
    bool ok = false;
    bool operator==(const PlaylistItemAction&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistItemAction& v);
void to_json(nlohmann::json& j, const PlaylistItemAction& v);

/// Acknowledgement of a playlist action.
struct PlaylistOk {
    bool ok = false;
    bool operator==(const PlaylistOk&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistOk& v);
void to_json(nlohmann::json& j, const PlaylistOk& v);

/// The body that adds a voxlet to a playlist.
struct AddPlaylistItemRequest {
    std::string voxlet_public_id;
    bool operator==(const AddPlaylistItemRequest&) const = default;
};
void from_json(const nlohmann::json& j, AddPlaylistItemRequest& v);
void to_json(nlohmann::json& j, const AddPlaylistItemRequest& v);

/// The body that sets the order of a playlist.
struct ReorderPlaylistItemsRequest {
    std::vector<std::string> voxlet_public_ids;
    bool operator==(const ReorderPlaylistItemsRequest&) const = default;
};
void from_json(const nlohmann::json& j, ReorderPlaylistItemsRequest& v);
void to_json(nlohmann::json& j, const ReorderPlaylistItemsRequest& v);

/// A number of playlists.
struct PlaylistCount {
    std::int64_t playlist_count = 0;
    bool operator==(const PlaylistCount&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistCount& v);
void to_json(nlohmann::json& j, const PlaylistCount& v);

/// The error of a playlist limit refusal.
struct PlaylistLimitRefusalError {
    std::optional<std::string> code;
    std::string message;
    bool operator==(const PlaylistLimitRefusalError&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistLimitRefusalError& v);
void to_json(nlohmann::json& j, const PlaylistLimitRefusalError& v);

/// The refusal sent when a playlist limit of the plan is reached.
struct PlaylistLimitRefusal {
    std::int64_t current_count = 0;
    PlaylistLimitRefusalError error;
    std::int64_t limit = 0;
    bool success = false;
    bool operator==(const PlaylistLimitRefusal&) const = default;
};
void from_json(const nlohmann::json& j, PlaylistLimitRefusal& v);
void to_json(nlohmann::json& j, const PlaylistLimitRefusal& v);

// Responses: the envelope {"data", "success"} around their payload.
using PlaylistResponse = sdk::Envelope<Playlist>;
using PlaylistListResponse = sdk::Envelope<PlaylistList>;
using PlaylistDetailResponse = sdk::Envelope<PlaylistDetail>;
using PlaylistMembershipListResponse = sdk::Envelope<PlaylistMembershipList>;
using PlaylistItemActionResponse = sdk::Envelope<PlaylistItemAction>;
using PlaylistOkResponse = sdk::Envelope<PlaylistOk>;
using PlaylistCountResponse = sdk::Envelope<PlaylistCount>;

} // namespace sonvela::sdk::models
