// MemberClient against the in-process sandbox platform: signing, the session, every request and its wire body.
#include "platform/member_client.hpp"
#include "support/http_text.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>
#include <thread>

#include "sandbox/gift_platform.hpp"
#include "support/text.hpp"
#include "testing/raw_http_server.hpp"

namespace tessaloy {
namespace {

using sandbox::Fault;
using sandbox::FaultSwitch;
using sandbox::GiftPlatform;

// The digests the platform expects for these passwords, worked out independently of the program.
constexpr char kDemoPasswordMd5[] = "6e9bece1914809fb8493146417e722f6";      // "demo1234"
constexpr char kChinesePasswordGbkMd5[] = "f336cbcf872f0504361384158acd5008";  // "密码12" as GBK bytes

struct SignedFields {
  std::string username, token, time, rest;
};

// Splits "username=U&token=T&time=S" plus whatever follows; empty fields when the body has another shape.
SignedFields SplitSigned(const std::string& body) {
  static const std::regex shape("^username=([^&]*)&token=([0-9a-f]{32})&time=([0-9]{10})(.*)$");
  std::smatch match;
  if (!std::regex_match(body, match, shape)) return {};
  return {match[1], match[2], match[3], match[4]};
}

class MemberClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform.Loaded());
    ASSERT_TRUE(platform.Start());
    site = SiteProfile(platform.Host(), "礼品云仓");
  }
  void LogIn() { ASSERT_EQ(client.FetchUserInfo("demo", "demo1234").GetText("status"), "1"); }

  GiftPlatform platform;
  SiteProfile site;
  MemberClient client{site};
};

TEST_F(MemberClientTest, AcceptedLoginFillsTheSession) {
  JsonDocument answer = client.FetchUserInfo("demo", "demo1234");
  EXPECT_EQ(answer.GetText("status"), "1");
  EXPECT_EQ(answer.GetText("info.username"), "demo");
  EXPECT_EQ(client.UserName(), "demo");
  EXPECT_EQ(client.Password(), "demo1234");
  EXPECT_EQ(client.Balance(), "986.50");
  EXPECT_EQ(client.Level(), "黄金会员");

  SignedFields sent = SplitSigned(platform.LastBody("/Api/userinfo"));
  EXPECT_EQ(sent.username, "demo");
  EXPECT_EQ(sent.token, Md5Text("demo" + std::string(kDemoPasswordMd5) + sent.time));
  EXPECT_EQ(sent.rest, "");  // exactly the three signed fields
}

TEST_F(MemberClientTest, RefusedLoginLeavesTheSessionAsItWas) {
  JsonDocument refused = client.FetchUserInfo("demo", "wrong");
  EXPECT_EQ(refused.GetText("status"), "0");
  EXPECT_FALSE(refused.GetText("msg").empty());
  EXPECT_EQ(client.UserName(), "");
  EXPECT_EQ(client.Level(), "");

  LogIn();
  EXPECT_EQ(client.FetchUserInfo("xiaodian", "wrong").GetText("status"), "0");
  EXPECT_EQ(client.FetchUserInfo("nobody", "x").GetText("status"), "0");
  EXPECT_EQ(client.UserName(), "demo");
  EXPECT_EQ(client.Password(), "demo1234");
  EXPECT_EQ(client.Balance(), "986.50");
  // Later requests still sign with the earlier account.
  EXPECT_EQ(client.FetchGifts().GetText("status"), "1");
  EXPECT_EQ(SplitSigned(platform.LastBody("/Api/lipin_info")).username, "demo");
}

TEST_F(MemberClientTest, ChineseUserNameIsSentAndHashedAsUtf8AndThePasswordAsGbk) {
  sandbox::Account account;
  account.username = "张三小店";
  account.password = "密码12";
  account.balanceCents = 1234;
  account.level = "普通会员";
  platform.PutAccount(account);

  // Leading spaces are part of the name: nothing is trimmed or encoded.
  EXPECT_EQ(client.FetchUserInfo(" 张三小店", "密码12").GetText("status"), "0");
  SignedFields spaced = SplitSigned(platform.LastBody("/Api/userinfo"));
  EXPECT_EQ(spaced.username, " 张三小店");

  EXPECT_EQ(client.FetchUserInfo("张三小店", "密码12").GetText("status"), "1");
  const std::string body = platform.LastBody("/Api/userinfo");
  EXPECT_EQ(body.rfind("username=\xE5\xBC\xA0\xE4\xB8\x89\xE5\xB0\x8F\xE5\xBA\x97&token=", 0), 0u);
  SignedFields sent = SplitSigned(body);
  EXPECT_EQ(sent.token, Md5Text("张三小店" + std::string(kChinesePasswordGbkMd5) + sent.time));
  EXPECT_EQ(client.UserName(), "张三小店");
  EXPECT_EQ(client.Balance(), "12.34");
}

