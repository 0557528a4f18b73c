#pragma once
// Request builders for a voxlet's comments: the pages, posting, one comment, its reaction, its audio
// and deleting it.

#include "sdk/models/create_requests.h"
#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

/// GET "/voxlets/{voxlet_id}/comments": the pairs cursor, limit and sort, each only when set.
Request commentsRequest(const std::string& voxletId, const std::optional<std::string>& cursor,
                        std::optional<std::int64_t> limit,
                        const std::optional<std::string>& sort = std::nullopt);
/// POST "/voxlets/{voxlet_id}/comments" with the set members of the body.
Request postCommentRequest(const std::string& voxletId, const models::CreateCommentRequest& body);
/// GET "/comments/{comment_id}": one comment, as it stands now.
Request commentRequest(const std::string& commentId);
/// PUT "/comments/{comment_id}/reaction" with {"reaction_type": name}.
Request commentReactionRequest(const std::string& commentId, const std::string& reactionType);
/// DELETE "/comments/{comment_id}".
Request deleteCommentRequest(const std::string& commentId);
/// GET "/comments/{comment_id}/audio": the "universal" pair only when a value is given.
Request commentAudioRequest(const std::string& commentId,
                            const std::optional<std::string>& universal = std::nullopt);

} // namespace sonvela::sdk
