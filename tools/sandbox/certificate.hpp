#pragma once
// A self-signed certificate for localhost and 127.0.0.1, made in memory at run time: the sandbox's https
// sites serve with it and a client trusts it by its PEM (a CA file) or its SHA-256. Nothing is installed.
#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tessaloy::sandbox {

class LocalCertificate {
 public:
  // Makes a fresh key and certificate; Valid() false when OpenSSL cannot.
  LocalCertificate();
  ~LocalCertificate();
  LocalCertificate(const LocalCertificate&) = delete;
  LocalCertificate& operator=(const LocalCertificate&) = delete;

  bool Valid() const { return cert_ != nullptr; }
  X509* Cert() const { return cert_; }
  EVP_PKEY* Key() const { return key_; }
  const std::string& CertPem() const { return certPem_; }
  const std::string& KeyPem() const { return keyPem_; }
  // Lower-case hex SHA-256 of the certificate's DER bytes.
  const std::string& Sha256() const { return sha256_; }

 private:
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::string certPem_;
  std::string keyPem_;
  std::string sha256_;
};

}  // namespace tessaloy::sandbox
