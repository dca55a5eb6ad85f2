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
#include "testing/raw_http_server.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using testing::RawAnswer;
using testing::RawHttpServer;
using testing::RawOk;
using testing::RawRequest;

std::string Fixture(const std::string& name) { return FileBytes(std::string(TESSALOY_FIXTURES) + "/" + name); }

struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/consignment_test_XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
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

  std::ofstream(folder.path + "/123.html", std::ios::binary) << "an older answer, longer than the new one " +
                                                                     std::string(answer.size(), 'o');

  const ConsignmentRecord record{.companyCode = "ZTO", .mailNo = "7300 1234", .tradeId = "123"};
  EXPECT_EQ(BuildConsignForm(shop, record, Plain), form);
  const ConsignResult result = ConsignOrder(shop, record, folder.path, Plain);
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
  EXPECT_EQ(FileBytes(folder.path + "/123.html"), answer);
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
    std::string tradeId;
    RawAnswer page;
    ConsignResult::Outcome outcome;
    std::string rowText;
    size_t requests;
  };
  using Outcome = ConsignResult::Outcome;
  const Case cases[] = {
      {"page without the order id script", "123", RawAnswer{RawOk(withoutScript)}, Outcome::SessionExpired,
       "店铺登陆已过期，请重新登陆店铺", 1},
      {"login page", "123", RawAnswer{RawOk(loginPage)}, Outcome::SessionExpired, "店铺登陆已过期，请重新登陆店铺", 1},
      {"empty page", "123", RawAnswer{RawOk("")}, Outcome::SessionExpired, "店铺登陆已过期，请重新登陆店铺", 1},
      {"server error", "123", RawAnswer{testing::RawAnswerText("500 Internal Server Error", "", page)},
       Outcome::PageFailed, "读取发货页面失败（500 Internal Server Error），未发货", 1},
      {"connection closed without an answer", "123", RawAnswer{"", 0, RawAnswer::Then::Close}, Outcome::PageFailed,
       "读取发货页面失败（712 服务器未响应!），未发货", 1},
      {"order number with a path in it", "../../x", RawAnswer{RawOk(page)}, Outcome::BadOrderNumber,
       "淘宝订单号不是数字，未发货", 0},
      {"order number with letters", "123a", RawAnswer{RawOk(page)}, Outcome::BadOrderNumber,
       "淘宝订单号不是数字，未发货", 0},
      {"empty order number", "", RawAnswer{RawOk(page)}, Outcome::BadOrderNumber, "淘宝订单号不是数字，未发货", 0},
  };
  for (const Case& c : cases) {
    RawHttpServer server(c.page);
    TempFolder folder;
    const ConsignResult result =
        ConsignOrder(ShopAt(server), {.companyCode = "ZTO", .mailNo = "7300", .tradeId = c.tradeId}, folder.path, Plain);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(ConsignRowText(result), c.rowText) << c.name;
    EXPECT_FALSE(ConsignPostSent(result.outcome)) << c.name;
    EXPECT_EQ(server.RequestCount(), c.requests) << c.name;
    EXPECT_TRUE(PostsOf(server).empty()) << c.name;
    EXPECT_TRUE(folder.Files().empty()) << c.name;
  }
}

TEST(ConsignOrder, AFailedPostIsToldAndItsAnswerStillReplacesTheOlderFile) {
  RawHttpServer server(
      ShopPages(Fixture("consign_page.html"), testing::RawAnswerText("502 Bad Gateway", "", "gateway")));
  TempFolder folder;
  {
    std::ofstream old(folder.path + "/old.html", std::ios::binary);
    old << std::string(5000, 'o');
  }
  // An older answer of the order, or a link planted in its place, gives way to the new file.
  std::filesystem::create_symlink(folder.path + "/old.html", folder.path + "/123.html");
  const ConsignResult result =
      ConsignOrder(ShopAt(server), {.companyCode = "ZTO", .mailNo = "7300", .tradeId = "123"}, folder.path, Plain);
  EXPECT_EQ(result.outcome, ConsignResult::Outcome::PostFailed);
  EXPECT_TRUE(ConsignPostSent(result.outcome));
  EXPECT_EQ(ConsignRowText(result), "发货提交失败（502 Bad Gateway），请到淘宝后台核对");
  EXPECT_EQ(PostsOf(server).size(), 1u);
  EXPECT_TRUE(result.answerSaved);
  EXPECT_FALSE(std::filesystem::is_symlink(folder.path + "/123.html"));
  EXPECT_EQ(FileBytes(folder.path + "/123.html"), "gateway");
  EXPECT_EQ(FileBytes(folder.path + "/old.html"), std::string(5000, 'o'));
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
