#pragma once
// The site settings file (UTF-8): which Gift-platform site and Taobao hosts the
// program talks to, and what it trusts beyond the system's certificates.
#include <string>
#include <vector>

namespace tessaloy {

struct SiteSettings {
  std::string host;               // [Site] Host: host name with optional port
  std::string name;               // [Site] Name
  std::string tradeHost;          // [Taobao] TradeHost
  std::string logisticsHost;      // [Taobao] LogisticsHost
  std::string caFile;             // [Network] CaFile: an extra trusted CA file; relative to the run directory
  std::string trustedCertSha256;  // [Network] TrustedCertSha256: one certificate the web views accept
                                  // on the loopback hosts named above (TrustedCertHosts), nowhere else
};

// Missing keys (or a missing file) take the built-in defaults; CaFile and TrustedCertSha256 default to empty.
// A relative CaFile is taken from the run directory.
SiteSettings ReadSiteSettings(const std::string& siteFile, const std::string& runDirectory);

// Where TrustedCertSha256 holds: each of Host, TradeHost and LogisticsHost that is a loopback address
// (127.0.0.0/8, ::1, localhost), as "host:port" with the host as a URL gives it (no brackets) and port 443
// when none is named. A pin for a stand-in on this machine, never for a site out on the network.
std::vector<std::string> TrustedCertHosts(const SiteSettings& settings);

}  // namespace tessaloy
