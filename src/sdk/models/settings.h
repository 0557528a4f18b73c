/*
 * Models settings whose value type is known only at run time. A SettingDefinition describes a
 * setting and its default, and a UserSetting carries the member's value with the same kinds of
 * limits. Both keep the value as raw nlohmann::json and name its type in value_type, so a reader
 * has to check the kind before converting. The full json header is needed because json is held by
 * value, which a forward declaration can't support.
 */
#pragma once
// Server-side setting definitions and the member's values.

#include "sdk/envelope.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One server-side setting that the service offers.
struct SettingDefinition {
    // Null until something is assigned. Calling get<T>() for a kind that doesn't fit throws a
    // type_error, for example when a text is asked for as a number.
    nlohmann::json default_value;
    std::optional<std::string> description;
    // Independent of enum_options in both presence and length, so pairing the two by index needs a
    // check of each.
    std::optional<std::vector<std::string>> enum_labels;
    std::optional<std::vector<std::string>> enum_options;
    std::optional<double> float_max;
    std::optional<double> float_min;
    // A double despite its name; whole numbers are exact up to 2^53, and 2^53 + 1 already rounds
    // to 2^53.
    std::optional<double> int_max;
    std::optional<double> int_min;
    std::string key;
    std::string label;
    std::int64_t min_settings_version = 0;
    std::optional<std::vector<std::string>> platforms;
    std::string value_type;
    bool operator==(const SettingDefinition&) const = default;
};
void from_json(const nlohmann::json& j, SettingDefinition& v);
void to_json(nlohmann::json& j, const SettingDefinition& v);

/// The member's value of one setting.
struct UserSetting {
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> enum_options;
    std::optional<double> float_max;
    std::optional<double> float_min;
    std::optional<double> int_max;
    std::optional<double> int_min;
    bool is_default = false;
    std::string key;
    std::string label;
    std::optional<std::vector<std::string>> platforms;
    // Equality follows nlohmann::json: the integer 1 equals 1.0 but not the text "1".
    nlohmann::json value;
    std::string value_type;
    bool operator==(const UserSetting&) const = default;
};
void from_json(const nlohmann::json& j, UserSetting& v);
void to_json(nlohmann::json& j, const UserSetting& v);

/// The result of resetting a setting.
struct SettingResetResult {
    std::string key;
    bool reset_to_default = false;
    bool operator==(const SettingResetResult&) const = default;
};
void from_json(const nlohmann::json& j, SettingResetResult& v);
void to_json(nlohmann::json& j, const SettingResetResult& v);

/// The result of changing several settings.
struct SettingsBatchUpdateResult {
    std::vector<UserSetting> settings;
    std::vector<std::string> updated;
    bool operator==(const SettingsBatchUpdateResult&) const = default;
};
void from_json(const nlohmann::json& j, SettingsBatchUpdateResult& v);
void to_json(nlohmann::json& j, const SettingsBatchUpdateResult& v);

// Responses: the envelope {"data", "success"} around their payload.
using SettingDefinitionsResponse = sdk::Envelope<std::vector<SettingDefinition>>;
using SettingUpdateResponse = sdk::Envelope<UserSetting>;
using SettingResetResponse = sdk::Envelope<SettingResetResult>;
using SettingsBatchUpdateResponse = sdk::Envelope<SettingsBatchUpdateResult>;

} // namespace sonvela::sdk::models
