#include "settings/site_settings.hpp"

#include "build_config.hpp"
#include "support/ini_file.hpp"

namespace tessaloy {
namespace {

std::string Setting(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string value = ReadIniValue(file, section, key, IniEncoding::Utf8);
  return value.empty() ? std::string(fallback) : value;
}

}  // namespace

std::string SiteSettingsPath(const std::string& runDirectory) { return runDirectory + "/config/site.ini"; }

SiteSettings ReadSiteSettings(const std::string& runDirectory) {
  const std::string file = SiteSettingsPath(runDirectory);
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
