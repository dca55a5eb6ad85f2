#pragma once
// The site settings, run directory + "/config/site.ini" (UTF-8): which Gift-platform site and Taobao hosts the
// program talks to, and what it trusts beyond the system's certificates.
#include <string>

namespace tessaloy {

struct SiteSettings {
  std::string host;               // [Site] Host: host name with optional port
  std::string name;               // [Site] Name
  std::string tradeHost;          // [Taobao] TradeHost
  std::string logisticsHost;      // [Taobao] LogisticsHost
  std::string caFile;             // [Network] CaFile: an extra trusted CA file; relative to the run directory
  std::string trustedCertSha256;  // [Network] TrustedCertSha256: one certificate the web views accept
};

std::string SiteSettingsPath(const std::string& runDirectory);

// Missing keys (or a missing file) take the built-in defaults; CaFile and TrustedCertSha256 default to empty.
SiteSettings ReadSiteSettings(const std::string& runDirectory);

}  // namespace tessaloy
