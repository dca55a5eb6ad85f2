#pragma once
// The program-wide objects, created by main in this order and handed to the windows by reference.
#include <string>
#include <vector>

#include "build_config.hpp"
#include "platform/member_client.hpp"
#include "platform/site_profile.hpp"
#include "taobao/shop_client.hpp"

namespace tessaloy {

struct Program {
  SiteProfile siteProfile;
  MemberClient memberClient{siteProfile};
  ShopClient shopClient;
  std::vector<std::string> giftList;           // compact JSON of each gift, in the order of 礼品列表
  std::vector<std::string> senderAddressList;  // compact JSON of each sender address, in the order of 发货地址列表
  std::string logisticsCookie;
  std::string tradeCookie;
  // The Taobao hosts of the shop requests (site settings; defaults of the build).
  std::string tradeHost = build::kDefaultTradeHost;
  std::string logisticsHost = build::kDefaultLogisticsHost;
};

}  // namespace tessaloy
