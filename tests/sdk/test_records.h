/*
 * Declares two plain structs for the JSON tests, with the smaller one nested in the larger as a
 * member, an optional, a list element and a map value. Both have defaulted equality, so one ==
 * compares a whole record after a round trip.
 */
#pragma once
// Small records with one member of every kind the field readers and writers serve.

#include "sdk/model_fields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fields_test {

struct Inner {
    std::string name;
    std::int64_t count = 0;
    std::optional<std::string> note;
    bool operator==(const Inner&) const = default;
};
SONVELA_JSON_DECLARE(Inner);

struct Everything {
    std::string text;
    std::optional<std::string> opt_text;
    std::int64_t number = 0;
    std::optional<std::int64_t> opt_number;
    double real = 0.0;
    std::optional<double> opt_real;
    bool flag = false;
    std::optional<bool> opt_flag;
    // Starts as JSON null, which is what a default-constructed nlohmann value holds.
    nlohmann::json raw;
    Inner inner;
    std::optional<Inner> opt_inner;
    std::vector<Inner> records;
    std::vector<std::string> texts;
    std::vector<std::int64_t> numbers;
    // Unset and set to an empty list compare unequal, so equality tells an absent field from an
    // empty one.
    std::optional<std::vector<std::string>> opt_texts;
    std::optional<std::map<std::string, double>> counts;
    std::map<std::string, nlohmann::json> settings;
    std::map<std::string, Inner> zones;
    std::optional<std::map<std::string, std::string>> links;
    bool operator==(const Everything&) const = default;
};
SONVELA_JSON_DECLARE(Everything);

} // namespace fields_test
