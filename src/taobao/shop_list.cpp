#include "taobao/shop_list.hpp"

#include <algorithm>

namespace tessaloy {
namespace {

// A session without its shop's name carries its hosts only: the hosts are what a sign-in starts from.
ShopSession HostsOnly(const ShopSession& shop) {
  return ShopSession{.tradeHost = shop.tradeHost, .logisticsHost = shop.logisticsHost};
}

}  // namespace

std::vector<ShopSession> AllShops(const ShopSession& selected, const std::vector<ShopSession>& others) {
  std::vector<ShopSession> all;
  if (selected.SignedIn()) all.push_back(selected);
  for (const ShopSession& shop : others)
    if (shop.SignedIn()) all.push_back(shop);
  return all;
}

bool SelectShop(ShopSession& selected, std::vector<ShopSession>& others, const std::string& name) {
  const auto chosen =
      std::find_if(others.begin(), others.end(), [&](const ShopSession& shop) { return shop.shopName == name; });
  if (name.empty() || chosen == others.end()) return false;
  if (selected.SignedIn()) {
    std::swap(selected, *chosen);
  } else {
    selected = *chosen;
    others.erase(chosen);
  }
  return true;
}

void KeepSignedInShop(ShopSession& selected, std::vector<ShopSession>& others, const ShopSession& signedIn) {
  if (!signedIn.SignedIn()) return;
  std::erase_if(others, [&](const ShopSession& shop) { return shop.shopName == signedIn.shopName; });
  if (selected.SignedIn() && selected.shopName != signedIn.shopName) others.insert(others.begin(), selected);
  selected = signedIn;
}

void RemoveSelectedShop(ShopSession& selected, std::vector<ShopSession>& others) {
  if (others.empty()) {
    selected = HostsOnly(selected);
    return;
  }
  selected = others.front();
  others.erase(others.begin());
}

const ShopSession* FindShop(const ShopSession& selected, const std::vector<ShopSession>& others,
                            const std::string& name) {
  if (selected.SignedIn() && selected.shopName == name) return &selected;
  for (const ShopSession& shop : others)
    if (shop.SignedIn() && shop.shopName == name) return &shop;
  return nullptr;
}

}  // namespace tessaloy
