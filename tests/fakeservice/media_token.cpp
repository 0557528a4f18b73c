#include "fakeservice/media_token.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

namespace sonvela::fakeservice {
namespace {

std::int64_t epochSeconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// Names come from member records; a broken byte is replaced rather than failing the token.
std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string sign(const MediaKeys& keys, nlohmann::json claims) {
    claims["iss"] = keys.apiKey;
    const std::string body = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(dump(claims));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), keys.apiSecret.data(), static_cast<int>(keys.apiSecret.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &macLength);
    return body + "." + base64Url({reinterpret_cast<const char*>(mac), macLength});
}

} // namespace

std::string base64Url(std::string_view bytes) {
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    std::string text(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

std::string mediaJoinToken(const MediaKeys& keys, const MediaJoin& join,
                           std::chrono::system_clock::time_point now, std::chrono::seconds lifetime) {
    const auto at = epochSeconds(now);
    return sign(keys, {{"sub", join.identity},
                       {"name", join.name},
                       {"metadata", join.metadata},
                       {"nbf", at},
                       {"exp", at + lifetime.count()},
                       {"video",
                        {{"roomJoin", true},
                         {"room", join.room},
                         {"canPublish", join.canPublish},
                         {"canSubscribe", true},
                         {"canPublishData", true}}}});
}

std::string mediaAdminToken(const MediaKeys& keys, const std::string& room,
                            std::chrono::system_clock::time_point now) {
    const auto at = epochSeconds(now);
    return sign(keys, {{"sub", "local-service"},
                       {"nbf", at},
                       {"exp", at + std::chrono::seconds(kMediaAdminLifetime).count()},
                       {"video", {{"roomAdmin", true}, {"room", room}}}});
}

} // namespace sonvela::fakeservice
