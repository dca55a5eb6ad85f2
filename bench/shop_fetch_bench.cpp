// The paid-order fetch of a shop with 1,500 orders (100 sold-order pages, 1,500 detail pages) from the sandbox's
// trade host over https, against the limit: a bare libcurl easy handle sending the same 1,600 requests over its
// one reused connection. The event pump is the UI's, wrapped to record the longest time between two of its calls
// during the fetch: each call runs the queued timers, so that is how long the window would have gone without.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/event_pump.hpp"
#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "orders/member_lists.hpp"
#include "orders/ui/business_centre.hpp"
#include "platform/member_client.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/ui/shop_panel.hpp"
#include "times_reporter.hpp"
#include "widgets/message_box.hpp"

namespace {

using tessaloy::bench::CollectBody;
using tessaloy::bench::Median;

using tessaloy::sandbox::ShopSites;

constexpr int kOrders = 1500;
constexpr int kPages = kOrders / ShopSites::kPageSize;

struct Shop {
  ShopSites sites{kOrders};
  std::string caFile;
  tessaloy::ShopSession session;
  std::vector<std::string> ids;

  Shop() {
    if (!sites.Start()) std::abort();
    caFile = (std::filesystem::temp_directory_path() / ("tessaloy-bench-shop-" + std::to_string(getpid()) + ".crt"))
                 .string();
    sites.WriteCertificate(caFile);
    tessaloy::SetExtraCaFile(caFile);
    session.tradeHost = sites.TradeHost();
    session.tradeCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
    for (const auto& order : sites.PaidOrders()) ids.push_back(order.id);
  }
  ~Shop() { std::filesystem::remove(caFile); }
};

Shop& TheShop() {
  static Shop shop;
  return shop;
}

std::vector<double> bareRounds, ourRounds, gapRounds;

// Runs events as the UI's pump does (queued timers in both modes), timing the gaps between its calls while a
// fetch runs.
struct GapPump {
  bool recording = false;
  std::chrono::steady_clock::time_point last;
  double longestMs = 0;

  void Start() {
    recording = true;
    last = std::chrono::steady_clock::now();
    longestMs = 0;
  }
  void Note() {
    const auto now = std::chrono::steady_clock::now();
    longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  double Stop() {
    Note();
    recording = false;
    return longestMs;
  }
};
GapPump gapPump;

// The bare loop: one easy handle over its one reused connection, sending the same requests.
class BareLoop {
 public:
  explicit BareLoop(Shop& shop) : shop_(shop), easy_(curl_easy_init()) {
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, shop.caFile.c_str());
    // The same header lines as the shop requests put on the wire, so that the server does the same work.
    for (const std::string& line : tessaloy::SplitText(tessaloy::ShopClient::TradeHeaders(shop.session), "\r\n")) {
      if (line != "Connection: keep-alive") headers_ = curl_slist_append(headers_, line.c_str());
    }
    for (const char* line : {"Accept-Encoding: gbk, GB2312", "Cache-Control: no-cache", "Expect:"})
      headers_ = curl_slist_append(headers_, line);
    headers_ = curl_slist_append(headers_, ("Cookie: " + shop.session.tradeCookie).c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  }
  ~BareLoop() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }

  // False when a request failed.
  __attribute__((noinline)) bool BareRound() {
    bool ok = true;
    const std::string base = "https://" + shop_.session.tradeHost;
    for (int page = 1; page <= kPages; ++page) {
      const tessaloy::WebRequestExParams query = tessaloy::ShopClient::SoldOrdersQuery(shop_.session, page);
      body_.clear();
      curl_easy_setopt(easy_, CURLOPT_URL, query.url.c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, query.body.c_str());
      if (curl_easy_perform(easy_) != CURLE_OK || body_.find("mainOrders") == std::string::npos) ok = false;
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
      for (int i = (page - 1) * ShopSites::kPageSize; i < page * ShopSites::kPageSize; ++i) {
        body_.clear();
        const std::string url = base + "/trade/detail/trade_order_detail.htm?biz_order_id=" + shop_.ids[i];
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(easy_) != CURLE_OK || body_.find("JSON.parse") == std::string::npos) ok = false;
      }
    }
    return ok;
  }

 private:
  Shop& shop_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  std::string body_;
};

void BM_BareLibcurl(benchmark::State& state) {
  BareLoop bare(TheShop());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!bare.BareRound()) state.SkipWithError("a bare request failed");
    bareRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * (kPages + kOrders));
}

// One whole fetch into a box of its own; false unless it brought every receiver.
__attribute__((noinline)) bool FetchRound(Shop& shop) {
  const tessaloy::ShopClient client;
  std::string box;
  const tessaloy::PaidOrderFetchResult result = client.FetchPaidOrders(
      shop.session,
      {.box = {.contains =
                   [&](const std::string& text) {
                     return memmem(box.data(), box.size(), text.data(), text.size()) != nullptr;
                   },
               .append = [&](const std::string& text) { box += text; }}});
  return result.end == tessaloy::PaidOrderFetchResult::End::Done && result.receiversAdded == kOrders;
}

void BM_FetchPaidOrders(benchmark::State& state) {
  Shop& shop = TheShop();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    gapPump.Start();
    const bool done = FetchRound(shop);
    gapRounds.push_back(gapPump.Stop());
    ourRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!done) state.SkipWithError("the fetch did not bring every receiver");
  }
  state.SetItemsProcessed(state.iterations() * (kPages + kOrders));
}

