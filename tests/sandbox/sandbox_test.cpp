// The sandbox platform's own rules, spoken to with raw form posts: signatures, orders, member pages, faults.
#include "sandbox/gift_platform.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <set>

#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {
namespace {

using Json = nlohmann::json;

std::string Sign(const std::string& user, const std::string& password, long long time) {
  const std::string seconds = std::to_string(time);
  return "username=" + user + "&token=" + Md5Text(user + Md5Hex(CodePage936FromUtf8(password)) + seconds) +
         "&time=" + seconds;
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform.Start());
    http = std::make_unique<httplib::Client>("127.0.0.1", platform.Port());
    http->set_read_timeout(5, 0);
  }
  Json Post(const std::string& path, const std::string& body) {
    auto answer = http->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!answer) return Json();
    return Json::parse(answer->body, nullptr, false);
  }
  Json Signed(const std::string& path, const std::string& parameters = "") {
    return Post(path, Sign("demo", "demo1234", platform.Now()) + parameters);
  }

  GiftPlatform platform;
  std::unique_ptr<httplib::Client> http;
};

TEST_F(SandboxTest, SignatureIsChecked) {
  const long long now = platform.Now();
  struct Case {
    std::string body, status, msg;
  } cases[] = {
      {Sign("demo", "demo1234", now), "1", "获取成功"},
      {Sign("demo", "demo1234", now - 299), "1", "获取成功"},
      {Sign("demo", "demo1234", now + 299), "1", "获取成功"},
      {Sign("demo", "wrong", now), "0", "签名验证失败，请重新登录"},
      {"username=demo&token=" + Md5Text("x") + "&time=" + std::to_string(now), "0", "签名验证失败，请重新登录"},
      {Sign("demo", "demo1234", now - 360), "0", "请求时间已过期，请校准电脑时间后重试"},
      {Sign("demo", "demo1234", now + 360), "0", "请求时间已过期，请校准电脑时间后重试"},
      {Sign("nobody", "demo1234", now), "0", "用户不存在"},
      {"username=demo&time=" + std::to_string(now), "0", "缺少签名参数"},
      {"", "0", "缺少签名参数"},
  };
  for (const Case& c : cases) {
    Json answer = Post("/Api/userinfo", c.body);
    EXPECT_EQ(answer.value("status", ""), c.status) << c.body;
    EXPECT_EQ(answer.value("msg", ""), c.msg) << c.body;
  }
  Json accepted = Post("/Api/userinfo", Sign("demo", "demo1234", now));
  EXPECT_EQ(accepted["info"]["username"], "demo");
  EXPECT_EQ(accepted["info"]["balance"], "986.50");
  EXPECT_EQ(accepted["info"]["level"], "黄金会员");
}

TEST_F(SandboxTest, ClockSkewMakesAFreshTimeStale) {
  const std::string body = Sign("demo", "demo1234", platform.Now());
  platform.SetClockSkew(-600);
  EXPECT_EQ(Post("/Api/lipin_info", body).value("msg", ""), "请求时间已过期，请校准电脑时间后重试");
  platform.SetClockSkew(0);
  EXPECT_EQ(Post("/Api/lipin_info", body).value("status", ""), "1");
}

TEST_F(SandboxTest, EveryApiPathRefusesAWrongToken) {
  const std::string forged = "username=demo&token=" + Md5Text("forged") + "&time=" + std::to_string(platform.Now());
  for (const char* path : {"/Api/userinfo", "/Api/lipin_info", "/Api/get_address", "/Apidh/dh_info", "/Api/order_sn",
                           "/Api/immediately_order", "/Apidh/immediately_order", "/Api/get_order"}) {
    Json answer = Post(path, forged + "&type_id=1002&delivery=52&receipt=a%2Cb%2Cc%20d%20e%20f%2C1&end=1");
    EXPECT_EQ(answer.value("status", ""), "0") << path;
    EXPECT_EQ(answer.value("msg", ""), "签名验证失败，请重新登录") << path;
  }
  EXPECT_EQ(platform.BalanceText("demo"), "986.50");
}

