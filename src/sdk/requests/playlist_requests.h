#pragma once
// Request builders for adding a voxlet to the member's playlists and for making a playlist.

#include "sdk/models/create_requests.h"
#include "sdk/models/playlist.h"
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

} // namespace sonvela::sdk
