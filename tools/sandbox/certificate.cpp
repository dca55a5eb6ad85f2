#include "sandbox/certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tessaloy::sandbox {
namespace {

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

template <typename Write>
std::string PemOf(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string pem;
  if (write(bio) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size > 0) pem.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  return pem;
}

}  // namespace

LocalCertificate::LocalCertificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  unsigned char serial[8];
  bool ok = key && cert && RAND_bytes(serial, sizeof serial) == 1;
  if (ok) {
    serial[0] &= 0x7F;  // a positive serial
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
  }
  if (ok) {
    X509_set_version(cert, 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    // A server's certificate and nothing more: trusting it as a CA file must not let it vouch for other hosts.
    ok = AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
         AddExtension(cert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert, NID_subject_key_identifier, "hash") && X509_sign(cert, key, EVP_sha256()) != 0;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  ok = ok && X509_digest(cert, EVP_sha256(), digest, &digestSize) == 1;
  if (!ok) {
    X509_free(cert);
    EVP_PKEY_free(key);
    return;
  }
  cert_ = cert;
  key_ = key;
  static const char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < digestSize; ++i) {
    sha256_ += hex[digest[i] >> 4];
    sha256_ += hex[digest[i] & 15];
  }
  certPem_ = PemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, cert_); });
  keyPem_ = PemOf([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr); });
}

LocalCertificate::~LocalCertificate() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

}  // namespace tessaloy::sandbox
