#include "taobao/store_capture.hpp"

#include <gtest/gtest.h>

namespace tessaloy {
namespace {

constexpr char kSignedIn[] = "<html><script>var AES_CONFIG = {};\nAES_CONFIG.username = \"abc\";</script></html>";

ShopSession Shop() {
  ShopSession shop;
  shop.tradeHost = "trade.example:4443";
  shop.logisticsHost = "wuliu.example:4444";
  return shop;
}

TEST(StoreCapture, SignedInPageTakesTheNameAndConfirmsInTheSameEvent) {
  ShopSession shop = Shop();
  std::string checkedWith;
  const StoreCapture capture = CaptureStoreLogin(kSignedIn, "a=1; b=2", "", shop, [&](const ShopSession& s) {
    checkedWith = s.tradeCookie;
    return true;
  });
  EXPECT_TRUE(capture.storeLogisticsCookie);
  EXPECT_EQ(shop.shopName, "abc");
  EXPECT_EQ(shop.logisticsCookie, "a=1; b=2");
  EXPECT_EQ(capture.assignAddress, "https://trade.example:4443/trade/itemlist/list_sold_items.htm");
  EXPECT_EQ(checkedWith, "a=1; b=2");
  EXPECT_TRUE(capture.storeTradeCookie);
  EXPECT_EQ(capture.message, "登陆成功，请关闭对话框");
}

TEST(StoreCapture, MarkerCountsAndTheAssignedAddressDecide) {
  const std::string soldOrders = "https://trade.example:4443/trade/itemlist/list_sold_items.htm";
  struct Case {
    const char* what;
    std::string markup;
    std::string assigned;
    bool sessionWorks;
    bool storesName;
    bool checks;
  } cases[] = {
      {"no marker, nothing assigned", "<html>login</html>", "", true, false, false},
      {"two markers", std::string(kSignedIn) + kSignedIn, "", true, false, false},
      {"two markers after the assignment", std::string(kSignedIn) + kSignedIn, soldOrders, true, false, true},
      {"a later load of any page", "<html>orders</html>", soldOrders, true, false, true},
      {"assigned address differs by a slash", "<html></html>", soldOrders + "/", true, false, false},
      {"failed confirmation", "<html>orders</html>", soldOrders, false, false, true},
      {"failed confirmation after sign-in", kSignedIn, "", false, true, true},
  };
  for (const Case& c : cases) {
    ShopSession shop = Shop();
    shop.shopName = "old";
    shop.logisticsCookie = "old-logistics";
    shop.tradeCookie = "old-trade";
    int checks = 0;
    const StoreCapture capture = CaptureStoreLogin(c.markup, "new=1", c.assigned, shop, [&](const ShopSession&) {
      ++checks;
      return c.sessionWorks;
    });
    EXPECT_EQ(capture.storeLogisticsCookie, c.storesName) << c.what;
    EXPECT_EQ(shop.shopName, c.storesName ? "abc" : "old") << c.what;
    EXPECT_EQ(shop.logisticsCookie, c.storesName ? "new=1" : "old-logistics") << c.what;
    EXPECT_EQ(capture.assignAddress.empty(), !c.storesName) << c.what;
    EXPECT_EQ(checks, c.checks ? 1 : 0) << c.what;
    // An unconfirmed trade cookie stays in memory but is neither stored nor announced.
    EXPECT_EQ(shop.tradeCookie, c.checks ? "new=1" : "old-trade") << c.what;
    EXPECT_EQ(capture.storeTradeCookie, c.checks && c.sessionWorks) << c.what;
    EXPECT_EQ(capture.message.empty(), !(c.checks && c.sessionWorks)) << c.what;
  }
}

}  // namespace
}  // namespace tessaloy
