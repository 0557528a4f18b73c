#include "swapkeeper/strict_json.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace swapkeeper {
namespace {

// Thrown from the parser callback to stop the parse; never leaves this file.
struct Violation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

Result<nlohmann::json> parseStrictJson(std::string_view text, int maxDepth) {
    std::vector<std::set<std::string>> keys;
    const auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            if (keys.size() >= static_cast<std::size_t>(std::max(maxDepth, 0)))
                throw Violation("nested deeper than " + std::to_string(maxDepth) + " levels");
            keys.emplace_back();
            break;
        case Event::key: {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!keys.empty() && !keys.back().insert(key).second)
                throw Violation("duplicate key \"" + key + "\"");
            break;
        }
        case Event::object_end:
        case Event::array_end:
            if (!keys.empty())
                keys.pop_back();
            break;
        case Event::value:
            break;
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), callback, true, false);
    } catch (const Violation& violation) {
        return fail(ErrorKind::invalidArgument, violation.what());
    } catch (const nlohmann::json::exception& error) {
        return fail(ErrorKind::invalidArgument, error.what());
    }
}

const char* jsonTypeName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::object:
        return "object";
    case nlohmann::json::value_t::array:
        return "array";
    case nlohmann::json::value_t::string:
        return "string";
    case nlohmann::json::value_t::boolean:
        return "boolean";
    default:
        return "number";
    }
}

} // namespace swapkeeper
