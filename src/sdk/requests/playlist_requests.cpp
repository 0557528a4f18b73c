/*
 * Builds the playlist requests: reading, making, changing and deleting playlists, and adding,
 * removing and reordering their items. Each builder starts from a method and path template, fills
 * the placeholders and, where the call carries data, attaches the body model. Several calls share
 * one path and differ only in method, so the two must be changed together.
 */
#include "sdk/requests/playlist_requests.h"

namespace sonvela::sdk {

Request voxletPlaylistsRequest(const std::string& voxletPublicId) {
    Request request = makeRequest("GET", "/voxlets/{voxlet_public_id}/playlists");
    request.setPathParam("{voxlet_public_id}", voxletPublicId);
    return request;
}

Request addToPlaylistRequest(const std::string& playlistPublicId,
                             const models::AddPlaylistItemRequest& body) {
    // The playlist is named in the path, while the voxlet to add travels in the body.
    Request request = makeRequest("POST", "/playlists/{public_id}/items");
    request.setPathParam("{public_id}", playlistPublicId);
    setBody(request, body);
    return request;
}

// Both ids are plain strings, so swapped arguments still compile; the playlist comes first. The
// braces keep the placeholders apart: "{public_id}" does not occur inside "{voxlet_public_id}".
Request removeFromPlaylistRequest(const std::string& playlistPublicId, const std::string& voxletPublicId) {
    Request request = makeRequest("DELETE", "/playlists/{public_id}/items/{voxlet_public_id}");
    request.setPathParam("{public_id}", playlistPublicId);
    request.setPathParam("{voxlet_public_id}", voxletPublicId);
    return request;
}

Request newPlaylistRequest(const models::CreatePlaylistRequest& body) {
    Request request = makeRequest("POST", "/playlists");
    setBody(request, body);
    return request;
}

// Takes a profile's id, not a playlist's, hence the "{id}" placeholder.
Request profilePlaylistsRequest(const std::string& profileId) {
    Request request = makeRequest("GET", "/profiles/{id}/playlists");
    request.setPathParam("{id}", profileId);
    return request;
}

Request playlistRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/playlists/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request updatePlaylistRequest(const std::string& publicId, const models::UpdatePlaylistRequest& body) {
    Request request = makeRequest("PATCH", "/playlists/{public_id}");
    request.setPathParam("{public_id}", publicId);
    setBody(request, body);
    return request;
}

// Deletes the playlist itself; removeFromPlaylistRequest, whose path goes on to "/items/...",
// drops a single voxlet.
Request deletePlaylistRequest(const std::string& publicId) {
    Request request = makeRequest("DELETE", "/playlists/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request reorderPlaylistRequest(const std::string& publicId, const models::ReorderPlaylistItemsRequest& body) {
    Request request = makeRequest("PATCH", "/playlists/{public_id}/items/reorder");
    request.setPathParam("{public_id}", publicId);
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
