#include "taobao/store_capture.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace tessaloy {

std::string LogisticsToolsAddress(const ShopSession& shop) {
  return "https://" + shop.logisticsHost + "/user/logis_tools.htm";
}

std::string SoldOrdersPageAddress(const ShopSession& shop) {
  return "https://" + shop.tradeHost + "/trade/itemlist/list_sold_items.htm";
}

StoreCapture CaptureStoreLogin(std::string_view markup, std::string_view cookieText, std::string_view assignedAddress,
                               ShopSession& shop, const std::function<bool(const ShopSession&)>& checkSession) {
  StoreCapture capture;
  std::string assigned(assignedAddress);

  // Only the signed-in logistics tools page names the seller, and only once.
  const std::string page(markup);
  AllTextsBetweenParams names{.source = page, .startMarker = "AES_CONFIG.username = ", .endMarker = ";"};
  if (AllTextsBetween(names) == 1) {
    std::string name = names.results.front();
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    shop.logisticsCookie = cookieText;
    shop.shopName = name;
    capture.storeLogisticsCookie = true;
    capture.assignAddress = SoldOrdersPageAddress(shop);
    assigned = capture.assignAddress;
  }

  // Once the sold-orders page has been assigned, every load refreshes and confirms the trade session.
  if (assigned == SoldOrdersPageAddress(shop)) {
    shop.tradeCookie = cookieText;
    if (checkSession && checkSession(shop)) {
      capture.storeTradeCookie = true;
      capture.message = kStoreLoginConfirmed;
    }
  }
  return capture;
}

}  // namespace tessaloy
