#include "taobao/shop_client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "orders/receiver_address.hpp"
#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/store_capture.hpp"
#include "testing/raw_http_server.hpp"
#include "testing/shop_sites.hpp"

namespace tessaloy {
namespace {

using sandbox::Fault;
using sandbox::FaultSwitch;
using sandbox::ShopSites;

constexpr char kSoldPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kDetailPath[] = "/trade/detail/trade_order_detail.htm";

// The shop sites for every test of this program, trusted through their certificate as a CA file.
class ShopClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sites = new ShopSites();
    ASSERT_TRUE(sites->Start());
    caFile = (std::filesystem::temp_directory_path() / ("tessaloy-shop-" + std::to_string(getpid()) + ".crt")).string();
    ASSERT_TRUE(testing::TrustShopSites(*sites, caFile));
  }
  static void TearDownTestSuite() {
    SetExtraCaFile("");
    std::filesystem::remove(caFile);
    delete sites;
  }
  void SetUp() override {
    sites->SetPaidOrders(ShopSites::DemoOrders(ShopSites::kDemoPaidOrders));
    sites->SetStuckCurrentPage(0);
    sites->ClearFaults();
    shop.tradeHost = sites->TradeHost();
    shop.logisticsHost = sites->LogisticsHost();
    shop.tradeCookie = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  }

  PaidOrderFetchHooks Hooks() {
    return {.box = {.contains = [this](const std::string& text) { return FindText(box, text) > 0; },
                    .append = [this](const std::string& text) { box += text; }}};
  }
  static int LineCount(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
  }

  static ShopSites* sites;
  static std::string caFile;
  ShopSession shop;
  ShopClient client;
  std::string box;
};
ShopSites* ShopClientTest::sites = nullptr;
std::string ShopClientTest::caFile;

const std::vector<std::string> kTradeLines(const std::string& host) {
  return {"User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0",
          "Accept: application/json, text/javascript, */*; q=0.01",
          "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2",
          "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
          "X-Requested-With: XMLHttpRequest",
          "Origin: https://" + host,
          "Referer: https://" + host +
              "/trade/itemlist/list_sold_items.htm?action=itemlist/SoldQueryAction&event_submit_do_query=1&"
              "auctionStatus=PAID&tabCode=waitSend&",
          "TE: Trailers",
          // What the request adds: the defaults the block lacks, then the cookies.
          "Accept-Encoding: gbk, GB2312",
          "Cache-Control: no-cache",
          "Cookie: a=1; b=2"};
}

