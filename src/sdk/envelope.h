/*
 * Reads and writes the wrappers around API data as JSON, member by member through readField and
 * writeField. The library finds these from_json and to_json overloads by argument type, so an
 * Envelope of a CursorPage is read level by level. An error keeps the innermost key: a string
 * under "items" inside "data" is reported as "items: ...", since ParseError isn't a library
 * exception and passes the outer readField unwrapped.
 */
#pragma once
// The shapes every API response shares: the envelope and the four kinds of page.

#include "sdk/model_fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk {

/// {"data": ..., "success": ...}; whether an exchange failed is decided from the status, not `success`.
template <typename T> struct Envelope {
    T data{};
    bool success = false;
    bool operator==(const Envelope&) const = default;
};
// Absent or null keys leave `v` as it was, so a freshly made value keeps its defaults.
template <typename T> void from_json(const nlohmann::json& j, Envelope<T>& v) {
    readField(j, "data", v.data);
    readField(j, "success", v.success);
}
template <typename T> void to_json(nlohmann::json& j, const Envelope<T>& v) {
    j = nlohmann::json::object();
    // When T is raw JSON and null, the key is left out and only "success" is written.
    writeField(j, "data", v.data);
    writeField(j, "success", v.success);
}

/// {has_more, items, next_cursor}.
template <typename T> struct CursorPage {
    bool has_more = false;
    std::vector<T> items;
    // Empty when the key is missing or null; unlike the other members, it is then cleared rather
    // than left as it was.
    std::optional<std::string> next_cursor;
    bool operator==(const CursorPage&) const = default;
};
template <typename T> void from_json(const nlohmann::json& j, CursorPage<T>& v) {
    readField(j, "has_more", v.has_more);
    readField(j, "items", v.items);
    readField(j, "next_cursor", v.next_cursor);
}
template <typename T> void to_json(nlohmann::json& j, const CursorPage<T>& v) {
    j = nlohmann::json::object();
    writeField(j, "has_more", v.has_more);
    writeField(j, "items", v.items);
    writeField(j, "next_cursor", v.next_cursor);
}

/// {items, limit, offset, total}.
template <typename T> struct OffsetPage {
    std::vector<T> items;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t total = 0;
    bool operator==(const OffsetPage&) const = default;
};
template <typename T> void from_json(const nlohmann::json& j, OffsetPage<T>& v) {
    readField(j, "items", v.items);
    // Takes any JSON number: 20.9 is cut to 20, while "20" as a string or true fails the read.
    readField(j, "limit", v.limit);
    readField(j, "offset", v.offset);
    readField(j, "total", v.total);
}
template <typename T> void to_json(nlohmann::json& j, const OffsetPage<T>& v) {
    j = nlohmann::json::object();
    writeField(j, "items", v.items);
    writeField(j, "limit", v.limit);
    writeField(j, "offset", v.offset);
    writeField(j, "total", v.total);
}

/// The pagination record of search pages.
struct SearchPagination {
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t total_hits = 0;
    bool operator==(const SearchPagination&) const = default;
};
// Not a template, so it needs inline to be defined in a header that several sources include.
inline void from_json(const nlohmann::json& j, SearchPagination& v) {
    readField(j, "limit", v.limit);
    readField(j, "offset", v.offset);
    readField(j, "total_hits", v.total_hits);
}
inline void to_json(nlohmann::json& j, const SearchPagination& v) {
    j = nlohmann::json::object();
    writeField(j, "limit", v.limit);
    writeField(j, "offset", v.offset);
    writeField(j, "total_hits", v.total_hits);
}

/// {items, pagination {limit, offset, total_hits}}.
template <typename T> struct SearchPage {
    std::vector<T> items;
    SearchPagination pagination;
    bool operator==(const SearchPage&) const = default;
};
template <typename T> void from_json(const nlohmann::json& j, SearchPage<T>& v) {
    readField(j, "items", v.items);
    readField(j, "pagination", v.pagination);
}
template <typename T> void to_json(nlohmann::json& j, const SearchPage<T>& v) {
    // Starts from an empty object, dropping whatever `j` held before.
    j = nlohmann::json::object();
    writeField(j, "items", v.items);
    writeField(j, "pagination", v.pagination);
}

} // namespace sonvela::sdk
