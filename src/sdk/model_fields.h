#pragma once
// The member readers and writers every record's from_json/to_json call once per member.
// Reading is lenient about absent data and strict about types: a missing or null key never fails,
// undeclared keys are ignored, and a value of the wrong JSON type fails the whole read with the
// innermost failing key at the head of the message.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonvela::sdk {

/// The reading error of the API data model: "<key>: <library text>". Callers catch std::exception.
class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {

[[noreturn]] inline void numberTypeError(const nlohmann::json& value) {
    throw nlohmann::detail::type_error::create(
        302, std::string("type must be number, but is ") + value.type_name(), &value);
}

// The library would turn booleans into numbers; the model accepts numbers only.
inline void readValue(const nlohmann::json& value, std::int64_t& member) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        member = value.get<std::int64_t>();
        return;
    case nlohmann::json::value_t::number_unsigned:
        member = static_cast<std::int64_t>(value.get<std::uint64_t>()); // 64-bit pattern kept
        return;
    case nlohmann::json::value_t::number_float: {
        const double d = value.get<double>();
        constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        member = std::isnan(d) ? 0 : d <= lo ? std::numeric_limits<std::int64_t>::min()
                                 : d >= hi ? std::numeric_limits<std::int64_t>::max()
                                           : static_cast<std::int64_t>(d);
        return;
    }
    default:
        numberTypeError(value);
    }
}

inline void readValue(const nlohmann::json& value, double& member) {
    if (!value.is_number()) numberTypeError(value);
    member = value.get<double>();
}

inline void readValue(const nlohmann::json& value, std::vector<std::int64_t>& member) {
    if (!value.is_array())
        throw nlohmann::detail::type_error::create(
            302, std::string("type must be array, but is ") + value.type_name(), &value);
    std::vector<std::int64_t> fresh;
    fresh.reserve(value.size());
    for (const auto& element : value) readValue(element, fresh.emplace_back());
    member = std::move(fresh);
}

inline void readValue(const nlohmann::json& value, nlohmann::json& member) { member = value; }

template <typename T> void readValue(const nlohmann::json& value, T& member) { value.get_to(member); }

} // namespace detail

/// Reads one plain member: a missing or null key leaves it unchanged.
template <typename T> void readField(const nlohmann::json& object, const char* key, T& member) {
    if (!object.is_object()) return;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    try {
        detail::readValue(*it, member);
    } catch (const nlohmann::json::exception& e) {
        throw ParseError(std::string(key) + ": " + e.what());
    }
}

/// Reads one optional member: a missing or null key empties it; a value is read into a fresh one.
template <typename U> void readField(const nlohmann::json& object, const char* key, std::optional<U>& member) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || it == object.end() || it->is_null()) {
        member.reset();
        return;
    }
    U fresh{};
    try {
        detail::readValue(*it, fresh);
    } catch (const nlohmann::json::exception& e) {
        throw ParseError(std::string(key) + ": " + e.what());
    }
    member = std::move(fresh);
}

/// Writes one member under its key.
template <typename T> void writeField(nlohmann::json& object, const char* key, const T& value) {
    object[key] = value;
}

/// A raw JSON member is left out when null.
inline void writeField(nlohmann::json& object, const char* key, const nlohmann::json& value) {
    if (!value.is_null()) object[key] = value;
}

/// An empty optional is left out; a set one is written as its value.
template <typename U> void writeField(nlohmann::json& object, const char* key, const std::optional<U>& value) {
    if (value) writeField(object, key, *value);
}

} // namespace sonvela::sdk

#define SONVELA_JSON_READ_MEMBER_(m) ::sonvela::sdk::readField(j, #m, v.m);
#define SONVELA_JSON_WRITE_MEMBER_(m) ::sonvela::sdk::writeField(j, #m, v.m);

/// Declares a record's reader and writer (for headers, which need only json_fwd.hpp).
#define SONVELA_JSON_DECLARE(Type)                                                                         \
    void from_json(const nlohmann::json& j, Type& v);                                                      \
    void to_json(nlohmann::json& j, const Type& v)

/// Defines a record's reader and writer for members whose names are their wire keys, in reading order.
#define SONVELA_JSON_DEFINE(Type, ...)                                                                     \
    void from_json(const nlohmann::json& j, Type& v) {                                                     \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(SONVELA_JSON_READ_MEMBER_, __VA_ARGS__))                  \
    }                                                                                                      \
    void to_json(nlohmann::json& j, const Type& v) {                                                       \
        j = nlohmann::json::object();                                                                      \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(SONVELA_JSON_WRITE_MEMBER_, __VA_ARGS__))                 \
    }
