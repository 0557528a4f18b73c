#pragma once
// Request builders of the account settings page and the account actions: the server's setting
// definitions, one setting's new value, the e-mail change, the deletion PIN, the deletion itself and
// the blocked people's pages.

#include "sdk/request.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace sonvela::sdk {

/// How many blocked people one page of GET "/blocks" asks for.
inline constexpr int kBlocksPageSize = 50;

/// GET "/settings/definitions": every setting the service defines.
Request settingDefinitionsRequest();
/// PUT "/settings/{key}" with {"value": value}.
Request updateSettingRequest(const std::string& key, const nlohmann::json& value);
/// PATCH "/account/email" with {"email": address}.
Request changeEmailRequest(const std::string& address);
/// POST "/account/delete-request": the service mails a deletion PIN.
Request deletionPinRequest();
/// DELETE "/account" with {"pin": pin}; the PIN travels only in the body.
Request deleteAccountRequest(const std::string& pin);
/// GET "/blocks" with "limit" 50 and "offset".
Request blocksRequest(int offset);

} // namespace sonvela::sdk
