/*
 * Builds elliptic-curve certificates in memory: a self-signed authority and server certificates
 * signed by one. Both take the same path: key, dates and names first, then the extensions, and the
 * signature last because it covers all the rest. The Certificate's smart pointers own the key and
 * the X509, and the raw pointers passed around are borrowed.
 */
#include "api/tls_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace sonvela::test {

void KeyDeleter::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
void CertDeleter::operator()(X509* cert) const {
    X509_free(cert);
}

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// The public key must be set already, since "hash" is computed from it, and "keyid" copies the
// identifier from the issuer.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

Certificate makeCertificate(const std::string& commonName, const Certificate* issuer, long serial) {
    Certificate out;
    out.key.reset(EVP_EC_gen("P-256"));
    check(out.key != nullptr, "key");
    out.cert.reset(X509_new());
    X509* cert = out.cert.get();
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, so a slightly slow clock doesn't find it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, out.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // A null issuer makes the certificate name itself as issuer.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->cert.get()) : name);
    return out;
}

void sign(Certificate& certificate, const Certificate& issuer) {
    check(X509_sign(certificate.cert.get(), issuer.key.get(), EVP_sha256()) > 0, "sign");
}

} // namespace

Certificate makeAuthority(const std::string& commonName) {
    Certificate ca = makeCertificate(commonName, nullptr, 1);
    addExtension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
    sign(ca, ca);
    return ca;
}

Certificate makeServerCertificate(const Certificate& issuer, const std::string& subjectAltName) {
    // The first server certificate gets 101, and later ones differ, as serials under one authority
    // must.
    static long serial = 100;
    Certificate leaf = makeCertificate("test server", &issuer, ++serial);
    addExtension(leaf.cert.get(), issuer.cert.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(leaf.cert.get(), issuer.cert.get(), NID_subject_alt_name, subjectAltName);
    addExtension(leaf.cert.get(), issuer.cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(leaf.cert.get(), issuer.cert.get(), NID_authority_key_identifier, "keyid");
    sign(leaf, issuer);
    return leaf;
}

std::string pem(const Certificate& certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    check(PEM_write_bio_X509(bio.get(), certificate.cert.get()) == 1, "pem");
    char* data = nullptr;
    // The data belongs to the BIO and has no closing null, so it's copied by length before the BIO
    // is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace sonvela::test
