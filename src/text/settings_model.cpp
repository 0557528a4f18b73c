/*
 * Turns setting definitions and the member's stored values into the titled sections of a settings
 * page, and helps convert between values and controls. settingSections drives the build: it
 * filters definitions with isSettingSupported, has settingRow fill a row, which asks settingKind
 * for the control, and groups the rows by section title. Rows kept on the profile come ready made
 * from privacyRows and are saved through privacyUpdate.
 */
#include "text/settings_model.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <set>
#include <sstream>

namespace sonvela::format {
namespace {

constexpr int kSettingsVersion = 2;

// The fixed section "Privacy" equals the title sectionTitle derives from a key starting
// "privacy.", so these rows share a section with such definitions.
SettingRow profileRow(std::string key, std::string title, std::string description, SettingKind kind) {
    SettingRow row;
    row.key = std::move(key);
    row.section = "Privacy";
    row.title = std::move(title);
    row.description = std::move(description);
    row.kind = kind;
    row.onProfile = true;
    return row;
}

} // namespace

bool isSettingSupported(const sdk::models::SettingDefinition& definition) {
    if (definition.min_settings_version > kSettingsVersion)
        return false;
    if (!definition.platforms || definition.platforms->empty())
        return true;
    for (const auto& platform : *definition.platforms)
        if (platform == "web" || platform == "desktop")
            return true;
    return false;
}

std::string sectionTitle(const std::string& key) {
    // A key without a dot makes find return npos, and substr then takes the whole key: "comments"
    // becomes "Comments".
    std::string title = key.substr(0, key.find('.'));
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

std::string settingValueText(const std::string& key, long long value) {
    struct Unit {
        const char* suffix;
        const char* one;
        const char* many;
    };
    static constexpr Unit kUnits[] = {
        {"_seconds", "second", "seconds"}, {"_minutes", "minute", "minutes"}, {"_hours", "hour", "hours"}};
    const std::string number = std::to_string(value);
    for (const auto& unit : kUnits) {
        const std::string suffix = unit.suffix;
        // The key must be longer than the suffix, which also keeps the subtraction from wrapping
        // below zero. "snooze_minutes" with 1 gives "1 minute", with 0 "0 minutes".
        if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return number + " " + (value == 1 ? unit.one : unit.many);
    }
    return number;
}

// Labels are appended, so the row has to arrive with none; a second call on the same row would
// leave more labels than options.
SettingKind settingKind(const sdk::models::SettingDefinition& definition, SettingRow& row) {
    const std::string& type = definition.value_type;
    if (type == "bool")
        return SettingKind::Toggle;
    if (type == "enum") {
        if (!definition.enum_options || definition.enum_options->empty())
            return SettingKind::Unsupported;
        row.options = *definition.enum_options;
        for (std::size_t i = 0; i < row.options.size(); ++i) {
            const auto& labels = definition.enum_labels;
            // An option without a label of its own shows its raw value, so both vectors keep the
            // same length and index. Options a, b, c with labels "A" and "" end as "A", "b", "c".
            const bool labelled = labels && i < labels->size() && !(*labels)[i].empty();
            row.optionLabels.push_back(labelled ? (*labels)[i] : row.options[i]);
        }
        return SettingKind::Choice;
    }
    if (type == "int") {
        row.min = definition.int_min;
        row.max = definition.int_max;
        // A slider needs both ends; with one bound missing the row becomes a number box that still
        // carries the other.
        return row.min && row.max ? SettingKind::Slider : SettingKind::Number;
    }
    if (type == "float") {
        row.min = definition.float_min;
        row.max = definition.float_max;
        return SettingKind::Number;
    }
    if (type == "string")
        return SettingKind::Text;
    return SettingKind::Unsupported;
}

SettingRow settingRow(const sdk::models::SettingDefinition& definition,
                      const std::vector<sdk::models::UserSetting>& values) {
    SettingRow row;
    row.key = definition.key;
    row.section = sectionTitle(definition.key);
    row.title = definition.label;
    row.description = definition.description.value_or("");
    // Must run before the value is chosen below, where the fallback reads both the kind and the
    // options.
    row.kind = settingKind(definition, row);
    const sdk::models::UserSetting* current = nullptr;
    for (const auto& value : values)
        if (value.key == definition.key) {
            current = &value;
            break;
        }
    // A stored null counts as not set and falls through to the default. settingKind returns Choice
    // only with at least one option, so front() has an element.
    if (current && !current->value.is_null())
        row.value = current->value;
    else if (!definition.default_value.is_null())
        row.value = definition.default_value;
    else if (row.kind == SettingKind::Choice)
        row.value = row.options.front();
    else
        row.value = false;
    row.onProfile = false;
    return row;
}

std::vector<SettingSection> settingSections(std::vector<SettingRow> extraRows,
                                            const std::vector<sdk::models::SettingDefinition>& definitions,
                                            const std::vector<sdk::models::UserSetting>& values) {
    std::set<std::string> seen;
    std::vector<SettingRow> rows;
    for (auto& row : extraRows) {
        // Claims the key, so a definition with the same key is dropped further down and the extra
        // row stands.
        seen.insert(row.key);
        rows.push_back(std::move(row));
    }
    for (const auto& definition : definitions) {
        // Skipped before its key is marked, so a later supported definition with the same key can
        // still get a row.
        if (!isSettingSupported(definition))
            continue;
        // Marked before the kind is known: a repeat of a dropped definition stays dropped.
        if (!seen.insert(definition.key).second)
            continue;
        SettingRow row = settingRow(definition, values);
        if (row.kind != SettingKind::Unsupported)
            rows.push_back(std::move(row));
    }
    std::vector<SettingSection> sections;
    for (auto& row : rows) {
        // Sections keep the order of their first row: rows of Privacy, Comments, Privacy give two
        // sections, the first holding two rows.
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const SettingSection& s) { return s.title == row.section; });
        if (it == sections.end())
            it = sections.insert(sections.end(), SettingSection{row.section, {}});
        it->rows.push_back(std::move(row));
    }
    return sections;
}

