#include "taobao/consignment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/html_document.hpp"
#include "support/text.hpp"
#include "testing/file_bytes.hpp"
#include "testing/test_files.hpp"
#include "testing/raw_http_server.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using testing::RawAnswer;
using testing::RawHttpServer;
using testing::RawOk;
using testing::RawRequest;

std::string Fixture(const std::string& name) { return FileBytes(std::string(TESSALOY_FIXTURES) + "/" + name); }

// A scratch folder that lists its files.
struct TempFolder : testing::ScratchDir {
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path())) names.push_back(entry.path().filename());
    return names;
  }
};

// The shop's logistics host is the loopback server; the shop's https goes over plain http to it.
ShopSession ShopAt(const RawHttpServer& server) {
  ShopSession shop;
  shop.shopName = "小店";
  shop.logisticsCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";
  shop.logisticsHost = "127.0.0.1:" + std::to_string(server.Port());
  return shop;
}

std::string Plain(WebRequestExParams& request) {
  const std::string secure = "https://";
  if (request.url.starts_with(secure)) request.url = "http://" + request.url.substr(secure.size());
  return WebRequestEx(request);
}

// The consign page for GET, the answer for POST.
RawHttpServer::Responder ShopPages(std::string page, std::string answer = RawOk("<html>ok</html>")) {
  return [page, answer](const RawRequest& request) {
    return RawAnswer{request.method == "POST" ? answer : RawOk(page)};
  };
}

std::vector<std::string> PostsOf(const RawHttpServer& server) {
  std::vector<std::string> bodies;
  for (const RawRequest& request : server.Requests())
    if (request.method == "POST") bodies.push_back(request.body);
  return bodies;
}

TEST(ConsignOrder, PostsThePageFormByteForByteWithTheExactHeaderBlocks) {
  const std::string page = Fixture("consign_page.html");
  const std::string answer = CodePage936FromUtf8("<html><meta charset=gbk>发货成功</html>");
  RawHttpServer server(ShopPages(page, RawOk(answer)));
  const ShopSession shop = ShopAt(server);
  TempFolder folder;
  std::string form = Fixture("consign_form_body.txt");
  form.replace(form.find("PORT"), 4, std::to_string(server.Port()));

  std::ofstream(folder.path() + "/123.html", std::ios::binary) << "an older answer, longer than the new one " +
                                                                     std::string(answer.size(), 'o');

  const ConsignmentRecord record{.companyCode = "ZTO", .mailNo = "7300 1234", .tradeId = "123"};
  EXPECT_EQ(BuildConsignForm(shop, record, Plain), form);
  const ConsignResult result = ConsignOrder(shop, record, folder.path(), Plain);
  EXPECT_EQ(result.outcome, ConsignResult::Outcome::Submitted);
  EXPECT_EQ(ConsignRowText(result), "发货状态请到淘宝后台核对");

  const std::vector<std::string> posts = PostsOf(server);
  ASSERT_EQ(posts.size(), 1u);
  const std::string& body = posts[0];
  EXPECT_EQ(body, form + "&mailNo=7300 1234&companyCode=ZTO");
  // The cases the body must show, spelled out.
  EXPECT_TRUE(body.starts_with("source=1&"));
  EXPECT_NE(body.find("&receiverDetail=a%20b%5Fc&"), std::string::npos);
  EXPECT_NE(body.find("&receiverContactName=%D5%C5%C8%FD&"), std::string::npos);
  EXPECT_NE(body.find("&event_submit_do_submit_oversea=%E4%B8%AD%E6%96%87&"), std::string::npos);
  EXPECT_NE(body.find("&_fmw.re._0.dd=%61%62&"), std::string::npos);
  EXPECT_NE(body.find("&selected_tab=logis%3Aoffline&"), std::string::npos);
  EXPECT_NE(body.find("&courierName=&"), std::string::npos);
  EXPECT_TRUE(body.ends_with("&orderId=123&mailNo=7300 1234&companyCode=ZTO"));

  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);  // the form built alone, then the page and the post
  const std::string host = shop.logisticsHost;
  const std::string address = "https://" + host + "/user/consign.htm?trade_id=123";
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/user/consign.htm?trade_id=123");
  EXPECT_EQ(requests[1].HeaderLines(),
            (std::vector<std::string>{
                "Host: " + host,
                "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0",
                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
                "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2",
                "Upgrade-Insecure-Requests: 1",
                "Cache-Control: max-age=0",
                "Accept-Encoding: gbk, GB2312",
                "Cookie: cookie2=abc; _tb_token_=e3b5a7f3e1b3e",
            }));
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].target, "/user/consign.htm?trade_id=123");
  EXPECT_EQ(requests[2].HeaderLines(),
            (std::vector<std::string>{
                "Host: " + host,
                "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0",
                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
                "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2",
                "Content-Type: application/x-www-form-urlencoded",
                "Origin: https://" + host,
                "Upgrade-Insecure-Requests: 1",
                "TE: Trailers",
                "Referer:" + address,
                "Accept-Encoding: gbk, GB2312",
                "Cache-Control: no-cache",
                "Cookie: cookie2=abc; _tb_token_=e3b5a7f3e1b3e",
                "Content-Length: " + std::to_string(body.size()),
            }));

  // The answer is kept as it came, in its own character set.
  EXPECT_TRUE(result.answerSaved);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"123.html"});
  EXPECT_EQ(FileBytes(folder.path() + "/123.html"), answer);
}

