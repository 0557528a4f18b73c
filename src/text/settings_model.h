#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/models/settings.h"
#include "sdk/models/update_requests.h"

namespace sonvela::format {

/// Which control a setting row gets.
enum class SettingKind { Toggle, Choice, Slider, Number, Text, Unsupported };

/// One row of the account settings page.
struct SettingRow {
    std::string key;
    std::string section;
    std::string title;
    std::string description;
    SettingKind kind = SettingKind::Unsupported;
    std::vector<std::string> options;
    std::vector<std::string> optionLabels;
    std::optional<double> min;
    std::optional<double> max;
    nlohmann::json value;
    bool onProfile = false;
};

/// A heading and its rows.
struct SettingSection {
    std::string title;
    std::vector<SettingRow> rows;
};

/// The whole page: extra rows first, then every definition this client shows, grouped by section.
std::vector<SettingSection> settingSections(std::vector<SettingRow> extraRows,
                                            const std::vector<sdk::models::SettingDefinition>& definitions,
                                            const std::vector<sdk::models::UserSetting>& values);
/// One definition's row with the member's value or the default.
SettingRow settingRow(const sdk::models::SettingDefinition& definition,
                      const std::vector<sdk::models::UserSetting>& values);
/// Whether this client shows the definition at all.
bool isSettingSupported(const sdk::models::SettingDefinition& definition);
/// The control kind, filling the row's options, labels and bounds.
SettingKind settingKind(const sdk::models::SettingDefinition& definition, SettingRow& row);
/// "Privacy" for "privacy.default_visibility".
std::string sectionTitle(const std::string& key);
/// What a slider row's value stands for, read out in place of the bare number: "10 seconds" for a key
/// ending in _seconds (also _minutes, _hours), else the number alone.
std::string settingValueText(const std::string& key, long long value);
/// The two rows kept on the member's profile.
std::vector<SettingRow> privacyRows(bool requireFollowApproval,
                                    const std::optional<std::string>& whoCanMessage);
/// The profile update that saves a privacy row; a value of the wrong type throws nlohmann::json::type_error.
sdk::models::UpdateProfileRequest privacyUpdate(const SettingRow& row, const nlohmann::json& value);
/// The option index to select; 0 when nothing matches.
int choiceIndex(const SettingRow& row, const nlohmann::json& value);
/// A complete finite number typed into a box, as an integer when it is one.
std::optional<nlohmann::json> parseNumber(const std::string& text);

} // namespace sonvela::format
