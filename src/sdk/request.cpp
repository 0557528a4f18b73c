/*
 * Fills a Request step by step and turns it into a URL target. Path values are encoded as they
 * enter the path, while query pairs stay raw until buildUrlPath encodes them. Callers therefore
 * pass plain text to both; text encoded beforehand would have its percent signs encoded again.
 */
#include "sdk/request.h"

namespace sonvela::sdk {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isSegmentEnd(char c) {
    return c == '/' || c == '?' || c == '#';
}

} // namespace

std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xC3 is negative and the shift below would index
        // outside kHex. As unsigned char it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

void Request::setPathParam(const std::string& placeholder, const std::string& value) {
    const auto at = path.find(placeholder);
    if (at == std::string::npos)
        return;
    // Braces are encoded too, so a value can't bring in a placeholder that a later call would
    // find.
    const std::string encoded = percentEncode(value);
    path.replace(at, placeholder.size(), encoded);

    // Dots pass the encoder unchanged, so ".." has to be caught here. It is refused only as a
    // whole segment, as in "/bubbles/{public_id}/join"; beside other text in the segment it stays
    // allowed.
    const bool startsSegment = at > 0 && path[at - 1] == '/';
    const auto end = at + encoded.size();
    const bool endsSegment = end == path.size() || isSegmentEnd(path[end]);
    // The first refusal is kept when several parameters are bad.
    if (startsSegment && endsSegment && (encoded.empty() || encoded == "." || encoded == "..") && !refused)
        refused = Error{0, "invalid_path", "This item's address isn't valid", placeholder};
}

Request makeRequest(std::string method, std::string pathTemplate) {
    Request request;
    request.method = std::move(method);
    request.path = std::move(pathTemplate);
    return request;
}

void addQuery(Request& request, std::string name, std::string value) {
    request.query.emplace_back(std::move(name), std::move(value));
}

void addQuery(Request& request, std::string name, const char* value) {
    addQuery(request, std::move(name), std::string(value));
}

void setRawBody(Request& request, std::string contentType, std::string bytes) {
    request.contentType = std::move(contentType);
    request.rawBody = std::move(bytes);
}

std::string buildUrlPath(const Request& request) {
    std::string target = request.path;
    bool first = true;
    for (const auto& [name, value] : request.query) {
        target += first ? '?' : '&';
        first = false;
        target += percentEncode(name);
        target += '=';
        target += percentEncode(value);
    }
    return target;
}

} // namespace sonvela::sdk
