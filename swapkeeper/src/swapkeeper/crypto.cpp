#include "swapkeeper/crypto.h"

#include "swapkeeper/file.h"

#include <openssl/evp.h>

#include <algorithm>

namespace swapkeeper {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const auto rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // data after "="
            v[k] = base64Value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        if (padding == 1 && (v[2] & 3) != 0)
            return std::nullopt;
        if (padding == 2 && (v[1] & 15) != 0)
            return std::nullopt;
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<Bytes> hexDecode(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return out;
}

struct Sha256Hasher::Impl {
    EVP_MD_CTX* context = nullptr;
    bool good = false;
};

Sha256Hasher::Sha256Hasher() : m_impl(std::make_unique<Impl>()) {
    m_impl->context = EVP_MD_CTX_new();
    m_impl->good = m_impl->context && EVP_DigestInit_ex(m_impl->context, EVP_sha256(), nullptr) == 1;
}

Sha256Hasher::~Sha256Hasher() {
    if (m_impl->context)
        EVP_MD_CTX_free(m_impl->context);
}

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) {
    while (m_impl->good && !bytes.empty()) {
        const auto piece = std::min(bytes.size(), kMaxChunk);
        m_impl->good = EVP_DigestUpdate(m_impl->context, bytes.data(), piece) == 1;
        bytes = bytes.subspan(piece);
    }
}

void Sha256Hasher::update(std::string_view bytes) {
    update(asBytes(bytes));
}

Digest Sha256Hasher::finish() {
    Digest digest{};
    unsigned length = 0;
    if (!m_impl->good || EVP_DigestFinal_ex(m_impl->context, digest.data(), &length) != 1 || length != 32)
        digest.fill(0);
    m_impl->good = false;
    return digest;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Digest sha256(std::string_view bytes) {
    return sha256(asBytes(bytes));
}

std::optional<PublicKey> decodePublicKey(std::string_view text) {
    auto bytes = base64Decode(text);
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool verifySignature(const PublicKey& key, std::span<const std::uint8_t> message,
                     const Signature& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    if (!pkey)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool valid = false;
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1)
        valid = EVP_DigestVerify(context, signature.data(), signature.size(), message.data(),
                                 message.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return valid;
}

bool verifySignature(const PublicKey& key, std::string_view message, const Signature& signature) {
    return verifySignature(key, asBytes(message), signature);
}

std::string randomId() {
    std::array<std::uint8_t, 8> bytes{};
    randomBytes(bytes);
    return hexEncode(bytes);
}

} // namespace swapkeeper
