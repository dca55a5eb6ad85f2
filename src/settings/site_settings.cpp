#include "settings/site_settings.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "build_config.hpp"
#include "support/ini_file.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

std::string Setting(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string value = ReadIniValue(file, section, key, IniEncoding::Utf8);
  return value.empty() ? std::string(fallback) : value;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// "host", "host:port", "[v6]" or "[v6]:port" as host and port; nothing when the port is no number.
std::optional<std::pair<std::string, std::string>> HostAndPort(const std::string& named) {
  std::string host = named, port = "443";
  if (!named.empty() && named.front() == '[') {
    const size_t close = named.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = named.substr(1, close - 1);
    if (close + 1 < named.size()) {
      if (named[close + 1] != ':') return std::nullopt;
      port = named.substr(close + 2);
    }
  } else if (const size_t colon = named.find(':'); colon != std::string::npos) {
    host = named.substr(0, colon);
    port = named.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::make_pair(AsciiLowerCopy(host), std::to_string(std::stoi(port)));
}

}  // namespace

std::vector<std::string> TrustedCertHosts(const SiteSettings& settings) {
  std::vector<std::string> hosts;
  for (const std::string* named : {&settings.host, &settings.tradeHost, &settings.logisticsHost}) {
    const auto parts = HostAndPort(TrimText(*named));
    if (!parts || !IsLoopback(parts->first)) continue;
    const std::string host = parts->first + ":" + parts->second;
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}

SiteSettings ReadSiteSettings(const std::string& file, const std::string& runDirectory) {
  SiteSettings settings;
  settings.host = Setting(file, "Site", "Host", build::kDefaultSiteHost);
  settings.name = Setting(file, "Site", "Name", build::kDefaultSiteName);
  settings.tradeHost = Setting(file, "Taobao", "TradeHost", build::kDefaultTradeHost);
  settings.logisticsHost = Setting(file, "Taobao", "LogisticsHost", build::kDefaultLogisticsHost);
  settings.caFile = Setting(file, "Network", "CaFile", "");
  if (!settings.caFile.empty() && settings.caFile.front() != '/') settings.caFile = runDirectory + "/" + settings.caFile;
  settings.trustedCertSha256 = Setting(file, "Network", "TrustedCertSha256", "");
  return settings;
}

}  // namespace tessaloy
