#pragma once
#include <string>

namespace tessaloy {

// The Gift platform's site: every platform URL is "http://" + host + path.
class SiteProfile {
 public:
  SiteProfile() = default;
  SiteProfile(std::string host, std::string siteName) : host_(std::move(host)), siteName_(std::move(siteName)) {}

  std::string Host() const { return host_; }
  std::string SiteName() const { return siteName_; }

 private:
  std::string host_;
  std::string siteName_;
};

}  // namespace tessaloy
