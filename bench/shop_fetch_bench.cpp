// The paid-order fetch of a shop from the sandbox's trade host over https, against the limit: a bare libcurl
// easy handle sending the same requests (sold-order pages of 15, one detail page per order) over its one reused
// connection. The fetch through the program's own ShopPanel is measured at 150, 1,500 and 15,000 orders, with
// the client's CPU per order at each size; the logic alone at 1,500. The sandbox runs in processes of its own,
// so that the CPU time of this process is the client's. The event pump is the UI's, wrapped to record the
// longest time between two of its calls during the fetch: each call runs the queued timers, so that is how long
// the window would have gone without.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/event_pump.hpp"
#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "orders/member_lists.hpp"
#include "orders/purchase_ledger.hpp"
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

constexpr int kOrders = 1500;  // the logic alone, the request layer and the instruction counts
constexpr int kPanelSizes[] = {150, 1500, 15000};

int PagesOf(int orders) { return (orders + ShopSites::kPageSize - 1) / ShopSites::kPageSize; }

// A shop of n paid orders, its sites served by a child process started before this process has threads; the
// child ends once this process closes its end of the pipe.
struct Shop {
  int orders = 0;
  std::string caFile;  // the certificates of every shop's sites
  tessaloy::ShopSession session;
  std::vector<std::string> ids;
  int keepAlive = -1;  // the write end the child waits on
};

std::map<int, Shop>& Shops() {
  static std::map<int, Shop> shops;
  return shops;
}

std::string CaFilePath() {
  return (std::filesystem::temp_directory_path() / ("tessaloy-bench-shop-" + std::to_string(getpid()) + ".crt"))
      .string();
}

// In the child: serves the sites, tells the parent where and how, then waits for the parent's end.
[[noreturn]] void ServeShop(int orders, int report, int keepAlive, const std::string& certificate) {
  ShopSites sites{orders};
  if (!sites.Start() || !sites.WriteCertificate(certificate)) _exit(1);
  std::string text = sites.TradeHost() + "\n" + sites.SignIn(ShopSites::kAccount, ShopSites::kPassword) + "\n";
  for (const auto& order : sites.PaidOrders()) text += order.id + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t written = write(report, text.data() + done, text.size() - done);
    if (written <= 0) _exit(1);
    done += static_cast<size_t>(written);
  }
  close(report);
  char byte;
  while (read(keepAlive, &byte, 1) > 0) {
  }
  sites.Stop();
  _exit(0);
}

// Starts a child per shop size; false when one did not come up.
bool StartShops(const std::vector<int>& sizes) {
  std::string bundle;
  for (const int orders : sizes) {
    int report[2], keepAlive[2];
    if (pipe(report) != 0 || pipe(keepAlive) != 0) return false;
    const std::string certificate = CaFilePath() + "." + std::to_string(orders);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      close(report[0]);
      close(keepAlive[1]);
      for (const auto& [earlier, shop] : Shops()) close(shop.keepAlive);  // those children end with the parent
      ServeShop(orders, report[1], keepAlive[0], certificate);
    }
    close(report[1]);
    close(keepAlive[0]);
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(report[0]);
    Shop& shop = Shops()[orders];
    shop.orders = orders;
    shop.keepAlive = keepAlive[1];
    std::istringstream lines(text);
    std::string host, cookie;
    if (!std::getline(lines, host) || !std::getline(lines, cookie)) return false;
    shop.session.tradeHost = host;
    shop.session.tradeCookie = cookie;
    for (std::string id; std::getline(lines, id);) shop.ids.push_back(id);
    if (static_cast<int>(shop.ids.size()) != orders) return false;
    std::ifstream pem(certificate, std::ios::binary);
    bundle += std::string(std::istreambuf_iterator<char>(pem), {}) + "\n";
    std::filesystem::remove(certificate);
  }
  const std::string caFile = CaFilePath();
  std::ofstream(caFile, std::ios::binary) << bundle;
  for (auto& [orders, shop] : Shops()) shop.caFile = caFile;
  tessaloy::SetExtraCaFile(caFile);
  return true;
}