// The same requests through WebRequestEx alone, without reading the answers: what the request layer costs.
std::vector<double> requestRounds;
void BM_RequestsOnly(benchmark::State& state) {
  Shop& shop = TheShop();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int page = 1; page <= kPages; ++page) {
      tessaloy::WebRequestExParams q = tessaloy::ShopClient::SoldOrdersQuery(shop.session, page);
      if (tessaloy::WebRequestEx(q).empty()) state.SkipWithError("sold-orders request failed");
      for (int i = (page - 1) * ShopSites::kPageSize; i < page * ShopSites::kPageSize; ++i) {
        tessaloy::WebRequestExParams d = tessaloy::ShopClient::DetailQuery(shop.session, shop.ids[i]);
        if (tessaloy::WebRequestEx(d).empty()) state.SkipWithError("detail request failed");
      }
    }
    requestRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The fetch as the shop keeper starts it: 订单获取 of the program's own ShopPanel, its job filling the business
// centre's receiver box, from the click until the run has ended. A timer on the UI thread notes the longest
// time the window went without running its events (input among them) while the job ran.
std::vector<double> panelRounds, panelGapRounds;
void BM_FetchThroughThePanel(benchmark::State& state) {
  Shop& shop = TheShop();
  tessaloy::SiteProfile site;
  tessaloy::MemberClient member(site);
  tessaloy::MemberLists lists;
  QWidget page;
  tessaloy::BusinessCentre business(&page, member, lists, {});
  tessaloy::ShopSession session = shop.session;
  session.shopName = "bench";
  const tessaloy::ShopClient client;
  tessaloy::ShopPanel panel(business.ShopArea(), client, session, {.receiverBox = business.ReceiverBoxHooks()});
  tessaloy::SetMessageBoxHandler([](const tessaloy::MessageBoxCall&) { return true; });
  auto* box = page.findChild<QPlainTextEdit*>(QString::fromUtf8("检测前地址_编辑框"));
  page.show();
  for (auto _ : state) {
    box->clear();
    QEventLoop loop;
    QObject::connect(&panel, &tessaloy::ShopPanel::fetchEnded, &loop, &QEventLoop::quit);
    QTimer ticks;
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const auto now = std::chrono::steady_clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    const auto start = std::chrono::steady_clock::now();
    ticks.start(1);
    panel.FetchOrdersButton()->click();
    loop.exec();
    ticks.stop();
    panelRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    panelGapRounds.push_back(longest);
    if (box->toPlainText().count('\n') != kOrders) state.SkipWithError("the panel did not bring every receiver");
  }
  tessaloy::SetMessageBoxHandler({});
  state.SetItemsProcessed(state.iterations() * (kPages + kOrders));
}

// Interleaved repetitions; the median round of each side counts.
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FetchPaidOrders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RequestsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FetchThroughThePanel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tessaloy::SetEventPump([](tessaloy::PumpMode mode) {
    if (gapPump.recording) gapPump.Note();
    QCoreApplication::processEvents(mode == tessaloy::PumpMode::Waiting ? QEventLoop::ExcludeUserInputEvents
                                                                         : QEventLoop::AllEvents);
  });
  // Under callgrind: one round of one side, counted by the parent below.
  const std::string round = tessaloy::bench::InstructionRound(argc, argv);
  if (round == "bare") return BareLoop(TheShop()).BareRound() ? 0 : 1;
  if (round == "fetch") return FetchRound(TheShop()) ? 0 : 1;

  tessaloy::bench::TimesReporter reporter;
  tessaloy::bench::RunInterleaved(argc, argv, &reporter);
  const double bare = Median(bareRounds), ours = Median(ourRounds);
  if (bare > 0 && ours > 0) {
    const auto [low, high] = std::minmax_element(bareRounds.begin(), bareRounds.end());
    std::printf("FetchPaidOrders of %d orders (%d pages, %d detail pages) over https: %.1f ms; bare libcurl loop "
                "over the same requests (the limit): %.1f ms, its rounds %.1f to %.1f ms (medians of %zu and %zu "
                "rounds)\n",
                kOrders, kPages, kOrders, ours * 1000, bare * 1000, *low * 1000, *high * 1000, ourRounds.size(),
                bareRounds.size());
    std::printf("ratio FetchPaidOrders / bare libcurl: %.2fx (target at most 1.10x)\n", ours / bare);
    std::printf("longest time without a queued timer during the fetch: %.1f ms (median of rounds; target under "
                "50 ms)\n",
                Median(gapRounds));
  }
  if (bare > 0 && !panelRounds.empty()) {
    std::printf("the fetch through the program's ShopPanel as a job, click to end: %.1f ms; ratio to bare libcurl: "
                "%.2fx (target at most 1.20x)\n",
                Median(panelRounds) * 1000, Median(panelRounds) / bare);
    std::printf("longest time the UI thread went without running its events during that fetch: %.1f ms (median of "
                "rounds; target under 50 ms)\n",
                Median(panelGapRounds));
  }
  if (bare > 0 && !requestRounds.empty()) {
    std::printf("the same requests through WebRequestEx without reading them: %.1f ms (%.2fx the limit)\n",
                Median(requestRounds) * 1000, Median(requestRounds) / bare);
  }
  const auto bareInstructions = tessaloy::bench::RoundInstructions(argv[0], "bare", "*BareRound*");
  const auto fetchInstructions = tessaloy::bench::RoundInstructions(argv[0], "fetch", "*FetchRound*");
  if (bareInstructions && fetchInstructions) {
    std::printf("instructions of the client (callgrind, one round each): FetchPaidOrders %.1f M, bare libcurl loop "
                "%.1f M; ratio %.2fx (target at most 1.50x)\n",
                *fetchInstructions / 1e6, *bareInstructions / 1e6,
                static_cast<double>(*fetchInstructions) / static_cast<double>(*bareInstructions));
  } else {
    std::printf("instruction counts: valgrind did not run\n");
  }
  return 0;
}