TEST_F(SandboxTest, OrdersAreRefusedWithAClearMessage) {
  const size_t before = platform.Orders().size();
  struct Case {
    std::string parameters, msg;
  } cases[] = {
      {"&type_id=1002&delivery=52&receipt=", "收货地址为空，请先检测收货地址"},
      {"&type_id=1002&delivery=52&receipt=%0D%0A%20%0D%0A", "收货地址为空，请先检测收货地址"},
      {"&type_id=9999&delivery=52&receipt=a%2C1%2Cp%20c%20d%20s%2C9", "礼品类型不存在，请重新选择礼品"},
      {"&type_id=1002&delivery=61&receipt=a%2C1%2Cp%20c%20d%20s%2C9", "发货地址不存在，请重新选择发货地址"},
      {"&type_id=1002&delivery=52&receipt=a%2C1%2Cp%20c%20d%2C9", "第1行收货地址格式不正确：a,1,p c d,9"},
  };
  for (const Case& c : cases) {
    Json answer = Signed("/Api/immediately_order", c.parameters);
    EXPECT_EQ(answer.value("status", ""), "0") << c.parameters;
    EXPECT_EQ(answer.value("msg", ""), c.msg) << c.parameters;
  }

  // xiaodian has 1.00 yuan; one 1.80 yuan gift is too much.
  Json poor = Post("/Api/immediately_order", Sign("xiaodian", "xd20240601", platform.Now()) +
                                                 "&type_id=1001&delivery=61&receipt=a%2C1%2Cp%20c%20d%20s%2C9");
  EXPECT_EQ(poor.value("msg", ""), "账户余额不足，本次需支付1.80元，当前余额1.00元，请先充值");
  EXPECT_EQ(platform.BalanceText("xiaodian"), "1.00");
  EXPECT_EQ(platform.BalanceText("demo"), "986.50");
  EXPECT_EQ(platform.Orders().size(), before);
}

TEST_F(SandboxTest, PlacedOrdersGetTrackingNumbersNowOrALittleLater) {
  platform.SetTrackingDelay(3600);
  const std::string receipt = UrlEncode(
      "甲,13800000001,北京市 北京市 朝阳区 建国路1号,A1\r\n乙,13800000002,北京市 北京市 朝阳区 建国路2号,A2\r\n"
      "丙,13800000003,北京市 北京市 朝阳区 建国路3号,A3\r\n", true, true);
  Json placed = Signed("/Api/immediately_order", "&type_id=1003&delivery=52&receipt=" + receipt);
  ASSERT_EQ(placed.value("status", ""), "1") << placed.dump();
  EXPECT_EQ(placed.value("msg", ""), "下单成功，共3单，扣款9.60元，余额976.90元");

  auto latest = [&] { return Signed("/Api/get_order", "&end=1&type=tb")["list"]; };
  Json list = latest();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0]["rec_zipcode"], "A3");
  EXPECT_EQ(list[0]["order_status"], "1");
  EXPECT_EQ(list[0]["note_no"], "");
  for (int i : {1, 2}) {
    EXPECT_EQ(list[i]["order_status"], "2");
    EXPECT_EQ(list[i]["kuadi"], "YUNDA");
    EXPECT_NE(list[i]["note_no"], "");
  }
  for (const char* member : {"order_no", "lipin", "kuadi", "note_no", "rec_zipcode", "rec_name", "rec_mobile",
                             "rec_province", "rec_city", "rec_district", "rec_address", "order_time", "order_status"}) {
    EXPECT_TRUE(list[0].contains(member)) << member;
  }

  platform.SetTrackingDelay(0);
  Json later = latest();
  EXPECT_EQ(later[0]["order_status"], "2");
  EXPECT_NE(later[0]["note_no"], "");
}

