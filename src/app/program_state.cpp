/*
 * Fills a Program from the files of a run and writes its shops back. The site settings are read
 * first, because every shop session takes its two hosts from them. Saving stores only each shop's
 * name and cookies, as the hosts come from the site file again on the next load.
 */
#include "app/program_state.hpp"

#include "settings/settings.hpp"
#include "taobao/shop_list.hpp"

namespace tessaloy {

SiteSettings LoadProgramState(Program& program, const RunPaths& run) {
  const SiteSettings site = ReadSiteSettings(run.siteFile, run.folder);
  program.siteProfile = SiteProfile(site.host, site.name);
  const auto session = [&](const StoredShop& stored) {
    return ShopSession{.shopName = stored.shopName,
                       .logisticsCookie = stored.logisticsCookie,
                       .tradeCookie = stored.tradeCookie,
                       .tradeHost = site.tradeHost,
                       .logisticsHost = site.logisticsHost};
  };
  const std::vector<StoredShop> stored = ReadStoredShops(run.shopFile, run.shopListFile);
  // With no shop signed in the selected session still carries the hosts a sign-in starts from.
  program.shop = session(stored.empty() ? ReadStoredShop(run.shopFile) : stored.front());
  program.otherShops.clear();
  // Starts at 1 because the first stored shop is already the selected one; with no stored shops
  // the loop does nothing.
  for (std::size_t i = 1; i < stored.size(); ++i) program.otherShops.push_back(session(stored[i]));
  return site;
}

bool SaveShops(const Program& program, const RunPaths& run) {
  std::vector<StoredShop> stored;
  for (const ShopSession& shop : AllShops(program.shop, program.otherShops))
    stored.push_back({.shopName = shop.shopName, .logisticsCookie = shop.logisticsCookie, .tradeCookie = shop.tradeCookie});
  return WriteStoredShops(run.shopFile, run.shopListFile, stored);
}

}  // namespace tessaloy
