/*
 * Provides the JSON conversions for listen and share reports and their replies.
 */
#include "sdk/models/listen_tracking.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// The session_id is a plain string here but optional in TrackShareRequest, so empty and absent
// differ only there.
SONVELA_JSON_DEFINE(TrackListen, session_id)

SONVELA_JSON_DEFINE(TrackListenRequest, completed, country, duration_seconds, platform, voxlet_id, ref_source)

SONVELA_JSON_DEFINE(TrackListenResponse, data, success)

SONVELA_JSON_DEFINE(TrackShare, ok)

SONVELA_JSON_DEFINE(TrackShareRequest, channel, country, entity_id, entity_type, ip_hash, is_bot, outcome,
                    platform, session_id, t)

SONVELA_JSON_DEFINE(TrackShareResponse, data, success)

} // namespace sonvela::sdk::models