TEST_F(SandboxTest, OrderNumbersStayUniqueInAnOrderOfThousandsOfLines) {
  Account demo = *platform.FindAccount("demo");
  demo.balanceCents = 100000000;
  platform.PutAccount(demo);
  std::string lines;
  const int count = 6000;
  for (int i = 0; i < count; ++i) lines += "甲,13800000001,北京市 北京市 朝阳区 建国路1号,B" + std::to_string(i) + "\r\n";
  Json placed = Signed("/Api/immediately_order", "&type_id=1005&delivery=52&receipt=" + UrlEncode(lines, true, true));
  ASSERT_EQ(placed.value("status", ""), "1") << placed.dump();
  std::set<std::string> numbers, trackingNumbers;
  size_t tracked = 0;
  for (const Order& order : platform.Orders()) {
    numbers.insert(order.orderNo);
    if (!order.trackingNo.empty()) {
      trackingNumbers.insert(order.trackingNo);
      ++tracked;
    }
  }
  EXPECT_EQ(numbers.size(), platform.Orders().size());
  EXPECT_EQ(trackingNumbers.size(), tracked);
}

TEST_F(SandboxTest, GetOrderByTimeRangeAndSearchKey) {
  // The seed has demo orders placed 1, 45, 240, 1500 and 2880 minutes ago.
  // The window's boxes give whole minutes; endFormat picks how the end text is written.
  auto count = [&](long long fromMinutesAgo, long long toMinutesAgo, const std::string& key,
                   const char* endFormat = "%Y-%m-%d %H:%M:%S") {
    auto text = [&](long long minutesAgo, const char* format) {
      std::tm parts{};
      std::time_t wall = platform.Now() - minutesAgo * 60 + 8 * 3600;
      gmtime_r(&wall, &parts);
      char out[40];
      std::strftime(out, sizeof out, format, &parts);
      return std::string(out);
    };
    Json answer = Signed("/Api/get_order", "&searchKey=" + key + "&time_str=" +
                                               UrlEncode(text(fromMinutesAgo, "%Y-%m-%d %H:%M:%S"), true) +
                                               "&time_end=" + UrlEncode(text(toMinutesAgo, endFormat), true) +
                                               "&type=tb");
    return answer["list"].size();
  };
  EXPECT_EQ(count(24 * 60, 0, ""), 3u);
  EXPECT_EQ(count(3 * 24 * 60, 0, ""), 5u);
  EXPECT_EQ(count(300, 100, ""), 1u);
  EXPECT_EQ(count(3 * 24 * 60, 0, "2612291000000000037"), 1u);
  EXPECT_EQ(count(10, 5, ""), 0u);
  // An order placed within the end minute is found: the end minute counts in full.
  EXPECT_EQ(count(30, 1, "", "%Y-%m-%d %H:%M:00"), 1u);

  Json empty = Signed("/Api/get_order", "&searchKey=&time_str=2001-1-1%200%3A00%3A00&time_end=2001-1-2%200%3A00%3A00");
  EXPECT_EQ(empty.value("msg", ""), "暂无订单");
  EXPECT_TRUE(empty["list"].empty());
  // Not-padded start and end texts read as well as padded ones.
  Json unpadded = Signed("/Api/get_order", "&searchKey=&time_str=2001-1-1%200%3A00%3A00&time_end=2300-1-1%209%3A07%3A00");
  EXPECT_EQ(unpadded["list"].size(), 5u);
}

// The demo's earlier gift orders were bought for orders the demo shop no longer has waiting: none of them
// may carry a waiting order's number, or shipping would confirm that order with another receiver's parcel.
TEST_F(SandboxTest, TheSeedsEarlierGiftOrdersNameNoWaitingOrderOfTheDemoShop) {
  std::set<std::string> waiting;
  for (const PaidOrder& order : ShopSites::DemoOrders(ShopSites::kDemoPaidOrders)) waiting.insert(order.id);
  const std::vector<Order> seeded = platform.Orders();
  ASSERT_FALSE(seeded.empty());
  for (const Order& order : seeded) EXPECT_FALSE(waiting.contains(order.recZipcode)) << order.recZipcode;
}

