#pragma once
// Throw-away certificates for TLS tests: a fresh authority and a server certificate it signed.

#include <filesystem>
#include <string>
#include <vector>

namespace sonvela::test {

struct TestCertificates {
    std::string authorityFile;   ///< the authority's certificate (PEM), to trust
    std::string certificateFile; ///< the server's certificate (PEM)
    std::string keyFile;         ///< the server's private key (PEM)
};

/// Writes a new authority and a server certificate for the given subject alternative names
/// ("DNS:localhost", "IP:127.0.0.1") into `folder`.
TestCertificates writeTestCertificates(const std::filesystem::path& folder,
                                       const std::vector<std::string>& names);

} // namespace sonvela::test
