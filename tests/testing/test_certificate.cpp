#include "test_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tessaloy::testing {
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
bool WritePem(const std::string& path, Write write) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = write(file) == 1;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

TestCertificate MakeTestCertificate(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return {};
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::rand() % 1000000 + 1));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  if (!AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
      !AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
    return {};
  TestCertificate made{folder, folder + "/localhost.crt", folder + "/localhost.key"};
  if (!WritePem(made.certFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); }) ||
      !WritePem(made.keyFile,
                [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }))
    return {};
  return made;
}

const TestCertificate& SharedTestCertificate() {
  // Removed with its folder when the test program ends.
  struct Owned {
    TestCertificate certificate;
    Owned() {
      std::string pattern = (std::filesystem::temp_directory_path() / "tessaloy-cert-XXXXXX").string();
      if (const char* folder = mkdtemp(pattern.data())) certificate = MakeTestCertificate(folder);
    }
    ~Owned() {
      std::error_code ignored;
      if (!certificate.folder.empty()) std::filesystem::remove_all(certificate.folder, ignored);
    }
  };
  static const Owned shared;
  return shared.certificate;
}

}  // namespace tessaloy::testing
