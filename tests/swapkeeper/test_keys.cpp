/*
 * Makes a fresh Ed25519 key pair with OpenSSL, so tests can sign text and hand out the matching
 * public key. The object owns the key from constructor to destructor.
 */
#include "test_keys.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace swapkeeper::test {

TestKeyPair::TestKeyPair() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1)
        throw std::runtime_error("can't make an Ed25519 key");
    EVP_PKEY_CTX_free(context);
    // Ownership passes to the member, typed void* so that the header needs no OpenSSL include.
    m_key = key;
}

TestKeyPair::~TestKeyPair() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

PublicKey TestKeyPair::publicKey() const {
    PublicKey out{};
    // OpenSSL reads this as the buffer's capacity and writes back the length used.
    std::size_t length = out.size();
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), out.data(), &length);
    return out;
}

Signature TestKeyPair::sign(std::string_view message) const {
    Signature out{};
    std::size_t length = out.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest argument must be null: Ed25519 does its own hashing and signs the whole message
    // in one call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key));
    EVP_DigestSign(context, out.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(context);
    return out;
}

} // namespace swapkeeper::test