TEST_F(MemberClientTest, SignedBodyHasThreeFieldsAndATokenOfItsSecond) {
  LogIn();
  // Two bodies taken within one second are equal; retry when a second boundary falls between them.
  std::string first, second;
  for (int attempt = 0; attempt < 5; ++attempt) {
    first = client.SignedBody();
    second = client.SignedBody();
    if (SplitSigned(first).time == SplitSigned(second).time) break;
  }
  EXPECT_EQ(first, second);
  SignedFields fields = SplitSigned(first);
  ASSERT_EQ(fields.time.size(), 10u) << first;
  EXPECT_EQ(fields.username, "demo");
  EXPECT_EQ(fields.token, Md5Text("demo" + std::string(kDemoPasswordMd5) + fields.time));
  EXPECT_EQ(fields.rest, "");
  EXPECT_LE(std::llabs(std::stoll(fields.time) - std::stoll(UnixTimeText())), 1) << "the clock's own seconds";

  // The time is read afresh for every body.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (SplitSigned(client.SignedBody()).time == fields.time && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SignedFields later = SplitSigned(client.SignedBody());
  EXPECT_NE(later.time, fields.time);
  EXPECT_NE(later.token, fields.token);
}

TEST_F(MemberClientTest, SigningBeforeAnyLoginUsesTheEmptySession) {
  SignedFields fields = SplitSigned(client.SignedBody());
  EXPECT_EQ(fields.username, "");
  EXPECT_EQ(fields.token, Md5Text("d41d8cd98f00b204e9800998ecf8427e" + fields.time));  // MD5 of nothing
  EXPECT_EQ(client.FetchGifts().GetText("msg"), "用户不存在");
}

TEST_F(MemberClientTest, GiftsAndAddressesAnswers) {
  LogIn();
  JsonDocument gifts = client.FetchGifts();
  EXPECT_EQ(gifts.GetText("status"), "1");
  EXPECT_EQ(gifts.GetText("lipin_in"), "1002");
  JsonDocument list = gifts.SubDocument("list");
  ASSERT_EQ(list.Count(), static_cast<int>(platform.Gifts().size()));
  JsonDocument preselected = list.ElementDocument(1);
  EXPECT_EQ(preselected.GetText("item_id"), "1002");
  EXPECT_EQ(preselected.GetText("lipin"), "便携洗脸巾（一包）");
  EXPECT_EQ(preselected.GetText("price"), "2.50");
  EXPECT_FALSE(preselected.GetText("faddress").empty());

  JsonDocument addresses = client.FetchSenderAddresses();
  EXPECT_EQ(addresses.GetText("status"), "1");
  EXPECT_EQ(addresses.GetText("address_in"), "52");
  ASSERT_EQ(addresses.Count("list"), 3);
  JsonDocument first = addresses.SubDocument("list").ElementDocument(0);
  for (const char* member : {"address_id", "consignee", "mobile", "province", "city", "district", "address", "zipcode"}) {
    EXPECT_FALSE(first.GetText(member).empty()) << member;
  }

  JsonDocument alternative = client.FetchGiftsAlt();
  EXPECT_EQ(alternative.GetText("status"), "1");
  EXPECT_EQ(alternative.Count("list"), 2);
  for (const char* path : {"/Api/lipin_info", "/Api/get_address", "/Apidh/dh_info"}) {
    SignedFields sent = SplitSigned(platform.LastBody(path));
    EXPECT_EQ(sent.username, "demo") << path;
    EXPECT_EQ(sent.rest, "") << path;
  }
}

TEST_F(MemberClientTest, QueryOrderBySnKeepsTheLinesOfTheGivenOrders) {
  LogIn();
  const std::string lines =
      "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,111\r\n"
      "赵伟,13605718842,浙江省 宁波市 鄞州区 天童南路588号,222\r\n"
      "孙晓燕,18907317725,湖南省 长沙市 岳麓区 麓山南路932号,333";
  JsonDocument answer = client.QueryOrderBySn("111\r\n333", lines);
  EXPECT_EQ(answer.GetText("status"), "1");
  EXPECT_EQ(answer.GetText("address"),
            "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,111\r\n"
            "孙晓燕,18907317725,湖南省 长沙市 岳麓区 麓山南路932号,333\r\n");
  EXPECT_FALSE(answer.GetText("msg").empty());

  JsonDocument none = client.QueryOrderBySn("999", lines);
  EXPECT_NE(none.GetText("status"), "1");
  EXPECT_FALSE(none.GetText("msg").empty());
}

