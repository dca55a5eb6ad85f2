#include "sandbox/shop_sites.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "sandbox/certificate.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/consignment.hpp"
#include "taobao/shop_client.hpp"
#include "testing/test_files.hpp"

namespace tessaloy {
namespace {

using sandbox::ShopSites;

class ShopSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = scratch.path();
    ASSERT_TRUE(sites.Start());
    ASSERT_TRUE(sites.WriteCertificate((folder / "shop.crt").string()));
    SetExtraCaFile((folder / "shop.crt").string());
  }
  void TearDown() override {
    SetExtraCaFile("");
  }
  std::string Logistics(const std::string& path) const { return "https://" + sites.LogisticsHost() + path; }

  testing::ScratchDir scratch;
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

// The detail page finds its order through an index that follows every change of the waiting orders.
TEST_F(ShopSitesTest, DetailPagesFollowTheWaitingOrdersAsTheyChange) {
  const std::string cookies = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const auto hasDetail = [&](const std::string& id) {
    WebRequestExParams detail{.url = "https://" + sites.TradeHost() +
                                     "/trade/detail/trade_order_detail.htm?biz_order_id=" + id,
                              .cookies = cookies};
    return WebRequestEx(detail).find("var data = JSON.parse(") != std::string::npos;
  };
  const std::vector<sandbox::PaidOrder> orders = sites.PaidOrders();
  ASSERT_GE(orders.size(), 4u);
  EXPECT_TRUE(hasDetail(orders[3].id));
  ASSERT_TRUE(sites.ShipElsewhere(orders[1].id));  // every later order moves up one place
  EXPECT_FALSE(hasDetail(orders[1].id));
  EXPECT_TRUE(hasDetail(orders[3].id));
  EXPECT_TRUE(hasDetail(orders.back().id));
  sites.SetPaidOrders({orders[0]});
  EXPECT_TRUE(hasDetail(orders[0].id));
  EXPECT_FALSE(hasDetail(orders[3].id));
  EXPECT_FALSE(hasDetail("no-such-order"));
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


// The consign page as the program reads it, and a post of its form that the test may spoil first.
class ConsignSiteTest : public ShopSitesTest {
 protected:
  void SetUp() override {
    ShopSitesTest::SetUp();
    shop.shopName = ShopSites::kSellerNick;
    shop.logisticsCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
    shop.tradeCookie = shop.logisticsCookie;
    shop.logisticsHost = sites.LogisticsHost();
    shop.tradeHost = sites.TradeHost();
    id = sites.PaidOrders()[3].id;  // the receiver with an empty field
  }
  std::string Page(const std::string& tradeId) {
    WebRequestExParams request = ConsignPageRequest(shop, tradeId);
    const std::string page = WebRequestEx(request);
    pageBytes = request.responseBytes;
    pageStatus = request.status;
    return page;
  }
  std::string Body() { return ConsignFormOf(Page(id), shop.logisticsHost) + "&mailNo=YT 100&companyCode=YTO"; }
  void Post(const std::string& body, const std::string& headers = "") {
    WebRequestExParams post = ConsignPostRequest(shop, id, body);
    if (!headers.empty()) post.headers = headers;
    WebRequestEx(post);
  }
  bool Waiting(const std::string& tradeId) const {
    for (const sandbox::PaidOrder& order : sites.PaidOrders())
      if (order.id == tradeId) return true;
    return false;
  }

  ShopSession shop;
  std::string id, pageBytes, pageStatus;
};

TEST_F(ConsignSiteTest, PageIsGbkWithTheFormAndTheOrderScript) {
  const std::string page = Page(id);
  EXPECT_EQ(pageStatus, "200 OK");
  EXPECT_NE(pageBytes.find(CodePage936FromUtf8("卖家中心")), std::string::npos);
  EXPECT_GT(pageBytes.size(), 90000u);  // its scripts make it about as big as the real page
  EXPECT_NE(page.find("var orderId = \"9"), std::string::npos);
  const std::string body = ConsignFormOf(page, shop.logisticsHost);
  ASSERT_FALSE(body.empty());
  // A field with a space, a K-encoded Chinese name, the U and the E item with Chinese values, an empty one.
  for (const std::string& piece :
       {std::string("&addressFull=") + UrlEncode("北京 北京市 朝阳区 建国路4号", true, false) + "&",
        "&receiverContactName=" + UrlEncode("刘洋", true, false) + "&",
        "&event_submit_do_submit_oversea=" + UrlEncode("海外直邮", true, true) + "&",
        "&_fmw.re._0.dd=" + UrlEncode("退货地址", false, true) + "&", std::string("&branchName=&"),
        "&tradeId=" + id + "&"}) {
    EXPECT_NE(body.find(piece), std::string::npos) << piece;
  }
  // An order the shop does not have.
  Page("2612311999999999999");
  EXPECT_EQ(pageStatus, "404 Not Found");
}

TEST_F(ConsignSiteTest, ConsignOrderShipsTheOrderAndTakesItOffThePaidOrders) {
  const std::string folder = this->folder.string();
  const ConsignResult result = ConsignOrder(shop, {"YTO", "YT 100", id}, folder);
  EXPECT_EQ(result.outcome, ConsignResult::Outcome::Submitted);
  EXPECT_EQ(sites.LastConsignRefusal(), "");
  ASSERT_EQ(sites.Shipments().size(), 1u);
  EXPECT_EQ(sites.Shipments()[0].order.id, id);
  EXPECT_EQ(sites.Shipments()[0].companyCode, "YTO");
  EXPECT_EQ(sites.Shipments()[0].mailNo, "YT 100");
  EXPECT_FALSE(Waiting(id));
  const ShopClient client;
  for (int page = 1; page <= 3; ++page) {
    const SoldOrdersPage sold = client.QuerySoldOrders(shop, page);
    ASSERT_TRUE(sold.valid);
    EXPECT_EQ(std::count(sold.orderIds.begin(), sold.orderIds.end(), id), 0);
  }
  // A second consignment of the shipped order is refused, says so, and changes nothing.
  const ConsignResult again = ConsignOrder(shop, {"ZTO", "7123", id}, folder);
  EXPECT_EQ(again.outcome, ConsignResult::Outcome::Refused);
  EXPECT_EQ(ConsignRowText(again), "发货未成功：该订单已发货，不能重复发货");
  EXPECT_EQ(sites.LastConsignRefusal(), "该订单已发货，不能重复发货");
  EXPECT_EQ(sites.Shipments().size(), 1u);
}

TEST_F(ConsignSiteTest, PostIsRefusedUnlessOrderEncodingsHeadersCourierAndSessionAreRight) {
  const std::string name = "刘洋", oversea = "海外直邮", returns = "退货地址";
  const std::string headers = ConsignPostRequest(shop, id, "").headers;
  struct Case {
    const char* what;
    std::function<std::string(std::string&)> spoilBody;  // gives the header block to send, "" for the right one
    const char* refusal;
  };
  const auto swap = [](std::string& body, const std::string& from, const std::string& to) {
    const size_t at = body.find(from);
    if (at != std::string::npos) body.replace(at, from.size(), to);
  };
  const Case cases[] = {
      {"two items swapped", [&](std::string& body) {
         swap(body, "source=1&callUrl=", "callUrl=");
         swap(body, "&_tb_token_=", "&source=1&_tb_token_=");
         return std::string();
       }, "第1项应为 source"},
      {"a K item as UTF-8", [&](std::string& body) {
         swap(body, UrlEncode(name, true, false), UrlEncode(name, true, true));
         return std::string();
       }, "receiverContactName 的编码或取值不对"},
      {"the U item as code page 936", [&](std::string& body) {
         swap(body, UrlEncode(oversea, true, true), UrlEncode(oversea, true, false));
         return std::string();
       }, "event_submit_do_submit_oversea 的编码或取值不对"},
      {"the E item with letters kept", [&](std::string& body) {
         swap(body, "&_fmw.re._0.dd=" + UrlEncode(returns, false, true), "&_fmw.re._0.dd=" + UrlEncode(returns, true, true) + "a");
         return std::string();
       }, "_fmw.re._0.dd 的编码或取值不对"},
      {"a space encoded as plus", [&](std::string& body) {
         swap(body, "%20", "+");
         return std::string();
       }, "addressFull 的编码或取值不对"},
      {"another origin", [&](std::string&) {
         std::string spoilt = headers;
         swap(spoilt, "Origin: https://", "Origin: https://x");
         return spoilt;
       }, "Origin 不对"},
      {"an unknown courier", [&](std::string& body) {
         swap(body, "&companyCode=YTO", "&companyCode=%E5%9C%86%E9%80%9A");
         return std::string();
       }, "不认识的物流公司"},
      {"no tracking number", [&](std::string& body) {
         swap(body, "&mailNo=YT 100", "&mailNo=");
         return std::string();
       }, "运单号为空"},
  };
  for (const Case& c : cases) {
    std::string body = Body();
    const std::string spoiltHeaders = c.spoilBody(body);
    Post(body, spoiltHeaders);
    EXPECT_NE(sites.LastConsignRefusal().find(c.refusal), std::string::npos) << c.what << ": " << sites.LastConsignRefusal();
    EXPECT_TRUE(Waiting(id)) << c.what;
  }
  EXPECT_TRUE(sites.Shipments().empty());

  // The unspoilt form ships; a session that has ended ships nothing.
  const std::string body = Body();
  sites.ExpireSessions();
  Post(body);
  EXPECT_EQ(sites.LastConsignRefusal(), "登录已过期");
  EXPECT_TRUE(Waiting(id));
  shop.logisticsCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  Post(Body());
  EXPECT_EQ(sites.LastConsignRefusal(), "");
  EXPECT_FALSE(Waiting(id));
}

// The two demo shops share the hosts; the session tells them apart. Each lists, details and ships only its
// own orders, and counts the posts made with its sessions.
TEST_F(ShopSitesTest, TwoShopsEachServeAndShipOnlyTheirOwnOrders) {
  const std::string folder = this->folder.string();
  const ShopClient client;
  struct Signed {
    const char* account;
    ShopSession shop;
    std::vector<sandbox::PaidOrder> orders;
  } shops[] = {{ShopSites::kAccount, {}, sites.PaidOrders(ShopSites::kAccount)},
               {ShopSites::kSecondAccount, {}, sites.PaidOrders(ShopSites::kSecondAccount)}};
  ASSERT_EQ(shops[1].orders.size(), static_cast<size_t>(ShopSites::kSecondShopPaidOrders));
  shops[0].shop.logisticsCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  shops[1].shop.logisticsCookie = sites.SignIn(ShopSites::kSecondAccount, ShopSites::kSecondPassword);
  EXPECT_TRUE(sites.SignIn(ShopSites::kSecondAccount, ShopSites::kPassword).empty());
  for (Signed& s : shops) {
    s.shop.tradeCookie = s.shop.logisticsCookie;
    s.shop.tradeHost = sites.TradeHost();
    s.shop.logisticsHost = sites.LogisticsHost();
  }
  const std::string tools0 = WebRequestEx({.url = Logistics("/user/logis_tools.htm"),
                                           .cookies = shops[0].shop.logisticsCookie});
  const std::string tools1 = WebRequestEx({.url = Logistics("/user/logis_tools.htm"),
                                           .cookies = shops[1].shop.logisticsCookie});
  EXPECT_NE(tools0.find("AES_CONFIG.username = \"演示小店\";"), std::string::npos);
  EXPECT_NE(tools1.find("AES_CONFIG.username = \"演示二店\";"), std::string::npos);

  for (int mine = 0; mine < 2; ++mine) {
    const Signed& own = shops[mine];
    const Signed& other = shops[1 - mine];
    const SoldOrdersPage page = client.QuerySoldOrders(own.shop, 1);
    ASSERT_TRUE(page.valid) << own.account;
    EXPECT_EQ(page.orderIds.front(), own.orders.front().id) << own.account;
    EXPECT_TRUE(ReceiverLineOf(WebRequestEx(ShopClient::DetailQuery(own.shop, other.orders[0].id)),
                               other.orders[0].id) == std::nullopt) << own.account;
    // The other shop's order is refused and stays waiting there.
    EXPECT_EQ(ConsignOrder(own.shop, {"YTO", "YT 7", other.orders[0].id}, folder).outcome,
              ConsignResult::Outcome::PageFailed) << own.account;
    EXPECT_EQ(ConsignOrder(own.shop, {"YTO", "YT 8", own.orders[0].id}, folder).outcome,
              ConsignResult::Outcome::Submitted) << own.account;
    ASSERT_EQ(sites.Shipments(own.account).size(), 1u) << own.account;
    EXPECT_EQ(sites.Shipments(own.account)[0].order.id, own.orders[0].id);
  }
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kAccount), 1);
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kSecondAccount), 1);
  EXPECT_EQ(sites.PaidOrders(ShopSites::kSecondAccount).size(), shops[1].orders.size() - 1);

  // One shop's sessions end; the other's work on, and both are kept across a restart by account.
  const std::string file = (folder + "/sessions");
  sites.KeepSessionsIn(file);
  const std::string kept = sites.SignIn(ShopSites::kSecondAccount, ShopSites::kSecondPassword);
  sites.ExpireSessions(ShopSites::kAccount);
  EXPECT_FALSE(client.CheckShopSession(shops[0].shop));
  EXPECT_TRUE(client.CheckShopSession(shops[1].shop));
  ShopSites restarted;
  restarted.KeepSessionsIn(file);
  ASSERT_TRUE(restarted.Start());
  restarted.WriteCertificate(folder + "/restarted.crt");
  SetExtraCaFile(folder + "/restarted.crt");
  ShopSession again = shops[1].shop;
  again.tradeCookie = kept;
  again.tradeHost = restarted.TradeHost();
  EXPECT_EQ(client.QuerySoldOrders(again, 1).orderIds.front(), restarted.PaidOrders(ShopSites::kSecondAccount)[0].id);
}

