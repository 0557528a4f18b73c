/*
 * Defines the JSON conversions of the pin answers and of a profile's pinned voxlets. ProfilePins
 * nests PinnedVoxlet, which has its own small types for bubble, content type, progress and zone.
 * PinLimitRefusal holds success beside error and the counts, so it is not wrapped in
 * sdk::Envelope.
 */
#include "sdk/models/pin.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Each list names members of the struct in the header. A member added there is compared by the
// defaulted operator== at once, but has to be added to the list here as well.
SONVELA_JSON_DEFINE(PinAction, is_pinned, ok)

SONVELA_JSON_DEFINE(PinLimitRefusalError, code, message)

SONVELA_JSON_DEFINE(PinLimitRefusal, can_replace, current_count, error, max_pins, success)

SONVELA_JSON_DEFINE(PinnedVoxletBubble, name, public_id)

SONVELA_JSON_DEFINE(PinnedVoxletContentType, description, key, label)

SONVELA_JSON_DEFINE(PinnedVoxletListenProgress, completed, last_position_seconds)

SONVELA_JSON_DEFINE(PinnedVoxletZone, allowedContentTypes, can_post, description, name, slug)

SONVELA_JSON_DEFINE(PinnedVoxlet, author, bubble, comment_count, comments_closed, comments_closed_at,
                    comments_closed_by, content_type, created_at, description, duration_seconds,
                    has_commented, is_ai, is_bookmarked, is_explicit, is_saved, listen_progress,
                    my_reaction_type_name, public_id, reaction_counts, slug, status, title, updated_at,
                    visibility, zone, is_hidden)

SONVELA_JSON_DEFINE(ProfilePins, is_owner, items, max_pins)

} // namespace sonvela::sdk::models
