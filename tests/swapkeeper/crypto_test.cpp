/*
 * Checks the encoders, the hash, key decoding, signature checks and random ids against known
 * answers, round trips and inputs that must be refused. The tests share no state, only the helper
 * that turns text into bytes. Decoders answer with an optional-like value, so a refused input
 * shows as false rather than as an exception. The signature test makes its own key pairs and
 * damages one input at a time.
 */
#include "swapkeeper/crypto.h"

#include "test_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace swapkeeper {
namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Crypto, Base64EncodesAndDecodesStrictly) {
    EXPECT_EQ(base64Encode(Bytes{}), "");
    EXPECT_EQ(base64Encode(bytesOf("f")), "Zg==");
    EXPECT_EQ(base64Encode(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(bytesOf("foo")), "Zm9v");
    // Every started group of three bytes takes four characters: 32 bytes make 11 groups and 44
    // characters, 64 bytes make 22 groups and 88.
    EXPECT_EQ(base64Encode(Bytes(32)).size(), 44u);
    EXPECT_EQ(base64Encode(Bytes(64)).size(), 88u);
    // "QR==" differs from the accepted "QQ==" below only in bits that the padding drops, so a byte
    // string has one accepted spelling.
    for (const char* bad : {"abc", "ab=c", "a===", "====", "Zm9v\nZm9v", "Zm9 ", "-_==", "QR==", "Zm9=Zm9v"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
    EXPECT_EQ(base64Decode(""), Bytes{});
    EXPECT_EQ(base64Decode("QQ=="), Bytes{0x41});
    // Lengths 0 to 69 cover the three possible remainders modulo 3, and so each form of padding.
    for (std::size_t n = 0; n < 70; ++n) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        EXPECT_EQ(base64Decode(base64Encode(data)), data);
    }
}

TEST(Crypto, HexIsLowercaseOnly) {
    EXPECT_EQ(hexEncode(Bytes{0x00, 0xAB}), "00ab");
    EXPECT_EQ(hexDecode("00ff"), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(hexDecode(""), Bytes{});
    for (const char* bad : {"ABCD", "abc", "0g"})
        EXPECT_FALSE(hexDecode(bad)) << bad;
}

TEST(Crypto, Sha256MatchesTheStandardVectorsWholeAndInPieces) {
    EXPECT_EQ(hexEncode(sha256(std::string_view())),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexEncode(sha256(std::string_view("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const auto whole = sha256(data);
    // The pieces don't divide the data evenly at 4096 or 65536: both end with a piece of 3392
    // bytes, which substr cuts short by itself.
    for (std::size_t piece : {1u, 4096u, 65536u}) {
        Sha256Hasher hasher;
        for (std::size_t at = 0; at < data.size(); at += piece)
            hasher.update(std::string_view(data).substr(at, piece));
        EXPECT_EQ(hasher.finish(), whole) << piece;
    }
}

TEST(Crypto, PublicKeysAreExactly32BytesOfBase64) {
    EXPECT_TRUE(decodePublicKey(base64Encode(Bytes(32, 7))));
    // 31, 32 and 33 bytes all encode to 44 characters, so the length of the text can't tell them
    // apart; the decoded size has to be checked.
    EXPECT_FALSE(decodePublicKey(base64Encode(Bytes(31, 7))));
    EXPECT_FALSE(decodePublicKey(base64Encode(Bytes(33, 7))));
    EXPECT_FALSE(decodePublicKey(base64Encode(Bytes(30, 7))));
    EXPECT_FALSE(decodePublicKey(base64Encode(Bytes(32, 7)).substr(1)));
    EXPECT_FALSE(decodePublicKey(base64Encode(Bytes(32, 7)) + "A"));
}

TEST(Crypto, SignatureFailsAfterAnyFlippedBit) {
    test::TestKeyPair pair;
    const std::string message = "swapkeeper package v1\napp=a\n";
    const auto signature = pair.sign(message);
    // Without this the checks below would prove nothing, since a verifier that refuses everything
    // would pass them.
    ASSERT_TRUE(verifySignature(pair.publicKey(), message, signature));
    // A step of 5 shares no factor with 8, so the flips reach each bit position within a byte. Bit
    // 10, for example, is mask 4 in byte 1.
    for (std::size_t bit = 0; bit < message.size() * 8; bit += 5) {
        auto changed = message;
        changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(verifySignature(pair.publicKey(), changed, signature)) << bit;
    }
    for (std::size_t bit = 0; bit < 512; bit += 7) {
        auto changed = signature;
        changed[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        EXPECT_FALSE(verifySignature(pair.publicKey(), message, changed)) << bit;
    }
    for (std::size_t bit = 0; bit < 256; bit += 3) {
        auto key = pair.publicKey();
        key[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        EXPECT_FALSE(verifySignature(key, message, signature)) << bit;
    }
    test::TestKeyPair other;
    EXPECT_FALSE(verifySignature(other.publicKey(), message, signature));
}

TEST(Crypto, RandomIdsAreSixteenHexDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const auto id = randomId();
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The set drops duplicates, so 20 entries at the end mean that no id came twice.
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);
}

} // namespace
} // namespace swapkeeper
