#pragma once

#include "swapkeeper/crypto.h"

#include <string_view>

namespace swapkeeper::test {

/// An Ed25519 key pair made for one test.
class TestKeyPair {
public:
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    PublicKey publicKey() const;
    Signature sign(std::string_view message) const;

private:
    void* m_key = nullptr;
};

} // namespace swapkeeper::test
