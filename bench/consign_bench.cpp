// ConsignOrder for 200 orders against a loopback shop serving a consign page of about 100 KB (read,
// parsed, 104 field look-ups, posted, answer saved), against the limit: a bare libcurl easy handle doing
// the same GET and the same POST with a body built beforehand.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/consignment.hpp"
#include "times_reporter.hpp"

namespace {

using tessaloy::bench::CollectBody;
using tessaloy::bench::Median;

using namespace tessaloy;

constexpr int kOrders = 200;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The test fixture's form inside what a seller page carries around it: inline script and style, the
// courier companies to pick from, the shop's addresses; about 100 KB in all.
std::string ConsignPage() {
  std::string page = Utf8FromCodePage936(ReadFile(std::string(TESSALOY_FIXTURES) + "/consign_page.html"));
  std::string script = "<script>\nvar config = {";
  for (int i = 0; script.size() < 40 * 1024; ++i) {
    script += "\"cp" + std::to_string(i) + "\":{\"name\":\"快递公司" + std::to_string(i) +
              "\",\"code\":\"CP" + std::to_string(i) + "\",\"tel\":\"95" + std::to_string(100 + i) +
              "\",\"online\":" + (i % 2 ? "true" : "false") + "},\n";
  }
  script += "};\nfunction pick(c){ if (c && config[c]) { document.getElementById('J_Company').value = config[c].code; } }\n</script>\n";
  std::string style = "<style>\n";
  for (int i = 0; style.size() < 14 * 1024; ++i)
    style += ".consign-" + std::to_string(i) + " td, .consign-" + std::to_string(i) +
             " th { padding: 4px 8px; border-bottom: 1px solid #e5e5e5; color: #3c3c3c; }\n";
  style += "</style>\n";
  std::string markup = "<ul class=\"companies\">\n";
  for (int i = 0; markup.size() < 40 * 1024; ++i) {
    markup += "<li class=\"company\"><label><input type=\"radio\" name=\"companyRadio\" value=\"CP" +
              std::to_string(i) + "\"> 快递公司" + std::to_string(i) + "</label><span class=\"tel\">客服 95" +
              std::to_string(100 + i) + "</span><a href=\"//wuliu.taobao.com/user/company.htm?id=" + std::to_string(i) +
              "\">详情</a></li>\n";
  }
  markup += "</ul>\n";
  page.insert(page.find("</head>"), script + style);
  page.insert(page.find("</body>"), markup);
  return CodePage936FromUtf8(page);
}

struct ShopServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::string page = ConsignPage();
  std::string host;

  ShopServer() {
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.Get("/user/consign.htm", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html; charset=gbk");
    });
    server.Post("/user/consign.htm", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body.starts_with("source=") ? "<html>ok</html>" : "bad", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host = "127.0.0.1:" + std::to_string(port);
  }
  ~ShopServer() {
    server.stop();
    thread.join();
  }
};

ShopServer& Server() {
  static ShopServer server;
  return server;
}

std::string TradeId(int i) { return std::to_string(3871254490128863LL + i); }

// Seconds per round of kOrders, every round of each side; the medians are compared.
std::vector<double> bareRounds, ourRounds, requestRounds;

std::string Plain(WebRequestExParams& request) {
  request.url = "http://" + request.url.substr(std::string_view("https://").size());
  return WebRequestEx(request);
}