// The sites' certificate names its hosts and is no CA: a program that trusts it as a CA file (CaFile) trusts
// those names, not a certificate for any other host made with its key.
TEST(SandboxCertificate, IsAServerCertificateForItsOwnNamesOnly) {
  const sandbox::LocalCertificate made;
  ASSERT_TRUE(made.Valid());
  X509* const cert = made.Cert();
  EXPECT_EQ(X509_check_ca(cert), 0);
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(cert, "trade.taobao.com", 0, 0, nullptr), 0);

  // Another host's certificate, issued in the sandbox's name and signed with its key.
  X509* other = X509_new();
  ASSERT_NE(other, nullptr);
  X509_set_version(other, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(other), 7);
  X509_gmtime_adj(X509_getm_notBefore(other), -60);
  X509_gmtime_adj(X509_getm_notAfter(other), 3600);
  X509_set_pubkey(other, made.Key());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(other), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("trade.taobao.com"), -1, -1, 0);
  X509_set_issuer_name(other, X509_get_subject_name(cert));
  ASSERT_GT(X509_sign(other, made.Key(), EVP_sha256()), 0);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, cert);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  ASSERT_EQ(X509_STORE_CTX_init(context, store, other, nullptr), 1);
  EXPECT_NE(X509_verify_cert(context), 1);
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  X509_free(other);
}

}  // namespace
}  // namespace tessaloy
