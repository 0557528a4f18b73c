/*
 * Builds outgoing commands as JSON objects and takes incoming text apart into objects that can be
 * classified and read field by field. Each command carries the caller's id beside one key naming
 * the operation, and becomes text only in serializeCommand. In the other direction,
 * parseFrameLines yields objects, frameKind sorts them by id, and the read functions tell an
 * absent key (a zero, false or empty default) from an unusable value (nullopt). Nothing here keeps
 * state between calls, so ids and stream positions are the caller's to track.
 */
#include "realtime/protocol.h"

#include "core/json_depth.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace sonvela::realtime {

using nlohmann::json;

json recoverFields(const StreamPosition& position) {
    return json{{"recover", true}, {"epoch", position.epoch}, {"offset", position.offset}};
}

json connectCommand(std::uint32_t id, const std::string& token, const std::string& name,
                    const std::string& version, const std::map<std::string, StreamPosition>& subs) {
    json body{{"token", token}, {"name", name}, {"version", version}};
    // Without positions the "subs" key is left out altogether, not sent as an empty object.
    if (!subs.empty()) {
        json recover = json::object();
        for (const auto& [channel, position] : subs)
            recover[channel] = recoverFields(position);
        body["subs"] = std::move(recover);
    }
    return json{{"id", id}, {"connect", std::move(body)}};
}

json subscribeCommand(std::uint32_t id, const std::string& channel,
                      const std::optional<StreamPosition>& position) {
    json body = position ? recoverFields(*position) : json::object();
    body["channel"] = channel;
    return json{{"id", id}, {"subscribe", std::move(body)}};
}

json unsubscribeCommand(std::uint32_t id, const std::string& channel) {
    // The doubled braces matter: they make an object with one key, where a single pair would make
    // the array ["channel", name].
    return json{{"id", id}, {"unsubscribe", {{"channel", channel}}}};
}

json refreshCommand(std::uint32_t id, const std::string& token) {
    return json{{"id", id}, {"refresh", {{"token", token}}}};
}

std::string serializeCommand(const json& command) {
    // Channel names come from the server; bad UTF-8 in one must not throw out of the send path.
    return command.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<json> parseFrameLines(const std::string& text, int* dropped) {
    std::vector<json> objects;
    if (dropped)
        *dropped = 0;
    std::size_t start = 0;
    // The bound includes text.size(), where substr still gives a valid empty piece; the last pass
    // sets start to size + 1 and ends the loop. "{}\n\n[1]" gives one object and one dropped line,
    // as blank lines are not counted.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const auto piece = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (piece.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        // A line nested too deep is dropped unread, like one that isn't JSON.
        auto value =
            jsonDepthWithin(piece) ? json::parse(piece, nullptr, false) : json(json::value_t::discarded);
        // Parsing without exceptions turns bad JSON into a discarded value, so it fails this test
        // just as a valid array or number does.
        if (value.is_object()) {
            objects.push_back(std::move(value));
        } else if (dropped) {
            ++*dropped;
        }
    }
    return objects;
}

FrameKind frameKind(const json& object) {
    if (object.empty())
        return FrameKind::Ping;
    // A missing id reads as 0 and so gives Other, while an id of "7", -1 or null is Malformed.
    auto id = readU32(object, "id");
    if (!id)
        return FrameKind::Malformed;
    return *id != 0 ? FrameKind::Reply : FrameKind::Other;
}

namespace {
template <typename Int> std::optional<Int> readInteger(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return Int{0};
    // Must come before the is_number_integer test, which also holds for unsigned values: one above
    // the int64 range would be misread there.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if constexpr (std::is_unsigned_v<Int>) {
            if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<Int>::max())
                return std::nullopt;
        } else {
            if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
                return std::nullopt;
        }
        return static_cast<Int>(v);
    }
    return std::nullopt;
}
} // namespace

std::optional<std::uint32_t> readU32(const json& object, const char* key) {
    return readInteger<std::uint32_t>(object, key);
}
std::optional<std::int32_t> readI32(const json& object, const char* key) {
    return readInteger<std::int32_t>(object, key);
}
std::optional<std::uint64_t> readU64(const json& object, const char* key) {
    return readInteger<std::uint64_t>(object, key);
}

std::optional<bool> readBool(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return false;
    if (!it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> readString(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return std::string();
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::int64_t refreshLeadSeconds(std::uint32_t ttl) {
    // Widened before subtracting, since a ttl under 30 would wrap around in unsigned arithmetic.
    // 3600 gives 3570; 20 gives -10, raised to 5.
    const std::int64_t lead = static_cast<std::int64_t>(ttl) - 30;
    return lead > 5 ? lead : 5;
}

} // namespace sonvela::realtime