void StopShops() {
  for (auto& [orders, shop] : Shops()) close(shop.keepAlive);
  while (wait(nullptr) > 0) {
  }
  if (!Shops().empty()) std::filesystem::remove(Shops().begin()->second.caFile);
}

Shop& TheShop(int orders = kOrders) { return Shops().at(orders); }

// The CPU time this process (the client: the UI thread, the job's worker, libcurl) has used so far, in seconds.
double ClientCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Per shop size: the rounds' wall times and client CPU times, in seconds.
struct SizeRounds {
  std::vector<double> wall, cpu;
};
std::map<int, SizeRounds> bareBySize, panelBySize;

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
    const int pages = PagesOf(shop_.orders);
    for (int page = 1; page <= pages; ++page) {
      const tessaloy::WebRequestExParams query = tessaloy::ShopClient::SoldOrdersQuery(shop_.session, page);
      body_.clear();
      curl_easy_setopt(easy_, CURLOPT_URL, query.url.c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, query.body.c_str());
      if (curl_easy_perform(easy_) != CURLE_OK || body_.find("mainOrders") == std::string::npos) ok = false;
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
      for (int i = (page - 1) * ShopSites::kPageSize; i < std::min(page * ShopSites::kPageSize, shop_.orders); ++i) {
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
  const int orders = static_cast<int>(state.range(0));
  BareLoop bare(TheShop(orders));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ClientCpuSeconds();
    if (!bare.BareRound()) state.SkipWithError("a bare request failed");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bareBySize[orders].wall.push_back(wall);
    bareBySize[orders].cpu.push_back(ClientCpuSeconds() - cpuBefore);
    if (orders == kOrders) bareRounds.push_back(wall);
  }
  state.SetItemsProcessed(state.iterations() * (PagesOf(orders) + orders));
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
  state.SetItemsProcessed(state.iterations() * (PagesOf(kOrders) + kOrders));
}

// The same requests through WebRequestEx alone, without reading the answers: what the request layer costs.
std::vector<double> requestRounds;
void BM_RequestsOnly(benchmark::State& state) {
  Shop& shop = TheShop();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int page = 1; page <= PagesOf(kOrders); ++page) {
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
  const int orders = static_cast<int>(state.range(0));
  Shop& shop = TheShop(orders);
  tessaloy::SiteProfile site;
  tessaloy::MemberClient member(site);
  tessaloy::MemberLists lists;
  QWidget page;
  // A run folder as the program has it: the box kept in its file, the listed orders' shops noted in the ledger.
  const std::filesystem::path run =
      std::filesystem::temp_directory_path() / ("tessaloy-bench-fetch-" + std::to_string(getpid()));
  std::filesystem::create_directories(run);
  const std::string ledgerFile = (run / "ledger.sqlite").string();
  tessaloy::BusinessCentre business(&page, member, lists,
                                    {.ledger = ledgerFile, .receivers = (run / "receivers.txt").string()});
  tessaloy::PurchaseLedger ledger;
  if (!ledger.Open(ledgerFile, tessaloy::kFetchedShopsNotNoted).ok()) state.SkipWithError("ledger not opened");
  tessaloy::ShopSession session = shop.session;
  session.shopName = "bench";
  const tessaloy::ShopClient client;
  tessaloy::ShopPanel panel(business.ShopArea(), client, session,
                            {.receiverBox = business.ReceiverBoxHooks(),
                             .ordersFetched = [&ledger](const std::string& shopName, const std::vector<std::string>& ids) {
                               return ledger.NoteFetchedOrders(shopName, ids, tessaloy::LedgerTimeText(std::time(nullptr)))
                                   .message;
                             }});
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
    const double cpuBefore = ClientCpuSeconds();
    ticks.start(1);
    panel.FetchOrdersButton()->click();
    loop.exec();
    ticks.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    panelBySize[orders].wall.push_back(wall);
    panelBySize[orders].cpu.push_back(ClientCpuSeconds() - cpuBefore);
    if (orders == kOrders) {
      panelRounds.push_back(wall);
      panelGapRounds.push_back(longest);
    }
    if (box->toPlainText().count('\n') != orders) state.SkipWithError("the panel did not bring every receiver");
  }
  tessaloy::SetMessageBoxHandler({});
  state.SetItemsProcessed(state.iterations() * (PagesOf(orders) + orders));
  std::filesystem::remove_all(run);
}

