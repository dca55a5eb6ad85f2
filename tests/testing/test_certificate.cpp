#include "test_certificate.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sandbox/certificate.hpp"

namespace tessaloy::testing {
namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  return !bytes.empty() && static_cast<bool>(file.flush());
}

}  // namespace

TestCertificate MakeTestCertificate(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const sandbox::LocalCertificate made;
  if (!made.Valid()) return {};
  TestCertificate files{folder, folder + "/localhost.crt", folder + "/localhost.key"};
  if (!WriteFile(files.certFile, made.CertPem()) || !WriteFile(files.keyFile, made.KeyPem())) return {};
  return files;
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
