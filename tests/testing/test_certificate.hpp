#pragma once
// A self-signed certificate for localhost and 127.0.0.1, made at run time, for loopback TLS servers
// (httplib::SSLServer takes the two file paths). The certificate file doubles as the CA file a client
// trusts.
#include <string>

namespace tessaloy::testing {

struct TestCertificate {
  std::string folder;    // temporary folder holding both files
  std::string certFile;  // PEM certificate
  std::string keyFile;   // PEM private key
};

// Makes a fresh key and certificate in folder (created when missing); empty paths on failure.
TestCertificate MakeTestCertificate(const std::string& folder);

// One certificate per test program, in a temporary folder, made on first use.
const TestCertificate& SharedTestCertificate();

}  // namespace tessaloy::testing
