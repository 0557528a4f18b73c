#pragma once
// Request builders for adding a voxlet to the member's playlists and for making a playlist.

#include "sdk/models/create_requests.h"
#include "sdk/models/playlist.h"
#include "sdk/models/update_requests.h"
#include "sdk/request.h"

#include <string>

namespace sonvela::sdk {

/// GET "/voxlets/{voxlet_public_id}/playlists": the member's playlists, each saying whether it holds the
/// voxlet.
Request voxletPlaylistsRequest(const std::string& voxletPublicId);
/// POST "/playlists/{public_id}/items" with {"voxlet_public_id": id}.
Request addToPlaylistRequest(const std::string& playlistPublicId, const models::AddPlaylistItemRequest& body);
/// DELETE "/playlists/{public_id}/items/{voxlet_public_id}".
Request removeFromPlaylistRequest(const std::string& playlistPublicId, const std::string& voxletPublicId);
/// POST "/playlists": name always, description and visibility only when set.
Request newPlaylistRequest(const models::CreatePlaylistRequest& body);
/// GET "/profiles/{id}/playlists": one member's playlists, all in one answer.
Request profilePlaylistsRequest(const std::string& profileId);
/// GET "/playlists/{public_id}": the playlist with its voxlets in order.
Request playlistRequest(const std::string& publicId);
/// PATCH "/playlists/{public_id}".
Request updatePlaylistRequest(const std::string& publicId, const models::UpdatePlaylistRequest& body);
/// DELETE "/playlists/{public_id}".
Request deletePlaylistRequest(const std::string& publicId);
/// PATCH "/playlists/{public_id}/items/reorder" with the whole new order.
Request reorderPlaylistRequest(const std::string& publicId, const models::ReorderPlaylistItemsRequest& body);

} // namespace sonvela::sdk
