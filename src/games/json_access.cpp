/*
 * Looks members up by key and turns what is found into a plain value or a fallback. The lookups go
 * through memberAt, which answers null for a non-object or an absent key; the typed readers then
 * test the member's type before reading it. Integers of both widths share one clamping template,
 * so they treat range and fractions alike.
 */
#include "games/json_access.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

template <typename Int> Int clampedInteger(const json& number, Int fallback) {
    using limits = std::numeric_limits<Int>;
    // Unsigned goes first because the library also answers true to is_number_integer for unsigned
    // values; read as int64, one above that type's maximum would come out negative.
    if (number.is_number_unsigned()) {
        const auto v = number.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(limits::max()) ? limits::max() : static_cast<Int>(v);
    }
    if (number.is_number_integer()) {
        const auto v = number.get<std::int64_t>();
        if (v > static_cast<std::int64_t>(limits::max()))
            return limits::max();
        if (v < static_cast<std::int64_t>(limits::min()))
            return limits::min();
        return static_cast<Int>(v);
    }
    if (number.is_number_float()) {
        // Truncation comes before the range tests, so 2147483647.9 still gives 2147483647 as an
        // int32, and -0.5 gives 0.
        const double v = std::trunc(number.get<double>());
        if (std::isnan(v))
            return fallback;
        // Compared as doubles: the bounds of a 64-bit integer are not exact doubles, so the upper
        // test is >= the first double past the maximum.
        if (v >= -static_cast<double>(limits::min()))
            return limits::max();
        if (v <= static_cast<double>(limits::min()))
            return limits::min();
        return static_cast<Int>(v);
    }
    return fallback;
}

} // namespace

// The pointer looks into `value` itself, so it holds only while that document lives and the member
// stays in place. A member that is null in the JSON still gives a non-null pointer.
const json* memberAt(const json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const json* objectAt(const json& value, const char* key) {
    const json* member = memberAt(value, key);
    return member && member->is_object() ? member : nullptr;
}

std::int32_t toInt32(const json& number, std::int32_t fallback) {
    return clampedInteger<std::int32_t>(number, fallback);
}

std::int64_t toInt64(const json& number, std::int64_t fallback) {
    return clampedInteger<std::int64_t>(number, fallback);
}

std::string stringAt(const json& value, const char* key) {
    const json* member = memberAt(value, key);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

std::int32_t intAt(const json& value, const char* key, std::int32_t fallback) {
    const json* member = memberAt(value, key);
    return member ? toInt32(*member, fallback) : fallback;
}

std::int64_t int64At(const json& value, const char* key, std::int64_t fallback) {
    const json* member = memberAt(value, key);
    return member ? toInt64(*member, fallback) : fallback;
}

double doubleAt(const json& value, const char* key, double fallback) {
    const json* member = memberAt(value, key);
    return member && member->is_number() ? member->get<double>() : fallback;
}

bool boolAt(const json& value, const char* key, bool fallback) {
    const json* member = memberAt(value, key);
    return member && member->is_boolean() ? member->get<bool>() : fallback;
}

const json& arrayAt(const json& value, const char* key) {
    // Static, so the returned reference outlives the call when nothing fits.
    static const json empty = json::array();
    const json* member = memberAt(value, key);
    return member && member->is_array() ? *member : empty;
}

const json& payloadData(const json& reply) {
    const json* data = memberAt(reply, "data");
    return data ? *data : reply;
}

} // namespace sonvela::games