void BM_BareLibcurl(benchmark::State& state) {
  ShopServer& server = Server();
  ShopSession shop;
  shop.logisticsHost = server.host;
  shop.logisticsCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";
  // The same request lines as the consignment sends, so the server does the same work for both.
  const WebRequestExParams get = ConsignPageRequest(shop, TradeId(0));
  const std::string body = ConsignFormOf(Utf8FromCodePage936(server.page), shop.logisticsHost) +
                           "&mailNo=7300123400001&companyCode=ZTO";
  curl_slist* getHeaders = nullptr;
  for (const std::string& line : SplitText(get.headers, "\r\n")) getHeaders = curl_slist_append(getHeaders, line.c_str());
  getHeaders = curl_slist_append(getHeaders, ("Cookie: " + shop.logisticsCookie).c_str());
  curl_slist* postHeaders = nullptr;
  for (const std::string& line : SplitText(ConsignPostRequest(shop, TradeId(0), body).headers, "\r\n"))
    postHeaders = curl_slist_append(postHeaders, line.c_str());
  postHeaders = curl_slist_append(postHeaders, ("Cookie: " + shop.logisticsCookie).c_str());

  CURL* easy = curl_easy_init();
  std::string answer;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      const std::string url = "http://" + server.host + "/user/consign.htm?trade_id=" + TradeId(i);
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, getHeaders);
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK || answer.size() < 90 * 1024) state.SkipWithError("bare GET failed");
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, postHeaders);
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK || answer != "<html>ok</html>") state.SkipWithError("bare POST failed");
    }
    bareRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(getHeaders);
  curl_slist_free_all(postHeaders);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_ConsignOrder(benchmark::State& state) {
  ShopServer& server = Server();
  ShopSession shop;
  shop.logisticsHost = server.host;
  shop.logisticsCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      const ConsignResult result =
          ConsignOrder(shop, {.companyCode = "ZTO", .mailNo = "7300123400001", .tradeId = TradeId(i)}, folder, Plain);
      if (result.outcome != ConsignResult::Outcome::Submitted || !result.answerSaved)
        state.SkipWithError("ConsignOrder failed");
    }
    ourRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// Only the two requests of each order, with the body built beforehand: the share of the time that is
// not the page's parse and look-ups.
void BM_RequestsOnly(benchmark::State& state) {
  ShopServer& server = Server();
  ShopSession shop;
  shop.logisticsHost = server.host;
  shop.logisticsCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";
  const std::string body = ConsignFormOf(Utf8FromCodePage936(server.page), shop.logisticsHost) +
                           "&mailNo=7300123400001&companyCode=ZTO";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      WebRequestExParams page = ConsignPageRequest(shop, TradeId(i));
      if (Plain(page).size() < 90 * 1024) state.SkipWithError("page request failed");
      WebRequestExParams post = ConsignPostRequest(shop, TradeId(i), body);
      if (Plain(post) != "<html>ok</html>") state.SkipWithError("post failed");
    }
    requestRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// The sandbox's logistics host over https: its own consign page of each order and its check of every post.
struct SandboxShop {
  tessaloy::sandbox::ShopSites sites{kOrders};
  ShopSession shop;
  std::string caFile;
  std::vector<std::string> bodies;  // each order's completed form, for the bare loop

  // Every round ships the same orders: the shop starts over before it, outside the timing.
  void StartOver() { sites.SetPaidOrders(tessaloy::sandbox::ShopSites::DemoOrders(kOrders)); }

  SandboxShop() {
    if (!sites.Start()) return;
    char name[] = "/tmp/consign_bench_ca_XXXXXX";
    caFile = std::string(::mkdtemp(name)) + "/shop.crt";
    sites.WriteCertificate(caFile);
    SetExtraCaFile(caFile);
    shop.logisticsHost = sites.LogisticsHost();
    shop.logisticsCookie = sites.SignIn(tessaloy::sandbox::ShopSites::kAccount, tessaloy::sandbox::ShopSites::kPassword);
    for (const tessaloy::sandbox::PaidOrder& order : sites.PaidOrders())
      bodies.push_back(BuildConsignForm(shop, {.tradeId = order.id}) + "&mailNo=7300123400001&companyCode=ZTO");
  }
  ~SandboxShop() {
    SetExtraCaFile("");
    sites.Stop();
    std::filesystem::remove_all(std::filesystem::path(caFile).parent_path());
  }
};

SandboxShop& Sandbox() {
  static SandboxShop sandbox;
  return sandbox;
}

std::vector<double> bareSandboxRounds, ourSandboxRounds;

