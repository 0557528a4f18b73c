/*
 * Defines the JSON conversion of the setting types; SettingsBatchUpdateResult relies on that of
 * UserSetting for its list.
 */
#include "sdk/models/settings.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// The default value is raw JSON, and value_type travels beside it as plain text.
SONVELA_JSON_DEFINE(SettingDefinition, default_value, description, enum_labels, enum_options, float_max,
                    float_min, int_max, int_min, key, label, min_settings_version, platforms, value_type)

SONVELA_JSON_DEFINE(UserSetting, description, enum_options, float_max, float_min, int_max, int_min,
                    is_default, key, label, platforms, value, value_type)

SONVELA_JSON_DEFINE(SettingResetResult, key, reset_to_default)

SONVELA_JSON_DEFINE(SettingsBatchUpdateResult, settings, updated)

} // namespace sonvela::sdk::models
