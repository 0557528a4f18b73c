/*
 * Gives the media token request, the issued token and its ICE servers their JSON conversion.
 */
#include "sdk/models/room_token.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(IssueTokenRequest, ttl_seconds)

SONVELA_JSON_DEFINE(IceServer, credential, urls, username)

SONVELA_JSON_DEFINE(IssuedToken, ice_servers, token, ws_url)

} // namespace sonvela::sdk::models