void BM_BareLibcurlSandbox(benchmark::State& state) {
  SandboxShop& sandbox = Sandbox();
  sandbox.StartOver();
  const std::vector<tessaloy::sandbox::PaidOrder> orders = sandbox.sites.PaidOrders();
  if (orders.size() != static_cast<size_t>(kOrders) || sandbox.bodies.size() != orders.size()) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  CURL* easy = curl_easy_init();
  std::string answer;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_CAINFO, sandbox.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_COOKIE, sandbox.shop.logisticsCookie.c_str());
  curl_slist* getHeaders = nullptr;
  for (const std::string& line : SplitText(ConsignPageRequest(sandbox.shop, orders[0].id).headers, "\r\n"))
    getHeaders = curl_slist_append(getHeaders, line.c_str());
  std::vector<curl_slist*> postHeaders;
  for (const tessaloy::sandbox::PaidOrder& order : orders) {
    curl_slist* lines = nullptr;
    for (const std::string& line : SplitText(ConsignPostRequest(sandbox.shop, order.id, "").headers, "\r\n"))
      lines = curl_slist_append(lines, line.c_str());
    postHeaders.push_back(lines);
  }
  for (auto _ : state) {
    sandbox.StartOver();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      const std::string url = ConsignAddress(sandbox.shop, orders[i].id);
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, getHeaders);
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK || answer.size() < 90 * 1024) state.SkipWithError("bare GET failed");
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sandbox.bodies[i].c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(sandbox.bodies[i].size()));
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, postHeaders[i]);
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK || answer.empty()) state.SkipWithError("bare POST failed");
      if (i == 0 && !sandbox.sites.LastConsignRefusal().empty()) state.SkipWithError("the sandbox refused the bare post");
    }
    bareSandboxRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(getHeaders);
  for (curl_slist* lines : postHeaders) curl_slist_free_all(lines);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_ConsignOrderSandbox(benchmark::State& state) {
  SandboxShop& sandbox = Sandbox();
  sandbox.StartOver();
  const std::vector<tessaloy::sandbox::PaidOrder> orders = sandbox.sites.PaidOrders();
  if (orders.size() != static_cast<size_t>(kOrders)) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    sandbox.StartOver();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      const ConsignResult result =
          ConsignOrder(sandbox.shop, {.companyCode = "ZTO", .mailNo = "7300123400001", .tradeId = orders[i].id}, folder);
      if (result.outcome != ConsignResult::Outcome::Submitted || !result.answerSaved ||
          !sandbox.sites.LastConsignRefusal().empty())
        state.SkipWithError("ConsignOrder against the sandbox failed");
    }
    ourSandboxRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// Several interleaved repetitions, so that a busy machine weighs on both alike.
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ConsignOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_RequestsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_BareLibcurlSandbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ConsignOrderSandbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  tessaloy::bench::TimesReporter reporter;
  tessaloy::bench::RunInterleaved(argc, argv, &reporter);
  const double bare = Median(bareRounds), ours = Median(ourRounds);
  if (bare > 0 && ours > 0) {
    std::printf("ConsignOrder, %d orders with a %zu KB consign page: %.1f ms; bare libcurl GET and POST loop "
                "(the limit): %.1f ms (medians of %zu and %zu rounds)\n",
                kOrders, Server().page.size() / 1024, ours * 1000, bare * 1000, ourRounds.size(), bareRounds.size());
    std::printf("ratio ConsignOrder / bare libcurl: %.2fx (target at most 1.50x)\n", ours / bare);
    const double requests = Median(requestRounds);
    if (requests > 0)
      std::printf("of which the two requests alone: %.1f ms, %.2fx the bare loop; the page's parse and look-ups: "
                  "%.1f ms\n", requests * 1000, requests / bare, (ours - requests) * 1000);
  }
  const double bareSandbox = Median(bareSandboxRounds), oursSandbox = Median(ourSandboxRounds);
  if (bareSandbox > 0 && oursSandbox > 0) {
    std::printf("against the sandbox's consign pages over https: ConsignOrder %.1f ms, bare libcurl %.1f ms; "
                "ratio %.2fx (target at most 1.50x)\n",
                oursSandbox * 1000, bareSandbox * 1000, oursSandbox / bareSandbox);
  }
  return 0;
}