TEST(ShopRequests, SoldOrdersQueryAndDetailRequestOnTheWire) {
  testing::RawHttpServer server(testing::RawAnswer{testing::RawOk("{}")});
  ShopSession shop;
  shop.tradeHost = "trade.example";
  shop.tradeCookie = "a=1; b=2";
  const std::string body =
      "action=itemlist%2FSoldQueryAction&auctionType=0&buyerNick=&close=0&dateBegin=0&dateEnd=0&logisticsService=&"
      "orderStatus=PAID&pageNum=1&pageSize=15&queryMore=true&queryOrder=desc&rateStatus=&refund=&rxAuditFlag=0&"
      "rxElectronicAllFlag=0&rxElectronicAuditFlag=0&rxHasSendFlag=0&rxOldFlag=0&rxSendFlag=0&rxSuccessflag=0&"
      "rxWaitSendflag=0&sellerNick=&tabCode=waitSend&tradeTag=0&useCheckcode=false&useOrderInfo=false&"
      "errorCheckcode=false&prePageNo=2";
  const std::string url = "https://trade.example/trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&=";

  WebRequestExParams query = ShopClient::SoldOrdersQuery(shop, 2);
  EXPECT_EQ(query.url, url);
  query.url = server.Url(url.substr(std::string("https://trade.example").size()));
  WebRequestEx(query);
  std::vector<std::string> lines = kTradeLines("trade.example");
  lines.push_back("Content-Length: " + std::to_string(body.size()));
  EXPECT_EQ(server.LastRequest().bytes,
            testing::WireBytes("POST /trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&= HTTP/1.1",
                               server, lines, body));
  EXPECT_EQ(query.cookies.find("a=1; b=2"), 0u);  // the copy, not the session, took what came back
  EXPECT_EQ(shop.tradeCookie, "a=1; b=2");

  // The order number is encoded: it cannot add a parameter to the address.
  WebRequestExParams detail = ShopClient::DetailQuery(shop, "12&x=1");
  EXPECT_EQ(detail.url, "https://trade.example/trade/detail/trade_order_detail.htm?biz_order_id=12%26x%3D1");
  detail.url = server.Url("/trade/detail/trade_order_detail.htm?biz_order_id=12%26x%3D1");
  WebRequestEx(detail);
  lines = kTradeLines("trade.example");
  lines.erase(lines.begin() + 3);  // the caller's Content-Type stays, no default one for a GET
  lines.insert(lines.begin() + 3, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(server.LastRequest().bytes,
            testing::WireBytes("GET /trade/detail/trade_order_detail.htm?biz_order_id=12%26x%3D1 HTTP/1.1", server,
                               lines, ""));

  for (int page : {0, -3, 1}) EXPECT_TRUE(ShopClient::SoldOrdersBody(page).ends_with("&prePageNo=1")) << page;
}

TEST(ShopRequests, ReceiverLineOfADetailPage) {
  const auto page = [](const std::string& address) {
    return "<script>var data = JSON.parse('{\\\"tabs\\\":[{\\\"content\\\":{\\\"address\\\":\\\"" + address +
           "\\\"}}]}');</script>";
  };
  struct Case {
    std::string page;
    std::optional<std::string> line;
  } cases[] = {
      {page("张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000"),
       "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,12345"},
      {page("\\u5f20\\u4e09\\uff0c138\\uff0cA B C D\\uff0c1"), "张三,138,A B C D,12345"},
      {page("a，，b，c"), "a,b,12345"},
      {page("O\\'Neil，1，2，3"), "O'Neil,1,2,12345"},
      {page("only"), "12345"},
      {page(""), ""},
      // A buyer's text stays one line: line breaks, U+2028/2029 and other controls become spaces, commas in
      // the name and address "、", pieces beyond four belong to the address.
      {page("张三，138，浙 杭 西 文三路1号,1\\\\r\\\\n李四,139,北 北 朝 建国路88号,100020\\\\n王五，310000"),
       "张三,138,浙 杭 西 文三路1号、1  李四、139、北 北 朝 建国路88号、100020 王五,12345"},
      {page("赵\\u2028六\\\\t，1\\u2029 3，A B C 路\\u0085口，1"), "赵 六 ,1  3,A B C 路 口,12345"},
      {page("钱，七，1，A B C 科技园\\uff0c路3号，1"), "钱,七,1、A B C 科技园、路3号,12345"},
      {"<script>var data = JSON.parse('{}');</script>", ""},  // no address: an empty line
      {"<script>var data = JSON.parse('{\\\"tabs\\\":{\\\"content\\\":{\\\"address\\\":\\\"a，b\\\"}}}');</script>", ""},
      {page("a，b") + page("c，d"), std::nullopt},
      {"<html>请登录</html>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReceiverLineOf(c.page, "12345"), c.line) << c.page;

  // Only one line that the format check accepts is appended by the fetch.
  struct LineCase {
    std::string line;
    bool one;
  } lines[] = {
      {"张三,13800000000,浙江省 杭州市 西湖区 文三路1号,12345", true},
      {"张三,13800000000,浙江省 杭州市 西湖区 文三路1号、1 李四、139、北 北 朝 路、1,12345", true},
      {"张三,138,浙江省 杭州市 西湖区 文三路1号,12\r\n李四,139,北 北 朝 路,1", false},
      {"张三,138,浙江省 杭州市 西湖区 文三路1号,12\n3", false},
      {"张三,138,浙江省 杭州市 西湖区 文三路1号,1\x7f", false},
      {"张三,138,浙江省 杭州市 西湖区 文三路1号,1,2", false},
      {"张三,138,没有空格,12345", false},
      {"12345", false},
      {"", false},
  };
  for (const LineCase& c : lines) EXPECT_EQ(IsOneReceiverLine(c.line), c.one) << c.line;
}

// Read from the page's bytes, the line is the one its decoded text gives, whatever the bytes hold around
// the script: code page 936 whose second bytes look like ASCII, declared charsets, zero bytes, two scripts.
TEST(ShopRequests, ReceiverLineFromThePageBytesIsTheOneItsTextGives) {
  const std::string script = "var data = JSON.parse('{\\\"tabs\\\":[{\\\"content\\\":{\\\"address\\\":\\\"\\u5f20\\u4e09\\uff0c138"
                             "\\uff0cA\\uff0c1\\\"}}]}');";
  const std::string gbkScript = CodePage936FromUtf8("var data = JSON.parse('{\\\"tabs\\\":[{\\\"content\\\":{\\\"address\\\":"
                                                    "\\\"李四，139，北京，1\\\"}}]}');");
  const std::string pages[] = {
      "<html><head><meta charset=gbk></head><body>" + CodePage936FromUtf8("订单详情") + "<script>\n" + script +
          "</script>",
      "<script>" + script + "</script>",
      "\x81v" "ar data = JSON.parse('{}');<script>" + script + "</script>",  // 0x81 0x76 is one character
      "\x81" + script,
      "x" + script,
      CodePage936FromUtf8("中") + script,
      "<meta charset=\"utf-8\"><script>" + script + "</script>",
      "<meta charset=\"big5\"><script>" + script + "</script>",
      "<meta charset=\"UTF-16\"><script>" + script + "</script>",
      std::string("<p>\0</p><script>", 17) + script + "</script>",
      "<script>" + script + std::string("\0", 1) + script + "</script>",
      "<script>" + script + script + "</script>",
      "<script>" + script + "var data = JSON.parse('" + "</script>",
      "<script>" + gbkScript + "</script>",
      "<script>\xE4\xB8\xAD " + script + "</script>",
      "<script>\xE4 " + script + " \xFF</script>",
      "<html>请登录</html>",
      "",
  };
  for (const std::string& bytes : pages) {
    EXPECT_EQ(ReceiverLineOfPage(bytes, "12345"), ReceiverLineOf(PageText(bytes), "12345")) << bytes;
  }
  EXPECT_EQ(ReceiverLineOfPage(pages[0], "12345"), "张三,138,A,12345");
  EXPECT_EQ(ReceiverLineOfPage(pages[13], "12345"), "李四,139,北京,12345");
  EXPECT_EQ(ReceiverLineOfPage(pages[11], "12345"), std::nullopt);  // two scripts
}

TEST(ShopRequests, SoldOrdersAnswerRead) {
  struct Case {
    const char* answer;
    bool valid;
    long long current, total;
    std::vector<std::string> ids;
  } cases[] = {
      {R"({"page":{"pageSize":15,"currentPage":9,"totalPage":12},"mainOrders":[{"id":"1"},{"x":2},{"id":3}]})", true,
       9, 12, {"1", "", "3"}},
      {R"({"page":{"pageSize":"15","currentPage":"9","totalPage":" 12"},"mainOrders":[]})", true, 9, 12, {}},
      {R"({"page":{"pageSize":"15","currentPage":"","totalPage":"x"}})", true, 0, 0, {}},
      {R"({"page":{"pageSize":"","currentPage":1,"totalPage":3},"mainOrders":[{"id":"1"}]})", false, 0, 0, {}},
      {R"({"mainOrders":[{"id":"1"}]})", false, 0, 0, {}},
      {"<html>请登录</html>", false, 0, 0, {}},
      {"", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const SoldOrdersPage page = ReadSoldOrdersPage(c.answer);
    EXPECT_EQ(page.valid, c.valid) << c.answer;
    EXPECT_EQ(page.currentPage, c.current) << c.answer;
    EXPECT_EQ(page.totalPage, c.total) << c.answer;
    EXPECT_EQ(page.orderIds, c.ids) << c.answer;
  }
}

TEST_F(ShopClientTest, ReceiverIsAppendedToWhatTheBoxHoldsUnlessItsNumberIsThere) {
  const sandbox::PaidOrder first = sites->PaidOrders().front();
  box = "abc";
  EXPECT_TRUE(client.FetchOrderReceiver(shop, first.id, Hooks().box));
  EXPECT_EQ(box, "abc张伟,13810000000,浙江省 杭州市 西湖区 文三路1号," + first.id + "\r\n");

  const int details = sites->RequestCount(kDetailPath);
  EXPECT_FALSE(client.FetchOrderReceiver(shop, first.id, Hooks().box));
  EXPECT_EQ(sites->RequestCount(kDetailPath), details);

  // An empty number is looked up (it stands in no box) and the page has no data for it.
  const std::string before = box;
  EXPECT_FALSE(client.FetchOrderReceiver(shop, "", Hooks().box));
  EXPECT_EQ(sites->RequestCount(kDetailPath), details + 1);
  EXPECT_EQ(box, before);
}

TEST_F(ShopClientTest, WholeShopGivesLinesTheFormatCheckAccepts) {
  std::vector<PaidOrderProgress> progress;
  PaidOrderFetchHooks hooks = Hooks();
  hooks.progress = [&](const PaidOrderProgress& p) { progress.push_back(p); };
  const PaidOrderFetchResult result = client.FetchPaidOrders(shop, hooks);
  EXPECT_EQ(result.end, PaidOrderFetchResult::End::Done);
  EXPECT_EQ(result.message, "获取完成");
  EXPECT_EQ(result.pagesRead, 3);
  EXPECT_EQ(result.receiversAdded, 40);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().page, 1);
  EXPECT_EQ(progress.front().totalPages, 3);
  EXPECT_EQ(progress.back().page, 3);
  EXPECT_EQ(progress.back().receiversAdded, 40);
  EXPECT_EQ(PaidOrderProgressText(progress.back()), "第 3/3 页，已添加 40 个收件人");

  const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(box));
  EXPECT_EQ(check.message, "");
  ASSERT_EQ(check.receivers.size(), 40u);
  const std::vector<sandbox::PaidOrder> orders = sites->PaidOrders();
  for (size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(check.receivers[i].zipcode, orders[i].id);
  EXPECT_EQ(check.receivers[1].name, "Tom O'Neil");
  EXPECT_EQ(check.receivers[2].name, "王\"小二\"");
  EXPECT_EQ(check.receivers[3].address, "建国路4号");  // the empty field between two separators is dropped

  // A second run finds every order in the box: no detail page is read again.
  const int details = sites->RequestCount(kDetailPath);
  const std::string before = box;
  EXPECT_EQ(client.FetchPaidOrders(shop, Hooks()).receiversAdded, 0);
  EXPECT_EQ(sites->RequestCount(kDetailPath), details);
  EXPECT_EQ(box, before);
}

// Orders the ledger names are neither read nor appended, and the progress says how many were left out.
TEST_F(ShopClientTest, OrdersAlreadyBoughtAreSkippedAndCounted) {
  const std::vector<sandbox::PaidOrder> orders = sites->PaidOrders();
  ASSERT_EQ(orders.size(), 40u);
  // One on the first page, two on the last; orders[0] also stands in the box already.
  const std::unordered_set<std::string> bought = {orders[0].id, orders[31].id, orders[39].id};
  std::vector<std::string> asked;
  std::vector<PaidOrderProgress> progress;
  PaidOrderFetchHooks hooks = Hooks();
  hooks.alreadyBought = [&](const std::string& id) {
    asked.push_back(id);
    return bought.contains(id);
  };
  hooks.progress = [&](const PaidOrderProgress& p) { progress.push_back(p); };
  box = "x,1,a b c d," + orders[0].id + "\r\n";
  const int details = sites->RequestCount(kDetailPath);
  const PaidOrderFetchResult result = client.FetchPaidOrders(shop, hooks);

  EXPECT_EQ(result.end, PaidOrderFetchResult::End::Done);
  EXPECT_EQ(result.message, "获取完成");
  EXPECT_EQ(result.receiversAdded, 37);
  EXPECT_EQ(result.ordersSkipped, 3);
  EXPECT_EQ(sites->RequestCount(kDetailPath) - details, 37);
  EXPECT_EQ(asked.size(), 40u);  // every order is asked about once, in the shop's order
  EXPECT_EQ(asked.front(), orders[0].id);
  EXPECT_EQ(asked.back(), orders[39].id);
  for (const std::string& id : bought) EXPECT_EQ(FindText(box, id) > 0, id == orders[0].id) << id;
  EXPECT_EQ(LineCount(box), 38);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().ordersSkipped, 3);
  EXPECT_EQ(PaidOrderProgressText(progress.back()), "第 3/3 页，已添加 37 个收件人，已跳过 3 个已购买的订单");
  EXPECT_EQ(PaidOrderProgressText({.page = 1, .totalPages = 3, .receiversAdded = 2}), "第 1/3 页，已添加 2 个收件人");

  // Stopped part-way, the result still counts what was skipped so far.
  box.clear();
  asked.clear();
  hooks.progress = {};
  hooks.alreadyBought = [&](const std::string& id) {
    asked.push_back(id);
    return true;
  };
  hooks.stopRequested = [&] { return asked.size() >= 5; };
  const PaidOrderFetchResult stopped = client.FetchPaidOrders(shop, hooks);
  EXPECT_EQ(stopped.end, PaidOrderFetchResult::End::Stopped);
  EXPECT_EQ(stopped.ordersSkipped, 5);
  EXPECT_EQ(stopped.receiversAdded, 0);
  EXPECT_EQ(box, "");
}

TEST_F(ShopClientTest, PageLoopCases) {
  struct Case {
    const char* what;
    int orders;
    int firstPage;
    int stuckPage;
    PaidOrderFetchResult::End end;
    int soldRequests;
    int receivers;
    const char* lastPrePage;
  } cases[] = {
      {"pages 9 of 12 go on: the comparison is numeric", 180, 9, 0, PaidOrderFetchResult::End::Done, 4, 60, "12"},
      {"an empty shop", 0, 1, 0, PaidOrderFetchResult::End::Done, 1, 0, "1"},
      {"page 0 asks for page 1", 0, 0, 0, PaidOrderFetchResult::End::Done, 1, 0, "1"},
      {"page -3 asks for page 1", 0, -3, 0, PaidOrderFetchResult::End::Done, 1, 0, "1"},
      {"a currentPage that does not advance ends the run", 40, 1, 1, PaidOrderFetchResult::End::Done, 2, 30, "2"},
  };
  for (const Case& c : cases) {
    sites->SetPaidOrders(ShopSites::DemoOrders(c.orders));
    sites->SetStuckCurrentPage(c.stuckPage);
    box.clear();
    const int sold = sites->RequestCount(kSoldPath);
    const int details = sites->RequestCount(kDetailPath);
    const PaidOrderFetchResult result = client.FetchPaidOrders(shop, Hooks(), c.firstPage);
    EXPECT_EQ(result.end, c.end) << c.what;
    EXPECT_EQ(result.message, "获取完成") << c.what;
    EXPECT_EQ(sites->RequestCount(kSoldPath) - sold, c.soldRequests) << c.what;
    EXPECT_EQ(sites->RequestCount(kDetailPath) - details, c.receivers) << c.what;
    EXPECT_EQ(LineCount(box), c.receivers) << c.what;
    const std::string body = sites->LastBody(kSoldPath);
    EXPECT_TRUE(body.ends_with(std::string("&prePageNo=") + c.lastPrePage)) << c.what << ": " << body;
    EXPECT_NE(body.find("&pageNum=1&"), std::string::npos) << c.what;
  }
}

TEST_F(ShopClientTest, HostClaimingEndlessPagesIsReadUpToThePageBound) {
  sites->SetClaimedPageCount(1000000000);
  const int sold = sites->RequestCount(kSoldPath);
  const PaidOrderFetchResult result = client.FetchPaidOrders(shop, Hooks());
  EXPECT_EQ(result.end, PaidOrderFetchResult::End::PageLimit);
  EXPECT_EQ(sites->RequestCount(kSoldPath) - sold, kMostSoldOrderPages);
  EXPECT_EQ(result.receiversAdded, 40);
  EXPECT_EQ(result.message, "已读取 1000 页订单，达到上限，其余订单未获取；已添加的 40 个收件人留在地址框中");
}

TEST_F(ShopClientTest, AnswerThatIsNotTheSoldOrdersJsonEndsTheRunKeepingWhatCame) {
  const struct {
    const char* what;
    FaultSwitch fault;
  } faults[] = {
      {"server error", {Fault::ServerError}},
      {"login page", {Fault::HtmlPage}},
      {"truncated", {Fault::TruncatedBody}},
      {"reset", {Fault::ResetConnection}},
  };
  for (const auto& f : faults) {
    sites->SetFault(kSoldPath, f.fault);
    box = "kept\r\n";
    const PaidOrderFetchResult result = client.FetchPaidOrders(shop, Hooks());
    EXPECT_EQ(result.end, PaidOrderFetchResult::End::SessionExpired) << f.what;
    EXPECT_EQ(result.message, "店铺可能已过期，请重新登陆店铺") << f.what;
    EXPECT_EQ(box, "kept\r\n") << f.what;
    EXPECT_FALSE(client.CheckShopSession(shop)) << f.what;
  }
  sites->ClearFaults();
  EXPECT_TRUE(client.CheckShopSession(shop));

  // The session ends after the first page: its receivers stay in the box.
  PaidOrderFetchHooks hooks = Hooks();
  hooks.progress = [&](const PaidOrderProgress& p) {
    if (p.receiversAdded == 15) sites->ExpireSessions();
  };
  box.clear();
  const PaidOrderFetchResult result = client.FetchPaidOrders(shop, hooks);
  EXPECT_EQ(result.message, "店铺可能已过期，请重新登陆店铺");
  EXPECT_EQ(result.receiversAdded, 15);
  EXPECT_EQ(LineCount(box), 15);
  EXPECT_FALSE(client.CheckShopSession(shop));
}

TEST_F(ShopClientTest, ABrokenDetailPageEndsTheRunWithoutClaimingItDone) {
  for (const FaultSwitch fault : {FaultSwitch{Fault::ServerError}, FaultSwitch{Fault::ResetConnection},
                                  FaultSwitch{Fault::TruncatedBody}, FaultSwitch{Fault::Delay, 50}}) {
    sites->SetPaidOrders(ShopSites::DemoOrders(2));
    sites->SetFault(kDetailPath, fault);
    box.clear();
    const PaidOrderFetchResult result = client.FetchPaidOrders(shop, Hooks());
    if (fault.fault == Fault::Delay) {
      EXPECT_EQ(result.message, "获取完成");
      EXPECT_EQ(LineCount(box), 2);
    } else {
      EXPECT_EQ(result.end, PaidOrderFetchResult::End::DetailFailed);
      EXPECT_EQ(result.message, "读取订单 " + sites->PaidOrders()[0].id +
                                    " 的收货地址失败，获取未完成；已添加的 0 个收件人留在地址框中，请稍后重新获取");
      EXPECT_EQ(LineCount(box), 0);
    }
  }
}

TEST_F(ShopClientTest, StopKeepsEveryReceiverAlreadyAppended) {
  PaidOrderFetchHooks hooks = Hooks();
  int added = 0;
  hooks.progress = [&](const PaidOrderProgress& p) { added = p.receiversAdded; };
  hooks.stopRequested = [&] { return added >= 5; };
  const PaidOrderFetchResult result = client.FetchPaidOrders(shop, hooks);
  EXPECT_EQ(result.end, PaidOrderFetchResult::End::Stopped);
  EXPECT_EQ(result.receiversAdded, 5);
  EXPECT_EQ(LineCount(box), 5);
  EXPECT_EQ(result.message, "已停止获取，已添加的 5 个收件人留在地址框中");
  EXPECT_EQ(CheckReceiverText(NormaliseReceiverText(box)).receivers.size(), 5u);
}

TEST_F(ShopClientTest, StoreCaptureOnTheSignedInLogisticsPage) {
  const std::string cookies = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const std::string markup = WebRequestEx({.url = LogisticsToolsAddress(shop), .cookies = cookies});
  ShopSession captured = shop;
  captured.tradeCookie.clear();
  const auto check = [&](const ShopSession& s) { return client.CheckShopSession(s); };
  StoreCapture capture = CaptureStoreLogin(markup, cookies, "", captured, check);
  EXPECT_TRUE(capture.storeLogisticsCookie);
  EXPECT_EQ(captured.shopName, "演示小店");
  EXPECT_TRUE(capture.storeTradeCookie);
  EXPECT_EQ(capture.message, "登陆成功，请关闭对话框");

  // Signed out, the tools page is the login page: no name, and a later load fails its confirmation.
  sites->ExpireSessions();
  const std::string login = WebRequestEx({.url = LogisticsToolsAddress(shop), .cookies = cookies});
  EXPECT_NE(login.find("TPL_username"), std::string::npos);
  capture = CaptureStoreLogin(login, cookies, capture.assignAddress, captured, check);
  EXPECT_FALSE(capture.storeLogisticsCookie);
  EXPECT_FALSE(capture.storeTradeCookie);
  EXPECT_EQ(capture.message, "");
}

}  // namespace
}  // namespace tessaloy
