#pragma once

#include "swapkeeper/result.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace swapkeeper {

/// The JSON library's parser with two more rules: no key twice in one object, and at most
/// maxDepth containers open at once. Failures are invalid-argument errors.
Result<nlohmann::json> parseStrictJson(std::string_view text, int maxDepth);

/// The JSON type name used in messages: "null", "object", "array", "string", "boolean", "number".
const char* jsonTypeName(const nlohmann::json& value);

} // namespace swapkeeper
