/*
 * Draws 16 random bytes, fixes the version and variant bits in two of them and prints the result
 * as a UUID.
 */
#include "games/client_id.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace sonvela::games {

std::string newClientId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The kernel's source behind random_device still serves when OpenSSL's cannot.
        std::random_device source;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(source() & 0xFF);
    }
    // Byte 6 gets 4 as its high digit (0xAB becomes 0x4B); byte 8 gets binary 10 as its top bits
    // (0xFF becomes 0xBF).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(text, 36);
}

} // namespace sonvela::games
