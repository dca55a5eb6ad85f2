#include "sandbox/shop_sites.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/shop_client.hpp"

namespace tessaloy {
namespace {

using sandbox::ShopSites;

class ShopSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("tessaloy-shop-sites-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(sites.Start());
    ASSERT_TRUE(sites.WriteCertificate((folder / "shop.crt").string()));
    SetExtraCaFile((folder / "shop.crt").string());
  }
  void TearDown() override {
    SetExtraCaFile("");
    std::filesystem::remove_all(folder);
  }
  std::string Logistics(const std::string& path) const { return "https://" + sites.LogisticsHost() + path; }

  std::filesystem::path folder;
  ShopSites sites;
};

TEST_F(ShopSitesTest, SignInSetsHttpOnlySessionCookiesAndOpensTheToolsPage) {
  const struct {
    const char* password;
    bool accepted;
  } cases[] = {{"shop1234", true}, {"wrong", false}};
  for (const auto& c : cases) {
    WebRequestExParams login{.url = Logistics("/member/login.jhtml"), .method = 1,
                             .body = std::string("TPL_username=demo-shop&TPL_password=") + c.password,
                             .noRedirect = true};
    WebRequestEx(login);
    EXPECT_EQ(login.responseHeaders.find("Set-Cookie: cookie2=") != std::string::npos, c.accepted) << c.password;
    EXPECT_EQ(login.responseHeaders.find("; Path=/; HttpOnly\r\n") != std::string::npos, c.accepted) << c.password;
    EXPECT_EQ(login.location == Logistics("/user/logis_tools.htm"), c.accepted) << c.password;
    const std::string tools = WebRequestEx({.url = Logistics("/user/logis_tools.htm"), .cookies = login.newCookies});
    EXPECT_EQ(tools.find("AES_CONFIG.username = \"演示小店\";") != std::string::npos, c.accepted) << c.password;
  }
}

TEST_F(ShopSitesTest, DetailPageIsGbkWithTheDataWrittenAsAScriptString) {
  const std::string cookies = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const std::string id = sites.PaidOrders()[2].id;  // the receiver with double quotes in the name
  WebRequestExParams detail{.url = "https://" + sites.TradeHost() +
                                   "/trade/detail/trade_order_detail.htm?biz_order_id=" + id,
                            .cookies = cookies};
  const std::string page = WebRequestEx(detail);
  EXPECT_NE(detail.responseBytes.find(CodePage936FromUtf8("订单详情")), std::string::npos);
  EXPECT_NE(page.find("订单详情"), std::string::npos);
  EXPECT_NE(page.find("var data = JSON.parse('{\\\"mainOrder\\\":"), std::string::npos);
  EXPECT_NE(page.find("\\u738b\\\\\\\"\\u5c0f\\u4e8c\\\\\\\""), std::string::npos);  // 王\"小二\" inside the JSON
  EXPECT_EQ(ReceiverLineOf(page, id), "王\"小二\",13810015838,广东省 深圳市 南山区 科技园路3号," + id);
}

TEST_F(ShopSitesTest, KeptSessionsOutliveARestartUntilTheyExpire) {
  const std::string file = (folder / "sessions").string();
  sites.KeepSessionsIn(file);
  ShopSession shop;
  shop.tradeCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const ShopClient client;
  for (bool expire : {false, true}) {
    if (expire) sites.ExpireSessions();
    sites.Stop();
    ShopSites restarted;
    restarted.KeepSessionsIn(file);
    ASSERT_TRUE(restarted.Start());
    restarted.WriteCertificate((folder / "restarted.crt").string());
    SetExtraCaFile((folder / "restarted.crt").string());
    shop.tradeHost = restarted.TradeHost();
    EXPECT_EQ(client.CheckShopSession(shop), !expire);
  }
}

}  // namespace
}  // namespace tessaloy