std::vector<SettingRow> privacyRows(bool requireFollowApproval,
                                    const std::optional<std::string>& whoCanMessage) {
    SettingRow approval = profileRow("privacy.require_follow_approval", "Private account",
                                     "Require approval for new followers.", SettingKind::Toggle);
    approval.value = requireFollowApproval;
    SettingRow messages =
        profileRow("privacy.who_can_message", "Who can message you",
                   "Choose who can start a new conversation with you.", SettingKind::Choice);
    messages.options = {"everyone", "followers", "people_you_follow", "no_one"};
    messages.optionLabels = {"Everyone", "Followers", "People you follow", "No one"};
    messages.value = whoCanMessage.value_or("everyone");
    return {std::move(approval), std::move(messages)};
}

sdk::models::UpdateProfileRequest privacyUpdate(const SettingRow& row, const nlohmann::json& value) {
    sdk::models::UpdateProfileRequest update;
    // Any other key is taken as the messaging row, so pass only rows made by privacyRows.
    if (row.key == "privacy.require_follow_approval")
        update.require_follow_approval = value.get<bool>();
    else
        update.who_can_message = value.get<std::string>();
    return update;
}

int choiceIndex(const SettingRow& row, const nlohmann::json& value) {
    // Tested first because get_ref throws on a value that isn't a string.
    if (!value.is_string())
        return 0;
    const auto& wanted = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < row.options.size(); ++i)
        if (row.options[i] == wanted)
            return static_cast<int>(i);
    return 0;
}

std::optional<nlohmann::json> parseNumber(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const std::string trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::istringstream in(trimmed);
    in.imbue(std::locale::classic()); // a point as decimal separator whatever the user's locale
    double number = 0;
    in >> number;
    // Reading stops where the number ends, and anything left over refuses the text: "12" passes,
    // "12 kg" doesn't.
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    if (!std::isfinite(number))
        return std::nullopt;
    // Up to 9e15, which is below 2^53, a double holds whole numbers exactly and the cast fits 64
    // bits. "5.0" gives the integer 5; 2.5 and 1e16 stay floating point.
    if (number == std::trunc(number) && std::fabs(number) <= 9e15)
        return nlohmann::json(static_cast<std::int64_t>(number));
    return nlohmann::json(number);
}

} // namespace sonvela::format