TEST_F(MemberClientTest, QueryOrderBySnBodyEncodesBothTextsInOrder) {
  LogIn();
  struct Case {
    std::string orderNumbers, lines, expectedTail;
  } cases[] = {
      {" 111\r\n222 ", "  张三,1,a b c d,111\r\n李四,2,a b c d,222 ",
       "&is_type=1&order_sn=111%0D%0A222&address=%E5%BC%A0%E4%B8%89%2C1%2Ca%20b%20c%20d%2C111%0D%0A"
       "%E6%9D%8E%E5%9B%9B%2C2%2Ca%20b%20c%20d%2C222"},
      {"", "", "&is_type=1&order_sn=&address="},
  };
  for (const Case& c : cases) {
    client.QueryOrderBySn(c.orderNumbers, c.lines);
    SignedFields sent = SplitSigned(platform.LastBody("/Api/order_sn"));
    EXPECT_EQ(sent.username, "demo");
    EXPECT_EQ(sent.rest, c.expectedTail);
  }
}

TEST_F(MemberClientTest, ParametersFollowTheSignedBodyByteForByte) {
  LogIn();
  struct Case {
    const char* path;
    JsonDocument (MemberClient::*send)(const std::string&) const;
    std::string parameters;
  } cases[] = {
      {"/Api/immediately_order", &MemberClient::PlaceOrder, "type_id=1002&delivery=52&receipt="},
      {"/Api/immediately_order", &MemberClient::PlaceOrder, " type_id=1002&receipt=张三,%E5 x+y "},
      {"/Apidh/immediately_order", &MemberClient::PlaceOrderAlt, "type_id=2001&delivery=52&receipt="},
      {"/Api/get_order", &MemberClient::GetOrders, "end=1&type=tb"},
      {"/Api/get_order", &MemberClient::GetOrders, ""},
      // A purchase of a few hundred receivers: a form body far over 8 KB.
      {"/Api/immediately_order", &MemberClient::PlaceOrder, "type_id=1002&delivery=52&receipt=" + std::string(12000, 'x')},
  };
  for (const Case& c : cases) {
    (client.*c.send)(c.parameters);
    SignedFields sent = SplitSigned(platform.LastBody(c.path));
    EXPECT_EQ(sent.username, "demo") << c.path;
    EXPECT_EQ(sent.rest, "&" + c.parameters) << c.path;
  }
}

TEST_F(MemberClientTest, PlaceOrderChargesAndGetOrdersListsThePlacedOrders) {
  LogIn();
  const std::string receipt =
      "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490100001\r\n"
      "赵伟,13605718842,浙江省 宁波市 鄞州区 天童南路588号,3871254490100002\r\n";
  const size_t before = platform.Orders().size();
  JsonDocument placed = client.PlaceOrder("type_id=1002&delivery=52&receipt=" + EncodeParam(receipt));
  EXPECT_EQ(placed.GetText("status"), "1") << placed.GetText("msg");
  EXPECT_FALSE(placed.GetText("msg").empty());
  EXPECT_EQ(platform.BalanceText("demo"), "981.50");
  ASSERT_EQ(platform.Orders().size(), before + 2);
  EXPECT_EQ(platform.Orders().back().recName, "赵伟");
  EXPECT_EQ(platform.Orders().back().recAddress, "天童南路588号");

  JsonDocument latest = client.GetOrders("end=1&type=tb");
  ASSERT_GE(latest.Count("list"), 2);
  JsonDocument newest = latest.SubDocument("list").ElementDocument(0);
  EXPECT_EQ(newest.GetText("rec_zipcode"), "3871254490100002");
  EXPECT_EQ(newest.GetText("lipin"), "便携洗脸巾（一包）");
  EXPECT_EQ(newest.GetText("order_status"), "2");
  EXPECT_FALSE(newest.GetText("note_no").empty());
  EXPECT_EQ(newest.GetText("rec_province") + " " + newest.GetText("rec_city") + " " + newest.GetText("rec_district"),
            "浙江省 宁波市 鄞州区");

  // A time range around now and the merchant order number as the search key find just that order.
  const std::string start = "2000-1-1 0:00:00";
  const std::string end = "2200-1-1 0:00:00";
  JsonDocument found = client.GetOrders("searchKey=" + EncodeParam("3871254490100001") +
                                        "&time_str=" + EncodeParam(start) +
                                        "&time_end=" + EncodeParam(end) + "&type=tb");
  ASSERT_EQ(found.Count("list"), 1);
  EXPECT_EQ(found.SubDocument("list").ElementDocument(0).GetText("rec_name"), "刘芳");
}

