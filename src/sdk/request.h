#pragma once
// The plain value that describes one REST call, and the small helpers endpoint builders use to fill
// it. The record knows nothing of base URLs, headers or tokens: those belong to the API client.

#include "core/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sonvela::sdk {

/// Percent-encodes every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~", with upper-case hex digits.
std::string percentEncode(const std::string& text);

/// One REST call: verb, path with its parameters filled in, query pairs and body.
struct Request {
    std::string method;                                     ///< "GET", "POST", "PUT", "PATCH" or "DELETE"
    std::string path;                                       ///< below the base URL, starting with "/"
    std::vector<std::pair<std::string, std::string>> query; ///< not encoded, in the order added
    std::optional<nlohmann::json> body;                     ///< sent when present
    std::string contentType;                                ///< the type of rawBody
    std::optional<std::string> rawBody;                     ///< sent only when body is absent
    /// Set when a path parameter was refused; the client answers with it and sends nothing.
    std::optional<Error> refused;
    /// The whole exchange's own time limit, for a call the service takes long over (a publish, the
    /// end of an upload); unset, the client's limit for its kind of body holds.
    std::optional<std::chrono::milliseconds> timeout;

    /// Replaces the first occurrence of `placeholder` (braces included) by the encoded value. A value
    /// that would make a whole path segment empty, "." or ".." is refused: an id must never move the
    /// request to another resource.
    void setPathParam(const std::string& placeholder, const std::string& value);
};

/// A request for `method` on the path template; placeholders are filled with setPathParam.
Request makeRequest(std::string method, std::string pathTemplate);

/// Appends a query pair.
void addQuery(Request& request, std::string name, std::string value);
void addQuery(Request& request, std::string name, const char* value);
/// Appends an integer in decimal, or a bool as "true" or "false".
template <std::integral Number> void addQuery(Request& request, std::string name, Number value) {
    if constexpr (std::is_same_v<Number, bool>)
        addQuery(request, std::move(name), std::string(value ? "true" : "false"));
    else
        addQuery(request, std::move(name), std::to_string(value));
}
/// Appends the pair only when the value is set.
template <typename T> void addQuery(Request& request, std::string name, const std::optional<T>& value) {
    if (value)
        addQuery(request, std::move(name), *value);
}

/// Stores a request model (or a ready JSON value) as the JSON body, written by its to_json.
template <typename Model> void setBody(Request& request, const Model& model) {
    request.body = nlohmann::json(model);
}

/// Stores raw body bytes and their type.
void setRawBody(Request& request, std::string contentType, std::string bytes);

/// The request's target: the path, then "?" and the encoded query pairs joined by "&".
std::string buildUrlPath(const Request& request);

} // namespace sonvela::sdk
