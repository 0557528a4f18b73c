/*
 * Defines the JSON conversions for the envelope around one comment.
 */
#include "sdk/models/comment_response.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(CommentSuccessResponse, data, success)

} // namespace sonvela::sdk::models
