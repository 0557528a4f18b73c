/*
 * Builds the requests for settings, the account and the blocked list. Callers pass plain values,
 * and the body models are created here. Account deletion takes two calls: deletionPinRequest comes
 * first, because deleteAccountRequest needs the PIN it brings.
 */
#include "sdk/requests/settings_requests.h"

#include "sdk/models/delete_records.h"
#include "sdk/models/update_requests.h"

#include <nlohmann/json.hpp>

namespace sonvela::sdk {

Request settingDefinitionsRequest() {
    return makeRequest("GET", "/settings/definitions");
}

// The key goes into the path and the value into the body, so one builder serves every setting.
Request updateSettingRequest(const std::string& key, const nlohmann::json& value) {
    auto request = makeRequest("PUT", "/settings/{key}");
    request.setPathParam("{key}", key);
    setBody(request, models::UpdateSettingRequest{value});
    return request;
}

Request changeEmailRequest(const std::string& address) {
    auto request = makeRequest("PATCH", "/account/email");
    setBody(request, models::UpdateEmailRequest{address});
    return request;
}

Request deletionPinRequest() {
    return makeRequest("POST", "/account/delete-request");
}

Request deleteAccountRequest(const std::string& pin) {
    auto request = makeRequest("DELETE", "/account");
    setBody(request, models::DeleteAccountRequest{pin});
    return request;
}

Request blocksRequest(int offset) {
    auto request = makeRequest("GET", "/blocks");
    addQuery(request, "limit", kBlocksPageSize);
    // A negative offset becomes 0: -5 asks for the first page, while 100 passes unchanged and, at
    // 50 a page, starts the third.
    addQuery(request, "offset", offset < 0 ? 0 : offset);
    return request;
}

} // namespace sonvela::sdk
