#pragma once
// The program-wide objects, created by main in this order and handed to the windows by reference.
#include <string>
#include <vector>

#include "platform/member_client.hpp"
#include "platform/site_profile.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy {

struct Program {
  SiteProfile siteProfile;
  MemberClient memberClient{siteProfile};
  ShopClient shopClient;
  std::vector<std::string> giftList;           // compact JSON of each gift, in the order of 礼品列表
  std::vector<std::string> senderAddressList;  // compact JSON of each sender address, in the order of 发货地址列表
  ShopSession shop;
};

}  // namespace tessaloy