// Interleaved repetitions; the median round of each side counts. 15,000 orders take a few seconds a round:
// fewer of them.
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7)->Arg(150);
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Arg(1500);
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->Arg(15000);
BENCHMARK(BM_FetchPaidOrders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RequestsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FetchThroughThePanel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7)->Arg(150);
BENCHMARK(BM_FetchThroughThePanel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Arg(1500);
BENCHMARK(BM_FetchThroughThePanel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->Arg(15000);

}  // namespace

int main(int argc, char** argv) {
  // Under callgrind: one round of one side, counted by the parent below.
  const std::string round = tessaloy::bench::InstructionRound(argc, argv);
  if (!StartShops(round.empty() ? std::vector<int>(std::begin(kPanelSizes), std::end(kPanelSizes))
                                : std::vector<int>{kOrders})) {
    std::fprintf(stderr, "the sandbox shops did not start\n");
    StopShops();
    return 1;
  }
  struct Stop {
    ~Stop() { StopShops(); }
  } stop;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tessaloy::SetEventPump([](tessaloy::PumpMode mode) {
    if (gapPump.recording) gapPump.Note();
    QCoreApplication::processEvents(mode == tessaloy::PumpMode::Waiting ? QEventLoop::ExcludeUserInputEvents
                                                                         : QEventLoop::AllEvents);
  });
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
                kOrders, PagesOf(kOrders), kOrders, ours * 1000, bare * 1000, *low * 1000, *high * 1000, ourRounds.size(),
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
  // The panel against the bare loop at each size, and how the client's CPU per order grows with the shop.
  std::map<int, double> cpuPerOrder;
  for (const int orders : kPanelSizes) {
    const SizeRounds& bareSize = bareBySize[orders];
    const SizeRounds& panelSize = panelBySize[orders];
    if (bareSize.wall.empty() || panelSize.wall.empty()) continue;
    const auto [low, high] = std::minmax_element(bareSize.wall.begin(), bareSize.wall.end());
    const double bareWall = Median(bareSize.wall), panelWall = Median(panelSize.wall);
    cpuPerOrder[orders] = Median(panelSize.cpu) / orders;
    std::printf("%6d orders (%d requests): panel %.1f ms, bare libcurl %.1f ms (rounds %.1f to %.1f ms); ratio "
                "%.2fx%s; client CPU: panel %.1f ms (%.1f us/order), bare %.1f ms (%.1f us/order); medians of %zu "
                "and %zu rounds\n",
                orders, PagesOf(orders) + orders, panelWall * 1000, bareWall * 1000, *low * 1000, *high * 1000,
                panelWall / bareWall, orders == kOrders ? " (target at most 1.20x)" : "",
                Median(panelSize.cpu) * 1000, cpuPerOrder[orders] * 1e6, Median(bareSize.cpu) * 1000,
                Median(bareSize.cpu) / orders * 1e6, panelSize.wall.size(), bareSize.wall.size());
  }
  for (size_t i = 1; i < std::size(kPanelSizes); ++i) {
    const int from = kPanelSizes[i - 1], to = kPanelSizes[i];
    if (!cpuPerOrder.contains(from) || !cpuPerOrder.contains(to)) continue;
    std::printf("client CPU per order of the panel fetch, %d -> %d orders: %.2fx (linear: target at most "
                "1.25x)\n",
                from, to, cpuPerOrder[to] / cpuPerOrder[from]);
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
