/*
 * Checks the token helpers against fixed answers where they exist, and by shape where the output
 * is random. Encoding, SHA-256 and the PKCE challenge are compared with known strings; fresh pairs
 * and tokens are checked for length, alphabet and repeats. Digests pass through a small hex helper
 * so that they can be compared as text.
 */
#include "auth/random_tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sonvela::auth {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        // High half first, so the byte 0xba comes out as "ba".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool urlSafe(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(RandomTokens, Base64UrlEncodesWithoutFillAndWithTheUrlAlphabet) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // Lengths 0 to 4 cover every remainder of three: one byte left over gives two characters, two
    // give three. The last rows reach the alphabet's final two characters.
    const std::vector<Case> cases = {
        {{}, ""},
        {{'f'}, "Zg"},
        {{'f', 'o'}, "Zm8"},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg"},
        {{0xfb, 0xff}, "-_8"},
        {{0xfb, 0xef, 0xbe}, "----"},
        {{0xff, 0xff, 0xff}, "____"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64UrlEncode(c.bytes), c.expected) << c.expected;
}

TEST(RandomTokens, Sha256MatchesTheStandardVectors) {
    const std::string abc = "abc";
    const auto* data = reinterpret_cast<const std::uint8_t*>(abc.data());
    EXPECT_EQ(hex(sha256Digest({data, abc.size()})),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256Digest({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RandomTokens, PkceChallengeIsTheRfcExample) {
    // RFC 7636 appendix B.
    EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(RandomTokens, FreshPairsAndTokensAreWellFormedAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const auto pair = makePkcePair();
        // 32 bytes without fill: ten groups give 40 characters and the two bytes left over give 3.
        EXPECT_EQ(pair.verifier.size(), 43u);
        EXPECT_EQ(pair.challenge.size(), 43u);
        EXPECT_TRUE(urlSafe(pair.verifier));
        EXPECT_EQ(pair.challenge, pkceChallenge(pair.verifier));
        // Verifiers and tokens share one set, so a repeat within or across the two kinds fails.
        EXPECT_TRUE(seen.insert(pair.verifier).second);
        const auto token = randomUrlToken(24);
        // 24 bytes are eight groups of three, four characters each.
        EXPECT_EQ(token.size(), 32u);
        EXPECT_TRUE(urlSafe(token));
        EXPECT_TRUE(seen.insert(token).second);
    }
    EXPECT_EQ(secureRandomBytes(0).size(), 0u);
    EXPECT_EQ(secureRandomBytes(17).size(), 17u);
}

} // namespace
} // namespace sonvela::auth
