#pragma once
// The sandbox's shop sites as the tests reach them: over https with their certificate trusted, the demo shop
// signed in.
#include <string>

#include "sandbox/shop_sites.hpp"
#include "support/web_request.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy::testing {

// Writes the sites' certificate to caFile and trusts it for every request; false when it cannot be written.
inline bool TrustShopSites(const sandbox::ShopSites& sites, const std::string& caFile) {
  if (!sites.WriteCertificate(caFile)) return false;
  SetExtraCaFile(caFile);
  return true;
}

// The demo shop signed in on both hosts, as a store login leaves the session.
inline void SignInDemoShop(ShopSession& shop, sandbox::ShopSites& sites) {
  shop.tradeHost = sites.TradeHost();
  shop.logisticsHost = sites.LogisticsHost();
  shop.shopName = sandbox::ShopSites::kSellerNick;
  shop.logisticsCookie = sites.SignIn(sandbox::ShopSites::kAccount, sandbox::ShopSites::kPassword);
  shop.tradeCookie = shop.logisticsCookie;
}

// The second demo shop, the same way.
inline void SignInSecondDemoShop(ShopSession& shop, sandbox::ShopSites& sites) {
  shop.tradeHost = sites.TradeHost();
  shop.logisticsHost = sites.LogisticsHost();
  shop.shopName = sandbox::ShopSites::kSecondSellerNick;
  shop.logisticsCookie = sites.SignIn(sandbox::ShopSites::kSecondAccount, sandbox::ShopSites::kSecondPassword);
  shop.tradeCookie = shop.logisticsCookie;
}

}  // namespace tessaloy::testing
