#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;
using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

/// Standard base64 with "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
/// Strict base64: one accepted text per byte string (padding and leftover bits checked).
std::optional<Bytes> base64Decode(std::string_view text);
/// Two lowercase hex digits per byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);
/// Lowercase hex only, even length.
std::optional<Bytes> hexDecode(std::string_view text);

/// Incremental SHA-256.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    /// The digest; 32 zero bytes when the hash could not be made (the comparison then fails).
    Digest finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

Digest sha256(std::span<const std::uint8_t> bytes);
Digest sha256(std::string_view bytes);

/// Base64 text of exactly 32 bytes.
std::optional<PublicKey> decodePublicKey(std::string_view text);
/// Pure Ed25519 (RFC 8032) verification.
bool verifySignature(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature);
bool verifySignature(const PublicKey& key, std::string_view message, const Signature& signature);

/// 16 lowercase hex digits from 8 random bytes.
std::string randomId();

} // namespace swapkeeper
