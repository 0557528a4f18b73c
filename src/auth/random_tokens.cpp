/*
 * Draws random bytes, encodes them as URL-safe text and derives the PKCE pair from that text.
 */
#include "auth/random_tokens.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace sonvela::auth {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A failure throws, so the zero-filled buffer is never returned as if it were random.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("the system random source failed");
    return bytes;
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Length rounded up without padding: 32 bytes give (128 + 2) / 3 = 43 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte fills two characters, the second padded with four zero bits: 0xFF becomes
    // "_w".
    if (rest == 1) {
        const std::uint32_t group = bytes[i] << 16;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
    } else if (rest == 2) {
        // Two leftover bytes fill three characters; 32 bytes make ten full groups and end here, 40
        // + 3 = 43.
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
    }
    return out;
}

std::string randomUrlToken(std::size_t count) {
    return base64UrlEncode(secureRandomBytes(count));
}

std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 32> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::string pkceChallenge(const std::string& verifier) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(verifier.data());
    // Hashes the verifier's characters, not the random bytes behind them, because the verifier is
    // sent as text and the challenge must match it.
    return base64UrlEncode(sha256Digest({data, verifier.size()}));
}

PkcePair makePkcePair() {
    PkcePair pair;
    pair.verifier = randomUrlToken(32);
    pair.challenge = pkceChallenge(pair.verifier);
    return pair;
}

} // namespace sonvela::auth
