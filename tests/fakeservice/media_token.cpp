/*
 * Builds and checks HS256 JSON Web Tokens for joining a room, administering one and signing
 * webhook bodies. The three builders differ only in their claims; sign adds the issuer, encodes
 * header and claims, and appends the MAC. mediaWebhookSigned goes the other way, recomputing the
 * MAC with the same key before it decodes the claims. Times are whole seconds since the epoch,
 * taken from the caller's clock value.
 */
#include "fakeservice/media_token.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <optional>
#include <vector>

namespace sonvela::fakeservice {
namespace {

std::int64_t epochSeconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// Names come from member records; a broken byte is replaced rather than failing the token.
std::string dump(const nlohmann::json& value) {
    // The -1 gives compact output without line breaks. With the default strict handler, invalid
    // UTF-8 would throw here.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Clock difference allowed at both ends of a webhook token's life. With exp 1000 it is accepted
// through 1010, and with nbf 1000 from 990 on.
constexpr std::int64_t kSkewSeconds = 10;

// The length must be passed on because the digest is raw bytes and may contain zeros. The 32 bytes
// of SHA-256 become 43 characters of text.
std::string mac(const MediaKeys& keys, std::string_view signedPart) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), keys.apiSecret.data(), static_cast<int>(keys.apiSecret.size()),
         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(), out, &length);
    return base64Url({reinterpret_cast<const char*>(out), length});
}

// Takes the claims by value so the issuer can be added to each token here. The MAC covers the
// encoded text with its dot, not the JSON, so a checker needs no re-serialising.
std::string sign(const MediaKeys& keys, nlohmann::json claims) {
    claims["iss"] = keys.apiKey;
    const std::string body = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(dump(claims));
    return body + "." + mac(keys, body);
}

std::string sha256Of(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return base64Url({reinterpret_cast<const char*>(digest), sizeof digest});
}

} // namespace

std::string base64Url(std::string_view bytes) {
    // Four characters for every started group of three bytes, plus one for the terminating zero
    // EVP_EncodeBlock writes. For 32 bytes that is 4 * 11 + 1 = 45.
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

// Padding and any character outside the alphabet give nullopt; empty text gives an empty string.
std::optional<std::string> fromBase64Url(std::string_view text) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto at = kAlphabet.find(c);
        if (at == std::string_view::npos)
            return std::nullopt;
        // At most 6 bits wait from earlier characters, so 16 bits are ample and the mask drops
        // those already written out. "TWE" gives 'M' after its second character and 'a' after its
        // third; the 2 bits left at the end are discarded.
        bits = ((bits << 6) | static_cast<unsigned>(at)) & 0xffffu;
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xffu);
        }
    }
    return out;
}

std::string mediaJoinToken(const MediaKeys& keys, const MediaJoin& join,
                           std::chrono::system_clock::time_point now, std::chrono::seconds lifetime) {
    const auto at = epochSeconds(now);
    // A braced list of pairs that each start with a string becomes a JSON object, so "video" is a
    // nested object of grants.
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

std::string mediaWebhookToken(const MediaKeys& keys, std::string_view body,
                              std::chrono::system_clock::time_point now) {
    const auto at = epochSeconds(now);
    // The body itself is not in the token; its hash ties the token to these exact bytes, so a
    // changed body no longer matches.
    return sign(keys, {{"sub", "media-server"},
                       {"nbf", at},
                       {"exp", at + std::chrono::seconds(kMediaWebhookLifetime).count()},
                       {"sha256", sha256Of(body)}});
}

bool mediaWebhookSigned(const MediaKeys& keys, std::string_view token, std::string_view body,
                        std::chrono::system_clock::time_point now) {
    if (keys.apiSecret.empty() || token.size() > 8192)
        return false;
    const auto firstDot = token.find('.');
    const auto lastDot = token.rfind('.');
    // Both searches give the same position when there is just one dot, so this refuses anything
    // with fewer than three parts.
    if (firstDot == std::string_view::npos || lastDot == firstDot)
        return false;
    const auto signedPart = token.substr(0, lastDot);
    const auto want = mac(keys, signedPart);
    const auto got = token.substr(lastDot + 1);
    // Sizes are compared first because CRYPTO_memcmp reads the same count from both sides; its
    // running time does not depend on where they differ.
    if (got.size() != want.size() || CRYPTO_memcmp(got.data(), want.data(), want.size()) != 0)
        return false;
    const auto claimsText = fromBase64Url(token.substr(firstDot + 1, lastDot - firstDot - 1));
    if (!claimsText)
        return false;
    // With exceptions turned off, bad JSON yields a discarded value, which the is_object test
    // below refuses.
    const auto claims = nlohmann::json::parse(*claimsText, nullptr, false);
    // contains must come before each lookup, as reading a missing key of a const object with [] is
    // undefined.
    if (!claims.is_object() || claims.value("iss", "") != keys.apiKey || !claims.contains("exp") ||
        !claims["exp"].is_number_integer() || !claims.contains("sha256") || !claims["sha256"].is_string())
        return false;
    const auto at = epochSeconds(now);
    if (at > claims["exp"].get<std::int64_t>() + kSkewSeconds)
        return false;
    // nbf is optional here, unlike exp: a token without it, or with one that is not an integer,
    // skips this check.
    if (claims.contains("nbf") && claims["nbf"].is_number_integer() &&
        at + kSkewSeconds < claims["nbf"].get<std::int64_t>())
        return false;
    return claims["sha256"].get<std::string>() == sha256Of(body);
}

} // namespace sonvela::fakeservice
