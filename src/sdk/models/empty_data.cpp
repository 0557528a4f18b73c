#include "sdk/models/empty_data.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// EmptyData has no keys: it reads nothing from any value and writes an empty object.
void from_json(const nlohmann::json&, EmptyData&) {}
void to_json(nlohmann::json& j, const EmptyData&) {
    j = nlohmann::json::object();
}

SONVELA_JSON_DEFINE(EmptyDataResponse, data, success)

} // namespace sonvela::sdk::models
