#pragma once
#include <string>

#include "build_config.hpp"

namespace tessaloy {

// The signed-in Taobao shop: what the store login captured, and the two hosts its requests go to.
struct ShopSession {
  std::string shopName;         // stored as key "店铺"
  std::string logisticsCookie;  // stored as key "cookie"
  std::string tradeCookie;      // stored as key "cookie1"
  std::string tradeHost = build::kDefaultTradeHost;          // site settings [Taobao] TradeHost
  std::string logisticsHost = build::kDefaultLogisticsHost;  // site settings [Taobao] LogisticsHost

  bool SignedIn() const { return !shopName.empty(); }
};

}  // namespace tessaloy
