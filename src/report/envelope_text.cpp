#include "report/envelope_text.h"

#include "core/json_depth.h"

#include <cstdint>

namespace sonvela::report {

using ojson = nlohmann::ordered_json;

namespace {
std::string compact(const ojson& value) {
    return value.dump(-1, ' ', false, ojson::error_handler_t::replace);
}
} // namespace

std::string eventEnvelope(const ojson& header, const ojson& event) {
    const auto payload = compact(event);
    ojson item = ojson::object();
    item["type"] = "event";
    item["length"] = payload.size();
    return compact(header) + "\n" + compact(item) + "\n" + payload + "\n";
}

void cutModulePath(ojson& entry, const char* member) {
    if (!entry.is_object())
        return;
    const auto it = entry.find(member);
    if (it == entry.end() || !it->is_string())
        return;
    const auto& path = it->get_ref<const std::string&>();
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return;
    *it = path.substr(cut + 1);
}

std::optional<std::string> scrubEnvelopeIfWellFormed(std::string_view text) {
    const auto firstBreak = text.find('\n');
    std::string out(text.substr(0, firstBreak));
    out += '\n';
    if (firstBreak == std::string_view::npos)
        return out;

    std::size_t pos = firstBreak + 1;
    while (pos < text.size()) {
        const auto lineEnd = text.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            return std::nullopt; // a header with no payload line
        // Writing back a value nested past the limit would overflow the stack at every start.
        const auto headerText = text.substr(pos, lineEnd - pos);
        if (!jsonDepthWithin(headerText))
            return std::nullopt;
        auto header = ojson::parse(headerText, nullptr, false);
        if (!header.is_object())
            return std::nullopt;

        // Every length is checked against what is left, so none can wrap the position round.
        const std::size_t payloadStart = lineEnd + 1;
        const std::size_t remaining = text.size() - payloadStart;
        std::size_t payloadLength = 0;
        if (const auto len = header.find("length"); len != header.end()) {
            if (!len->is_number_unsigned())
                return std::nullopt;
            const auto declared = len->get<std::uint64_t>();
            if (declared > remaining)
                return std::nullopt;
            payloadLength = static_cast<std::size_t>(declared);
        } else {
            const auto next = text.find('\n', payloadStart);
            payloadLength = (next == std::string_view::npos ? text.size() : next) - payloadStart;
        }
        std::string payload(text.substr(payloadStart, payloadLength));

        const auto type = header.find("type");
        if (type != header.end() && type->is_string() && type->get_ref<const std::string&>() == "event") {
            if (!jsonDepthWithin(payload))
                return std::nullopt;
            auto event = ojson::parse(payload, nullptr, false);
            if (event.is_object() && event.contains("debug_meta") && event["debug_meta"].is_object() &&
                event["debug_meta"].contains("images")) {
                for (auto& image : event["debug_meta"]["images"]) {
                    cutModulePath(image, "code_file");
                    cutModulePath(image, "debug_file");
                }
                payload = compact(event);
                header["length"] = payload.size();
            }
        }
        out += compact(header);
        out += '\n';
        out += payload;
        out += '\n';
        pos = payloadStart + payloadLength + 1;
    }
    return out;
}

std::string scrubEnvelope(std::string_view text) {
    auto scrubbed = scrubEnvelopeIfWellFormed(text);
    return scrubbed ? std::move(*scrubbed) : std::string(text);
}

} // namespace sonvela::report
