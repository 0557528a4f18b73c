/*
 * Defines the JSON conversions of playlists, the bodies that change them, the answers and the
 * limit refusal.
 */
#include "sdk/models/playlist.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// PlaylistMembership repeats these eight members as its own fields and adds contains. It neither
// derives from Playlist nor nests it, so a member added here has to be added there too.
SONVELA_JSON_DEFINE(Playlist, created_at, description, is_owner, item_count, name, public_id, updated_at,
                    visibility)

SONVELA_JSON_DEFINE(PlaylistMembership, created_at, description, is_owner, item_count, name, public_id,
                    updated_at, visibility, contains)

SONVELA_JSON_DEFINE(PlaylistDetail, items, owner, playlist, total)

SONVELA_JSON_DEFINE(PlaylistList, items)

SONVELA_JSON_DEFINE(PlaylistMembershipList, items)

SONVELA_JSON_DEFINE(PlaylistItemAction, item_count, ok)

SONVELA_JSON_DEFINE(PlaylistOk, ok)

SONVELA_JSON_DEFINE(AddPlaylistItemRequest, voxlet_public_id)

SONVELA_JSON_DEFINE(ReorderPlaylistItemsRequest, voxlet_public_ids)

SONVELA_JSON_DEFINE(PlaylistCount, playlist_count)

SONVELA_JSON_DEFINE(PlaylistLimitRefusalError, code, message)

SONVELA_JSON_DEFINE(PlaylistLimitRefusal, current_count, error, limit, success)

} // namespace sonvela::sdk::models
