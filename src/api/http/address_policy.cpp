/*
 * Decides whether an address may be contacted, by parsing it with libcurl's URL API and looking at
 * its scheme and host. checkServerAddress calls originOf first, accepts https at once, and asks
 * isLoopbackHost only for plain http when the caller allows that. Each refusal is an Error with
 * code "address", so callers tell an unreadable address from an insecure one by its message and
 * details.
 */
#include "api/http/address_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace sonvela::http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Error unreadable() {
    return Error{0, "address", "That address can't be used", {}};
}

Error insecure(const std::string& host) {
    return Error{0, "address", "Sonvela won't connect to an address that isn't secure", host};
}

// Copies one part out and frees libcurl's buffer. A part that is absent and a failed read both
// give an empty string, so callers must treat empty as missing.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr)
        return {};
    std::unique_ptr<char, TextDeleter> owned(raw);
    return std::string(raw);
}

bool isDecimalOctet(std::string_view text) {
    if (text.empty() || text.size() > 3)
        return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" fails although its start is a number, and "256"
    // fails the upper bound.
    return ec == std::errc() && end == text.data() + text.size() && value <= 255;
}

} // namespace

Result<Origin> originOf(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return unreadable();
    Origin origin;
    origin.scheme = lower(part(handle.get(), CURLUPART_SCHEME));
    origin.host = lower(part(handle.get(), CURLUPART_HOST));
    // A missing scheme or host arrives here as an empty string and is refused along with other
    // schemes such as ftp.
    if ((origin.scheme != "http" && origin.scheme != "https") || origin.host.empty())
        return unreadable();
    // The flag makes libcurl fill in the scheme's port when the address names none: 443 for https,
    // 80 for http.
    const std::string port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), origin.port);
    if (ec != std::errc() || end != port.data() + port.size())
        return unreadable();
    return origin;
}

bool isLoopbackHost(const std::string& host) {
    const std::string name = lower(host);
    if (name == "localhost" || name == "[::1]")
        return true;
    std::string_view rest(name);
    for (int i = 0; i < 4; ++i) {
        const auto dot = rest.find('.');
        const bool last = i == 3;
        // The first three parts must be followed by a dot and the fourth must not, so "127.1"
        // fails at the second part and "127.0.0.1.5" at the fourth.
        if (last != (dot == std::string_view::npos))
            return false;
        const std::string_view octet = last ? rest : rest.substr(0, dot);
        if (!isDecimalOctet(octet))
            return false;
        if (i == 0 && octet != "127")
            return false;
        if (!last)
            rest.remove_prefix(dot + 1);
    }
    return true;
}

Result<Unit> checkServerAddress(const std::string& url, bool allowLoopbackHttp) {
    auto origin = originOf(url);
    if (!origin)
        return origin.error();
    if (origin.value().scheme == "https")
        return Unit{};
    if (allowLoopbackHttp && isLoopbackHost(origin.value().host))
        return Unit{};
    return insecure(origin.value().host);
}

} // namespace sonvela::http
