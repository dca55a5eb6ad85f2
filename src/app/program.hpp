#pragma once
#include <vector>

// The program-wide objects, created by main in this order and handed to the windows by reference.
#include "orders/member_lists.hpp"
#include "platform/member_client.hpp"
#include "platform/site_profile.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy {

struct Program {
  SiteProfile siteProfile;
  MemberClient memberClient{siteProfile};
  ShopClient shopClient;
  MemberLists memberLists;
  ShopSession shop;                     // the selected shop
  std::vector<ShopSession> otherShops;  // every other signed-in shop, in the list's order
};

}  // namespace tessaloy
