#include "app/program_state.hpp"

#include "settings/settings.hpp"

namespace tessaloy {

SiteSettings LoadProgramState(Program& program, const RunPaths& run) {
  const SiteSettings site = ReadSiteSettings(run.siteFile, run.folder);
  program.siteProfile = SiteProfile(site.host, site.name);
  const StoredShop stored = ReadStoredShop(run.shopFile);
  program.shop = ShopSession{.shopName = stored.shopName,
                             .logisticsCookie = stored.logisticsCookie,
                             .tradeCookie = stored.tradeCookie,
                             .tradeHost = site.tradeHost,
                             .logisticsHost = site.logisticsHost};
  return site;
}

}  // namespace tessaloy
