#pragma once
// A throw-away certificate authority and server certificates made with OpenSSL, for exercising
// certificate and host-name checks against a TLS server on 127.0.0.1.

#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace sonvela::test {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
};
struct CertDeleter {
    void operator()(X509* cert) const;
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

struct Certificate {
    KeyPtr key;
    CertPtr cert;
};

/// A self-signed authority.
Certificate makeAuthority(const std::string& commonName);
/// A server certificate for `subjectAltName` (OpenSSL's form, e.g. "IP:127.0.0.1"), signed by `issuer`.
Certificate makeServerCertificate(const Certificate& issuer, const std::string& subjectAltName);
/// The certificate in PEM form.
std::string pem(const Certificate& certificate);

} // namespace sonvela::test
