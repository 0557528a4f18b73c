/*
 * Builds the requests that read, set, mute and unmute a voxlet's comment subscription. All of them
 * go through subscriptionPath, and the ones that change something then attach a body. The header
 * only forward-declares the body models, so the model includes here supply the full types.
 */
#include "sdk/requests/subscription_requests.h"

#include "sdk/models/comment.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/update_requests.h"

namespace sonvela::sdk {

namespace {

// Fills only "{voxlet_id}", so a template passed in must use that name and not the "{public_id}"
// found in other voxlet paths.
Request subscriptionPath(std::string method, const std::string& pathTemplate, const std::string& voxletId) {
    Request request = makeRequest(std::move(method), pathTemplate);
    request.setPathParam("{voxlet_id}", voxletId);
    return request;
}

} // namespace

Request subscriptionRequest(const std::string& voxletId) {
    return subscriptionPath("GET", "/voxlets/{voxlet_id}/subscription", voxletId);
}

// Uses the same path as subscriptionRequest; POST and the body make it a change instead of a read.
Request subscribeRequest(const std::string& voxletId, const models::CommentSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription", voxletId);
    setBody(request, body);
    return request;
}

Request muteSubscriptionRequest(const std::string& voxletId, const models::MuteSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription/mute", voxletId);
    setBody(request, body);
    return request;
}

Request unmuteSubscriptionRequest(const std::string& voxletId,
                                  const models::UnmuteSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription/unmute", voxletId);
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
