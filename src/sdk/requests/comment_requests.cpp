/*
 * Turns plain arguments into Request values for the comment endpoints and returns them by value.
 * Every builder takes the same path: makeRequest gets the verb and a path template, setPathParam
 * fills the one id placeholder, and query pairs or a body follow where the endpoint takes them. No
 * state is kept between calls, so the builders can be used in any order.
 */
#include "sdk/requests/comment_requests.h"

#include "sdk/models/reaction_toggle.h"

namespace sonvela::sdk {

// The three paging values are handed on still wrapped in their optionals, so "not given" stays
// distinct from a value such as 0 or an empty string. The limit is passed on as it is.
Request commentsRequest(const std::string& voxletId, const std::optional<std::string>& cursor,
                        std::optional<std::int64_t> limit, const std::optional<std::string>& sort) {
    Request request = makeRequest("GET", "/voxlets/{voxlet_id}/comments");
    request.setPathParam("{voxlet_id}", voxletId);
    addQuery(request, "cursor", cursor);
    addQuery(request, "limit", limit);
    addQuery(request, "sort", sort);
    return request;
}

Request postCommentRequest(const std::string& voxletId, const models::CreateCommentRequest& body) {
    Request request = makeRequest("POST", "/voxlets/{voxlet_id}/comments");
    request.setPathParam("{voxlet_id}", voxletId);
    setBody(request, body);
    return request;
}

Request commentRequest(const std::string& commentId) {
    Request request = makeRequest("GET", "/comments/{comment_id}");
    request.setPathParam("{comment_id}", commentId);
    return request;
}

// The name is wrapped in a ToggleReactionRequest by position, so this relies on the reaction name
// being that record's first member.
Request commentReactionRequest(const std::string& commentId, const std::string& reactionType) {
    Request request = makeRequest("PUT", "/comments/{comment_id}/reaction");
    request.setPathParam("{comment_id}", commentId);
    setBody(request, models::ToggleReactionRequest{reactionType});
    return request;
}

Request deleteCommentRequest(const std::string& commentId) {
    Request request = makeRequest("DELETE", "/comments/{comment_id}");
    request.setPathParam("{comment_id}", commentId);
    return request;
}

Request commentAudioRequest(const std::string& commentId, const std::optional<std::string>& universal) {
    Request request = makeRequest("GET", "/comments/{comment_id}/audio");
    request.setPathParam("{comment_id}", commentId);
    addQuery(request, "universal", universal);
    return request;
}

} // namespace sonvela::sdk