// The platform may write its answers in UTF-8, in code page 936 or with \u escapes: every operation reads
// the same texts from each.
TEST_F(MemberClientTest, LoginListsAndPurchaseReadAlikeInEveryAnswerForm) {
  const std::string receipt = "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490100001\r\n";
  struct Read {
    std::string level, gift, sender, purchase;
  };
  const auto readAll = [&] {
    Read read;
    client.FetchUserInfo("demo", "demo1234");
    read.level = client.Level();
    read.gift = client.FetchGifts().SubDocument("list").ElementDocument(0).GetText("lipin");
    read.sender = client.FetchSenderAddresses().SubDocument("list").ElementDocument(0).GetText("consignee");
    read.purchase = client.PlaceOrder("type_id=1002&delivery=52&receipt=" + EncodeParam(receipt)).GetText("msg");
    return read;
  };
  const Read utf8 = readAll();
  ASSERT_FALSE(utf8.level.empty());
  ASSERT_FALSE(utf8.gift.empty());
  ASSERT_FALSE(utf8.sender.empty());
  ASSERT_FALSE(utf8.purchase.empty());
  for (const sandbox::AnswerForm form : {sandbox::AnswerForm::CodePage936, sandbox::AnswerForm::Escaped}) {
    platform.SetAnswerForm(form);
    const Read read = readAll();
    EXPECT_EQ(read.level, utf8.level) << static_cast<int>(form);
    EXPECT_EQ(read.gift, utf8.gift) << static_cast<int>(form);
    EXPECT_EQ(read.sender, utf8.sender) << static_cast<int>(form);
    EXPECT_EQ(read.purchase.substr(0, 12), utf8.purchase.substr(0, 12)) << static_cast<int>(form);
  }
}

TEST_F(MemberClientTest, AUserNameWithFormSyntaxLogsIn) {
  sandbox::Account account;
  account.username = "a+b&c";
  account.password = "pw=1%";
  account.balanceCents = 500;
  account.level = "普通会员";
  platform.PutAccount(account);
  EXPECT_EQ(client.FetchUserInfo("a+b&c", "pw=1%").GetText("status"), "1");
  EXPECT_EQ(client.UserName(), "a+b&c");
  EXPECT_EQ(client.Balance(), "5.00");
}

TEST_F(MemberClientTest, FailedRequestsAndNonJsonAnswersReadEmpty) {
  LogIn();
  for (Fault fault : {Fault::ServerError, Fault::HtmlPage, Fault::TruncatedBody, Fault::ResetConnection}) {
    platform.SetFault("/Api/get_order", FaultSwitch{fault});
    platform.SetFault("/Api/userinfo", FaultSwitch{fault});
    JsonDocument orders = client.GetOrders("end=1&type=tb");
    EXPECT_EQ(orders.GetText("status"), "") << static_cast<int>(fault);
    EXPECT_EQ(orders.GetText("msg"), "");
    EXPECT_EQ(orders.Count("list"), 0);

    EXPECT_EQ(client.FetchUserInfo("xiaodian", "xd20240601").GetText("status"), "");
    EXPECT_EQ(client.UserName(), "demo") << "a failed login keeps the session";
  }
  platform.ClearFaults();

  // A slow answer is still an answer.
  platform.SetFault("/Api/lipin_info", FaultSwitch{Fault::Delay, 300});
  EXPECT_EQ(client.FetchGifts().GetText("status"), "1");

  // Nobody listening.
  platform.Stop();
  JsonDocument unreachable = client.QueryOrderBySn("1", "");
  EXPECT_EQ(unreachable.GetText("status"), "");
  EXPECT_EQ(unreachable.GetText("address"), "");
}