TEST_F(SandboxTest, OrderSnMatchesTheFourthField) {
  const std::string lines = "甲,1,p c d s,111\r\n乙,2,p c d s,222\r\n丙，3，p c d s，333\r\n丁,4,p c d s,1111";
  Json answer = Signed("/Api/order_sn", "&is_type=1&order_sn=111%20333&address=" + UrlEncode(lines, true, true));
  EXPECT_EQ(answer.value("status", ""), "1");
  EXPECT_EQ(answer.value("address", ""), "甲,1,p c d s,111\r\n丙，3，p c d s，333\r\n");
  EXPECT_EQ(Signed("/Api/order_sn", "&is_type=1&order_sn=&address=").value("msg", ""), "请输入需要下单的订单号");
}

TEST_F(SandboxTest, MemberCentreLoginSetsAnHttpOnlySessionCookie) {
  auto home = http->Get("/");
  ASSERT_TRUE(home);
  EXPECT_NE(home->body.find("您尚未登录"), std::string::npos);
  auto form = http->Get("/Login/index.html");
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("name=\"password\""), std::string::npos);

  auto refused = http->Post("/Login/index.html", "username=demo&password=nope", "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->has_header("Set-Cookie"));
  EXPECT_EQ(Json::parse(refused->body).value("status", ""), "0");

  auto accepted = http->Post("/Login/index.html", "username=demo&password=demo1234", "application/x-www-form-urlencoded");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(Json::parse(accepted->body).value("status", ""), "1");
  const std::string cookie = accepted->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  const std::string session = cookie.substr(0, cookie.find(';'));

  httplib::Headers withSession{{"Cookie", session}};
  auto signedIn = http->Get("/", withSession);
  ASSERT_TRUE(signedIn);
  EXPECT_NE(signedIn->body.find("欢迎您，demo"), std::string::npos);

  auto exported = http->Get("/Order/export/orders.xls", withSession);
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->get_header_value("Content-Disposition"), "attachment; filename=orders.xls");
  EXPECT_NE(exported->body.find("2612291000000000037"), std::string::npos);
  auto anonymous = http->Get("/Order/export/orders.xls");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 302);
}

TEST_F(SandboxTest, FaultsPerPath) {
  const std::string body = Sign("demo", "demo1234", platform.Now());
  platform.SetFault("/Api/lipin_info", FaultSwitch{Fault::ServerError});
  auto failed = http->Post("/Api/lipin_info", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(Post("/Api/get_address", body).value("status", ""), "1") << "other paths answer as usual";

  platform.SetFault("/Api/lipin_info", FaultSwitch{Fault::HtmlPage});
  auto page = http->Post("/Api/lipin_info", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(Json::parse(page->body, nullptr, false).is_discarded());

  for (Fault fault : {Fault::TruncatedBody, Fault::ResetConnection}) {
    platform.SetFault("/Api/lipin_info", FaultSwitch{fault});
    EXPECT_FALSE(http->Post("/Api/lipin_info", body, "application/x-www-form-urlencoded")) << static_cast<int>(fault);
  }
  platform.SetFault("/Api/lipin_info", FaultSwitch{Fault::HugeAnswer});
  auto huge = http->Post("/Api/lipin_info", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(huge);
  EXPECT_GE(huge->body.size(), 5u * 1024 * 1024);
  const Json refusal = Json::parse(huge->body, nullptr, false);
  EXPECT_EQ(refusal.value("status", ""), "0");
  EXPECT_GE(refusal.value("msg", "").size(), 5u * 1024 * 1024);

  EXPECT_EQ(platform.LastBody("/Api/lipin_info"), body);
  EXPECT_EQ(platform.RequestCount("/Api/lipin_info"), 5);

  platform.ClearFaults();
  EXPECT_EQ(Post("/Api/lipin_info", body).value("status", ""), "1");
}

}  // namespace
}  // namespace tessaloy::sandbox