TEST(ConsignOrder, PostsNothingWhenThePageOrTheOrderNumberIsNotRight) {
  const std::string page = Fixture("consign_page.html");
  std::string withoutScript = page;
  withoutScript.replace(withoutScript.find("var orderId = "), 14, "var orderNo = ");
  const std::string loginPage = CodePage936FromUtf8(
      "<html><head><script>var orderId = \"123\";</script></head><body><form action=\"/member/login.jhtml\">"
      "<input name=\"TPL_username\"><input type=\"password\" name=\"TPL_password\"></form></body></html>");
  struct Case {
    const char* name;
    ConsignmentRecord record;
    RawAnswer page;
    ConsignResult::Outcome outcome;
    std::string rowText;
    int requests;
  };
  using Outcome = ConsignResult::Outcome;
  const auto order = [](std::string tradeId, std::string mailNo = "7300", std::string companyCode = "ZTO") {
    return ConsignmentRecord{.companyCode = std::move(companyCode), .mailNo = std::move(mailNo), .tradeId = std::move(tradeId)};
  };
  const Case cases[] = {
      {"page without the order id script", order("123"), RawAnswer{RawOk(withoutScript)}, Outcome::SessionExpired,
       "店铺登陆已过期，请重新登陆店铺", 1},
      {"login page", order("123"), RawAnswer{RawOk(loginPage)}, Outcome::SessionExpired, "店铺登陆已过期，请重新登陆店铺", 1},
      {"empty page", order("123"), RawAnswer{RawOk("")}, Outcome::SessionExpired, "店铺登陆已过期，请重新登陆店铺", 1},
      {"server error", order("123"), RawAnswer{testing::RawAnswerText("404 Not Found", "", page)},
       Outcome::PageFailed, "读取发货页面失败（HTTP 404），未发货", 1},
      {"connection closed without an answer", order("123"), RawAnswer{"", 0, RawAnswer::Then::Close},
       Outcome::PageFailed, "读取发货页面失败（服务器未响应），未发货", 1},
      {"order number with a path in it", order("../../x"), RawAnswer{RawOk(page)}, Outcome::BadOrderNumber,
       "淘宝订单号不是数字，未发货", 0},
      {"order number with letters", order("123a"), RawAnswer{RawOk(page)}, Outcome::BadOrderNumber,
       "淘宝订单号不是数字，未发货", 0},
      {"empty order number", order(""), RawAnswer{RawOk(page)}, Outcome::BadOrderNumber, "淘宝订单号不是数字，未发货", 0},
      // Both go into the post as they stand: another "&" or a line break would add fields of its own.
      {"tracking number with a field in it", order("123", "7300&companyCode=SF"), RawAnswer{RawOk(page)},
       Outcome::BadCharacters, "运单号或快递公司代码含有不允许的字符，未发货", 0},
      {"tracking number with a line break", order("123", "7300\r\n"), RawAnswer{RawOk(page)}, Outcome::BadCharacters,
       "运单号或快递公司代码含有不允许的字符，未发货", 0},
      {"tracking number in full-width digits", order("123", "７３００"), RawAnswer{RawOk(page)},
       Outcome::BadCharacters, "运单号或快递公司代码含有不允许的字符，未发货", 0},
      {"courier code with a space", order("123", "7300", "Z TO"), RawAnswer{RawOk(page)}, Outcome::BadCharacters,
       "运单号或快递公司代码含有不允许的字符，未发货", 0},
      {"courier code with a percent sign", order("123", "7300", "ZTO%26a%3D1"), RawAnswer{RawOk(page)},
       Outcome::BadCharacters, "运单号或快递公司代码含有不允许的字符，未发货", 0},
      // The page's receiver is 张三, 13800138000.
      {"parcel for another receiver",
       {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123", .receiverName = "李四", .receiverMobile = "13800138000"},
       RawAnswer{RawOk(page)}, Outcome::ReceiverMismatch, "收件人与淘宝订单不符，未发货", 1},
      {"parcel for another phone",
       {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123", .receiverName = "张三", .receiverMobile = "13900139000"},
       RawAnswer{RawOk(page)}, Outcome::ReceiverMismatch, "收件人与淘宝订单不符，未发货", 1},
  };
  for (const Case& c : cases) {
    RawHttpServer server(c.page);
    TempFolder folder;
    const ConsignResult result = ConsignOrder(ShopAt(server), c.record, folder.path(), Plain);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(ConsignRowText(result), c.rowText) << c.name;
    EXPECT_FALSE(ConsignPostSent(result.outcome)) << c.name;
    EXPECT_EQ(server.RequestCount(), c.requests) << c.name;
    EXPECT_TRUE(PostsOf(server).empty()) << c.name;
    EXPECT_TRUE(folder.Files().empty()) << c.name;
  }
}

// The post's answer decides first: a refusal marks the row with the shop's reason; a sign-in form where the
// answer should be means nothing was taken; anything else is left to the look at the shop's orders.
TEST(ConsignOrder, TheAnswerPageTellsARefusalFromAPostLeftToTheCheck) {
  const std::string page = Fixture("consign_page.html");
  struct Case {
    const char* name;
    std::string answer;  // UTF-8, sent as GBK
    ConsignResult::Outcome outcome;
    std::string rowText;
  };
  using Outcome = ConsignResult::Outcome;
  const Case cases[] = {
      {"success", "<html><body><p id=\"result\">发货成功！运单号：7300</p></body></html>", Outcome::Submitted,
       "发货状态请到淘宝后台核对"},
      {"no marker either way", "<html><body><p>已处理</p></body></html>", Outcome::Submitted, "发货状态请到淘宝后台核对"},
      {"already shipped", "<html><body><p id=\"result\">发货失败：该订单已发货，不能重复发货</p></body></html>",
       Outcome::Refused, "发货未成功：该订单已发货，不能重复发货"},
      {"reason up to its element's end",
       "<div class=\"msg\"><b>提示</b><span>发货失败：运单号不符合规则 <a href=\"/help\">帮助</a></span></div>",
       Outcome::Refused, "发货未成功：运单号不符合规则"},
      {"repeat marker alone", "<html><body><div> 此订单不能重复发货 </div></body></html>", Outcome::Refused,
       "发货未成功：此订单不能重复发货"},
      {"marker without a reason", "<p>发货失败：</p>", Outcome::Refused, "发货未成功：发货失败"},
      {"login page", "<html><body><form><input name=\"TPL_username\"><input type=\"password\"></form></body></html>",
       Outcome::Refused, "发货未成功：店铺登陆已过期，请重新登陆店铺"},
  };
  for (const Case& c : cases) {
    RawHttpServer server(ShopPages(page, RawOk(CodePage936FromUtf8(c.answer))));
    TempFolder folder;
    const ConsignResult result = ConsignOrder(
        ShopAt(server), {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123"}, folder.path(), Plain);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(ConsignRowText(result), c.rowText) << c.name;
    EXPECT_EQ(PostsOf(server).size(), 1u) << c.name;
    EXPECT_EQ(ConsignPostSent(result.outcome), c.outcome == Outcome::Submitted) << c.name;
    EXPECT_TRUE(result.answerSaved) << c.name;  // kept whatever it says
  }
}

TEST(ReceiverMatches, ComparesTrimmedNamesAndPhoneDigitsWithMaskedDigitsMatchingAny) {
  struct Case {
    const char* pageName;
    const char* pagePhone;
    const char* parcelName;
    const char* parcelPhone;
    bool matches;
  };
  const Case cases[] = {
      {"张三", "13800138000", "张三", "13800138000", true},
      {"张三", "13800138000", "张三", "+86 13800138000", false},  // digits as they stand: no country code dropped
      {" 张三\u3000", "138-0013-8000", "张三 ", "138 0013 8000", true},
      {"张三", "138****8000", "张三", "13800138000", true},
      {"张三", "138****8000", "张三", "13900138000", false},
      {"张三", "138****800", "张三", "13800138000", false},  // a digit short
      {"张三", "13800138000", "张四", "13800138000", false},
      {"", "", "张三", "13800138000", true},  // a page without the fields
      {"张三", "13800138000", "", "", true},   // a parcel whose receiver is not known
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceiverMatches(c.pageName, c.pagePhone, c.parcelName, c.parcelPhone), c.matches)
        << c.pageName << " " << c.pagePhone << " / " << c.parcelName << " " << c.parcelPhone;
  }
}

TEST(RequestStatusText, GivesAnHttpStatusByItsNumberAndAFailedRequestByItsMessage) {
  EXPECT_EQ(RequestStatusText("404 Not Found"), "HTTP 404");
  EXPECT_EQ(RequestStatusText("500 Internal Server Error"), "HTTP 500");
  EXPECT_EQ(RequestStatusText("711 发送请求失败!"), "发送请求失败");
  EXPECT_EQ(RequestStatusText("713 读取数据失败!"), "读取数据失败");
}

// A stop cutting the page's request posts nothing; one cutting the post is told apart from a failure, and
// the post counts as sent: it may still reach the shop.
TEST(ConsignOrder, AStopOnThePageSendsNothingAndAStopOnThePostCountsItSent) {
  for (const int stoppedMethod : {0, 1}) {
    RawHttpServer server(ShopPages(Fixture("consign_page.html")));
    TempFolder folder;
    const ShopRequestSender stopping = [stoppedMethod](WebRequestExParams& request) {
      if (request.method == stoppedMethod) request.progress = [](long long, long long) { return false; };
      return Plain(request);
    };
    const ConsignResult result = ConsignOrder(
        ShopAt(server), {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123"}, folder.path(), stopping);
    EXPECT_EQ(result.outcome, stoppedMethod == 0 ? ConsignResult::Outcome::Stopped : ConsignResult::Outcome::PostStopped);
    EXPECT_EQ(ConsignPostSent(result.outcome), stoppedMethod == 1) << stoppedMethod;
    if (stoppedMethod == 0) {
      EXPECT_TRUE(PostsOf(server).empty());
    }
  }
}

TEST(ConsignOrder, AFailedPostIsToldAndItsAnswerStillReplacesTheOlderFile) {
  RawHttpServer server(
      ShopPages(Fixture("consign_page.html"), testing::RawAnswerText("502 Bad Gateway", "", "gateway")));
  TempFolder folder;
  {
    std::ofstream old(folder.path() + "/old.html", std::ios::binary);
    old << std::string(5000, 'o');
  }
  // An older answer of the order, or a link planted in its place, gives way to the new file.
  std::filesystem::create_symlink(folder.path() + "/old.html", folder.path() + "/123.html");
  const ConsignResult result =
      ConsignOrder(ShopAt(server), {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123"}, folder.path(), Plain);
  EXPECT_EQ(result.outcome, ConsignResult::Outcome::PostFailed);
  EXPECT_TRUE(ConsignPostSent(result.outcome));
  EXPECT_EQ(ConsignRowText(result), "发货提交失败（HTTP 502），请到淘宝后台核对");
  EXPECT_EQ(PostsOf(server).size(), 1u);
  EXPECT_TRUE(result.answerSaved);
  EXPECT_FALSE(std::filesystem::is_symlink(folder.path() + "/123.html"));
  EXPECT_EQ(FileBytes(folder.path() + "/123.html"), "gateway");
  EXPECT_EQ(FileBytes(folder.path() + "/old.html"), std::string(5000, 'o'));
}

// Each item's value is what "[name='…']" item 1 gives, on markup where the first element of a name is
// not the obvious one.
TEST(ConsignFormOf, EachItemTakesTheFirstElementOfItsNameInDocumentOrder) {
  const std::string page =
      "<html><head><script>var orderId = \"77\";</script></head><body>"
      "<!-- <input name=\"source\" value=\"commented\"> -->"
      "<input name=\"Source\" value=\"other case\">"
      "<textarea name=\"source\">text</textarea><input name=\"source\" value=\"second\">"
      "<select name=\"callUrl\"><option value=\"o\">o</option></select>"
      "<input name=\"tradeId\" value=\"a&amp;b c\">"
      "<form><input name=\"taobaoTradeId\" value=\"9\"></form><input name=\"taobaoTradeId\" value=\"10\">"
      "<div name=\"branchName\" value=\"on a div\"></div>"
      "<table><tr><input name=\"branchCode\" value=\"in a row\"><td>x</td></tr></table>"
      "</body></html>";
  const struct {
    const char* name;
    const char* value;
    const char* encoded;
  } items[] = {
      {"source", "", ""},
      {"callUrl", "", ""},
      {"tradeId", "a&b c", "a%26b%20c"},
      {"taobaoTradeId", "9", "9"},
      {"branchName", "on a div", "on%20a%20div"},
      {"branchCode", "in a row", "in%20a%20row"},
  };
  HtmlDocument document;
  document.Load(page);
  const std::string body = ConsignFormOf(page, "wuliu.example");
  EXPECT_TRUE(body.ends_with("&orderId=77"));
  for (const auto& item : items) {
    const std::string selector = std::string("[name='") + item.name + "']";
    EXPECT_EQ(document.QuerySelectorAll(selector).ItemAt(1).GetAttribute("value"), item.value) << item.name;
    const std::string piece = std::string(item.name) + "=" + item.encoded + "&";
    EXPECT_TRUE(body.starts_with(piece) || body.find("&" + piece) != std::string::npos) << item.name << "\n" << body;
  }
}

TEST(ConsignOrder, TheOrderNumberGoesIntoTheAddressesPercentEncoded) {
  ShopSession shop;
  shop.logisticsHost = "wuliu.example";
  EXPECT_EQ(ConsignAddress(shop, "123"), "https://wuliu.example/user/consign.htm?trade_id=123");
  EXPECT_EQ(ConsignAddress(shop, "1 2&x=#"), "https://wuliu.example/user/consign.htm?trade_id=1%202%26x%3D%23");
  const WebRequestExParams post = ConsignPostRequest(shop, "1&2", "b");
  EXPECT_EQ(post.url, "https://wuliu.example/user/consign.htm?trade_id=1%262");
  EXPECT_TRUE(post.headers.ends_with("\r\nReferer:https://wuliu.example/user/consign.htm?trade_id=1%262"));
}

}  // namespace
}  // namespace tessaloy
