#pragma once
// Random values and the PKCE pair of the link sign-in. Every random byte comes from the OS random
// source through OpenSSL, never from a seeded generator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonvela::auth {

/// A PKCE verifier and its S256 challenge.
struct PkcePair {
    std::string verifier;
    std::string challenge;
};

/// `count` bytes from the OS random source; throws std::runtime_error when the source fails.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

/// URL-safe base64 (RFC 4648 section 5) without fill characters.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

/// base64url of `count` random bytes.
std::string randomUrlToken(std::size_t count);

/// SHA-256 of the bytes.
std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> bytes);

/// The S256 challenge of a verifier: base64url of the SHA-256 of its characters.
std::string pkceChallenge(const std::string& verifier);

/// A fresh verifier (32 random bytes in base64url, 43 characters) and its challenge.
PkcePair makePkcePair();

} // namespace sonvela::auth