// A platform that answers every request with one canned text, for answers the sandbox never gives.
class CannedPlatform {
 public:
  CannedPlatform() {
    server_.set_keep_alive_max_count(1);
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      lastBody = request.body;
      response.set_content(answer, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CannedPlatform() {
    server_.stop();
    thread_.join();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string answer;
  std::string lastBody;  // written by the server thread, read after the request returned

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(MemberClientSession, FilledOnlyByAnAcceptedAnswerNamingTheUser) {
  struct Case {
    std::string answer;
    bool fills;
    std::string balance, level;
  } cases[] = {
      {R"({"status":"1","info":{"username":"demo","balance":12.5,"level":3}})", true, "12.5", "3"},
      {R"({"status":1,"info":{"username":"demo","balance":"0.00","level":"VIP"}})", true, "0.00", "VIP"},
      {R"({"status":"1","info":{"username":"","balance":"5","level":"1"}})", false},
      {R"({"status":"1","info":{"balance":"5","level":"1"}})", false},
      {R"({"status":"1"})", false},
      {R"({"status":"0","msg":"用户名或密码错误","info":{"username":"demo","balance":"5","level":"1"}})", false},
      {R"({"status":" 1","info":{"username":"demo","balance":"5","level":"1"}})", false},
      {"<html><body>登录</body></html>", false},
      {"", false},
  };
  CannedPlatform platform;
  SiteProfile site(platform.Host(), "礼品云仓");
  for (const Case& c : cases) {
    MemberClient client(site);
    platform.answer = c.answer;
    client.FetchUserInfo(" demo", "pw");
    EXPECT_EQ(client.UserName(), c.fills ? " demo" : "") << c.answer;
    EXPECT_EQ(client.Password(), c.fills ? "pw" : "") << c.answer;
    EXPECT_EQ(client.Balance(), c.balance) << c.answer;
    EXPECT_EQ(client.Level(), c.level) << c.answer;
  }
}

// The platform's texts reach the program in code page 936, in UTF-8 or as \u escapes; all read alike.
TEST(MemberClientAnswers, CodePage936Utf8AndEscapedAnswersReadTheSame) {
  const std::string message = "余额不足";
  const std::string forms[] = {
      R"({"status":"0","msg":")" + message + R"("})",
      R"({"status":"0","msg":")" + CodePage936FromUtf8(message) + R"("})",
      R"({"status":"0","msg":"\u4f59\u989d\u4e0d\u8db3"})",
  };
  CannedPlatform platform;
  SiteProfile site(platform.Host(), "礼品云仓");
  MemberClient client(site);
  for (const std::string& form : forms) {
    platform.answer = form;
    EXPECT_EQ(client.FetchUserInfo("demo", "pw").GetText("msg"), message) << form;
    EXPECT_EQ(client.FetchGifts().GetText("msg"), message) << form;
    EXPECT_EQ(client.FetchSenderAddresses().GetText("msg"), message) << form;
    EXPECT_EQ(client.PlaceOrder("type_id=1").GetText("msg"), message) << form;
    EXPECT_EQ(client.GetOrders("type=tb").GetText("msg"), message) << form;
  }
}

TEST(MemberClientSigning, FormSyntaxInTheUserNameIsEncodedAndTheNameHashedAsTyped) {
  CannedPlatform platform;
  platform.answer = R"({"status":"0"})";
  SiteProfile site(platform.Host(), "礼品云仓");
  MemberClient client(site);
  client.FetchUserInfo("a+b&c=d%e#f 张", "pw");
  const SignedFields sent = SplitSigned(platform.lastBody);
  EXPECT_EQ(sent.username, "a%2Bb%26c%3Dd%25e%23f \xE5\xBC\xA0");
  EXPECT_EQ(sent.token, Md5Text("a+b&c=d%e#f 张" + Md5Hex(CodePage936FromUtf8("pw")) + sent.time));
}

// An answer is refused unread past 16 MiB: a hostile or broken platform cannot make the program parse
// (and hold) hundreds of megabytes of JSON.
TEST(MemberClientLimits, AnswerOverSixteenMebibytesIsRefusedUnparsed) {
  for (const size_t size : {kMostPlatformAnswerBytes - 64, kMostPlatformAnswerBytes + 1}) {
    const std::string head = R"({"status":"1","list":")";
    const std::string answer = head + std::string(size - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(answer.size(), size);
    testing::RawHttpServer server(testing::RawAnswer{testing::RawOk(answer)});
    const SiteProfile site("127.0.0.1:" + std::to_string(server.Port()), "礼品云仓");
    const MemberClient client(site);
    EXPECT_EQ(client.FetchGifts().GetText("status"), size <= kMostPlatformAnswerBytes ? "1" : "") << size;
  }
}

}  // namespace
}  // namespace tessaloy
