/*
 * Makes an authority and a server certificate in memory with OpenSSL and writes them as PEM files.
 * The authority names itself as issuer and is signed with its own key; the server certificate
 * takes the authority's subject as issuer and is signed with that same key. Signing comes last for
 * both, because the signature covers the names and extensions set before it. The authority's
 * private key is not written out, so no further certificate can be signed once the call returns.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace sonvela::test {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("test certificates: key generation failed");
    return key;
}

// The context tells OpenSSL which certificates to derive values from: "hash" is worked out from
// cert's own public key, while "keyid:always" copies the key identifier of issuer. The authority
// must therefore have its identifier before the server certificate asks for it.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("test certificates: bad extension " + value);
    // The certificate takes a copy, appended at the end by -1, so the extension is still ours to
    // free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// The result has no issuer and no signature yet; the caller adds both.
Cert newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    Cert cert(X509_new(), &X509_free);
    // The stored version counts from zero, so 2 means X.509 version 3, the one that allows
    // extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day ahead, which leaves room for a clock that is slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // This name belongs to the certificate, so adding to it changes the certificate directly and
    // it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// A null cert or key is left out of the file. The key is written without encryption, so a server
// can load it without a passphrase.
void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("test certificates: cannot write " + path.string());
    if (cert)
        PEM_write_X509(file, cert);
    if (key)
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}
} // namespace

TestCertificates writeTestCertificates(const std::filesystem::path& folder,
                                       const std::vector<std::string>& names) {
    auto caKey = newKey();
    auto ca = newCertificate(caKey.get(), "Sonvela Test Authority", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    X509_sign(ca.get(), caKey.get(), EVP_sha256());

    auto key = newKey();
    auto cert = newCertificate(key.get(), "realtime test server", 2);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    // OpenSSL takes the names as one comma-separated text, such as DNS:localhost,IP:127.0.0.1.
    std::string alt;
    for (const auto& n : names)
        alt += (alt.empty() ? "" : ",") + n;
    addExtension(cert.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), ca.get(), NID_subject_alt_name, alt);
    addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    X509_sign(cert.get(), caKey.get(), EVP_sha256());

    TestCertificates out{(folder / "authority.pem").string(), (folder / "server.pem").string(),
                         (folder / "server-key.pem").string()};
    writePem(out.authorityFile, ca.get(), nullptr);
    writePem(out.certificateFile, cert.get(), nullptr);
    writePem(out.keyFile, nullptr, key.get());
    return out;
}

} // namespace sonvela::test
