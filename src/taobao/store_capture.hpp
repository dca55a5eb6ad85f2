#pragma once
// What one finished page load in the store login window means: the rules that recognise a signed-in shop
// and confirm its trade session, outside the window.
#include <functional>
#include <string>
#include <string_view>

#include "taobao/shop_session.hpp"

namespace tessaloy {

inline constexpr char kStoreLoginConfirmed[] = "登陆成功，请关闭对话框";

// "https://" + the logistics host + "/user/logis_tools.htm": where the window starts.
std::string LogisticsToolsAddress(const ShopSession& shop);
// "https://" + the trade host + "/trade/itemlist/list_sold_items.htm".
std::string SoldOrdersPageAddress(const ShopSession& shop);

// What the window does after the capture, in this order.
struct StoreCapture {
  // The page named the signed-in seller: shop.logisticsCookie and shop.shopName are set, kept once the
  // session is confirmed.
  bool storeLogisticsCookie = false;
  std::string assignAddress;  // non-empty: assign it to the view (its load starts)
  // shop.tradeCookie was set and the session confirmed: the shop is kept.
  bool storeTradeCookie = false;
  std::string message;  // non-empty: show it
};

// markup: the view's current markup; cookieText: its current cookie text; assignedAddress: the address the
// program last assigned to the view (not the page on screen). checkSession answers whether the shop session
// works with shop.tradeCookie (ShopClient::CheckShopSession).
StoreCapture CaptureStoreLogin(std::string_view markup, std::string_view cookieText, std::string_view assignedAddress,
                               ShopSession& shop, const std::function<bool(const ShopSession&)>& checkSession);

}  // namespace tessaloy
